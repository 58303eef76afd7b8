#pragma once
// The pieces every CMYK 8-bit separation walk shares: the jitter generator, the sharing test,
// the node index and the jittered lookups in a dense LUT of 32 nodes per channel.
#include <cstddef>
#include <cstdint>

namespace halftone::sepcmyk8 {

inline constexpr uint32_t kLaneMask = 0x00FF00FFu; // two inks of a node word, one per half
inline constexpr uint32_t kBothHalves = 0x00010001u;
inline constexpr uint8_t kClassBits = 0x03;
inline constexpr uint8_t kClass1 = 0x01;
inline constexpr uint8_t kAuxBit = 0x04;
inline constexpr uint8_t kBlankStopBits = 0x14; // the blank-ink rule holds only while both are clear

template <int N>
struct InkLayout {
  static constexpr int kWords = (N + 3) / 4; // node words per grid node
  static constexpr int kLanes = (N + 1) / 2; // 32-bit lanes of two inks
};

inline uint32_t NextState(uint32_t s) { return s * 69069u + 62003u; }

// |y - z| <= 25, as one unsigned comparison.
inline bool Close(uint32_t y, uint32_t z) { return y - z + 25u <= 50u; }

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
