#include "halftone_reference/DiffusionWeights.h"

#include <gtest/gtest.h>

namespace halftone::reference {
namespace {

struct WeightCase {
  int table;
  int index;
  int32_t value;
};

TEST(ReferenceDiffusionWeights, InterpolatesBetweenBreakpointsRoundingHalfAwayFromZero) {
  const DiffusionThresholds tables = InitErrorDiffusionWeights();
  const WeightCase cases[] = {
      {0, 0, 16320}, {0, 1, 0},      {0, 127, 10240},  {0, 200, 16320}, {0, 224, 12736},
      {0, 255, 0},   {1, 0, -16320}, {1, 160, -16320}, {1, 196, -7104}, {1, 224, 0},
      {1, 255, 0},   {2, 127, 8128}, {0, 128, 10304}, // (160 x 32 + 203 + 16) / 33 = 161
  };
  for (const WeightCase& c : cases) {
    EXPECT_EQ(tables[c.table * kDiffusionTableSize + c.index], c.value) << "table " << c.table << " entry " << c.index;
  }
}

} // namespace
} // namespace halftone::reference
