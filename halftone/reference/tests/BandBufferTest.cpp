#include "halftone_reference/BandBuffer.h"

#include <gtest/gtest.h>

namespace halftone::reference {
namespace {

TEST(ReferenceBandBuffer, StrideAlwaysLeavesASpareSample) {
  const struct {
    int32_t width, sampleSize, stride;
  } cases[] = {{100, 1, 104}, {100, 2, 104}, {8, 1, 16}, {8, 2, 12}, {1, 1, 8}, {1, 2, 4},
               {9, 2, 12}}; // a 1-bit byte of pixels 8..15 reaches past this row
  for (const auto& c : cases) {
    EXPECT_EQ(BandStride(c.width, c.sampleSize), c.stride) << c.width << " x " << c.sampleSize;
  }
}

} // namespace
} // namespace halftone::reference
