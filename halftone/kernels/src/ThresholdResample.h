#pragma once
// The threshold step the SepCmyk8Thresh families add to the walks: after the first four-sample
// lookup of a smooth block (or a single-row pair), ink 0 or ink 2 at or below its class's
// threshold takes the value of a second lookup at a smaller offset. The second lookup's values
// are kept for the next evaluation when it repeats a uniform one of the same class.
#include <cstddef>
#include <cstdint>

#include "PreparedLut.h"
#include "SeparationLookup.h"
#include "SeparationRuns.h"

namespace halftone::sepcmyk8 {

// The walks' default: no threshold step, so K1's members stay as they were.
struct NoThreshold {
  static constexpr bool kSteps = false;
  explicit NoThreshold(const PreparedLut* const*) {}
  template <int N>
  seprun::SmoothHook Hook() {
    return {};
  }
  template <int N, class Uniform>
  void Smooth(const uint32_t*, const uint32_t[4], uint32_t, uint64_t, int, const Uniform&, uint32_t*) {}
  void Edge() {}
};

// One call's thresholds and ResampleMemory; made at the walk's entry, dropped at its return.
// The memory holds only while the evaluation just before triggered (a block without a trigger
// and an edge block clear it), so class, key and uniformity need recording on triggers alone:
// an untriggered evaluation costs two compares and one store.
class InkThresholdResample {
public:
  static constexpr bool kSteps = true;

  explicit InkThresholdResample(const PreparedLut* const* luts) {
    for (int k = 0; k < 2; ++k) {
      // Compared unsigned: a negative threshold word lets every non-zero value through.
      limit_[k][0] = static_cast<uint32_t>(luts[k]->inkThresholds[0]);
      limit_[k][1] = static_cast<uint32_t>(luts[k]->inkThresholds[2]);
    }
  }

  // nodes: class k's dense LUT; grid: the first lookup's positions (curve + jitter); key: the
  // evaluation's channel values in 16-bit lanes; uniform(): whether its pixels are all equal,
  // asked on a trigger only; lanes: the first lookup's result, in and out.
  template <int N, class Uniform>
  void Smooth(const uint32_t* nodes, const uint32_t grid[4], uint32_t jitter, uint64_t key, int k,
              const Uniform& uniform, uint32_t* lanes) {
    // ink 0: lane 0 low half; ink 2: lane 1 low half. v - 1 < T is v != 0 && v <= T, unsigned.
    const bool t0 = (lanes[0] & 0xFF) - 1u < limit_[k][0];
    const bool t2 = (lanes[1] & 0xFF) - 1u < limit_[k][1];
    if (!(t0 || t2)) [[likely]] {
      memoryValid_ = false;
      return;
    }
    if (!(memoryValid_ && lastUniform_ && lastClass_ == k && lastKey_ == key)) {
      offset_ >>= 2; // 16, 4, 1, then 0 for the rest of the call
      SecondLookup<N>(nodes, grid, jitter);
      memoryValid_ = true;
    }
    if (t0) {
      lanes[0] = (lanes[0] & 0xFFFF0000u) | savedInk0_;
    }
    if (t2) {
      lanes[1] = (lanes[1] & 0xFFFF0000u) | savedInk2_;
    }
    lastClass_ = k;
    lastKey_ = key;
    lastUniform_ = uniform();
  }

  // A block looked up pixel by pixel: nothing carries over it.
  void Edge() { memoryValid_ = false; }

  // The step as a vector run hands it over, a chunk of steps at a time.
  template <int N>
  seprun::SmoothHook Hook() {
    return {this, &ApplySteps<N>, &ForgetSteps, false};
  }

private:
  template <int N>
  static void ApplySteps(void* state, const uint32_t* const nodes[2], seprun::SmoothSteps& steps) {
    auto& self = *static_cast<InkThresholdResample*>(state);
    for (int32_t k = 0; k < steps.count; ++k) {
      if (((steps.smooth >> k) & 1u) == 0) {
        self.Edge();
        continue;
      }
      const int lutClass = static_cast<int>(steps.lutClass[k]);
      const uint32_t grid[4] = {steps.grid[0][k], steps.grid[1][k], steps.grid[2][k], steps.grid[3][k]};
      const uint32_t colour = steps.colour[k];
      const uint64_t key = uint64_t{colour & 0xFF} | uint64_t{(colour >> 8) & 0xFF} << 16 |
                           uint64_t{(colour >> 16) & 0xFF} << 32 | uint64_t{colour >> 24} << 48;
      const bool uniform = ((steps.uniform >> k) & 1u) != 0;
      uint32_t lanes[2] = {steps.lane0[k], steps.lane1[k]};
      self.Smooth<N>(nodes[lutClass], grid, steps.jitter[k], key, lutClass, [uniform] { return uniform; }, lanes);
      steps.lane0[k] = lanes[0];
      steps.lane1[k] = lanes[1];
    }
  }
  static void ForgetSteps(void* state) { static_cast<InkThresholdResample*>(state)->Edge(); }

  // Four samples at the curve positions + offset_, rounding 0; only inks 0 and 2 (bytes 0 and 1
  // of word 0) are kept.
  template <int N>
  void SecondLookup(const uint32_t* nodes, const uint32_t grid[4], uint32_t jitter) {
    const uint32_t at[4] = {grid[0] - jitter + offset_, grid[1] - jitter + offset_, grid[2] - jitter + offset_,
                            grid[3] - jitter + offset_};
    uint32_t sum0 = 0;
    uint32_t sum2 = 0;
    for (uint32_t sample = 0; sample < 4; ++sample) {
      const uint32_t word = nodes[static_cast<size_t>(NodeIndex(at, sample * 64)) * InkLayout<N>::kWords];
      sum0 += word & 0xFF;
      sum2 += (word >> 8) & 0xFF;
    }
    savedInk0_ = sum0 >> 2;
    savedInk2_ = sum2 >> 2;
  }

  uint32_t limit_[2][2];
  bool memoryValid_ = false;
  bool lastUniform_ = false;
  int lastClass_ = -1;
  uint64_t lastKey_ = ~uint64_t{0}; // no channel lanes look like this
  uint32_t savedInk0_ = 0;
  uint32_t savedInk2_ = 0;
  uint32_t offset_ = 64;
};

} // namespace halftone::sepcmyk8
