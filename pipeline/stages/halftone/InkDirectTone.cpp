/*
 * Rewrites the ink bytes of a band in place, pixel by pixel, through tone tables chosen by how
 * much ink the pixel carries. The tables, sum map and optional limiter all come from the builder.
 * Positions and counts are checked before the first pixel is written, so a parameter error leaves
 * the band as it was. Without a limiter the map's amounts are added up directly; with one, its map
 * gives the sum and the limiter changes the pixel before the tables do.
 */
#include "InkDirectTone.h"

#include <algorithm>
#include <array>

#include "common/ToneLutBuilder.h"
#include "common/ToneTables.h"

namespace pipeline {

namespace {
// A sum of 20 full inks reaches the slot size itself: the last entry stands for it.
constexpr int64_t kLastToneIndex = static_cast<int64_t>(tone::kLayerSlotBytes) - 1;

int64_t ToneIndex(int64_t sum) { return std::clamp<int64_t>(sum, 0, kLastToneIndex); }

// True when each byte the map reads lies within one pixel of step bytes. A null map reads nothing
// and passes.
bool ReadsInsidePixel(const tone::InkSumMap* map, int32_t step) {
  if (map == nullptr) return true;
  if (map->count < 0 || static_cast<size_t>(map->count) > map->position.size()) return false;
  for (int32_t i = 0; i < map->count; ++i) {
    if (map->position[static_cast<size_t>(i)] < 0 || map->position[static_cast<size_t>(i)] >= step) return false;
  }
  return true;
}
} // namespace

TrovResult ApplyInkDirectTone(tone::ToneLutBuilder& builder, uint8_t* bits, const IMAGE_INFO& image,
                              int64_t rowBytes, int32_t rows) {
  if (image.data_type != 3 && image.data_type != -3) return TROV_OK;
  const int32_t step = image.data_ch_num;
  if (bits == nullptr || step < 1 || rows < 1 || rowBytes < step || image.image_size_x < 1) return TROV_OK;
  const uint8_t* set = builder.LayerSet();
  const int32_t planes = set != nullptr ? std::max(tone::LayerSetCount(set), 0) : 0;
  tone::InkLimitTable* limiter = builder.LimitTable();
  tone::InkSumMap* plain = builder.SumMap();
  if (planes > tone::kLayerSetMaxTables) return TROV_ERR_PARAM;

  std::array<int32_t, tone::kLayerSetMaxTables> positions{};
  std::array<const uint8_t*, tone::kLayerSetMaxTables> tables{};
  for (int32_t j = 0; j < planes; ++j) {
    // With a limiter, table j writes byte j of the pixel; otherwise the set names the byte.
    positions[static_cast<size_t>(j)] = limiter != nullptr ? j : tone::LayerSetInkIndex(set, j);
    if (positions[static_cast<size_t>(j)] < 0 || positions[static_cast<size_t>(j)] >= step) return TROV_ERR_PARAM;
    tables[static_cast<size_t>(j)] = tone::LayerSetTable(set, j);
  }
  // Held to whole pixels within the row: 1000 pixels of 4 bytes in a row of 3600 bytes give 900.
  const int64_t width = std::min<int64_t>(image.image_size_x, rowBytes / step);

  if (limiter == nullptr) {
    if (planes == 0 || plain == nullptr) return TROV_OK;
    if (!ReadsInsidePixel(plain, step) || plain->curves == nullptr) return TROV_ERR_PARAM;
    // The sum map's amounts read directly, one row of 256 per summed ink.
    const int32_t summed = plain->count;
    std::array<const int32_t*, tone::kMaxInks> amounts{};
    std::array<int32_t, tone::kMaxInks> at{};
    if (summed > tone::kMaxInks) return TROV_ERR_PARAM;
    for (int32_t i = 0; i < summed; ++i) {
      const int32_t p = plain->position[static_cast<size_t>(i)];
      if (static_cast<size_t>(p) >= plain->curves->amount.size()) return TROV_ERR_PARAM;
      amounts[static_cast<size_t>(i)] = plain->curves->amount[static_cast<size_t>(p)].data();
      at[static_cast<size_t>(i)] = p;
    }
    for (int32_t y = 0; y < rows; ++y) {
      uint8_t* pixel = bits + y * rowBytes;
      for (int64_t x = 0; x < width; ++x, pixel += step) {
        int64_t sum = 0;
        for (int32_t i = 0; i < summed; ++i) sum += amounts[static_cast<size_t>(i)][pixel[at[static_cast<size_t>(i)]]];
        // The sum is complete before any byte is written, as a written byte may also be a summed
        // one. Amounts of 12 and 230 give entry 242 in each table.
        const int64_t index = ToneIndex(sum);
        for (int32_t j = 0; j < planes; ++j) pixel[positions[static_cast<size_t>(j)]] = tables[static_cast<size_t>(j)][index];
      }
    }
    return TROV_OK;
  }

  if (!ReadsInsidePixel(limiter->map, step)) return TROV_ERR_PARAM;
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* pixel = bits + y * rowBytes;
    for (int64_t x = 0; x < width; ++x, pixel += step) {
      // The sum before limiting decides whether the pixel is held at the threshold; the
      // limiter reduces the pixel in place and keeps its statistics.
      const int64_t sum = limiter->map != nullptr ? limiter->map->Total(pixel) : 0;
      limiter->Apply(pixel);
      // Total had to run before Apply, which changes the bytes it reads. With a limit of 700, a
      // sum of 900 uses entry 700 and a sum of 500 uses entry 500.
      const int64_t index = ToneIndex(sum > limiter->limit ? limiter->limit : sum);
      for (int32_t j = 0; j < planes; ++j) pixel[j] = tables[static_cast<size_t>(j)][index];
    }
  }
  return TROV_OK;
}

} // namespace pipeline
