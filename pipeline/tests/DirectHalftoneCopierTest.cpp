// The direct halftone copier: span geometry, the realigning copy against a per-pixel model,
// inks the source lacks and refused arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "DirectHalftoneCopier.h"

namespace pipeline {
namespace {

int32_t Pixel(const uint8_t* line, int32_t x, int32_t bits) {
  const int32_t bit = x * bits;
  return (line[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
}

DirectHalftoneCopier Copier(int32_t bits) {
  static char work[DirectHalftoneCopier::kWorkSize];
  DirectHalftoneCopier c;
  c.Init(bits, work, DirectHalftoneCopier::kWorkSize);
  return c;
}

TEST(DirectHalftoneCopier, MasksAtBothDepths) {
  const DirectHalftoneCopier one = Copier(1), two = Copier(2);
  for (int32_t s = 0; s < 8; ++s) {
    EXPECT_EQ(one.HighMask(s), static_cast<uint8_t>(0xFF00u >> s));
    EXPECT_EQ(one.LowMask(s), static_cast<uint8_t>(0xFFu >> s));
    EXPECT_EQ(two.LowMask(s), s % 2 == 0 ? static_cast<uint8_t>(0xFFu >> s) : 0);
  }
  EXPECT_EQ(Copier(3).LowMask(0), 0);
}

TEST(DirectHalftoneCopier, ARunInsideOneByteWritesOnlyItsPixels) {
  DirectHalftoneCopier c = Copier(1);
  CopySpan span;
  c.Geometry(3, 2, &span);
  EXPECT_EQ(span.firstByte, 0);
  EXPECT_EQ(span.fullBytes, -1);
  EXPECT_EQ(span.headMask, 0x18);
  uint8_t source[1] = {0xFF};
  uint8_t* planes[1] = {source};
  uint8_t destination[1] = {0};
  const int32_t codes[1] = {200};
  ASSERT_EQ(c.Copy(planes, destination, codes, 1, 0, 0, 0, 0, 1, 1, 1, 1, TROV_RECT{3, 0, 5, 1}, codes, 1), TROV_OK);
  EXPECT_EQ(destination[0], 0x18);
}

TEST(DirectHalftoneCopier, TwoBitsShiftedByOnePixelTakeTheNeighbouringBits) {
  DirectHalftoneCopier c = Copier(2);
  // Source pixel 0 is destination pixel 1: every destination byte past the first takes the low 2
  // bits of the source byte before it and the high 6 bits of its own.
  uint8_t source[3] = {0x1B, 0xE4, 0x6C};
  uint8_t* planes[1] = {source};
  uint8_t destination[3] = {};
  const int32_t codes[1] = {7};
  ASSERT_EQ(c.Copy(planes, destination, codes, 1, 1, 0, 0, 0, 3, 3, 3, 1, TROV_RECT{4, 0, 12, 1}, codes, 1), TROV_OK);
  EXPECT_EQ(destination[1], static_cast<uint8_t>(((0x1B << 6) & 0xC0) | (0xE4 >> 2)));
  EXPECT_EQ(destination[2], static_cast<uint8_t>(((0xE4 << 6) & 0xC0) | (0x6C >> 2)));
}

TEST(DirectHalftoneCopier, AnInkTheSourceLacksIsLeftAlone) {
  DirectHalftoneCopier c = Copier(1);
  uint8_t source[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  uint8_t* planes[1] = {source};
  std::vector<uint8_t> destination(8, 0xAA);
  const int32_t sourceCodes[1] = {201}, destinationCodes[2] = {200, 201};
  ASSERT_EQ(c.Copy(planes, destination.data(), sourceCodes, 1, 0, 0, 0, 0, 2, 2, 4, 1, TROV_RECT{0, 0, 16, 2},
                   destinationCodes, 2),
            TROV_OK);
  EXPECT_EQ(std::vector<uint8_t>(destination.begin(), destination.begin() + 4), std::vector<uint8_t>(4, 0xAA));
  EXPECT_EQ(std::vector<uint8_t>(destination.begin() + 4, destination.end()), std::vector<uint8_t>(4, 0xFF));
}

TEST(DirectHalftoneCopier, RefusesMissingBuffersAndRunsLeftOfTheSource) {
  DirectHalftoneCopier c = Copier(1);
  uint8_t byte = 0;
  uint8_t* planes[1] = {&byte};
  const int32_t codes[1] = {1};
  const TROV_RECT area{8, 0, 16, 1};
  EXPECT_EQ(c.Copy(nullptr, &byte, codes, 1, 0, 0, 0, 0, 1, 1, 1, 1, area, codes, 1), TROV_ERR_PARAM);
  EXPECT_EQ(c.Copy(planes, nullptr, codes, 1, 0, 0, 0, 0, 1, 1, 1, 1, area, codes, 1), TROV_ERR_PARAM);
  EXPECT_EQ(c.Copy(planes, &byte, nullptr, 1, 0, 0, 0, 0, 1, 1, 1, 1, area, codes, 1), TROV_ERR_PARAM);
  EXPECT_EQ(c.Copy(planes, &byte, codes, 1, 0, 0, 0, 0, 1, 1, 1, 1, area, nullptr, 1), TROV_ERR_PARAM);
  EXPECT_EQ(c.Copy(planes, &byte, codes, 1, 9, 0, 0, 0, 1, 1, 1, 1, area, codes, 1), TROV_ERR_PARAM);
}

// Random runs at both depths against a per-pixel model, with lines exactly as long as they need
// to be, so a byte read or written outside them is caught.
TEST(DirectHalftoneCopier, RandomRunsMatchAPerPixelCopy) {
  std::mt19937 random(5);
  for (int32_t bits : {1, 2}) {
    DirectHalftoneCopier c = Copier(bits);
    const int32_t perByte = 8 / bits;
    for (int32_t trial = 0; trial < 400; ++trial) {
      const int32_t x0 = static_cast<int32_t>(random() % 40);
      const int32_t left = x0 + static_cast<int32_t>(random() % 40);
      const int32_t right = left + static_cast<int32_t>(random() % 60);
      const int32_t rows = 1 + static_cast<int32_t>(random() % 3);
      const int32_t sourceStride = std::max(((right - x0) * bits + 7) / 8, 1);
      const int32_t destinationStride = (right * bits + 7) / 8;
      std::vector<uint8_t> source(static_cast<size_t>(sourceStride) * rows);
      for (uint8_t& b : source) b = static_cast<uint8_t>(random());
      std::vector<uint8_t> destination(static_cast<size_t>(std::max(destinationStride, 1)) * rows, 0);
      uint8_t* planes[1] = {source.data()};
      const int32_t codes[1] = {203};
      ASSERT_EQ(c.Copy(planes, destination.data(), codes, 1, x0, 0, 0, 0, sourceStride, destinationStride, 0, 1,
                       TROV_RECT{left, 0, right, rows}, codes, 1),
                TROV_OK);
      for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < destinationStride * perByte; ++x) {
          const int32_t expected =
              x >= left && x < right ? Pixel(source.data() + y * sourceStride, x - x0, bits) : 0;
          ASSERT_EQ(Pixel(destination.data() + y * destinationStride, x, bits), expected)
              << bits << " bits, x0 " << x0 << ", run " << left << ".." << right << ", row " << y << ", pixel " << x;
        }
    }
  }
}

} // namespace
} // namespace pipeline
