// IntegerLog's table and factorisation, and GammaMap against the power law it approximates.
#include <gtest/gtest.h>

#include <cmath>

#include "GammaMap.h"

namespace halftone {
namespace {

// Pins IntegerLog to exact values, then checks GammaMap at every level from 0 to 255 for four
// exponents given in thousandths.
TEST(GammaMapTest, IntegerLogValues) {
  // Values are 5000 times the natural logarithm, summed over prime factors: 4 gives 2 x 3466. The
  // prime 521 adds nothing, so 1042 = 2 x 521 gives 3466.
  const int32_t cases[][2] = {{1, 0},    {2, 3466},  {3, 5493},  {5, 8047},  {7, 9730}, {11, 11989}, {13, 12825},
                              {4, 6932}, {255, 27706}, {521, 0}, {1042, 3466}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(IntegerLog(c[0]), c[1]) << c[0];
}

TEST(GammaMapTest, FollowsPowerLaw) {
  const int32_t exponents[] = {500, 1000, 1500, 2200};
  for (int32_t r : exponents) {
    EXPECT_EQ(GammaMap(0, r), 0);
    EXPECT_EQ(GammaMap(255, r), 255);
    int32_t previous = 0;
    for (int32_t a = 1; a < 255; ++a) {
      const int32_t got = GammaMap(a, r);
      const double want = 255.0 * std::pow(a / 255.0, r / 1000.0);
      EXPECT_NEAR(got, want, 2.0) << "a=" << a << " r=" << r;
      EXPECT_GE(got, previous) << "a=" << a << " r=" << r;
      previous = got;
    }
  }
}

} // namespace
} // namespace halftone
