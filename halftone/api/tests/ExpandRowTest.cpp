// The controller's row expansion against a plain gather written from the rule, on random clips,
// offsets and scales, for interleaved and planar destinations.
#include <gtest/gtest.h>

#include <random>

#include "HalftoneController.h"

namespace halftone {
namespace {

std::vector<uint8_t> PlainGather(int32_t scale, int32_t hSizeMax, const std::vector<uint8_t>& src, int32_t left,
                                 int32_t right, int32_t width, int32_t step, int32_t bpp, int32_t xOffset,
                                 uint8_t fill, size_t bytes) {
  std::vector<uint8_t> d(bytes, 0xEE);
  const int64_t a = left * scale / 100, b = right * scale / 100, e = width * scale / 100;
  for (int64_t k = 0; k < hSizeMax; ++k) {
    uint8_t v = fill;
    if (k >= a && k < b) {
      const int64_t i = (left - xOffset) * scale / 100 + (k - a);
      const int64_t mapped = static_cast<int64_t>(width) * scale / 100;
      if (i >= 0 && i < mapped) v = src[i * 100 / scale * (bpp < 2 ? 1 : bpp)];
    } else if (k >= e && e > 0) {
      v = d[(e - 1) * step];
    }
    d[k * step] = v;
  }
  return d;
}

TEST(ExpandRowTest, ExpansionEqualsThePlainGatherOnRandomClipsOffsetsAndScales) {
  std::mt19937 random(3);
  for (int32_t scale : {100, 150, 200, 300}) {
    for (int32_t step : {1, 4}) {
      for (int trial = 0; trial < 40; ++trial) {
        const int32_t width = 1 + static_cast<int32_t>(random() % 60);
        const int32_t bpp = step;
        const int32_t hSizeMax = width * scale / 100 + static_cast<int32_t>(random() % 3);
        const int32_t left = static_cast<int32_t>(random() % width);
        const int32_t right = left + static_cast<int32_t>(random() % (width - left + 1));
        const int32_t xOffset = static_cast<int32_t>(random() % (left + 1));
        std::vector<uint8_t> src(static_cast<size_t>(width) * bpp);
        for (auto& v : src) v = static_cast<uint8_t>(random());
        RowMaps maps;
        ASSERT_EQ(BuildRowMaps(maps, scale, width, bpp, hSizeMax), 0u);
        const size_t bytes = static_cast<size_t>(hSizeMax) * step;
        std::vector<uint8_t> d(bytes, 0xEE);
        ASSERT_EQ(ExpandRow8(maps, d.data(), src.data(), left, right, width, step, bpp, xOffset, 0xFF), 0u);
        EXPECT_EQ(d, PlainGather(scale, hSizeMax, src, left, right, width, step, bpp, xOffset, 0xFF, bytes))
            << "scale " << scale << " step " << step << " width " << width << " clip " << left << ".." << right
            << " offset " << xOffset;
        // A window writes the pixels it names as the whole row has them, and no others.
        const int64_t from = static_cast<int64_t>(random() % (hSizeMax + 1)) - 1;
        const int64_t to = from + static_cast<int64_t>(random() % (hSizeMax + 3));
        std::vector<uint8_t> w(bytes, 0xEE);
        ASSERT_EQ(ExpandRow8(maps, w.data(), src.data(), left, right, width, step, bpp, xOffset, 0xFF, from, to), 0u);
        for (int64_t k = 0; k < hSizeMax; ++k)
          EXPECT_EQ(w[k * step], k >= from && k < to ? d[k * step] : 0xEE)
              << "pixel " << k << " of window " << from << ".." << to << " scale " << scale << " step " << step;
      }
    }
  }
}

TEST(ExpandRowTest, NullRowsAndStepsBelowOneAreRefused) {
  RowMaps maps;
  ASSERT_EQ(BuildRowMaps(maps, 100, 4, 1, 4), 0u);
  uint8_t d[4] = {};
  const uint8_t s[4] = {};
  EXPECT_EQ(ExpandRow8(maps, nullptr, s, 0, 4, 4, 1, 1, 0, 0), TROV_ERR_PARAM);
  EXPECT_EQ(ExpandRow8(maps, d, nullptr, 0, 4, 4, 1, 1, 0, 0), TROV_ERR_PARAM);
  EXPECT_EQ(ExpandRow8(maps, d, s, 0, 4, 4, 0, 1, 0, 0), TROV_ERR_PARAM);
  EXPECT_EQ(BuildRowMaps(maps, 0, 4, 1, 4), TROV_ERR_PARAM);
}

} // namespace
} // namespace halftone
