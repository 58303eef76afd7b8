#include "halftone_reference/SpreadShapes.h"

#include <gtest/gtest.h>

namespace halftone::reference {
namespace {

TEST(ReferenceSpreadShapes, WeightsSumTo32ndsExceptTheLossyShapes) {
  const ShapeSet sets[] = {ShapeSet::kEqualType6, ShapeSet::kEqualOther, ShapeSet::kWide2, ShapeSet::kWide4,
                           ShapeSet::kTall2};
  const struct {
    ShapeKind kind;
    int32_t sum;
  } expected[] = {{ShapeKind::kZ, 29},  {ShapeKind::kD, 32},  {ShapeKind::kM, 32},
                  {ShapeKind::kM3, 32}, {ShapeKind::kM2, 32}, {ShapeKind::kM1, 31}};
  for (const ShapeSet set : sets) {
    for (const auto& e : expected) {
      const SpreadShape& shape = GetSpreadShape(set, e.kind);
      EXPECT_EQ(ShapeWeightSum(shape), e.sum) << "set " << int(set) << " shape " << int(e.kind);
      // Every tap stays within the reach the error lines' margins allow.
      EXPECT_LE(shape.current.size(), 15u);
      EXPECT_GE(shape.nextFirstDx, -15);
      EXPECT_LE(shape.nextFirstDx + static_cast<int32_t>(shape.next.size()) - 1, 1);
      for (const int32_t w : shape.current) {
        EXPECT_TRUE(w >= 1 && w <= 8);
      }
      for (const int32_t w : shape.next) {
        EXPECT_TRUE(w >= 1 && w <= 8);
      }
    }
  }
}

} // namespace
} // namespace halftone::reference
