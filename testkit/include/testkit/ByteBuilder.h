#pragma once
// Assembles binary fixtures field by field, in either byte order.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace testkit {

enum class Endian { Little, Big };

class ByteBuilder {
public:
  explicit ByteBuilder(Endian order = Endian::Little) : order_(order) {}

  ByteBuilder& U8(uint8_t v);
  ByteBuilder& U16(uint16_t v);
  ByteBuilder& U32(uint32_t v);
  ByteBuilder& U64(uint64_t v);
  ByteBuilder& I16(int16_t v) { return U16(static_cast<uint16_t>(v)); }
  ByteBuilder& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  ByteBuilder& I64(int64_t v) { return U64(static_cast<uint64_t>(v)); }
  ByteBuilder& F32(float v);
  ByteBuilder& F64(double v);
  ByteBuilder& Bytes(const void* data, size_t size);
  ByteBuilder& Bytes(std::initializer_list<uint8_t> data);
  // The characters of the text, without a terminator.
  ByteBuilder& Text(std::string_view text);
  // The characters of the text and a NUL.
  ByteBuilder& CString(std::string_view text);
  ByteBuilder& Zeros(size_t count);
  // Zero bytes up to the next multiple of the alignment.
  ByteBuilder& Align(size_t alignment);

  // Overwrite a value already written (for offsets and sizes known only later).
  void PatchU16(size_t at, uint16_t v);
  void PatchU32(size_t at, uint32_t v);

  size_t Size() const { return bytes_.size(); }
  Endian Order() const { return order_; }
  const std::vector<uint8_t>& Data() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
  void PutUnsigned(uint64_t v, int width);
  void PatchUnsigned(size_t at, uint64_t v, int width);
  Endian order_;
  std::vector<uint8_t> bytes_;
};

} // namespace testkit
