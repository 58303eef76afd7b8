#pragma once
// Counts the dots of halftoned bands per ink: one lookup per byte in a 256-entry pixel table (set
// bits at 1 bit per colour; the counts of pixel values 1, 2 and 3 packed into one entry at 2
// bits), summed into the row of the ink's position in the output ink set. At page end the band
// counts are scaled into the page counts. DotCountState is the output stage's holder of the two
// count arrays and the counter for the page's depth. Not locked: the stage counts on its thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "TrovErrors.h"

namespace pipeline {

inline constexpr int32_t kDotCountInkMax = 20;
inline constexpr int32_t kDotCountsPerInk = 3; // pixels of value 1, 2 and 3 at 2 bits per colour

// The adjustment of the counted area: per-ink numerators over a denominator, the page size in
// pixels handed to the ink consumption module (0: its own), and two scales.
struct DotCountAdjust {
  std::array<uint32_t, kDotCountInkMax> factor = MakeOnes();
  uint32_t divisor = 1;
  int32_t sizeX = 0;
  int32_t sizeY = 0;
  double scaleX = 1.0;
  double scaleY = 1.0;

  static constexpr std::array<uint32_t, kDotCountInkMax> MakeOnes() {
    std::array<uint32_t, kDotCountInkMax> ones{};
    ones.fill(1);
    return ones;
  }
};

class DotCounter {
public:
  DotCounter() { inkMap.fill(-1); }
  virtual ~DotCounter() = default;
  // Adds one buffer of one ink to that ink's counts (inkId indexes the ink map).
  virtual void CountBuffer(const uint8_t* data, int32_t inkId, size_t length, uint64_t* counts) const = 0;
  // lines: lineCount x ptrCount block addresses; ink i's bytesPerLine bytes start inkStride x i
  // into each block and are counted into the row of inkMap[inkIds[i]] (skipped when negative).
  virtual void CountLines(const uint8_t* const* lines, int32_t lineCount, int32_t inkCount, const uint8_t* inkIds,
                          int32_t ptrCount, size_t bytesPerLine, size_t inkStride, uint64_t* counts) const = 0;
  virtual void InitTable() = 0;
  // pageCounts += the scaled band counts of every ink below the ink count; nothing without bands.
  virtual void AddScaled(uint64_t* pageCounts, const uint64_t* bandCounts) const = 0;
  virtual int32_t CountsPerInk() const = 0;

  std::array<int32_t, 256> inkMap{};
  std::array<uint32_t, 256> pixelTable{};
  int32_t inkCount = 0;
  DotCountAdjust adjust;

protected:
  // round-half-up(count x A x B x numerator / denominator), or the count itself when unscaled.
  uint64_t Scaled(uint64_t count, int32_t ink) const;
};

template <int32_t Bits> class DotCounterOf final : public DotCounter {
  static_assert(Bits == 1 || Bits == 2);

public:
  void CountBuffer(const uint8_t* data, int32_t inkId, size_t length, uint64_t* counts) const override;
  void CountLines(const uint8_t* const* lines, int32_t lineCount, int32_t inkCount, const uint8_t* inkIds,
                  int32_t ptrCount, size_t bytesPerLine, size_t inkStride, uint64_t* counts) const override;
  void InitTable() override;
  void AddScaled(uint64_t* pageCounts, const uint64_t* bandCounts) const override;
  int32_t CountsPerInk() const override { return Bits == 1 ? 1 : kDotCountsPerInk; }

private:
  // Adds the table values of length bytes to the row's counts.
  void CountBytes(const uint8_t* data, size_t length, uint64_t* row) const;
};

using DotCounter1Bit = DotCounterOf<1>;
using DotCounter2Bit = DotCounterOf<2>;

class DotCountState {
public:
  // A 2-bit counter with default fields until the first Setup.
  DotCountState();
  void Release() { counter_.reset(); }

  // Keeps both arrays (bandCounts may be null), makes the counter for the depth (1 or 2; the
  // caller refuses others), copies the map (null: TROV_ERR_PARAM, the rest still done) and the
  // adjustment when given.
  TrovResult Setup(uint64_t* pageCounts, uint64_t* bandCounts, int32_t bitsPerColour, const int32_t* inkMap,
                   int32_t inkCount, const DotCountAdjust* adjust);
  // Page end: the band counts, scaled, into the page counts.
  void EndPage() const {
    if (counter_ != nullptr) counter_->AddScaled(pageCounts_, bandCounts_);
  }

  DotCounter* Counter() const { return counter_.get(); }
  uint64_t* PageCounts() const { return pageCounts_; }
  uint64_t* BandCounts() const { return bandCounts_; }

private:
  uint64_t* pageCounts_ = nullptr;
  uint64_t* bandCounts_ = nullptr;
  std::unique_ptr<DotCounter> counter_;
};

} // namespace pipeline
