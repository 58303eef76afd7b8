#pragma once
// The lookups of the RGB 8-bit separation walks in a dense LUT of 64 nodes per channel: the
// jittered two-node mean, the single node, and the threshold substitution of planes 0 and 2.
#include <cstddef>
#include <cstdint>

#include "PreparedLut.h"
#include "Rgb3Input.h"
#include "Sep8Inline.h"
#include "SeparationLookup.h"
#include "SeparationRuns.h"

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

  // The substitution as a vector run hands it over, every chunk of steps in turn (it keeps the
  // colour of every smooth lookup). Walk: what the walk records after a smooth lookup.
  enum Walk { kSingleRowWalk, kTwoRowWalk, kScaledWalk };
  template <int N, int W>
  seprun::SmoothHook Hook() {
    return {this, &ApplySteps<N, W>, &ForgetSteps, true};
  }

  template <int N, int W>
  static void ApplySteps(void* state, const uint32_t* const nodes[2], seprun::SmoothSteps& steps) {
    auto& self = *static_cast<ThresholdState*>(state);
    const auto lanes16 = [](uint32_t word) {
      return uint64_t{word & 0xFF} | uint64_t{(word >> 8) & 0xFF} << 16 | uint64_t{(word >> 16) & 0xFF} << 32;
    };
    for (int32_t k = 0; k < steps.count; ++k) {
      if (((steps.smooth >> k) & 1u) == 0) {
        self.Forget();
        continue;
      }
      const int cls = static_cast<int>(steps.lutClass[k]);
      const uint32_t j = steps.jitter[k];
      const Positions at{{steps.grid[0][k] - j, steps.grid[1][k] - j, steps.grid[2][k] - j}};
      const uint64_t colour = lanes16(steps.colour[k]);
      uint32_t lanes[2] = {steps.lane0[k], steps.lane1[k]};
      if constexpr (W == kSingleRowWalk) {
        self.Substitute<N>(lanes, cls, at, nodes[cls], self.Matches(colour, cls));
        self.colour = colour;
      } else {
        self.Substitute<N>(lanes, cls, at, nodes[cls], self.uniform && self.Matches(colour, cls));
        self.colour = lanes16(steps.recorded[k]);
        self.uniform = ((steps.uniform >> k) & 1u) != 0;
      }
      self.colourClass = cls;
      steps.lane0[k] = lanes[0];
      steps.lane1[k] = lanes[1];
    }
  }
  static void ForgetSteps(void* state) { static_cast<ThresholdState*>(state)->Forget(); }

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
