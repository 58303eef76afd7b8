#include "testkit/ByteBuilder.h"

#include <cstring>
#include <stdexcept>

namespace testkit {

void ByteBuilder::PutUnsigned(uint64_t v, int width) {
  size_t at = bytes_.size();
  bytes_.resize(at + width);
  PatchUnsigned(at, v, width);
}

void ByteBuilder::PatchUnsigned(size_t at, uint64_t v, int width) {
  if (at + width > bytes_.size()) throw std::out_of_range("ByteBuilder patch past the end");
  for (int i = 0; i < width; ++i) {
    int shift = order_ == Endian::Little ? 8 * i : 8 * (width - 1 - i);
    bytes_[at + i] = static_cast<uint8_t>(v >> shift);
  }
}

ByteBuilder& ByteBuilder::U8(uint8_t v) { bytes_.push_back(v); return *this; }
ByteBuilder& ByteBuilder::U16(uint16_t v) { PutUnsigned(v, 2); return *this; }
ByteBuilder& ByteBuilder::U32(uint32_t v) { PutUnsigned(v, 4); return *this; }
ByteBuilder& ByteBuilder::U64(uint64_t v) { PutUnsigned(v, 8); return *this; }

ByteBuilder& ByteBuilder::F32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return U32(bits);
}

ByteBuilder& ByteBuilder::F64(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return U64(bits);
}

ByteBuilder& ByteBuilder::Bytes(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + size);
  return *this;
}

ByteBuilder& ByteBuilder::Bytes(std::initializer_list<uint8_t> data) {
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  return *this;
}

ByteBuilder& ByteBuilder::Text(std::string_view text) { return Bytes(text.data(), text.size()); }
ByteBuilder& ByteBuilder::CString(std::string_view text) { Text(text); return U8(0); }
ByteBuilder& ByteBuilder::Zeros(size_t count) { bytes_.resize(bytes_.size() + count, 0); return *this; }

ByteBuilder& ByteBuilder::Align(size_t alignment) {
  if (alignment > 1) Zeros((alignment - bytes_.size() % alignment) % alignment);
  return *this;
}

void ByteBuilder::PatchU16(size_t at, uint16_t v) { PatchUnsigned(at, v, 2); }
void ByteBuilder::PatchU32(size_t at, uint32_t v) { PatchUnsigned(at, v, 4); }

} // namespace testkit
