#pragma once
// What every 3-channel (RGB) separation walk shares, whatever its ink sample size: the six
// channel cursors and two attribute cursors of a call, a pixel's colour in 16-bit lanes (so the
// closeness test and the block mean of the 4-channel walks serve unchanged, lane 3 held at 0)
// and the node number in a dense LUT of 64 nodes per channel.
#include <cstddef>
#include <cstdint>

#include "SeparationCall.h"
#include "SeparationLookup.h"

namespace halftone::rgb3 {

inline constexpr int kChannels = 3;
inline constexpr int32_t kNodesPerAxis = 64;

// The row table entries (channels 0-2 of input row 0, then of row 1) and attribute pointer
// copies of one call: the 4-channel walks' cursor with three entries per row.
template <int Rows>
struct Rgb3Cursor : sepcmyk8::RowCursor<Rows * kChannels, Rows> {
  using sepcmyk8::RowCursor<Rows * kChannels, Rows>::RowCursor;

  // The colour of row r's pixel `offset` bytes past the cursor (the high byte already added).
  uint64_t Colour(int row, ptrdiff_t offset) const {
    const uint8_t* const* c = this->channel + kChannels * row;
    const ptrdiff_t at = offset + this->highByte;
    return uint64_t{c[0][at]} | uint64_t{c[1][at]} << 16 | uint64_t{c[2][at]} << 32;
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
