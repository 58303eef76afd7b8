// One colour through class 0's LUT: grid points give the LUT's own values, points between them
// the linear blend, in the LUT's channel order.
#include <memory>
#include <vector>

#include "BandPathFixture.h"
#include "HostHalftone.h"
#include "KernelLut.h"
#include "LutPacking.h"

namespace halftone::test {
namespace {

// Converts single colours with ConvertColorValues4 and ConvertColorValues3 and compares the ink
// values with what the dense LUT holds. The CMYK test uses the table of a started sample job, the
// RGB test a small table built in place. Expected values are read straight from the table's words,
// which hold four channels each with the middle two swapped: channel 1 is in bits 16-23 and
// channel 2 in bits 8-15.
uint32_t DenseByte(const PreparedLut& lut, int64_t point, int32_t c) {
  constexpr int kShift[4] = {0, 16, 8, 24};
  return (lut.denseLut[point * lut.wordsPerPoint + c / 4] >> kShift[c % 4]) & 0xFF;
}

using ColorConvertValuesTest = BandPathTest;

TEST_F(ColorConvertValuesTest, CmykColourOnTheSampleJobFollowsTheDenseLut) {
  ASSERT_EQ(StartJob(), 0) << LastEngineError();
  const auto* set = static_cast<const SeparationKernelSet*>(Stages()->separation->set);
  const PreparedLut& lut = *set->luts[0];
  const InkSet* inks = instance_->inkSet;
  // The point numbers below are worked out with 32 written in, so another grid size has to stop
  // the test here.
  ASSERT_EQ(lut.denseGridCount, 32);
  const int32_t n = inks->planeOrder->count;
  std::vector<uint8_t> out(n);
  // The sample list's dense positions: (p1, p2, p0, p31) is grid point (1, 2, 0, 31).
  const int32_t* p = lut.denseGridPositions;
  const uint8_t onGrid[4] = {static_cast<uint8_t>(p[1]), static_cast<uint8_t>(p[2]), static_cast<uint8_t>(p[0]),
                             static_cast<uint8_t>(p[31])};
  ASSERT_EQ(ConvertColorValues4(set, out.data(), onGrid, 1, n, inks), 0);
  // The last axis runs fastest: (1, 2, 0, 31) is 1 x 32768 + 2 x 1024 + 0 x 32 + 31 = 34847.
  const int64_t point = ((1 * 32 + 2) * 32 + 0) * 32 + 31;
  for (int32_t c = 0; c < n; ++c) EXPECT_EQ(out[c], DenseByte(lut, point, c)) << c;
  // Between point 0 and point (1, 0, 0, 0) along the first axis, at the pre-table's fraction.
  const int32_t level = (p[0] + p[1]) / 2;
  // The low byte of a pre-table entry is the distance to the next grid position in 256ths, so 128
  // would mean halfway.
  const double f = (lut.preTable[level] & 0xFF) / 256.0;
  const uint8_t between[4] = {static_cast<uint8_t>(level), static_cast<uint8_t>(p[0]), static_cast<uint8_t>(p[0]),
                              static_cast<uint8_t>(p[0])};
  ASSERT_EQ(ConvertColorValues4(set, out.data(), between, 1, n, inks), 0);
  for (int32_t c = 0; c < n; ++c) {
    // One step along the first axis skips 32 x 32 x 32 points. The tolerance of 1 below is there
    // because the kernel returns whole bytes and this blend is a fraction.
    const double blend = DenseByte(lut, 0, c) * (1 - f) + DenseByte(lut, 32 * 32 * 32, c) * f;
    EXPECT_NEAR(out[c], blend, 1.0) << c;
  }
  const struct {
    const char* name;
    int32_t count, outputs;
    const InkSet* inkSet;
  } refused[] = {{"two colours", 2, n, inks}, {"no output ink", 1, 0, inks}, {"more outputs than words", 1, 5, inks},
                 {"no ink set", 1, n, nullptr}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    // Eight bytes leave room even for the five outputs of one case, so a stray write would be
    // caught by the comparison.
    std::vector<uint8_t> before(8, 0xAB), after = before;
    EXPECT_EQ(ConvertColorValues4(set, after.data(), onGrid, r.count, r.outputs, r.inkSet), 1);
    EXPECT_EQ(after, before);
  }
  const uint8_t rgb[3] = {0, 0, 0};
  EXPECT_EQ(ConvertColorValues3(set, out.data(), rgb, 1, n), 1); // a 4-input LUT
}

TEST(ColorConvertValues, RgbColourBlendsA64PointLutLinearly) {
  auto lut = std::make_unique<PreparedLut>();
  int32_t positions[64];
  ASSERT_EQ(DefaultGridPositions(positions, 64, nullptr, 3, 1), 0);
  ASSERT_EQ(BuildPreTable(lut->preTable, positions, 1, 64), 0);
  std::vector<uint32_t> dense(64 * 64 * 64);
  for (int32_t i = 0; i < 64; ++i)
    for (int32_t j = 0; j < 64; ++j)
      for (int32_t k = 0; k < 64; ++k) {
        // With indices up to 63 the first three values reach at most 252 and the fourth falls no
        // lower than 3, so all fit a byte. The fourth runs against the first axis, which tests a
        // falling slope too.
        const int32_t values[4] = {4 * i, 4 * j, 4 * k, 255 - 4 * i};
        PackLutBytes(&dense[(i * 64 + j) * 64 + k], values, 4);
      }
  // The LUT borrows the vector's storage, so the vector has to outlive each conversion.
  lut->denseLut = dense.data();
  lut->denseGridCount = 64;
  lut->wordsPerPoint = 1;
  lut->elementSize = 1;
  lut->inputDimension = 3;
  auto set = std::make_unique<SeparationKernelSet>();
  set->luts[0] = lut.get();
  uint8_t out[4];
  const uint8_t onGrid[3] = {static_cast<uint8_t>(positions[10]), static_cast<uint8_t>(positions[20]),
                             static_cast<uint8_t>(positions[63])};
  ASSERT_EQ(ConvertColorValues3(set.get(), out, onGrid, 1, 4), 0);
  // Indices 10, 20 and 63 give 40, 80 and 252, and the fourth channel is 255 - 40 = 215.
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{40, 80, 252, 215}));
  // Level 3 lies between positions 0 and 5 (3/5 of the way): 4 x 0.6 = 2.4.
  const uint8_t between[3] = {3, 0, 0};
  ASSERT_EQ(ConvertColorValues3(set.get(), out, between, 1, 4), 0);
  EXPECT_EQ(out[0], 2);
  // 255 - 2.4 = 252.6 gives 253 where 2.4 gave 2, so results are rounded to nearest; cutting off
  // would give 252.
  EXPECT_EQ(out[3], 253);
  // Nothing but the count changes, so it is the 32-point grid that the three-input conversion
  // refuses.
  lut->denseGridCount = 32;
  EXPECT_EQ(ConvertColorValues3(set.get(), out, onGrid, 1, 4), 1);
}

} // namespace
} // namespace halftone::test
