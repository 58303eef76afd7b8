// The colour adjustment: tone-curve vectors of both paths, the identity rebuild, the saturation
// rules, the neutral rows, and what a 4-D, monochrome or fixed conversion keeps.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "ChainFixture.h"
#include "ColorAdjust.h"
#include "EngineCodes.h"
#include "GammaMap.h"

namespace halftone::test {
namespace {

// Gamma -1 means unset; a gamma of 0 would be out of range, so a zero-filled ColorAdjust is not a
// neutral one.
constexpr ColorAdjust kNone{-1, 0, 0, 0, 0, 0, 0};

ColorAdjust With(int32_t brightness, int32_t contrast, int32_t saturation = 0, int32_t gamma = -1) {
  return ColorAdjust{gamma, brightness, contrast, saturation, 0, 0, 0};
}

class ColorAdjustTest : public ChainTest {
protected:
  // A 3-D (or 4-D) context over a pool block of g^d x n values: `value(point, k)`.
  template <typename T>
  KernelLutContext Context(const std::vector<int32_t>& grid, int32_t n, int32_t (*value)(int64_t, int32_t, const int32_t*),
                           int32_t dimension = 3) {
    KernelLutContext ctx{};
    const int32_t g = static_cast<int32_t>(grid.size());
    int64_t points = 1;
    for (int32_t a = 0; a < dimension; ++a) points *= g;
    // The values come from the same pool the tests pass to the adjustment, which puts a new block
    // in sourceLut for a 3-D LUT.
    auto* data = static_cast<T*>(PoolAlloc(pool_, static_cast<uint32_t>(points * n * sizeof(T))));
    for (int64_t p = 0; p < points; ++p) {
      int32_t at[4] = {};
      // Splits the point index from the last axis up, so the last axis runs fastest. With three
      // positions on an axis, p = 5 gives indices (0, 1, 2), and `at` receives the grid positions
      // found there.
      for (int32_t a = dimension - 1, rest = static_cast<int32_t>(p); a >= 0; --a, rest /= g) at[a] = grid[rest % g];
      for (int32_t k = 0; k < n; ++k) data[p * n + k] = static_cast<T>(value(p, k, at));
    }
    ctx.sourceLut = data;
    ctx.sourceGridCount = g;
    // Entries past the grid count hold -1, which marks the end of the positions.
    std::fill(std::begin(ctx.sourceGridPositions), std::end(ctx.sourceGridPositions), -1);
    for (int32_t i = 0; i < g; ++i) ctx.sourceGridPositions[i] = grid[static_cast<size_t>(i)];
    ctx.outputCount = n;
    ctx.dimension = dimension;
    ctx.gamma = 100;
    ctx.gridScale = kGridScaleOne;
    return ctx;
  }
};

// Channel k returns the position on axis k % 3. A three-channel LUT thus gives back its input, and
// a one-channel LUT follows the first axis.
int32_t Identity(int64_t, int32_t k, const int32_t* at) { return at[k % 3]; }
// Neighbouring points and channels get unrelated values, so a shifted or swapped entry shows up in
// a byte comparison.
int32_t Scrambled(int64_t p, int32_t k, const int32_t*) { return static_cast<int32_t>((p * 37 + k * 101) % 256); }
// The modulus keeps values at or below 65280, which is 255 x 256, the top of the 16-bit scale
// here.
int32_t Scrambled16(int64_t p, int32_t k, const int32_t*) { return static_cast<int32_t>((p * 9973 + k * 4001) % 65281); }

// Neighbouring indices pin the places where a curve jumps. At brightness 50 index 63 gives 126,
// plain doubling, but 64 gives 129. Contrast -50 squeezes the range from both ends, so 0 becomes
// 64 and 255 becomes 191.
TEST(ColorAdjustCurvesTest, EightBitVectors) {
  struct Case {
    int32_t brightness, contrast, index, expected;
  };
  const Case cases[] = {
      {50, 0, 0, 0},     {50, 0, 63, 126},   {50, 0, 64, 129},   {50, 0, 255, 255},  {-50, 0, 191, 125},
      {-50, 0, 192, 128}, {-50, 0, 255, 254}, {0, 50, 95, 62},    {0, 50, 96, 64},    {0, 50, 159, 190},
      {0, 50, 160, 193},  {0, -50, 0, 64},    {0, -50, 255, 191},
  };
  AdjustCurves8 c;
  for (const Case& t : cases) {
    BuildAdjustCurves8(c, With(t.brightness, t.contrast), 100, true);
    EXPECT_EQ(c.base[t.index], t.expected) << t.brightness << " " << t.contrast << " " << t.index;
  }
}

TEST(ColorAdjustCurvesTest, SixteenBitVectorsAndScale) {
  auto c = std::make_unique<AdjustCurves16>();
  BuildAdjustCurves16(*c, With(50, 0), 100, true);
  // The 16-bit curve jumps at the same quarter of its range as the 8-bit one: 1019 doubles to
  // 2038, while 1020, a quarter of 4080, gives 2044 and not 2040.
  EXPECT_EQ(c->base[1019], 2038);
  EXPECT_EQ(c->base[1020], 2044);
  EXPECT_EQ(c->base[4080], 4080);
  BuildAdjustCurves16(*c, kNone, 100, true);
  for (int i = 0; i <= kCurve16Last; i += 17) ASSERT_EQ(c->channel[1][i], i);
  // One curve entry covers 16 input values. 4095 is entry 255 with 15 left over, and an identity
  // curve must keep that remainder instead of rounding it away.
  EXPECT_EQ(ReadCurve16(c->channel[0], 4095), 16 * 255 + 15);
  EXPECT_EQ(ReadCurve16(c->channel[0], 65280), 65280);
}

// (Brightness and contrast together may fall where contrast's index breakpoints meet moved entries;
// a 16-bit curve may dip within one 8-bit step where the expanded gamma meets the integer cube.)
TEST(ColorAdjustCurvesTest, CurvesNeverFallForOneSettingWithGamma) {
  AdjustCurves8 c8;
  auto c16 = std::make_unique<AdjustCurves16>();
  for (int32_t t = -50; t <= 50; t += 5) {
    // Brightness and contrast are swept apart, each also with a gamma on one side of the base
    // gamma 100.
    for (const ColorAdjust& a : {With(t, 0), With(0, t), With(t, 0, 0, 180), With(0, t, 0, 60)}) {
      BuildAdjustCurves8(c8, a, 100, true);
      BuildAdjustCurves16(*c16, a, 100, true);
      for (int i = 1; i < 256; ++i) ASSERT_GE(c8.channel[0][i], c8.channel[0][i - 1]) << t << " " << i;
      // Sixteen units of this curve make one 8-bit step (4080 / 255), which is the largest dip
      // allowed.
      for (int i = 1; i <= kCurve16Last; ++i) ASSERT_GE(c16->channel[2][i], c16->channel[2][i - 1] - 16) << t << " " << i;
    }
  }
}

TEST(ColorAdjustCurvesTest, GammaFollowsTheGammaMap) {
  // The exponent is in thousandths: 255 x (128 / 255)^2 is 64.25, giving 64.
  EXPECT_EQ(GammaMap(128, 2000), 64);
  AdjustCurves8 c8;
  BuildAdjustCurves8(c8, With(0, 0, 0, 100), 100, true); // equal gammas: identity
  for (int i = 0; i < 256; ++i) ASSERT_EQ(c8.channel[0][i], i);
  auto c16 = std::make_unique<AdjustCurves16>();
  BuildAdjustCurves16(*c16, With(0, 0, 0, 200), 100, true);
  EXPECT_EQ(c16->channel[0][kCurve16Last], kCurve16Last);
  // Gamma 200 over the base 100 is an exponent of 2.0, hence the 2000. The 16-bit curve may differ
  // from the scaled 8-bit map by 512, two 8-bit steps.
  for (int k = 0; k < 256; ++k) ASSERT_NEAR(ReadCurve16(c16->channel[0], k * 256), 256 * GammaMap(k, 2000), 512) << k;
}

TEST_F(ColorAdjustTest, NoAdjustmentRebuildsTheSameValues) {
  KernelLutContext c8 = Context<uint8_t>({0, 50, 128, 200, 255}, 4, Scrambled);
  // The 125 points (5 on each of 3 axes) are copied out first, so the comparison does not depend
  // on the old block after the call.
  const std::vector<uint8_t> before(static_cast<const uint8_t*>(c8.sourceLut),
                                    static_cast<const uint8_t*>(c8.sourceLut) + 125 * 4);
  const void* old = c8.sourceLut;
  ASSERT_EQ(AdjustChain8(&c8, nullptr, kNone, pool_), 0);
  // Even a neutral adjustment builds a new block, so a pointer taken from the context before the
  // call must not be used as the current LUT.
  EXPECT_NE(c8.sourceLut, old);
  EXPECT_EQ(std::memcmp(before.data(), c8.sourceLut, before.size()), 0);

  KernelLutContext c16 = Context<uint16_t>({0, 50 * 256, 128 * 256, 200 * 256, 65280}, 3, Scrambled16);
  const std::vector<uint16_t> before16(static_cast<const uint16_t*>(c16.sourceLut),
                                       static_cast<const uint16_t*>(c16.sourceLut) + 125 * 3);
  ASSERT_EQ(AdjustChain16(&c16, nullptr, kNone, pool_), 0);
  EXPECT_EQ(std::memcmp(before16.data(), c16.sourceLut, before16.size() * 2), 0);
}

TEST_F(ColorAdjustTest, SaturationRules) {
  // With an identity LUT each stored colour equals its grid position, so the results below show
  // the saturation step alone.
  KernelLutContext ctx = Context<uint8_t>({0, 128, 255}, 3, Identity);
  ASSERT_EQ(AdjustChain8(&ctx, nullptr, With(0, 0, 50), pool_), 0);
  const auto* lut = static_cast<const uint8_t*>(ctx.sourceLut);
  auto at = [&](int i, int j, int k) {
    // Same point order as Context, three bytes per point: (2, 1, 0) is point 21 and starts at byte
    // 63.
    const uint8_t* p = lut + ((i * 3 + j) * 3 + k) * 3;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  // The middle value 128 ends at 179, 191 or 192 depending on which channel is lowest, so the
  // three cases are not mirror images of one another.
  EXPECT_EQ(at(2, 1, 0), (std::vector<int>{255, 179, 0}));   // B lowest: R and G move away from B
  EXPECT_EQ(at(0, 1, 2), (std::vector<int>{0, 191, 255}));   // R the smaller: G and B move away from R
  EXPECT_EQ(at(1, 0, 2), (std::vector<int>{192, 0, 255}));   // G the smaller
  EXPECT_EQ(at(1, 1, 1), (std::vector<int>{128, 128, 128})); // grey stays
  EXPECT_EQ(at(2, 2, 0), (std::vector<int>{255, 255, 0}));
  EXPECT_EQ(at(2, 2, 2), (std::vector<int>{255, 255, 255}));
}

// The call reports success although it changes nothing: the pointer stays the same, unlike in the
// 3-D case, where even a neutral adjustment replaces it.
TEST_F(ColorAdjustTest, FourDimensionalLutIsLeftAsItIs) {
  KernelLutContext ctx = Context<uint8_t>({0, 128, 255}, 4, Scrambled, 4);
  const void* old = ctx.sourceLut;
  const uint8_t first = static_cast<const uint8_t*>(old)[5];
  ASSERT_EQ(AdjustChain8(&ctx, nullptr, With(40, 30, 20, 200), pool_), 0);
  EXPECT_EQ(ctx.sourceLut, old);
  EXPECT_EQ(static_cast<const uint8_t*>(old)[5], first);
}

TEST_F(ColorAdjustTest, ApplyValidatesAndKeepsOnlyGammaWhenNotAdjustable) {
  const EngineHalftoneRecord colour{1, 0, 0, 0, 3, 720, 720, 2, 0, 1, 1};
  const EngineHalftoneRecord mono{0, 0, 0, 0, 3, 720, 720, 2, 0, 1, 1};
  KernelLutContext ctx = Context<uint8_t>({0, 128, 255}, 3, Identity);
  RecordEngineError(0);
  EXPECT_EQ(ApplyColorAdjust(&ctx, nullptr, &mono, With(0, 0, 10), 1, {1, -1, 0, 1}, pool_), 1);
  EXPECT_EQ(LastEngineError(), kColorAdjustMonochrome);
  RecordEngineError(0);
  EXPECT_EQ(ApplyColorAdjust(&ctx, nullptr, &colour, With(60, 0), 1, {1, -1, 0, 1}, pool_), 1);
  EXPECT_EQ(LastEngineError(), kColorAdjustRange);
  // The adjustment is valid here; the fifth argument of 3 alone makes the call fail.
  EXPECT_EQ(ApplyColorAdjust(&ctx, nullptr, &colour, With(0, 0), 3, {1, -1, 0, 1}, pool_), 1);
  // Not adjustable: brightness dropped, the LUT keeps its values.
  const int mid = (1 * 3 + 1) * 3 + 1;
  ASSERT_EQ(ApplyColorAdjust(&ctx, nullptr, &colour, With(50, 50), 1, {1, -1, 0, 0}, pool_), 0);
  EXPECT_EQ(static_cast<const uint8_t*>(ctx.sourceLut)[mid * 3], 128);
  // The call before left the values alone, so the context can be used again. Only the last
  // conversion field goes from 0 to 1, and the grey centre, point 13, now rises from 128 to above
  // 200.
  ASSERT_EQ(ApplyColorAdjust(&ctx, nullptr, &colour, With(50, 0), 1, {1, -1, 0, 1}, pool_), 0);
  EXPECT_GT(static_cast<const uint8_t*>(ctx.sourceLut)[mid * 3], 200);
  // A fresh LUT is needed because the first one has been brightened by now.
  KernelLutContext fixed = Context<uint8_t>({0, 128, 255}, 3, Identity);
  ASSERT_EQ(ApplyColorAdjust(&fixed, nullptr, &colour, With(0, 0, 0, 200), 1, {1, -1, 0, 0}, pool_), 0);
  EXPECT_NEAR(static_cast<const uint8_t*>(fixed.sourceLut)[mid * 3], 64, 2); // gamma kept
}

// The row at key 128 takes the value its old rows had at x, the R curve's output for 128. Since x
// lies between keys 128 and 255, that is a blend of 100 and 200: were x 192, (100 x 63 + 200 x 64)
// / 127 would give 150. The rows at both ends keep their values.
TEST_F(ColorAdjustTest, NeutralRowsMoveAlongTheRCurve) {
  KernelLutContext ctx = Context<uint8_t>({0, 128, 255}, 1, Identity);
  int32_t values[3] = {0, 100, 200};
  NeutralAxisSource n{};
  n.rows = 3;
  n.keys[0] = 0;
  n.keys[1] = 128;
  n.keys[2] = 255;
  n.values = values;
  n.channels = 1;
  n.gamma = 100;
  const ColorAdjust a = With(50, 0);
  ASSERT_EQ(AdjustChain8(&ctx, &n, a, pool_), 0);
  AdjustCurves8 c;
  BuildAdjustCurves8(c, a, 100, false);
  const int32_t x = c.channel[0][128];
  ASSERT_GT(x, 128);
  EXPECT_EQ(values[0], 0);
  EXPECT_EQ(values[1], (100 * (255 - x) + 200 * (x - 128)) / 127);
  EXPECT_EQ(values[2], 200);

  KernelLutContext wide = Context<uint16_t>({0, 32768, 65280}, 1, Identity);
  int32_t wideValues[3] = {0, 25600, 51200};
  // The same rows at 256 times the scale. They need an array of their own, because the first call
  // has already rewritten `values` in place.
  n.keys[1] = 128 * 256;
  n.keys[2] = 65280;
  n.values = wideValues;
  ASSERT_EQ(AdjustChain16(&wide, &n, a, pool_), 0);
  EXPECT_NEAR(wideValues[1], 256 * values[1], 512);
}

} // namespace
} // namespace halftone::test
