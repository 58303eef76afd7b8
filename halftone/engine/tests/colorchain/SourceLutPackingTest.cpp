// PackLut8 / PackLut16: padded rows and the packing codes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CallocPool.h"
#include "EngineCodes.h"
#include "EngineError.h"
#include "SourceLutPacking.h"

namespace halftone {
namespace {

// Packs small source LUTs into rows padded to a multiple of four elements, then checks that bad
// shapes are refused with the right code. A refusal shows up twice, as a return value of 1 and as
// the recorded engine error, which is shared state that the tests reset.
TEST(SourceLutPackingTest, RowsArePadded) {
  CallocPool pool;
  std::vector<uint8_t> src(8 * 5);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i + 1);
  KernelLutContext ctx{};
  ctx.sourceLut = src.data();
  ctx.sourceGridCount = 2;
  ctx.outputCount = 5;
  ctx.dimension = 3;
  auto lut = std::make_unique<PreparedLut>();
  ASSERT_EQ(PackLut8(lut.get(), ctx, pool.pool), 0);
  EXPECT_EQ(lut->sourceRowSize, 8);
  EXPECT_EQ(lut->sourceGridCount, 2);
  const auto* packed = static_cast<const uint8_t*>(lut->packedSourceLut);
  // Source row 1 is elements 5 to 9, valued 6 to 10; it moves to offset 8 and gets three zeros.
  const uint8_t row1[8] = {6, 7, 8, 9, 10, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(packed[8 + i], row1[i]) << i;

  std::vector<uint16_t> src16(16 * 3);
  for (size_t i = 0; i < src16.size(); ++i) src16[i] = static_cast<uint16_t>(1000 + i);
  ctx.sourceLut = src16.data();
  ctx.outputCount = 3;
  ctx.dimension = 4;
  ASSERT_EQ(PackLut16(lut.get(), ctx, pool.pool), 0);
  // The row size counts elements, not bytes: three 16-bit outputs pad to 4.
  EXPECT_EQ(lut->sourceRowSize, 4);
  const auto* packed16 = static_cast<const uint16_t*>(lut->packedSourceLut);
  EXPECT_EQ(packed16[15 * 4 + 2], 1000 + 15 * 3 + 2);
  EXPECT_EQ(packed16[15 * 4 + 3], 0);
}

TEST(SourceLutPackingTest, Codes) {
  CallocPool pool;
  uint8_t src[64] = {};
  KernelLutContext ctx{};
  ctx.sourceLut = src;
  ctx.sourceGridCount = 2;
  ctx.outputCount = 4;
  auto lut = std::make_unique<PreparedLut>();
  const int32_t cases[][3] = {{2, 2, kPackDimension}, {5, 2, kPackDimension}, {3, 0, kPackGrid}, {3, 33, kPackGrid}};
  for (const auto& c : cases) {
    ctx.dimension = c[0];
    ctx.sourceGridCount = c[1];
    // Cleared before each call, so the code read afterwards must come from this refusal.
    RecordEngineError(0);
    EXPECT_EQ(PackLut8(lut.get(), ctx, pool.pool), 1);
    EXPECT_EQ(LastEngineError(), c[2]);
  }
  RecordEngineError(0);
}

} // namespace
} // namespace halftone
