// Ink-direct band images through the tone tables, against one pixel at a time read plainly from
// the same tables.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "InkDirectTone.h"
#include "common/ToneLutBuilder.h"
#include "common/ToneTables.h"

namespace pipeline {
namespace {

constexpr int32_t kInks = 4;

struct ToneFixture {
  tone::ToneLutBuilder builder;
  std::vector<uint8_t> limitSet = std::vector<uint8_t>(tone::kLimitSetBytes, 0);
  std::vector<int32_t> permille = std::vector<int32_t>(kInks * 65536, 0);
  std::vector<uint8_t> layerSet = std::vector<uint8_t>(tone::kLayerSetBytes, 0);

  explicit ToneFixture(bool limited) {
    const int32_t magnitudes[] = {1024, 1024, 1024, 1024}, g0[] = {60, 80, 100, 120}, g255[] = {100, 100, 90, 70};
    const int32_t codes[] = {1, 2, 3, 0};
    EXPECT_EQ(builder.Setup(magnitudes, g0, g255, kInks, codes, kInks, codes), TROV_OK);
    if (limited) {
      EXPECT_EQ(builder.BuildLimit(150, limitSet.data(), permille.data(), kInks * 65536), TROV_OK);
    }
    EXPECT_EQ(builder.AddLayer(1, 100, 0, 0, layerSet.data(), 1), TROV_OK);
    EXPECT_EQ(builder.AddLayer(6, 80, 20, 3, layerSet.data(), 1), TROV_OK);
    EXPECT_EQ(tone::LayerSetCount(layerSet.data()), 2);
  }
};

IMAGE_INFO InkImage(int32_t width, int32_t type = 3, int32_t channels = kInks) {
  IMAGE_INFO i{};
  i.image_size_x = width;
  i.data_type = type;
  i.data_ch_num = channels;
  i.bytes_for_next_pixel = channels;
  return i;
}

std::vector<uint8_t> RandomBand(size_t bytes, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> band(bytes);
  for (uint8_t& b : band) b = static_cast<uint8_t>(random());
  return band;
}

// One pixel read plainly: its sum (after the limiter when there is one) picks each plane's byte.
void ReferencePixel(ToneFixture& f, uint8_t* pixel) {
  const uint8_t* set = f.layerSet.data();
  tone::InkLimitTable* limiter = f.builder.LimitTable();
  int64_t index = 0;
  if (limiter != nullptr) {
    const int64_t sum = limiter->map->Total(pixel);
    limiter->Apply(pixel);
    index = sum > limiter->limit ? limiter->limit : sum;
  } else {
    const tone::InkSumMap& map = *f.builder.SumMap();
    for (int32_t i = 0; i < map.count; ++i) index += f.builder.Curves()->amount[map.position[i]][pixel[map.position[i]]];
  }
  index = std::min<int64_t>(index, tone::kLayerSlotBytes - 1);
  for (int32_t j = 0; j < tone::LayerSetCount(set); ++j) {
    const int32_t at = limiter != nullptr ? j : tone::LayerSetInkIndex(set, j);
    pixel[at] = tone::LayerSetTable(set, j)[index];
  }
}

TEST(InkDirectToneTest, BandEqualsThePixelByPixelReadingOnBothPaths) {
  for (bool limited : {false, true}) {
    SCOPED_TRACE(limited ? "limiter" : "plain");
    ToneFixture tones(limited);
    ToneFixture reference(limited);
    constexpr int32_t kWidth = 97, kRows = 7;
    constexpr int64_t kRowBytes = kWidth * kInks + 5; // padding past each row stays as it was
    std::vector<uint8_t> band = RandomBand(kRowBytes * kRows, limited ? 7 : 3);
    std::vector<uint8_t> expected = band;
    for (int32_t y = 0; y < kRows; ++y)
      for (int32_t x = 0; x < kWidth; ++x) ReferencePixel(reference, expected.data() + y * kRowBytes + x * kInks);
    ASSERT_EQ(ApplyInkDirectTone(tones.builder, band.data(), InkImage(kWidth), kRowBytes, kRows), TROV_OK);
    EXPECT_EQ(band, expected);
    EXPECT_NE(band, RandomBand(kRowBytes * kRows, limited ? 7 : 3)) << "the tables changed nothing";
    if (limited) {
      EXPECT_EQ(tones.builder.LimitTable()->maxTotal, reference.builder.LimitTable()->maxTotal);
      EXPECT_EQ(tones.builder.LimitTable()->maxLimitedTotal, reference.builder.LimitTable()->maxLimitedTotal);
    }
  }
}

TEST(InkDirectToneTest, BandsItMustNotTouchStayAsTheyAre) {
  ToneFixture tones(false);
  const std::vector<uint8_t> original = RandomBand(64 * kInks, 11);
  struct Case {
    const char* name;
    IMAGE_INFO image;
    int64_t rowBytes;
    TrovResult result;
  } cases[] = {
      {"RGB image", InkImage(64, 1, 3), 64 * 3, TROV_OK},
      {"16-bit colour image", InkImage(64, -2, 3), 64 * 3, TROV_OK},
      {"plane position beyond a 3-byte pixel", InkImage(64, 3, 3), 64 * 3, TROV_ERR_PARAM},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> band = original;
    EXPECT_EQ(ApplyInkDirectTone(tones.builder, band.data(), c.image, c.rowBytes, 1), c.result) << c.name;
    EXPECT_EQ(band, original) << c.name;
  }
  // A table set naming more planes than it holds is refused.
  tone::WriteI32(tones.layerSet.data(), 21);
  std::vector<uint8_t> band = original;
  EXPECT_EQ(ApplyInkDirectTone(tones.builder, band.data(), InkImage(64), 64 * kInks, 1), TROV_ERR_PARAM);
  EXPECT_EQ(band, original);
  // No planes and no limiter: unchanged.
  tone::WriteI32(tones.layerSet.data(), 0);
  EXPECT_EQ(ApplyInkDirectTone(tones.builder, band.data(), InkImage(64), 64 * kInks, 1), TROV_OK);
  EXPECT_EQ(band, original);
}

TEST(InkDirectToneTest, RowsNarrowerThanTheImageAreHeldToTheRow) {
  ToneFixture tones(false);
  constexpr int32_t kRowPixels = 10;
  std::vector<uint8_t> band(kRowPixels * kInks * 2 + 3, 0xFF);
  const uint8_t tail = band.back();
  // The image claims 1000 pixels; only the 10 the row holds are toned.
  EXPECT_EQ(ApplyInkDirectTone(tones.builder, band.data(), InkImage(1000), kRowPixels * kInks, 2), TROV_OK);
  EXPECT_EQ(band.back(), tail);
}

} // namespace
} // namespace pipeline
