// Double-gamma curves and their inverse, channel treatments, grid sizes, duty scale.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ColorChainCurves.h"
#include "KernelLut.h"

namespace halftone {
namespace {

// The two tables use different units: the curve has 256 to an 8-bit step, the inverse 32.
TEST(ColorChainCurvesTest, NeutralGammasAreIdentity) {
  int32_t c[256], v[257];
  ASSERT_EQ(DoubleGammaCurve(c, 100, 100), 0);
  ASSERT_EQ(InverseDoubleGammaCurve(v, 100, 100), 0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(c[i], i * 256);
  for (int k = 0; k < 256; ++k) EXPECT_EQ(v[k], 32 * k);
  // The extra entry repeats the last one, so a reader that interpolates from entry 255 to its
  // neighbour stays inside the table.
  EXPECT_EQ(v[256], v[255]);
}

TEST(ColorChainCurvesTest, UnevenGammasVector) {
  int32_t c[256];
  ASSERT_EQ(DoubleGammaCurve(c, 90, 110), 0);
  EXPECT_EQ(c[255], 59345); // 532,684,800 / 8976, D(0) = 7344
  // Each division truncates toward zero: -162560 / 100 is -1625, and x 8128 / 8160 makes it -1618.
  // The divisor is then 7358 and C[1] is 283, against 256 for neutral gammas.
  EXPECT_EQ(c[1], 32 * 65280 / (8976 + (-20 * 8128 / 100) * 8128 / 8160));
}

// C above 65535 would read V past its 257 entries: g255 99 gives 65942 unclamped.
TEST(ColorChainCurvesTest, LowTopGammaClampsCornerCurve) {
  int32_t c[256], v[257];
  ASSERT_EQ(DoubleGammaCurve(c, 100, 99), 0);
  EXPECT_EQ(c[255], 65535);
  ASSERT_EQ(InverseDoubleGammaCurve(v, 100, 99), 0);
}

TEST(ColorChainCurvesTest, MissingOrBrokenGammasFail) {
  int32_t c[256], v[257];
  const int32_t cases[][2] = {{0, 100}, {100, 0}, {-5, 100}, {100, -1}};
  for (const auto& g : cases) {
    EXPECT_EQ(DoubleGammaCurve(c, g[0], g[1]), 1) << g[0] << "/" << g[1];
    EXPECT_EQ(InverseDoubleGammaCurve(v, g[0], g[1]), 1) << g[0] << "/" << g[1];
  }
  EXPECT_EQ(DoubleGammaCurve(nullptr, 100, 100), 1);
  EXPECT_EQ(InverseDoubleGammaCurve(nullptr, 100, 100), 1);
  // A difference past 3225 overflows 32 bits; in 64 bits D turns negative and the curve fails.
  ASSERT_EQ(DoubleGammaCurve(c, 30000, 100), 0);
  // 267,386,880 / 613345 gives 435, where neutral gammas would give 32768.
  EXPECT_EQ(c[128], 32 * 128 * 65280 / 613345);
}

// V read at C[b] gives b within 1 for gammas 50..300 with g255 >= 100.
TEST(ColorChainCurvesTest, InverseUndoesCurve) {
  for (int32_t g0 = 50; g0 <= 300; g0 += 25) {
    for (int32_t g255 = 100; g255 <= 300; g255 += 25) {
      int32_t c[256], v[257];
      ASSERT_EQ(DoubleGammaCurve(c, g0, g255), 0);
      ASSERT_EQ(InverseDoubleGammaCurve(v, g0, g255), 0) << g0 << "/" << g255;
      for (int32_t b = 0; b < 256; ++b) {
        const uint32_t e = static_cast<uint32_t>(c[b]);
        const uint32_t lo = static_cast<uint32_t>(v[e >> 8]), hi = static_cast<uint32_t>(v[(e >> 8) + 1]);
        // The high byte of e picks the entry, the low byte blends toward the next one, and adding
        // 16 before the shift by 5 rounds off the 32 units to a step. With neutral gammas b = 10
        // gives e = 2560, V[10] = 320 and (320 + 16) >> 5 = 10.
        const int32_t back = static_cast<int32_t>((lo + (((hi - lo) * (e & 0xFF)) >> 8) + 16) >> 5);
        EXPECT_LE(std::abs(back - b), 1) << g0 << "/" << g255 << " b=" << b;
      }
    }
  }
}

TEST(ColorChainCurvesTest, TreatmentsGridSizesDutyScale) {
  // Each row is code, fetch type, blank flag. Codes outside 1 to 5 fall back to no treatment
  // instead of failing.
  const int32_t want[][3] = {{1, 1, 0}, {2, 1, 0}, {3, 0, 1}, {4, 2, 0}, {5, 2, 1}, {0, 0, 0}, {6, 0, 0}, {-1, 0, 0}};
  for (const auto& w : want) {
    const ChannelTreatment t = ChannelTreatmentFor(w[0]);
    EXPECT_EQ(t.fetchType, w[1]) << w[0];
    EXPECT_EQ(t.blankFlag, w[2]) << w[0];
  }
  EXPECT_EQ(GetBandLutCount(1), 64);
  EXPECT_EQ(GetBandLutCount(2), 32);
  EXPECT_EQ(GetBandLutCount(4), 256);
  EXPECT_EQ(GetBandLutCount(3), 0);
  // A scale of 1024 is unity: (512 x 255 + 512) >> 10 is 128. Doubling 200 or 60000 would pass
  // full scale, so the result stops at 255 or 65280.
  EXPECT_EQ(DutyScaleValue(255, 512, kFullScale8), 128);
  EXPECT_EQ(DutyScaleValue(200, 2048, kFullScale8), 255);
  EXPECT_EQ(DutyScaleValue(60000, 2048, kFullScale16), 65280);
  EXPECT_EQ(DutyScaleValue(77, 1024, kFullScale8), 77);
}

} // namespace
} // namespace halftone
