#pragma once
// The pieces every CMYK 8-bit separation walk shares: the jitter generator, the sharing test,
// the node index and the jittered lookups in a dense LUT of 32 nodes per channel.
#include <cstddef>
#include <cstdint>

#include "AttributeBits.h"
#include "Sep8Inline.h"

namespace halftone::sepcmyk8 {

inline constexpr uint32_t kLaneMask = 0x00FF00FFu; // two inks of a node word, one per half
inline constexpr uint32_t kBothHalves = 0x00010001u;
inline constexpr uint8_t kClassBits = ATTR_CLASS_MASK;
inline constexpr uint8_t kClass1 = 0x01;
inline constexpr uint8_t kAuxBit = ATTR_AUX_BIT;
inline constexpr uint8_t kBlankStopBits = ATTR_BLANK_GUARD; // the blank-ink rule holds only while both are clear

template <int N>
struct InkLayout {
  static constexpr int kWords = (N + 3) / 4; // node words per grid node
  static constexpr int kLanes = (N + 1) / 2; // 32-bit lanes of two inks
};

inline uint32_t NextState(uint32_t s) { return s * 69069u + 62003u; }

// A pixel's four channel values, channel c in 16-bit lane c, so that the sharing test and the
// block average treat all four channels in one 64-bit operation.
inline constexpr uint64_t kEachLane16 = 0x0001000100010001u;

inline uint64_t PixelLanes(const uint8_t* const* channel, ptrdiff_t offset) {
  return uint64_t{channel[0][offset]} | uint64_t{channel[1][offset]} << 16 | uint64_t{channel[2][offset]} << 32 |
         uint64_t{channel[3][offset]} << 48;
}

inline uint32_t LaneValue(uint64_t pixel, int channel) { return static_cast<uint32_t>(pixel >> (16 * channel)) & 0xFF; }

// The top bit of lane c is set when |y_c - z_c| <= 25. Each lane of x = y - z + 281 lies in
// 26..536 (no borrow between lanes); a channel is close when its lane lies in 256..306, which the
// top bits of two biased sums tell.
inline constexpr uint64_t kTopBits16 = 0x8000 * kEachLane16;

inline uint64_t CloseLanes(uint64_t y, uint64_t z) {
  const uint64_t x = y + 281 * kEachLane16 - z;
  const uint64_t atLeast256 = x + (0x8000 - 256) * kEachLane16;
  const uint64_t atLeast307 = x + (0x8000 - 307) * kEachLane16;
  return atLeast256 & ~atLeast307 & kTopBits16;
}

// The sharing test's three comparisons over the block (A, x), (A, x'), (B, x), (B, x'):
// A(x) with B(x'), A(x') with A(x) and A(x') with B(x), in every channel.
SEP8_INLINE bool BlockIsClose(const uint64_t pixel[4]) {
  return (CloseLanes(pixel[0], pixel[3]) & CloseLanes(pixel[1], pixel[0]) & CloseLanes(pixel[1], pixel[2])) ==
         kTopBits16;
}

// The block average of every channel: (sum of the four values + rounding) >> 2, in its lane.
inline uint64_t BlockMean(const uint64_t pixel[4], uint32_t rounding) {
  return ((pixel[0] + pixel[1] + pixel[2] + pixel[3] + rounding * kEachLane16) >> 2) & (0xFF * kEachLane16);
}

inline int ClassOf(uint8_t attribute) { return (attribute & kClassBits) == kClass1 ? 1 : 0; }

// Four 5-bit node fields, channel 0 highest; the coordinates are checked per job to keep each
// field at most 31, so they are joined without masking.
inline uint32_t NodeIndex(const uint32_t grid[4], uint32_t offset) {
  return ((grid[0] + offset) >> 8) << 15 | ((grid[1] + offset) >> 8) << 10 | ((grid[2] + offset) >> 8) << 5 |
         ((grid[3] + offset) >> 8);
}

// Averages the nodes met at Samples sample offsets (4: 0, 64, 128, 192; 2: 0, 128) two inks per
// addition: each half's sum stays below 1024, so no half carries into the other.
template <int N, int Samples>
inline void LookupLanes(const uint32_t* nodes, const uint32_t grid[4], uint32_t rounding,
                        uint32_t lanes[InkLayout<N>::kLanes]) {
  constexpr int kWords = InkLayout<N>::kWords;
  constexpr int kLanes = InkLayout<N>::kLanes;
  constexpr uint32_t kOffsetStep = 256 / Samples;
  constexpr int kShift = Samples == 4 ? 2 : 1;
  uint32_t sum[kLanes] = {};
  for (int sample = 0; sample < Samples; ++sample) {
    const uint32_t* node = nodes + static_cast<size_t>(NodeIndex(grid, sample * kOffsetStep)) * kWords;
    for (int w = 0; w < kWords; ++w) {
      sum[2 * w] += node[w] & kLaneMask;
      if (2 * w + 1 < kLanes) {
        sum[2 * w + 1] += (node[w] >> 8) & kLaneMask;
      }
    }
  }
  for (int k = 0; k < kLanes; ++k) {
    lanes[k] = ((sum[k] + rounding * kBothHalves) >> kShift) & kLaneMask;
  }
}

// The lanes of one user colour table entry, laid out like a node: what a two-sample lookup
// with both samples at the entry gives.
template <int N>
inline void EntryLanes(const uint32_t* entry, uint32_t lanes[InkLayout<N>::kLanes]) {
  for (int k = 0; k < InkLayout<N>::kLanes; ++k) {
    lanes[k] = (entry[k / 2] >> (8 * (k % 2))) & kLaneMask;
  }
}

inline uint8_t InkOf(const uint32_t* lanes, int ink) {
  return static_cast<uint8_t>(lanes[ink >> 1] >> (16 * (ink & 1)));
}

} // namespace halftone::sepcmyk8
