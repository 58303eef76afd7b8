#include "testkit/ChainContainers.h"

#include <string>

#include "testkit/ByteBuilder.h"

namespace testkit {
namespace {

void Value(ByteBuilder& b, int width, int v) {
  if (width == 1) {
    b.U8(static_cast<uint8_t>(v));
  } else {
    b.U16(static_cast<uint16_t>(v));
  }
}

ChainBytes GridRecord(const ChainContainerSpec& s) {
  ByteBuilder r;
  const int g = static_cast<int>(s.gridTable.size());
  const int channels = static_cast<int>(s.channelCodes.size());
  r.Text(s.width == 1 ? "clut" : "wlut").U8(static_cast<uint8_t>(s.dimension)).U8(static_cast<uint8_t>(channels)).U8(0);
  for (int a = 0; a < s.dimension; ++a) r.U8(static_cast<uint8_t>(g));
  r.Bytes(s.channelCodes.data(), s.channelCodes.size());
  for (int a = 0; a < s.dimension; ++a)
    for (int v : s.gridTable) Value(r, s.width, v);
  int points = 1;
  for (int a = 0; a < s.dimension; ++a) points *= g;
  for (int p = 0; p < points; ++p) {
    int at[4] = {};
    for (int a = s.dimension - 1, rest = p; a >= 0; --a, rest /= g) at[a] = rest % g;
    for (int k = 0; k < channels; ++k)
      Value(r, s.width, s.value ? s.value(at, k) : s.gridTable[static_cast<size_t>(at[k % s.dimension])]);
  }
  return r.Take();
}

ChainBytes CurveRecord(const ChainContainerSpec& s) {
  ByteBuilder r;
  r.Text(s.width == 1 ? "mlut" : "wmlt").U8(0).U8(0).U8(0).U8(static_cast<uint8_t>(s.curvePoints.size()));
  for (int v : s.curvePoints) Value(r, s.width, v);
  for (int v : s.curveValues) Value(r, s.width, v);
  return r.Take();
}

ChainBytes PairRecord(const char* tag, int a, int b) {
  ByteBuilder r;
  r.Text(tag).I16(static_cast<int16_t>(a)).I16(static_cast<int16_t>(b));
  return r.Take();
}

ChainBytes EgryRecord(const ChainContainerSpec& s) {
  ByteBuilder r;
  r.Text("egry").U8(static_cast<uint8_t>(s.egryKind)).U8(static_cast<uint8_t>(s.egryCodes.size())).U8(0);
  r.U8(static_cast<uint8_t>(s.egryRows.size())).U16(static_cast<uint16_t>(s.egryGamma)).U8(0);
  r.U8(static_cast<uint8_t>(s.egryFullScaleIndex)).U16(0);
  r.Bytes(s.egryCodes.data(), s.egryCodes.size());
  for (int l : s.egryLevels) r.U8(static_cast<uint8_t>(l));
  for (const auto& row : s.egryRows)
    for (int v : row) r.U16(static_cast<uint16_t>(v));
  return r.Take();
}

ChainBytes AbwpRecord(const ChainContainerSpec& s) {
  ByteBuilder r;
  r.Text("abwp").U8(1).U8(static_cast<uint8_t>(s.abwpCodes.size())).U8(0).U16(static_cast<uint16_t>(s.abwpRows.size()));
  r.I16(static_cast<int16_t>(s.abwpGamma)).U8(0).U8(static_cast<uint8_t>(s.abwpFullScaleIndex)).U8(0).U8(0);
  r.Bytes(s.abwpCodes.data(), s.abwpCodes.size());
  for (int l : s.abwpLevels) r.U8(static_cast<uint8_t>(l));
  for (const auto& row : s.abwpRows)
    for (int v : row) r.U16(static_cast<uint16_t>(v));
  return r.Take();
}

ChainBytes CtcnRecord(const ChainContainerSpec& s) {
  ByteBuilder r;
  r.Text("ctcn").U8(static_cast<uint8_t>(s.ctcn.size())).U8(0).U8(4).U8(static_cast<uint8_t>(s.ctcnCurveType));
  for (const auto& c : s.ctcn) r.U8(c.code);
  for (int a = 0; a < 3; ++a) r.I16(75).I16(-75);
  for (const auto& c : s.ctcn)
    for (int16_t p : c.points) r.I16(p);
  for (const auto& c : s.ctcn)
    for (int16_t v : c.values) r.I16(v);
  return r.Take();
}

} // namespace

ChainBytes ChainContainer(const ChainContainerSpec& s) {
  struct Record {
    std::string tag;
    ChainBytes bytes;
  };
  std::vector<Record> records;
  if (s.grid) records.push_back({s.width == 1 ? "clut" : "wlut", GridRecord(s)});
  if (s.monochrome) records.push_back({s.width == 1 ? "mlut" : "wmlt", CurveRecord(s)});
  if (s.cdbg0 >= 0) records.push_back({"cdbg", PairRecord("cdbg", s.cdbg0, s.cdbg255)});
  if (s.mdbg0 >= 0) records.push_back({"mdbg", PairRecord("mdbg", s.mdbg0, s.mdbg255)});
  if (s.gama >= 0) records.push_back({"gama", PairRecord("gama", s.gama, 0)});
  if (!s.egryRows.empty()) records.push_back({"egry", EgryRecord(s)});
  if (!s.abwpRows.empty()) records.push_back({"abwp", AbwpRecord(s)});
  if (s.inkd >= 0) {
    ByteBuilder i;
    i.Text("inkd").U8(0).U8(1).U8(20).U16(static_cast<uint16_t>(s.inkd));
    records.push_back({"inkd", i.Take()});
  }
  if (!s.ctcn.empty()) records.push_back({"ctcn", CtcnRecord(s)});
  ByteBuilder b;
  b.Text("KX").Text("LUTSET-TROV ").Text("05").Text("5100");
  b.U32(static_cast<uint32_t>(records.size()));
  const size_t directory = b.Size();
  for (const Record& r : records) b.Text(r.tag).U32(0);
  for (size_t i = 0; i < records.size(); ++i) {
    b.Align(4);
    b.PatchU32(directory + 8 * i + 4, static_cast<uint32_t>(b.Size()));
    b.Bytes(records[i].bytes.data(), records[i].bytes.size());
  }
  return b.Take();
}

} // namespace testkit
