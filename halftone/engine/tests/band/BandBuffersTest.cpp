// Band buffer geometry and accessors, band widths and duty kinds.
#include "BandBufferOps.h"
#include "BandCodes.h"
#include "BandStages.h"
#include "BandPathFixture.h"

namespace halftone::test {
namespace {

TEST_F(BandUnitTest, StridesLeaveASpareSampleAndBadArgumentsGiveNoBand) {
  struct Case {
    int32_t n;
    int64_t width;
    int32_t size;
    int32_t attributes;
    int32_t stride; // -1: no band
  };
  const Case cases[] = {
      {4, 100, 1, 0, 104}, {4, 100, 2, 0, 104}, {4, 8, 1, 1, 16}, {4, 8, 2, 1, 12}, {1, 1, 1, 0, 8},
      {32, 7, 2, 0, 8},    {0, 100, 1, 0, -1},  {33, 100, 1, 0, -1}, {4, 0, 1, 0, -1}, {4, 100, 3, 0, -1},
      {4, 100, 1, 2, -1},
      // 32 planes × 2 rows of a width near 2^31 cannot be one block: no band, no wrap.
      {32, int64_t{1} << 30, 2, 1, -1}, {4, int64_t{1} << 40, 1, 0, -1},
  };
  for (const Case& c : cases) {
    BandBuffer* band = CreateBandBuffer(c.n, c.width, c.size, c.attributes, nullptr, -1, 0, pool_);
    if (c.stride < 0) {
      EXPECT_EQ(band, nullptr) << c.n << " " << c.width;
      continue;
    }
    ASSERT_NE(band, nullptr) << c.n << " " << c.width;
    EXPECT_EQ(band->stride, c.stride);
    ASSERT_EQ(EnsureBandPlanes(band), 0);
    EXPECT_EQ(band->attributes != nullptr, c.attributes == 1);
    EXPECT_EQ(band->rowValid[c.n - 1][1], 1);
    if (c.n < kMaxPlanes) {
      EXPECT_EQ(band->rowValid[c.n][0], 0);
    }
  }
}

TEST_F(BandUnitTest, AccessorsFollowRowsIdenticalValidFlagsAndSampleSize) {
  BandBuffer* band = CreateBandBuffer(4, 100, 1, 1, nullptr, -1, 0, pool_);
  ASSERT_NE(band, nullptr);
  ASSERT_EQ(EnsureBandPlanes(band), 0);
  EXPECT_EQ(GetPlane8(band, 2, 1) - GetPlane8(band, 2, 0), 104);
  EXPECT_EQ(GetPlane16(band, 0, 0), nullptr);
  EXPECT_EQ(GetAttributePlane(band, 0), nullptr); // an 8-bit band's attribute row is found by hand
  EXPECT_EQ(GetAttributePlane8(band, 1) - GetAttributePlane8(band, 0), 104);
  band->rowsIdentical = 1;
  EXPECT_EQ(GetPlane8(band, 2, 1), GetPlane8(band, 2, 0));
  EXPECT_EQ(GetAttributePlane8(band, 1), GetAttributePlane8(band, 0));
  band->rowsIdentical = 0;

  const uint8_t byte = 0;
  const void* rows[8] = {&byte, &byte, nullptr, &byte, &byte, &byte, &byte, nullptr};
  ASSERT_EQ(SetRowValidFlags(band, rows, 2), 0);
  EXPECT_EQ(GetPlane8(band, 2, 0), nullptr);
  EXPECT_NE(GetPlane8(band, 2, 1), nullptr);
  EXPECT_EQ(GetPlane8(band, 3, 1), nullptr);
  ASSERT_EQ(SetRowValidFlags(band, rows, 1), 0);
  EXPECT_EQ(GetPlane8(band, 0, 1), nullptr); // one row: row 1 is not there
  EXPECT_EQ(SetRowValidFlags(band, rows, 3), 1);
  EXPECT_EQ(SetRowValidFlags(band, nullptr, 1), 1);

  BandBuffer* wide = CreateBandBuffer(2, 100, 2, 1, nullptr, -1, 0, pool_);
  ASSERT_NE(wide, nullptr);
  ASSERT_EQ(EnsureBandPlanes(wide), 0);
  EXPECT_EQ(GetPlane8(wide, 0, 0), nullptr);
  EXPECT_EQ(GetAttributePlane(wide, 1) - GetAttributePlane(wide, 0), 104);
  EXPECT_EQ(GetAttributePlane(wide, 2), nullptr);
}

// The planes come with the first band run that writes them: a band has none before, and a
// failed attempt leaves it without, so that the next run tries again.
TEST_F(BandUnitTest, PlanesAreMadeOnceWhenFirstAskedFor) {
  BandBuffer* band = CreateBandBuffer(4, 100, 1, 1, nullptr, -1, 0, pool_);
  ASSERT_NE(band, nullptr);
  EXPECT_EQ(band->planes, nullptr);
  EXPECT_EQ(band->attributes, nullptr);
  EXPECT_EQ(GetPlane8(band, 0, 0), nullptr);
  host_.FailAllocAfter(0);
  EXPECT_EQ(EnsureBandPlanes(band), 1);
  host_.FailAllocAfter(-1);
  EXPECT_EQ(band->planes, nullptr);
  const int live = LiveSinceSetUp();
  ASSERT_EQ(EnsureBandPlanes(band), 0);
  EXPECT_EQ(LiveSinceSetUp(), live + 1);
  const void* planes = band->planes;
  ASSERT_NE(planes, nullptr);
  EXPECT_EQ(static_cast<const uint8_t*>(band->attributes) - static_cast<const uint8_t*>(planes), 8 * 104);
  for (int32_t i = 0; i < 10 * 104; ++i) ASSERT_EQ(static_cast<const uint8_t*>(planes)[i], 0) << i;
  ASSERT_EQ(EnsureBandPlanes(band), 0);
  EXPECT_EQ(band->planes, planes);
  EXPECT_EQ(LiveSinceSetUp(), live + 1);
  EXPECT_EQ(EnsureBandPlanes(nullptr), 1);
}

TEST(BandOutputWidth, FactorsAndRatios) {
  EXPECT_EQ(BandOutputWidth(0x20001, 101), 51);
  EXPECT_EQ(BandOutputWidth(1, 1024), 1024);
  EXPECT_EQ(BandOutputWidth(3, 1000), 3000);
  EXPECT_EQ(BandOutputWidth(0xFFFF, 0x7FFFFFFF), int64_t{0xFFFF} * 0x7FFFFFFF); // no wrap
  EXPECT_EQ(BandOutputWidth(0x10000, 100), 0);                                   // ratio 0 / 1
  EXPECT_EQ(BandOutputWidth(0x30002, 100), 67);                                  // 2/3, rounded up
}

TEST_F(BandUnitTest, DutyKindsFromTheClassBlocks) {
  InkSet* inks = GetInkSet(1, 2, 0, pool_);
  ASSERT_NE(inks, nullptr);
  int32_t plain[64] = {};
  for (int32_t i = 0; i < 4; ++i) plain[i] = plain[32 + i] = 4096;
  int32_t mode[64];
  MakeDutyBlock(mode, 2048);
  MakeDutyBlock(mode + 32, 2048);
  int32_t badScale[32];
  MakeDutyBlock(badScale, 9000);
  int32_t mixed[64] = {};
  MakeDutyBlock(mixed + 32, 1024);
  struct Case {
    const int32_t* blocks;
    int32_t classes;
    int32_t result;
    int32_t kind;
  };
  const Case cases[] = {{plain, 2, 0, kDutyPlain},
                        {mode, 2, 0, kDutyFactorMode},
                        {badScale, 1, kDutyScaleWrong, 0},
                        {mixed, 2, kDutyMixed, 0}};
  for (const Case& c : cases) {
    RecordEngineError(0);
    int32_t kind = 0;
    EXPECT_EQ(GetDutyKind(&kind, c.blocks, c.classes, inks), c.result);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(LastEngineError(), c.result);
  }
  int32_t signature[32];
  MakeDutyBlock(signature, 1024);
  signature[0] = -5; // not a duty value, not a signature
  int32_t kind = 0;
  EXPECT_EQ(GetDutyKind(&kind, signature, 1, inks), kDutySignatureWrong);
}

} // namespace
} // namespace halftone::test
