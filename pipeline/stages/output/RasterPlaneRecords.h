#pragma once
// The tagged records of the raster-line spool type 6: a line header per ink and, per line, its
// pixels repacked into 32-bit little-endian words, one bit plane per record, pixel 32k + b at bit
// b of word k. Source lines are packed most significant pixel first at 1 or 2 bits.
#include <cstdint>
#include <vector>

namespace pipeline {

namespace rasterrec {
inline constexpr uint32_t kLineHeader = 0x101;
inline constexpr uint32_t kPlane1Bit = 0x201;
inline constexpr uint32_t kPlaneHigh = 0x401;
inline constexpr uint32_t kPlaneLow = 0x402;
} // namespace rasterrec

// {0x101, 4, channel id} as 12 bytes.
std::vector<uint8_t> LineHeaderRecord(int32_t channelId);

// The plane words of one line: one plane at 1 bit (ceil(bytes / 4) words), high and low planes
// at 2 bits (ceil(bytes / 8) words each).
struct LinePlanes {
  std::vector<uint32_t> first; // the 1-bit plane, or the high plane
  std::vector<uint32_t> low;
  bool firstEmpty = true;
  bool lowEmpty = true;
};

// Throws std::bad_alloc when the words cannot be had.
void EncodeLinePlanes(const uint8_t* line, int32_t bytes, int32_t bits, LinePlanes& out);

// The non-empty plane records of the line, high plane first; empty when every word is 0.
void AppendPlaneRecords(const LinePlanes& planes, int32_t bits, std::vector<uint8_t>& out);

} // namespace pipeline
