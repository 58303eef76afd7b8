#include <stdexcept>

#include "testkit/ByteBuilder.h"
#include "testkit/EngineResources.h"

namespace testkit {
namespace {

const char* kCrLf = "\r\n";

void CommonHeader(ByteBuilder& b, std::initializer_list<uint8_t> signature, int32_t format) {
  b.U32(0).Bytes(signature).I32(format).I32(16);
}

// An id-list body at byte 16: count, item offsets, items.
Bytes IdList(std::initializer_list<uint8_t> signature, bool typed, int32_t type, const std::vector<int16_t>& ids) {
  ByteBuilder b;
  CommonHeader(b, signature, 1);
  if (typed) b.I32(type);
  b.U32(static_cast<uint32_t>(ids.size()));
  const size_t offsets = b.Size();
  for (size_t i = 0; i < ids.size(); ++i) b.U32(0);
  for (size_t i = 0; i < ids.size(); ++i) {
    b.PatchU32(offsets + 4 * i, static_cast<uint32_t>(b.Size()));
    b.I16(ids[i]).U16(0);
  }
  return b.Take();
}

int GridValue(int grid, int index, int width) {
  const int full = width == 1 ? 255 : 65280;
  return grid > 1 ? index * full / (grid - 1) : 0;
}

} // namespace

std::string ModeTableText(const ModeTableSpec& spec) {
  std::string t = std::string("//1") + kCrLf + "// print modes" + kCrLf;
  t += "CMM-ID INK-ID CorrectExe-ID cSMB-ID mSMB-ID SMB-ID bSMB-ID qorp_dither qorp_vinfo ink_set Micro Halftone media "
       "H-RES V-RES DocType subType OUT_BIT cDbG0 cDbG255 mDbg0 mDbg255";
  t += kCrLf;
  for (const ModeRowSpec& r : spec.rows) {
    for (const std::string* w : {&r.cmm, &r.inkId, &r.correctExe, &r.cSmb, &r.mSmb, &r.smb, &r.bSmb, &r.dither,
                                 &r.vinfo, &r.inkSet, &r.micro, &r.halftone, &r.media, &r.hRes, &r.vRes, &r.docType,
                                 &r.subType, &r.outBit, &r.cDbg0, &r.cDbg255, &r.mDbg0, &r.mDbg255})
      t += *w + "\t";
    t.back() = '\r';
    t += "\n";
  }
  t += std::string("//") + kCrLf;
  for (const std::string* list : {&spec.listA, &spec.listB, &spec.listC, &spec.listD}) t += *list + kCrLf;
  return t;
}

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes LutContainer(const LutContainerSpec& s) {
  const int channels = static_cast<int>(s.channelCodes.size());
  ByteBuilder clut;
  if (!s.abwpOnly) {
    clut.Text(s.width == 1 ? "clut" : "wlut").U8(static_cast<uint8_t>(s.dimension)).U8(static_cast<uint8_t>(channels)).U8(0);
    for (int a = 0; a < 4; ++a) clut.U8(a < s.dimension ? static_cast<uint8_t>(s.grid) : 0);
    if (s.dimension == 3) {
      Bytes b = clut.Take();
      b.pop_back();
      clut = ByteBuilder();
      clut.Bytes(b.data(), b.size());
    }
    clut.Bytes(s.channelCodes.data(), s.channelCodes.size());
    for (int a = 0; a < s.dimension; ++a)
      for (int i = 0; i < s.grid; ++i) {
        const int v = GridValue(s.grid, i, s.width);
        if (s.width == 1) clut.U8(static_cast<uint8_t>(v)); else clut.U16(static_cast<uint16_t>(v));
      }
    size_t points = 1;
    for (int a = 0; a < s.dimension; ++a) points *= static_cast<size_t>(s.grid);
    auto value = [&](size_t point, int k) {
      const int axis = k % s.dimension;
      size_t rest = point;
      for (int a = s.dimension - 1; a > axis; --a) rest /= static_cast<size_t>(s.grid);
      return GridValue(s.grid, static_cast<int>(rest % static_cast<size_t>(s.grid)), s.width);
    };
    // Interleaved: all channels of a point together; planar: channel by channel.
    for (size_t outer = 0; outer < (s.planar ? static_cast<size_t>(channels) : points); ++outer)
      for (size_t inner = 0; inner < (s.planar ? points : static_cast<size_t>(channels)); ++inner) {
        const size_t point = s.planar ? inner : outer;
        const int k = static_cast<int>(s.planar ? outer : inner);
        if (s.width == 1) clut.U8(static_cast<uint8_t>(value(point, k))); else clut.U16(static_cast<uint16_t>(value(point, k)));
      }
  }
  struct Record {
    const char* tag;
    Bytes bytes;
  };
  std::vector<Record> records;
  if (!s.abwpOnly) records.push_back({s.width == 1 ? "clut" : "wlut", clut.Take()});
  if (s.rstp >= 0) {
    ByteBuilder r;
    r.Text("rstp").U8(static_cast<uint8_t>(s.rstp));
    records.push_back({"rstp", r.Take()});
  }
  auto pairRecord = [](const char* tag, int a, int b) {
    ByteBuilder r;
    r.Text(tag).I16(static_cast<int16_t>(a)).I16(static_cast<int16_t>(b));
    return r.Take();
  };
  if (s.cdbg0 >= 0) records.push_back({"cdbg", pairRecord("cdbg", s.cdbg0, s.cdbg255)});
  if (s.gama >= 0) records.push_back({"gama", pairRecord("gama", s.gama, 0)});
  if (s.egryGamma >= 0) {
    ByteBuilder e;
    e.Text("egry").U8(1).U8(1).U8(0).U8(2).U16(static_cast<uint16_t>(s.egryGamma)).U8(0).U8(0).U16(0);
    e.U8(1).U8(0).U8(255).U16(0).U16(4080);
    records.push_back({"egry", e.Take()});
  }
  if (s.abwpOnly) {
    ByteBuilder a;
    a.Text("abwp").U8(1).U8(1).U8(0).U16(2).I16(100).U8(0).U8(0).U8(0).U8(0).U8(1).U8(0).U8(255).U16(0).U16(4080);
    records.push_back({"abwp", a.Take()});
    ByteBuilder i;
    i.Text("inkd").U8(0).U8(1).U8(20).U16(100);
    records.push_back({"inkd", i.Take()});
    // Toning colour curves for codes 1, 2 and 3: points k x 10 - 30 + code, values code x 10 + k.
    ByteBuilder c;
    c.Text("ctcn").U8(3).U8(0).U8(4).U8(0).U8(1).U8(2).U8(3);
    for (int a = 0; a < 3; ++a) c.I16(75).I16(-75);
    for (int code = 1; code <= 3; ++code)
      for (int k = 0; k < 4; ++k) c.I16(static_cast<int16_t>(k * 10 - 30 + code));
    for (int code = 1; code <= 3; ++code)
      for (int k = 0; k < 6; ++k) c.I16(static_cast<int16_t>(code * 10 + k));
    records.push_back({"ctcn", c.Take()});
  }
  ByteBuilder b;
  b.Text("KX").Text("LUTSET-TROV ").Text("05").Text("5100"); // bytes 15, 16: '5', '5'; 16-19 "5100"
  b.U32(static_cast<uint32_t>(records.size()));
  const size_t directory = b.Size();
  for (size_t i = 0; i < records.size(); ++i) b.Text(records[i].tag).U32(0);
  for (size_t i = 0; i < records.size(); ++i) {
    b.Align(4);
    b.PatchU32(directory + 8 * i + 4, static_cast<uint32_t>(b.Size()));
    b.Bytes(records[i].bytes.data(), records[i].bytes.size());
  }
  Bytes out = b.Take();
  if (out[15] != '5' || out[16] != '5' || out[19] != '0') throw std::logic_error("LUT container head");
  return out;
}

Bytes OlderLutContainer(int g1, int g2, int g3, int channels, bool planar) {
  ByteBuilder b;
  b.Text("KX").Zeros(12).Text(" 1").Zeros(72 - 16);
  b.U8(static_cast<uint8_t>(g1)).U8(static_cast<uint8_t>(g2)).U8(static_cast<uint8_t>(g3)).U8(static_cast<uint8_t>(channels));
  for (int g : {g1, g2, g3})
    for (int i = 0; i < g; ++i) b.U8(static_cast<uint8_t>(GridValue(g, i, 1)));
  const size_t points = static_cast<size_t>(g1) * g2 * g3;
  // Value of (point p, channel k) = (p x 7 + k x 31) mod 256, written in the layout asked for.
  for (size_t outer = 0; outer < (planar ? static_cast<size_t>(channels) : points); ++outer)
    for (size_t inner = 0; inner < (planar ? points : static_cast<size_t>(channels)); ++inner) {
      const size_t p = planar ? inner : outer, k = planar ? outer : inner;
      b.U8(static_cast<uint8_t>((p * 7 + k * 31) & 0xFF));
    }
  return b.Take();
}

size_t LutTableOffset(const Bytes& c) {
  if (c.size() > 75 && (c[14] == ' ' || c[14] == '2')) return 76u + c[72] + c[73] + c[74];
  const uint32_t record = c[28] | c[29] << 8 | c[30] << 16 | static_cast<uint32_t>(c[31]) << 24;
  const uint8_t* r = c.data() + record;
  size_t grids = 0;
  for (int a = 0; a < r[4]; ++a) grids += r[7 + a];
  return record + (r[4] == 3 ? 10u : 11u) + r[5] + grids;
}

Bytes LutIdListBytes(const std::vector<int16_t>& ids, const std::vector<int32_t>& positions) {
  ByteBuilder b;
  b.Text("kx").U16(0).U32(0).I32(1).I32(16);
  b.U32(static_cast<uint32_t>(ids.size()));
  const size_t offsets = b.Size();
  for (size_t i = 0; i < ids.size(); ++i) b.U32(0);
  for (size_t i = 0; i < ids.size(); ++i) {
    b.PatchU32(offsets + 4 * i, static_cast<uint32_t>(b.Size()));
    b.I16(ids[i]).U16(static_cast<uint16_t>(positions.size()));
    for (int32_t p : positions) b.I32(p);
  }
  return b.Take();
}

Bytes InkIdListBytes(int32_t type, const std::vector<int16_t>& ids) { return IdList({0xFB, 0x69, 0xF7, 0xA0}, true, type, ids); }
Bytes DitherIdListBytes(const std::vector<int16_t>& ids) { return IdList({0xFC, 0xF9, 0x2E, 0xA2}, false, 0, ids); }
Bytes VinfoIdListBytes(const std::vector<int16_t>& ids) { return IdList({0xE7, 0xCB, 0x0D, 0xA1}, false, 0, ids); }

} // namespace testkit
