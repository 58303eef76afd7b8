// The controller's row expansion against a plain gather written from the rule, on random clips,
// offsets and scales, for interleaved and planar destinations, and a pixel's channels expanded
// together against the same channels expanded one by one.
#include <gtest/gtest.h>

#include <random>
#include <vector>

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

// The channels of a pixel expanded together write what expanding them one after another writes:
// interleaved pixels whole and in part, a planar source, scales 100 and not, clips at both ends
// of the row, offsets past the source, both fills and windows.
TEST(ExpandRowTest, PixelsExpandedTogetherEqualTheirChannelsExpandedOneByOne) {
  struct LaneCase {
    const char* name;
    int32_t lanes, step, bpp, scale;
    int32_t left, right, width, xOffset; // right < 0: the row's width
    uint8_t fill;
    int64_t from, to;
  };
  const LaneCase cases[] = {
      {"CMYK 100 % whole row", 4, 4, 4, 100, 0, -1, 53, 0, 0x00, 0, INT64_MAX},
      {"CMYK 100 % clip inside", 4, 4, 4, 100, 7, 31, 53, 3, 0xFF, 0, INT64_MAX},
      {"CMYK 100 % clip at the right end", 4, 4, 4, 100, 40, -1, 53, 0, 0x00, 0, INT64_MAX},
      {"CMYK 100 % offset past the source", 4, 4, 4, 100, 2, 20, 53, 9, 0xFF, 0, INT64_MAX},
      {"CMYK 100 % window of the clip", 4, 4, 4, 100, 5, 30, 53, 0, 0x00, 5, 30},
      {"CMYK 150 %", 4, 4, 4, 150, 3, 44, 53, 1, 0x00, 0, INT64_MAX},
      {"CMYK 150 % clip at the right end", 4, 4, 4, 150, 10, -1, 53, 0, 0xFF, 0, INT64_MAX},
      {"CMYK 200 % window", 4, 4, 4, 200, 0, -1, 53, 0, 0x00, 17, 70},
      {"CMYK 50 %", 4, 4, 4, 50, 0, -1, 53, 0, 0x00, 0, INT64_MAX},
      {"CMY of CMYK pixels", 3, 4, 4, 100, 0, -1, 53, 0, 0xFF, 0, INT64_MAX},
      {"CMY of CMYK pixels 150 %", 3, 4, 4, 150, 6, 29, 53, 2, 0x00, 0, INT64_MAX},
      {"RGB 100 %", 3, 3, 3, 100, 1, -1, 53, 0, 0xFF, 0, INT64_MAX},
      {"two of six 300 %", 2, 6, 6, 300, 4, 12, 20, 4, 0xFF, 0, INT64_MAX},
      {"planar source into interleaved rows", 2, 2, 1, 100, 0, 30, 53, 0, 0x00, 0, INT64_MAX},
      {"planar source 150 %", 2, 2, 1, 150, 3, -1, 53, 0, 0xFF, 0, INT64_MAX},
      {"one lane", 1, 4, 4, 100, 0, -1, 53, 0, 0x00, 0, INT64_MAX},
  };
  std::mt19937 random(5);
  for (const LaneCase& c : cases) {
    const int32_t right = c.right < 0 ? c.width : c.right;
    // Past the scaled width the row goes on for a few pixels: the repeat of its last pixel.
    const int32_t hSizeMax = c.width * c.scale / 100 + 3;
    std::vector<uint8_t> src(static_cast<size_t>(c.width) * c.bpp + c.lanes);
    for (auto& v : src) v = static_cast<uint8_t>(random());
    RowMaps maps;
    ASSERT_EQ(BuildRowMaps(maps, c.scale, c.width, c.bpp, hSizeMax), 0u) << c.name;
    const size_t bytes = static_cast<size_t>(hSizeMax) * c.step;
    std::vector<uint8_t> oneByOne(bytes, 0xEE), together(bytes, 0xEE);
    for (int32_t j = 0; j < c.lanes; ++j)
      ASSERT_EQ(ExpandRow8(maps, oneByOne.data() + j, src.data() + j, c.left, right, c.width, c.step, c.bpp,
                           c.xOffset, c.fill, c.from, c.to),
                0u)
          << c.name;
    ASSERT_EQ(ExpandPixelRow8(maps, together.data(), src.data(), c.lanes, c.left, right, c.width, c.step, c.bpp,
                              c.xOffset, c.fill, c.from, c.to),
              0u)
        << c.name;
    EXPECT_EQ(together, oneByOne) << c.name;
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
  // Lanes wider than the step would overlap the next pixel's.
  EXPECT_EQ(ExpandPixelRow8(maps, d, s, 2, 0, 4, 4, 1, 1, 0, 0), TROV_ERR_PARAM);
  EXPECT_EQ(ExpandPixelRow8(maps, d, s, 0, 0, 4, 4, 1, 1, 0, 0), TROV_ERR_PARAM);
}

// Maps built again for the source they hold keep their tables; any other scale, width or pixel
// size gets the tables of its own, mapped as a fresh build maps them.
TEST(ExpandRowTest, MapsBuiltAgainForTheirSourceKeepTheirTables) {
  RowMaps maps;
  ASSERT_EQ(BuildRowMaps(maps, 200, 6, 3, 12), 0u);
  const int32_t* kept = maps.pixelIndex.data();
  ASSERT_EQ(BuildRowMaps(maps, 200, 6, 3, 14), 0u);
  EXPECT_EQ(maps.pixelIndex.data(), kept);
  EXPECT_EQ(maps.hSizeMax, 14);
  struct Source {
    int32_t scale, width, bpp;
  };
  for (const Source& s : {Source{300, 6, 3}, Source{200, 7, 3}, Source{200, 6, 4}}) {
    ASSERT_EQ(BuildRowMaps(maps, s.scale, s.width, s.bpp, 20), 0u);
    RowMaps fresh;
    ASSERT_EQ(BuildRowMaps(fresh, s.scale, s.width, s.bpp, 20), 0u);
    EXPECT_EQ(std::vector<int32_t>(maps.byteOffset.begin(), maps.byteOffset.end()),
              std::vector<int32_t>(fresh.byteOffset.begin(), fresh.byteOffset.end()))
        << s.scale << " " << s.width << " " << s.bpp;
    EXPECT_EQ(maps.scale, s.scale);
  }
}

} // namespace
} // namespace halftone
