#include "halftone_reference/BandBuffer.h"

#include <gtest/gtest.h>

namespace halftone::reference {
namespace {

TEST(ReferenceBandBuffer, StrideAlwaysLeavesASpareSample) {
  EXPECT_EQ(BandStride(100, 1), 104);
  EXPECT_EQ(BandStride(100, 2), 104);
  EXPECT_EQ(BandStride(8, 1), 16);
  EXPECT_EQ(BandStride(8, 2), 12);
  EXPECT_EQ(BandStride(9, 2), 12); // a 1-bit byte of pixels 8..15 reaches past this row
}

TEST(ReferenceBandBuffer, AccessorsFollowRowsIdenticalAndValidFlags) {
  auto band = CreateBandBuffer(2, 10, 1, false);
  ASSERT_NE(band, nullptr);
  uint8_t* row0 = GetPlane8(band.get(), 1, 0);
  uint8_t* row1 = GetPlane8(band.get(), 1, 1);
  ASSERT_NE(row0, nullptr);
  EXPECT_EQ(row1 - row0, band->stride);
  EXPECT_EQ(GetPlane16(band.get(), 1, 0), nullptr);
  EXPECT_EQ(GetPlane8(band.get(), 2, 0), nullptr);
  EXPECT_EQ(GetPlane8(band.get(), 0, 2), nullptr);

  band->rowsIdentical = true;
  EXPECT_EQ(GetPlane8(band.get(), 1, 1), row0);
  band->rowsIdentical = false;

  const int marker = 0;
  const void* rows[] = {&marker, nullptr};
  ASSERT_TRUE(SetRowValidFlags(band.get(), rows, 1));
  EXPECT_NE(GetPlane8(band.get(), 0, 0), nullptr);
  EXPECT_EQ(GetPlane8(band.get(), 1, 0), nullptr);
  EXPECT_EQ(GetPlane8(band.get(), 0, 1), nullptr);
  EXPECT_FALSE(SetRowValidFlags(band.get(), rows, 3));
}

TEST(ReferenceBandBuffer, AttributePlaneFollowsThePlanes) {
  auto band = CreateBandBuffer(3, 7, 2, true);
  ASSERT_NE(band, nullptr);
  EXPECT_EQ(GetAttributePlane(band.get(), 0) - GetPlane16(band.get(), 0, 0), 6 * band->stride);
  EXPECT_EQ(GetAttributePlane(band.get(), 2), nullptr);
  EXPECT_EQ(CreateBandBuffer(3, 0, 2, true), nullptr);
  EXPECT_EQ(CreateBandBuffer(3, 7, 4, false), nullptr);
}

} // namespace
} // namespace halftone::reference
