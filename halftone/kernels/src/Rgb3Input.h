#pragma once
// What every 3-channel (RGB) separation walk shares, whatever its ink sample size: the six
// channel cursors and two attribute cursors of a call, a pixel's colour in 16-bit lanes (so the
// closeness test and the block mean of the 4-channel walks serve unchanged, lane 3 held at 0)
// and the node number in a dense LUT of 64 nodes per channel.
#include <cstddef>
#include <cstdint>

#include "SeparationLookup.h"

namespace halftone::rgb3 {

inline constexpr int kChannels = 3;
inline constexpr int32_t kNodesPerAxis = 64;

// The row table entries (channels 0-2 of input row 0, then of row 1) and attribute pointer
// copies of one call, moved by addition.
template <int Rows>
struct Rgb3Cursor {
  const uint8_t* channel[Rows * kChannels];
  const uint8_t* attribute[Rows];
  ptrdiff_t pixelBytes;     // pixelOffset samples
  ptrdiff_t attributeBytes; // intentOffset
  int highByte;             // 1 for 16-bit samples: the channel value is the sample's high byte

  Rgb3Cursor(const uint8_t** rows, const uint8_t* const* attributeRows, int32_t pixelOffset, int32_t elementSize,
             int32_t intentOffset)
      : pixelBytes(static_cast<ptrdiff_t>(pixelOffset) * elementSize), attributeBytes(intentOffset),
        highByte(elementSize == 2 ? 1 : 0) {
    for (int e = 0; e < Rows * kChannels; ++e) {
      channel[e] = rows[e];
    }
    for (int r = 0; r < Rows; ++r) {
      attribute[r] = attributeRows[r];
    }
  }

  void Advance(int64_t pixels) { AdvanceBytes(pixels * pixelBytes, pixels * attributeBytes); }

  void AdvanceBytes(ptrdiff_t channelBytes, ptrdiff_t attributeStep) {
    for (auto& entry : channel) {
      entry += channelBytes;
    }
    for (auto& entry : attribute) {
      entry += attributeStep;
    }
  }

  // The colour of row r's pixel `offset` bytes past the cursor (the high byte already added).
  uint64_t Colour(int row, ptrdiff_t offset) const {
    const uint8_t* const* c = channel + kChannels * row;
    const ptrdiff_t at = offset + highByte;
    return uint64_t{c[0][at]} | uint64_t{c[1][at]} << 16 | uint64_t{c[2][at]} << 32;
  }

  void StoreBack(const uint8_t** rows) const {
    for (int e = 0; e < Rows * kChannels; ++e) {
      rows[e] = channel[e];
    }
  }
};

using sepcmyk8::LaneValue;

// The grid positions of a colour: one curve for all three channels.
struct Positions {
  uint32_t p[kChannels];
};

inline Positions PositionsOf(const uint32_t* curve, uint64_t colour) {
  return {{curve[LaneValue(colour, 0)], curve[LaneValue(colour, 1)], curve[LaneValue(colour, 2)]}};
}

// g0 x 4096 + g1 x 64 + g2 with gc = (pc + offset) >> 8; the curve is checked per job to keep
// every field at most 63, so the fields are joined without masking.
inline uint32_t NodeIndex3(const Positions& at, uint32_t offset) {
  return ((at.p[0] + offset) >> 8) << 12 | ((at.p[1] + offset) >> 8) << 6 | ((at.p[2] + offset) >> 8);
}

} // namespace halftone::rgb3
