/*
 * Runs three table builders on tiny synthetic inputs and compares their output bytes and return
 * codes with values worked out by hand. The fixture creates a pool from the host's callbacks
 * before each test and destroys it afterwards, so pool-backed results have to be read inside the
 * test body. The two tests that need a LUT get one whose bytes encode their own channel and point,
 * which makes a reordered channel visible in the output. Zero means success, and refused inputs
 * are matched against exact codes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "EngineFixture.h"
#include "Kind4Package.h"

namespace halftone::test {
namespace {

class Kind4Test : public ::testing::Test {
protected:
  void SetUp() override {
    cb_ = host_.Callbacks();
    pool_ = CreatePool(cb_.alloc, cb_.free, reinterpret_cast<void*>(cb_.memsetFn));
  }
  // Runs even when an ASSERT ends the test body early, and before host_ is destroyed, so the
  // pool's callbacks still have their host.
  void TearDown() override { DestroyPool(pool_); }
  // An 8-bit 3-D LUT of 2 points per axis whose channel c at point p is 10 x c + p.
  std::unique_ptr<PreparedLut> Lut(int32_t channels) {
    auto lut = std::make_unique<PreparedLut>();
    lut->inputDimension = 3;
    lut->elementSize = 1;
    lut->denseGridCount = lut->sourceGridCount = 2;
    lut->wordsPerPoint = (channels + 3) / 4;
    lut->sourceRowSize = lut->wordsPerPoint * 4;
    words_.assign(8 * static_cast<size_t>(lut->wordsPerPoint), 0);
    source_.assign(8 * static_cast<size_t>(lut->sourceRowSize), 0);
    // Dense words hold channels 1 and 2 swapped: channel 1 sits at bits 16-23 and channel 2 at
    // bits 8-15. The packed source keeps plain byte order, so both layouts describe the same
    // values.
    constexpr int kShift[4] = {0, 16, 8, 24};
    for (uint32_t p = 0; p < 8; ++p)
      for (int32_t c = 0; c < lut->wordsPerPoint * 4; ++c) {
        const uint32_t v = 10u * static_cast<uint32_t>(c) + p;
        words_[p * static_cast<uint32_t>(lut->wordsPerPoint) + static_cast<uint32_t>(c / 4)] |= v << kShift[c % 4];
        source_[p * static_cast<uint32_t>(lut->sourceRowSize) + static_cast<uint32_t>(c)] = static_cast<uint8_t>(v);
      }
    // The LUT borrows the fixture's vectors. Another Lut() call reassigns them, so an earlier LUT
    // must not be used after it.
    lut->denseLut = words_.data();
    lut->packedSourceLut = source_.data();
    for (int32_t i = 0; i < kDenseGridPositionCount; ++i) lut->denseGridPositions[i] = i < 2 ? i * 255 : -1;
    // Identity mapping with 7 fraction bits: entry 255 is 32640, that is 255 with fraction 0.
    for (int32_t i = 0; i < 256; ++i) lut->gridTable[i] = i << 7;
    return lut;
  }
  testkit::EngineResourceHost host_;
  EngineCallbackSet cb_{};
  EnginePool* pool_ = nullptr;
  std::vector<uint32_t> words_;
  std::vector<uint8_t> source_;
};

TEST_F(Kind4Test, LutsFollowThePrimaryOrderAndPadFromTheKernelChannels) {
  // Ink list 1 2 with the plane order 2 1: position 0 takes plane 1 (ink code 1).
  const InkCodeList inks{2, {1, 2}}, planes{2, {2, 1}};
  InkSet set{};
  set.inkList = &inks;
  set.planeOrder = &planes;
  auto lut = Lut(2);
  ClassLutRecord rec{lut.get(), nullptr, 3, 0, 0, nullptr};
  Kind4LutTables out{};
  const EngineHalftoneRecord h = CmykHalftone();
  ASSERT_EQ(BuildKind4LutTables(out, &rec, 1, &h, DefaultSetting(), &set, pool_), 0);
  EXPECT_EQ(out.kernelBytesPerPoint, 4);
  const auto* dense = static_cast<const uint8_t*>(out.classes[0].denseLut.data);
  const auto* packed = static_cast<const uint8_t*>(out.classes[0].packedLut.data);
  for (int p = 0; p < 8; ++p) {
    EXPECT_EQ(dense[4 * p], 10 + p);  // channel 1 holds ink code 1
    EXPECT_EQ(dense[4 * p + 1], p);
    EXPECT_EQ(dense[4 * p + 3], 30 + p); // from position 2 on the map is the identity
    EXPECT_EQ(packed[4 * p], 10 + p);
  }
  // Grid entries: byte 0 the 7-bit fraction, bytes 1-3 the integer part.
  const auto* grid = static_cast<const uint8_t*>(out.classes[0].gridTable.data);
  // Two grid points at 4 bytes each. Bytes 4 and 5 therefore belong to the second point, at
  // position 255.
  EXPECT_EQ(out.classes[0].gridTable.bytes, 8);
  EXPECT_EQ(grid[4], 0);
  EXPECT_EQ(grid[5], 255);
  EXPECT_EQ(out.classes[0].outputCurve.bytes, 514);
  EXPECT_EQ(out.classes[0].preTable.bytes, 1024);
}

TEST_F(Kind4Test, UserInkTableIsScaledByAValidDutyBlockOnly) {
  const InkCodeList inks{4, {1, 2, 3, 0}};
  InkSet set{};
  set.inkList = set.planeOrder = &inks;
  int32_t duty[32];
  EngineDataRecord data[1];
  const uint8_t table[] = {100, 200, 0};
  data[0] = EngineDataRecord{3, 1, table};
  EngineJobValues values{};
  values.dutyBlocks = duty;
  values.dataRecords = data;
  auto lut = Lut(4);
  struct Case {
    int32_t factor;
    int32_t inkElement;
    std::vector<uint32_t> expected;
  };
  // A factor of 1024 leaves values unchanged: 2048 doubles 100 to 200 and clamps 400 to 255, while
  // 100 is not accepted and the table stays unscaled. Two-byte output is also multiplied by 256,
  // so 100 becomes 25600, or 12800 at factor 512.
  const Case cases[] = {{2048, 1, {200, 255, 0}}, {100, 1, {100, 200, 0}}, {1024, 2, {25600, 51200, 0}}, {512, 2, {12800, 25600, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    MakeDutyBlock(duty, c.factor);
    ClassLutRecord rec{lut.get(), nullptr, 3, 0, 0, nullptr};
    VEX_CPR_JOB_SETTING setting = DefaultSetting(c.inkElement);
    setting.GridTableType = 256;
    ASSERT_EQ(AttachUserInkTable(&rec, lut.get(), 1, &values, setting, 0, &set, pool_), 0);
    EXPECT_EQ(lut->gridTableType, 256);
    ASSERT_EQ(rec.userTableBytes, 3 * c.inkElement);
    for (size_t i = 0; i < 3; ++i) {
      const auto* b = static_cast<const uint8_t*>(rec.userTable);
      // Two-byte entries are reassembled low byte first.
      const uint32_t v = c.inkElement == 1 ? b[i] : static_cast<uint32_t>(b[2 * i] | b[2 * i + 1] << 8);
      EXPECT_EQ(v, c.expected[i]);
    }
  }
  ClassLutRecord rec{lut.get(), nullptr, 3, 0, 0, nullptr};
  EXPECT_EQ(AttachUserInkTable(&rec, lut.get(), 2, &values, DefaultSetting(), 0, &set, pool_), 1220032);
  // values points at data, so overwriting the record here changes what the next call sees.
  data[0] = EngineDataRecord{3, 2, table};
  EXPECT_EQ(AttachUserInkTable(&rec, lut.get(), 2, &values, DefaultSetting(2), 0, &set, pool_), 1220036);
  data[0] = EngineDataRecord{2, 2, table};
  EXPECT_EQ(AttachUserInkTable(&rec, lut.get(), 2, &values, DefaultSetting(1), 0, &set, pool_), 1220038);
}

TEST_F(Kind4Test, DitherCopiesRefuseAMatrixWiderThan1200) {
  const InkCodeList inks{2, {1, 2}};
  InkSet set{};
  set.inkList = set.planeOrder = &inks;
  set.attributeCount = 2;
  set.attributes[0] = 1;
  set.attributes[1] = 2;
  std::vector<uint16_t> cells(1201 * 2, 7);
  ScreenMatrix wide{1201, 1, 0, 0, cells.data(), 1201, 0};
  ScreenMatrix narrow{4, 2, 0, 0, cells.data(), 6, 0};
  // Both used slots point at the same matrix, so one copy with index 0 is expected to serve both.
  const ScreenMatrix* tables[2][32] = {{&narrow, &narrow}};
  const MatrixOrigin sizes[2][32] = {{{4, 2}, {4, 2}}};
  auto out = std::make_unique<Kind4Dithers>();
  ASSERT_EQ(BuildKind4Dithers(*out, 1, tables, sizes, set, pool_), 0);
  EXPECT_EQ(out->count, 1);
  // 4 x 2 cells of 2 bytes. The matrix's own 6 does not enter the size, which would otherwise be
  // 24.
  EXPECT_EQ(out->bytes[0], 16);
  EXPECT_EQ(out->index[0][1], 0);
  // Only the matrix pointer changes. The size entry stays 4 x 2, so the refusal comes from the
  // matrix's own width, one above the limit.
  tables[0][1] = &wide;
  EXPECT_EQ(BuildKind4Dithers(*out, 1, tables, sizes, set, pool_), 1210008);
}

} // namespace
} // namespace halftone::test
