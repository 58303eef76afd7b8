#pragma once
// Reads a SLUT package as a downstream device would: a sequence of {u32 tag, u32 length,
// payload} blocks ending with the end block (tag 0, length 0), padded blocks of a length that is
// a multiple of 4, and a CRC-32 in the slot of the LUT part's first block.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

struct SlutBlock {
  uint32_t tag;
  uint32_t length;
  size_t payload; // offset of the payload in the package
};

struct SlutReadResult {
  bool ok = false;
  std::string error;
  std::vector<SlutBlock> blocks;
  bool hasCrc = false;
  uint32_t storedCrc = 0;
  uint32_t computedCrc = 0;
};

// CRC-32 (IEEE 802.3, reflected), one bit at a time.
uint32_t BitwiseCrc32(const uint8_t* data, size_t size);

SlutReadResult ReadSlutPackage(const std::vector<uint8_t>& package);

// Little-endian fields of a package.
inline uint32_t SlutU32(const std::vector<uint8_t>& p, size_t at) {
  return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
}
inline uint16_t SlutU16(const std::vector<uint8_t>& p, size_t at) { return static_cast<uint16_t>(p[at] | p[at + 1] << 8); }

} // namespace testkit
