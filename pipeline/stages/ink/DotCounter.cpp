/*
 * Counts halftoned pixels per ink by looking each byte up in a table, then scales the band totals
 * into page totals. DotCountState::Setup() picks the counter for the depth, copies the ink map and
 * fills the table; this must come before counting, because an unfilled table adds zero.
 * CountBuffer() and CountLines() turn an ink id into a row through the map and let CountBytes()
 * sum into it. At page end AddScaled() sends the band counts through Scaled() and adds the results
 * to the page.
 */
#include "DotCounter.h"

#include <bit>
#include <cmath>
#include <new>

namespace pipeline {

// The ink must not be negative; from kDotCountInkMax up it has no factor and uses 1. A count of 5
// with scaleX 0.5 and the rest at 1 gives 2.5, which rounds to 3.
uint64_t DotCounter::Scaled(uint64_t count, int32_t ink) const {
  const uint32_t numerator = ink < kDotCountInkMax ? adjust.factor[static_cast<size_t>(ink)] : 1;
  // Returning the integer itself keeps it exact; a double cannot hold every count above 2^53.
  if (adjust.scaleX == 1.0 && adjust.scaleY == 1.0 && numerator == adjust.divisor) return count;
  const double denominator = adjust.divisor != 0 ? static_cast<double>(adjust.divisor) : 1.0;
  const double value = static_cast<double>(count) * adjust.scaleX * adjust.scaleY * numerator / denominator;
  return value <= 0.0 ? 0 : static_cast<uint64_t>(std::floor(value + 0.5));
}

template <int32_t Bits> void DotCounterOf<Bits>::InitTable() {
  for (uint32_t b = 0; b < 256; ++b) {
    if constexpr (Bits == 1) {
      pixelTable[b] = static_cast<uint32_t>(std::popcount(b));
    } else {
      uint32_t entry = 0;
      // Value 1 is counted in bits 0 to 7, value 2 in bits 8 to 15 and value 3 from bit 16; value
      // 0 is not counted. Byte 0xE4 holds the pixels 3, 2, 1, 0 and gives 0x010101.
      for (int32_t shift = 6; shift >= 0; shift -= 2) {
        const uint32_t value = (b >> shift) & 3u;
        if (value != 0) entry += 1u << (8 * (value - 1));
      }
      pixelTable[b] = entry;
    }
  }
}

template <int32_t Bits> void DotCounterOf<Bits>::CountBytes(const uint8_t* data, size_t length, uint64_t* row) const {
  if constexpr (Bits == 1) {
    uint64_t a = 0, b = 0;
    size_t i = 0;
    for (; i + 2 <= length; i += 2) {
      a += pixelTable[data[i]];
      b += pixelTable[data[i + 1]];
    }
    if (i < length) a += pixelTable[data[i]];
    row[0] += a + b;
  } else {
    // A packed entry holds at most 4 per field, so 63 bytes can be summed before a field of 8
    // bits could carry into the next; then the three fields are unpacked.
    constexpr size_t kRun = 63;
    uint64_t c1 = 0, c2 = 0, c3 = 0;
    for (size_t i = 0; i < length;) {
      const size_t end = length - i > kRun ? i + kRun : length;
      uint32_t packed = 0;
      for (; i < end; ++i) packed += pixelTable[data[i]];
      c1 += packed & 0xFFu;
      c2 += (packed >> 8) & 0xFFu;
      c3 += packed >> 16;
    }
    row[0] += c1;
    row[1] += c2;
    row[2] += c3;
  }
}

template <int32_t Bits>
void DotCounterOf<Bits>::CountBuffer(const uint8_t* data, int32_t inkId, size_t length, uint64_t* counts) const {
  if (data == nullptr || counts == nullptr || inkId < 0 || inkId > 255) return;
  const int32_t row = inkMap[static_cast<size_t>(inkId)];
  if (row < 0) return;
  uint64_t* target = counts + static_cast<size_t>(row) * kDotCountsPerInk;
  if constexpr (Bits == 1) {
    uint64_t one[1] = {0};
    CountBytes(data, length, one);
    target[0] += one[0];
  } else {
    CountBytes(data, length, target);
  }
}

template <int32_t Bits>
void DotCounterOf<Bits>::CountLines(const uint8_t* const* lines, int32_t lineCount, int32_t inks,
                                    const uint8_t* inkIds, int32_t ptrCount, size_t bytesPerLine, size_t inkStride,
                                    uint64_t* counts) const {
  if (lines == nullptr || inkIds == nullptr || counts == nullptr) return;
  // Negative counts become 0 here; cast directly to size_t they would turn into a huge loop bound.
  const size_t blocks = static_cast<size_t>(std::max(lineCount, 0)) * static_cast<size_t>(std::max(ptrCount, 0));
  for (int32_t i = 0; i < inks; ++i) {
    const int32_t row = inkMap[inkIds[i]];
    if (row < 0) continue;
    uint64_t* target = counts + static_cast<size_t>(row) * static_cast<size_t>(CountsPerInk());
    const size_t offset = static_cast<size_t>(i) * inkStride;
    for (size_t k = 0; k < blocks; ++k)
      if (lines[k] != nullptr) CountBytes(lines[k] + offset, bytesPerLine, target);
  }
}

// Adds to the page and leaves the band counts as they are, so a second call over the same bands
// counts them twice. The factor is chosen by row, not by ink id.
template <int32_t Bits> void DotCounterOf<Bits>::AddScaled(uint64_t* pageCounts, const uint64_t* bandCounts) const {
  if (pageCounts == nullptr || bandCounts == nullptr) return;
  const int32_t per = CountsPerInk();
  for (int32_t i = 0; i < inkCount; ++i)
    for (int32_t v = 0; v < per; ++v) {
      const size_t at = static_cast<size_t>(i) * static_cast<size_t>(per) + static_cast<size_t>(v);
      pageCounts[at] += Scaled(bandCounts[at], i);
    }
}

template class DotCounterOf<1>;
template class DotCounterOf<2>;

DotCountState::DotCountState() {
  counter_.reset(new (std::nothrow) DotCounter2Bit);
  if (counter_ != nullptr) counter_->InitTable();
}

TrovResult DotCountState::Setup(uint64_t* pageCounts, uint64_t* bandCounts, int32_t bitsPerColour,
                                const int32_t* inkMap, int32_t inkCount, const DotCountAdjust* adjust) {
  if (pageCounts == nullptr) return TROV_ERR_PARAM;
  if (bitsPerColour != 1 && bitsPerColour != 2) return TROV_ERR_PARAM_OUTRANGE;
  pageCounts_ = pageCounts;
  bandCounts_ = bandCounts;
  // The parameter checks above leave the old setup intact, but from here on the old counter is
  // gone, even if the allocation fails.
  counter_.reset();
  if (bitsPerColour == 1)
    counter_.reset(new (std::nothrow) DotCounter1Bit);
  else
    counter_.reset(new (std::nothrow) DotCounter2Bit);
  if (counter_ == nullptr) return TROV_ERR_MEMORY;
  TrovResult result = TROV_OK;
  // The map must hold 256 entries. Without one the new counter keeps its rows at -1, so counting
  // skips every ink.
  if (inkMap != nullptr)
    for (size_t k = 0; k < 256; ++k) counter_->inkMap[k] = inkMap[k];
  else
    result = TROV_ERR_PARAM;
  counter_->InitTable();
  if (adjust != nullptr) counter_->adjust = *adjust;
  counter_->inkCount = inkCount;
  return result;
}

} // namespace pipeline
