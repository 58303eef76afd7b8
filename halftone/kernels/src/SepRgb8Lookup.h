#pragma once
// The lookups of the RGB 8-bit separation walks in a dense LUT of 64 nodes per channel: the
// jittered two-node mean, the single node, and the threshold substitution of planes 0 and 2.
#include <cstddef>
#include <cstdint>

#include "PreparedLut.h"
#include "Rgb3Input.h"
#include "Sep8Inline.h"
#include "SeparationLookup.h"

namespace halftone::seprgb8 {

using rgb3::NodeIndex3;
using rgb3::Positions;
using sepcmyk8::InkLayout;
using sepcmyk8::kBothHalves;
using sepcmyk8::kLaneMask;

// Two nodes' words averaged two inks per addition, rounding added to both halves.
template <int N>
inline void AverageNodeLanes(const uint32_t* a, const uint32_t* b, uint32_t rounding,
                             uint32_t lanes[InkLayout<N>::kLanes]) {
  for (int k = 0; k < InkLayout<N>::kLanes; ++k) {
    const int shift = 8 * (k & 1);
    lanes[k] = ((((a[k / 2] >> shift) & kLaneMask) + ((b[k / 2] >> shift) & kLaneMask) + rounding * kBothHalves) >> 1) &
               kLaneMask;
  }
}

// Nodes at offsets d and d + 128, averaged.
template <int N>
inline void TwoNodeLanes(const uint32_t* nodes, const Positions& at, uint32_t d, uint32_t rounding,
                         uint32_t lanes[InkLayout<N>::kLanes]) {
  constexpr int kWords = InkLayout<N>::kWords;
  AverageNodeLanes<N>(nodes + static_cast<size_t>(NodeIndex3(at, d)) * kWords,
                      nodes + static_cast<size_t>(NodeIndex3(at, d + 128)) * kWords, rounding, lanes);
}

// The node at offset j, its inks unchanged.
template <int N>
inline const uint32_t* SingleNode(const uint32_t* nodes, const Positions& at, uint32_t j) {
  return nodes + static_cast<size_t>(NodeIndex3(at, j)) * InkLayout<N>::kWords;
}

// One call's state of the threshold substitution: the limits of planes 0 and 2 per class, the
// decaying offset of the substitute lookups, the cache of their two values and the record of
// the previous pair that a reuse compares with.
struct ThresholdState {
  uint32_t limit[2][2] = {}; // [class][0: plane 0, 1: plane 2]
  int32_t offset = 192;
  bool cacheValid = false;
  uint32_t cached[2] = {0, 0};
  uint64_t colour = 0;
  int colourClass = -1; // none: no first pair matches it
  bool uniform = false;

  explicit ThresholdState(const PreparedLut* const* luts) {
    for (int c = 0; c < 2; ++c) {
      limit[c][0] = static_cast<uint32_t>(luts[c]->inkThresholds[0]);
      limit[c][1] = static_cast<uint32_t>(luts[c]->inkThresholds[2]);
    }
  }

  bool Matches(uint64_t c, int cls) const { return cacheValid && c == colour && cls == colourClass; }

  // After a separate pair: nothing of the previous pairs can be reused.
  void Forget() {
    cacheValid = false;
    uniform = false;
    colourClass = -1;
  }

  // Planes 0 and 2 (the low halves of lanes 0 and 1) at or below their limits take the values
  // of an unjittered, unrounded two-node lookup at the colour, or the cached ones on a reuse.
  template <int N>
  SEP8_INLINE void Substitute(uint32_t lanes[InkLayout<N>::kLanes], int cls, const Positions& at, const uint32_t* nodes,
                  bool reuse) {
    const uint32_t v0 = lanes[0] & 0xFFu;
    const uint32_t v2 = lanes[1] & 0xFFu;
    const bool t0 = v0 != 0 && v0 <= limit[cls][0];
    const bool t2 = v2 != 0 && v2 <= limit[cls][1];
    if (!t0 && !t2) {
      cacheValid = false;
      return;
    }
    if (!(reuse && cacheValid)) {
      offset >>= 1;
      uint32_t substitute[InkLayout<N>::kLanes];
      TwoNodeLanes<N>(nodes, at, static_cast<uint32_t>(offset), 0, substitute);
      cached[0] = substitute[0] & 0xFFu;
      cached[1] = substitute[1] & 0xFFu;
      cacheValid = true;
    }
    if (t0) {
      lanes[0] = (lanes[0] & ~0xFFu) | cached[0];
    }
    if (t2) {
      lanes[1] = (lanes[1] & ~0xFFu) | cached[1];
    }
  }
};

} // namespace halftone::seprgb8
