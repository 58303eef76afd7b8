#include <cmath>
#include <stdexcept>
#include <tuple>

#include "testkit/ByteBuilder.h"
#include "testkit/IccWriter.h"

namespace testkit::icc {
namespace {

ByteBuilder Big() { return ByteBuilder(Endian::Big); }

void Sig(ByteBuilder& b, const std::string& sig) {
  if (sig.size() != 4) throw std::invalid_argument("an ICC signature has four characters: " + sig);
  b.Text(sig);
}

void TypeHead(ByteBuilder& b, const std::string& type) { Sig(b, type); b.U32(0); }

void Fixed(ByteBuilder& b, double v) { b.I32(ToS15(v)); }

void Pad4(Bytes& bytes) {
  while (bytes.size() % 4 != 0) bytes.push_back(0);
}

} // namespace

int32_t ToS15(double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); }

Bytes CurvTag(const std::vector<uint16_t>& entries) {
  ByteBuilder b = Big();
  TypeHead(b, "curv");
  b.U32(static_cast<uint32_t>(entries.size()));
  for (uint16_t e : entries) b.U16(e);
  return b.Take();
}

Bytes ParaTag(uint16_t functionType, const std::vector<double>& params) {
  ByteBuilder b = Big();
  TypeHead(b, "para");
  b.U16(functionType).U16(0);
  for (double p : params) Fixed(b, p);
  return b.Take();
}

Bytes XyzTag(const std::vector<std::array<double, 3>>& values) {
  ByteBuilder b = Big();
  TypeHead(b, "XYZ ");
  for (const auto& v : values)
    for (double c : v) Fixed(b, c);
  return b.Take();
}

Bytes TextTag(const std::string& text) {
  ByteBuilder b = Big();
  TypeHead(b, "text");
  b.CString(text);
  return b.Take();
}

Bytes DescTag(const std::string& text) {
  ByteBuilder b = Big();
  TypeHead(b, "desc");
  b.U32(static_cast<uint32_t>(text.size() + 1)).CString(text);
  b.U32(0).U32(0);          // Unicode language and length
  b.U16(0).U8(0).Zeros(67); // ScriptCode
  return b.Take();
}

Bytes MlucTag(const std::string& text) {
  ByteBuilder b = Big();
  TypeHead(b, "mluc");
  b.U32(1).U32(12).Text("en").Text("US").U32(static_cast<uint32_t>(2 * text.size())).U32(28);
  for (char c : text) b.U16(static_cast<uint8_t>(c));
  return b.Take();
}

Bytes GrdiTag(uint16_t first, uint16_t second, const std::vector<uint16_t>& values) {
  ByteBuilder b = Big();
  TypeHead(b, "grdi");
  b.U16(first).U16(second).U16(static_cast<uint16_t>(values.size()));
  for (uint16_t v : values) b.U16(v);
  return b.Take();
}

Bytes WqbkTag(const std::array<std::array<double, 3>, 8>& triples) {
  ByteBuilder b = Big();
  TypeHead(b, "wqbk");
  for (const auto& t : triples)
    for (double c : t) Fixed(b, c);
  return b.Take();
}

namespace {

Bytes Mft(const LutTables& lut, bool wide) {
  ByteBuilder b = Big();
  TypeHead(b, wide ? "mft2" : "mft1");
  b.U8(static_cast<uint8_t>(lut.inputs)).U8(static_cast<uint8_t>(lut.outputs)).U8(static_cast<uint8_t>(lut.gridPoints)).U8(0);
  for (double m : lut.matrix) Fixed(b, m);
  auto put = [&](uint16_t v) { wide ? b.U16(v) : b.U8(static_cast<uint8_t>(v)); };
  if (wide) {
    b.U16(static_cast<uint16_t>(lut.inputTables.empty() ? 0 : lut.inputTables[0].size()));
    b.U16(static_cast<uint16_t>(lut.outputTables.empty() ? 0 : lut.outputTables[0].size()));
  }
  for (const auto& t : lut.inputTables)
    for (uint16_t v : t) put(v);
  for (uint16_t v : lut.clut) put(v);
  for (const auto& t : lut.outputTables)
    for (uint16_t v : t) put(v);
  return b.Take();
}

} // namespace

Bytes Mft2Tag(const LutTables& lut) { return Mft(lut, true); }
Bytes Mft1Tag(const LutTables& lut) { return Mft(lut, false); }

Bytes LutAbTag(const LutAb& lut, bool aToB) {
  ByteBuilder head = Big();
  TypeHead(head, aToB ? "mAB " : "mBA ");
  head.U8(static_cast<uint8_t>(lut.inputs)).U8(static_cast<uint8_t>(lut.outputs)).U16(0);
  Bytes body;
  uint32_t offsets[5] = {}; // B, matrix, M, CLUT, A
  auto place = [&](int slot, const Bytes& element) {
    offsets[slot] = static_cast<uint32_t>(32 + body.size());
    body.insert(body.end(), element.begin(), element.end());
    Pad4(body);
  };
  auto curves = [&](const std::vector<Bytes>& set) {
    Bytes all;
    for (const Bytes& c : set) {
      all.insert(all.end(), c.begin(), c.end());
      Pad4(all);
    }
    return all;
  };
  if (lut.b) place(0, curves(*lut.b));
  if (lut.matrix) {
    ByteBuilder m = Big();
    for (double v : *lut.matrix) Fixed(m, v);
    place(1, m.Take());
  }
  if (lut.m) place(2, curves(*lut.m));
  if (lut.clut) {
    ByteBuilder c = Big();
    for (int i = 0; i < 16; ++i) c.U8(i < static_cast<int>(lut.clut->grid.size()) ? lut.clut->grid[static_cast<size_t>(i)] : 0);
    c.U8(static_cast<uint8_t>(lut.clut->precision)).U8(0).U8(0).U8(0);
    for (uint16_t v : lut.clut->values) lut.clut->precision == 2 ? c.U16(v) : c.U8(static_cast<uint8_t>(v));
    place(3, c.Take());
  }
  if (lut.a) place(4, curves(*lut.a));
  for (uint32_t o : offsets) head.U32(o);
  Bytes out = head.Take();
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

IccProfileWriter::IccProfileWriter(int version, std::string deviceClass, std::string colorSpace, std::string pcs)
    : version_(version), class_(std::move(deviceClass)), space_(std::move(colorSpace)), pcs_(std::move(pcs)) {}

IccProfileWriter& IccProfileWriter::Tag(const std::string& signature, Bytes data) {
  entries_.push_back({signature, std::move(data), {}});
  return *this;
}

IccProfileWriter& IccProfileWriter::SharedTag(const std::string& signature, const std::string& sameAs) {
  entries_.push_back({signature, {}, sameAs});
  return *this;
}

IccProfileWriter& IccProfileWriter::RenderingIntent(uint32_t intent) {
  intent_ = intent;
  return *this;
}

Bytes IccProfileWriter::Build() const {
  ByteBuilder b = Big();
  b.U32(0); // size, patched below
  Sig(b, "trov");
  b.U32(version_ >= 4 ? 0x04300000u : 0x02100000u);
  Sig(b, class_);
  Sig(b, space_);
  Sig(b, pcs_);
  for (uint16_t d : {2026, 1, 1, 0, 0, 0}) b.U16(d);
  Sig(b, "acsp");
  b.U32(0).U32(0).U32(0).U32(0).Zeros(8).U32(intent_);
  Fixed(b, 0.9642);
  Fixed(b, 1.0);
  Fixed(b, 0.8249);
  Sig(b, "trov");
  b.Zeros(16 + 28);
  b.U32(static_cast<uint32_t>(entries_.size()));
  const size_t directory = b.Size();
  for (const Entry& e : entries_) {
    Sig(b, e.signature);
    b.U32(0).U32(0);
  }
  std::vector<std::pair<uint32_t, uint32_t>> placed;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    uint32_t offset = 0, size = 0;
    if (!e.sameAs.empty()) {
      for (size_t k = 0; k < i; ++k)
        if (entries_[k].signature == e.sameAs) std::tie(offset, size) = placed[k];
    } else {
      b.Align(4);
      offset = static_cast<uint32_t>(b.Size());
      size = static_cast<uint32_t>(e.data.size());
      b.Bytes(e.data.data(), e.data.size());
    }
    placed.emplace_back(offset, size);
    b.PatchU32(directory + 12 * i + 4, offset);
    b.PatchU32(directory + 12 * i + 8, size);
  }
  b.Align(4);
  b.PatchU32(0, static_cast<uint32_t>(b.Size()));
  return b.Take();
}

} // namespace testkit::icc
