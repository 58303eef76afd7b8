#pragma once
// A resource as the engine holds it: its bytes and their count. Every field read from a resource
// goes through these bounded little-endian readers.
#include <cstdint>

namespace halftone {

struct ResourceBytes {
  const uint8_t* data = nullptr;
  uint32_t size = 0;

  // True when `count` bytes from `at` lie inside the resource (64-bit, so no sum wraps).
  bool Has(int64_t at, int64_t count) const {
    return data != nullptr && at >= 0 && count >= 0 && at + count <= int64_t{size};
  }
  uint8_t U8(uint32_t at) const { return data[at]; }
  uint16_t U16(uint32_t at) const { return static_cast<uint16_t>(data[at] | data[at + 1] << 8); }
  int16_t I16(uint32_t at) const { return static_cast<int16_t>(U16(at)); }
  uint32_t U32(uint32_t at) const {
    return uint32_t{data[at]} | uint32_t{data[at + 1]} << 8 | uint32_t{data[at + 2]} << 16 | uint32_t{data[at + 3]} << 24;
  }
  int32_t I32(uint32_t at) const { return static_cast<int32_t>(U32(at)); }
};

} // namespace halftone
