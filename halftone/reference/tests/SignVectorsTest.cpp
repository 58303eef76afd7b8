#include "halftone_reference/SignVectors.h"

#include <gtest/gtest.h>

namespace halftone::reference {
namespace {

TEST(ReferenceSignVectors, SeedTheCurrentLineLeastSignificantBitFirst) {
  ErrorLinePair pair;
  uint32_t generator[4] = {};
  // Ink code 0, line 0: the seed word is 0xE82F2E4F, the next one 0x81720A76.
  ASSERT_TRUE(CreateSignVectors(pair, 8, generator, 0));
  EXPECT_EQ(pair.entryCount, 68);
  ASSERT_EQ(pair.line[0].size(), 68u);
  const int32_t firstEight[] = {16, 16, 16, 16, -16, -16, 16, -16};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(pair.line[0][i], firstEight[i]) << "entry " << i;
  }
  const int32_t fromSecondWord[] = {-16, 16, 16, -16};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(pair.line[0][32 + i], fromSecondWord[i]) << "entry " << 32 + i;
  }
  for (const int32_t v : pair.line[1]) {
    EXPECT_EQ(v, 0);
  }
}

TEST(ReferenceSignVectors, SeedOffsetIsTheInkCodeTimes1031) {
  ErrorLinePair byCode;
  ErrorLinePair byLine;
  uint32_t generator[4] = {};
  ASSERT_TRUE(CreateSignVectors(byCode, 40, generator, 2));
  ASSERT_TRUE(CreateSignVectors(byLine, 40, generator, 0));
  FillRandomSigns(byLine, generator, 2062);
  EXPECT_EQ(byCode.line[0], byLine.line[0]);
}

TEST(ReferenceSignVectors, RefuseAnEmptyBand) {
  ErrorLinePair pair;
  uint32_t generator[4] = {};
  EXPECT_FALSE(CreateSignVectors(pair, 0, generator, 1));
}

} // namespace
} // namespace halftone::reference
