#pragma once
// Writes ink consumption resource files: signature, byte-order mark, header, section table,
// index table, typed records and the MD5 digest of everything before it, in either byte order.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "testkit/ByteBuilder.h"

namespace testkit {

class InkResourceWriter {
public:
  // Records in the order they are added; each holds at most 255 elements.
  InkResourceWriter& Int32(uint32_t id, const std::vector<int32_t>& values);
  InkResourceWriter& UInt8(uint32_t id, const std::vector<uint8_t>& values);
  InkResourceWriter& Chars(uint32_t id, const std::string& values);
  InkResourceWriter& Float32(uint32_t id, const std::vector<float>& values);
  InkResourceWriter& Float64(uint32_t id, const std::vector<double>& values);
  // A record with any type byte and element bytes written as given (for records a reader must
  // refuse, or an integer record under type byte 1).
  InkResourceWriter& Raw(uint32_t id, uint8_t type, uint8_t count, const std::vector<uint8_t>& elementBytes);

  std::vector<uint8_t> Build(Endian order = Endian::Little) const;
  // Builds and writes the file; false when it cannot be written.
  bool Write(const std::string& path, Endian order = Endian::Little) const;

private:
  struct Record {
    uint32_t id;
    uint8_t type;
    uint8_t count;
    std::vector<uint8_t> little; // the elements in each byte order
    std::vector<uint8_t> big;
  };
  template <typename T, typename Put>
  InkResourceWriter& Typed(uint32_t id, uint8_t type, const std::vector<T>& values, Put put);
  std::vector<Record> records_;
};

std::array<uint8_t, 16> Md5Of(std::span<const uint8_t> bytes);
// Recomputes the digest of a built file whose bytes were changed: the last 16 bytes become the
// MD5 of the ones before them.
void ResealInkResource(std::vector<uint8_t>& file);

// Byte offsets of a built file's header fields.
inline constexpr size_t kInkResourceMarkOffset = 16;
inline constexpr size_t kInkResourceSizeOffset = 20;
inline constexpr size_t kInkResourceSectionOffset = 28;
inline constexpr size_t kInkResourceHeaderSize = 48;

// The sample printer's ink consumption resource: a four-ink (C, M, Y, K) large-format printer of
// the LFP family with two print units and two dot-size modes.
InkResourceWriter SampleInkResource();

} // namespace testkit
