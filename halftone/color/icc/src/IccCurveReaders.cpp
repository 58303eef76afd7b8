// Curve and number-array readers: curv, para, XYZ, sf32, uf32.
#include "IccRecordLayout.h"
#include "IccTagReaders.h"

namespace icc {
namespace detail {

int32_t LayoutCurv(const RawTag& raw, uint64_t at, uint64_t end, RecordLayout& layout, IccHintList* hints,
                   uint64_t* rawBytes) {
  if (end > raw.Size() || at > end || end - at < 12 || std::memcmp(raw.At(at), "curv", 4) != 0) return -1;
  const uint64_t count = raw.U32(at + 8);
  if (count > (end - at - 12) / 2) return -1;
  layout.Align(4);
  auto* r = layout.Take<IccCurvRecord>();
  auto* entries = layout.Take<uint16_t>(count);
  if (r != nullptr) {
    std::memcpy(r, raw.At(at), 8);
    r->count = static_cast<uint32_t>(count);
    for (uint64_t i = 0; i < count; ++i) entries[i] = raw.U16(at + 12 + 2 * i);
  }
  // A single-value gamma of 3.0 or more is worth a hint; 0x0300 itself is not above it.
  if (count == 1 && raw.U16(at + 12) > 0x0300) AddHint(hints, kIccHintSteepGamma);
  if (rawBytes != nullptr) *rawBytes = 12 + 2 * count;
  return layout.Result();
}

int32_t LayoutPara(const RawTag& raw, uint64_t at, uint64_t end, RecordLayout& layout, IccHintList* hints,
                   uint64_t* rawBytes, bool strictLength) {
  if (end > raw.Size() || at > end || end - at < 12 || std::memcmp(raw.At(at), "para", 4) != 0) return -1;
  const int32_t type = raw.U16(at + 8);
  int64_t count = IccParaParamCount(type);
  if (count < 0) {
    if (strictLength) return -1; // inside a curve set the next curve could not be found
    count = static_cast<int64_t>((end - at - 12) / 4);
  }
  if (static_cast<uint64_t>(count) > (end - at - 12) / 4) return -1;
  layout.Align(4);
  uint8_t* fixedPart = layout.Take<uint8_t>(14);
  auto* params = layout.Take<IccFixed>(static_cast<uint64_t>(count));
  if (fixedPart != nullptr) {
    auto* r = reinterpret_cast<IccParaRecord*>(fixedPart);
    std::memcpy(r->head.signature, raw.At(at), 8);
    r->functionType = type;
    r->reserved = raw.U16(at + 10);
    for (int64_t i = 0; i < count; ++i) params[i] = raw.Fixed(at + 12 + 4 * static_cast<uint64_t>(i));
  }
  if (type == 0 && count >= 1 && static_cast<int16_t>(raw.U16(at + 12)) >= 3) AddHint(hints, kIccHintSteepGamma);
  if (rawBytes != nullptr) *rawBytes = 12 + 4 * static_cast<uint64_t>(count);
  return layout.Result();
}

namespace {

// count values of `width` bytes (XYZ: 12, sf32/uf32: 4) after the reserved field.
int32_t FixedArray(const char* sig, uint64_t width, const uint8_t* data, uint32_t size, void* out) {
  const RawTag raw(data, size);
  if (!HasType(raw, sig)) return -1;
  const uint64_t count = (raw.Size() - 8) / width;
  RecordLayout layout(out, size);
  auto* r = PlaceHead<IccXyzRecord>(layout, raw);
  auto* values = layout.Take<IccFixed>(count * (width / 4));
  if (r != nullptr) {
    r->count = static_cast<uint32_t>(count);
    for (uint64_t i = 0; i < count * (width / 4); ++i) values[i] = raw.Fixed(8 + 4 * i);
  }
  return layout.Result();
}

} // namespace

int32_t ReadCurv(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList* hints) {
  RecordLayout layout(out, size);
  return LayoutCurv(RawTag(data, size), 0, size, layout, hints, nullptr);
}

int32_t ReadPara(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList* hints) {
  RecordLayout layout(out, size);
  return LayoutPara(RawTag(data, size), 0, size, layout, hints, nullptr, false);
}

int32_t ReadXyz(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  return FixedArray("XYZ ", 12, data, size, out);
}
int32_t ReadSf32(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  return FixedArray("sf32", 4, data, size, out);
}
int32_t ReadUf32(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  return FixedArray("uf32", 4, data, size, out);
}

} // namespace detail

int32_t IccParaParamCount(int32_t type) {
  static constexpr int32_t kCounts[] = {1, 3, 4, 5, 7};
  return type >= 0 && type <= 4 ? kCounts[type] : -1;
}

} // namespace icc
