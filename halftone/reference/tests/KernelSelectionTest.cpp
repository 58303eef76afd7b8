#include "halftone_reference/KernelSelection.h"

#include <gtest/gtest.h>

namespace halftone::reference {
namespace {

TEST(ReferenceKernelSelection, RatioCodeFromTheResolutions) {
  const struct {
    int32_t h, v, code;
  } cases[] = {{720, 720, 1},  {720, 1080, 1}, {720, 360, 2}, {1440, 360, 3}, {360, 720, 4},
               {720, 2160, 0}, {1080, 360, 0}, {0, 720, 0},   {720, -1, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(ResolutionRatioCode(c.h, c.v), c.code) << c.h << " x " << c.v;
  }
}

TEST(ReferenceKernelSelection, ScreenMemberByKindSizeAndKey) {
  const struct {
    int32_t kind, size, key;
    bool found;
    int32_t bits, bytes;
    bool mono;
  } cases[] = {{1, 1, 1, true, 1, 1, false}, {2, 2, 2, true, 2, 2, false}, {5, 1, 34, true, 2, 1, false},
               {4, 2, 1, true, 1, 2, true},  {6, 1, 34, true, 2, 1, true}, {1, 3, 2, false, 0, 0, false},
               {1, 1, 4, false, 0, 0, false}};
  for (const auto& c : cases) {
    const auto variant = SelectScreenKernel(c.kind, c.size, c.key);
    ASSERT_EQ(variant.has_value(), c.found) << c.kind << "/" << c.size << "/" << c.key;
    if (variant) {
      EXPECT_EQ(variant->outputBits, c.bits);
      EXPECT_EQ(variant->levelBytes, c.bytes);
      EXPECT_EQ(variant->mono, c.mono);
    }
  }
}

TEST(ReferenceKernelSelection, DotClassIsTheSmallestFirstUsedKind) {
  // Two levels of three kinds each.
  const int32_t smallUsed[] = {0, 0, 0, 5, 0, 0};
  const int32_t mediumOnly[] = {0, 3, 0, 0, 0, 0};
  const int32_t largeOnly[] = {0, 0, 0, 0, 0, 9};
  const int32_t unused[] = {0, 0, 0, 0, 0, 0};
  const AmountTable a{2, 3, smallUsed}, b{2, 3, mediumOnly}, c{2, 3, largeOnly}, none{2, 3, unused};
  EXPECT_EQ(DotClassOf({b, c, b, c}), 1);
  EXPECT_EQ(DotClassOf({c, c, c, a}), 0);
  EXPECT_EQ(DotClassOf({c, c, c, c}), 2);
  EXPECT_EQ(DotClassOf({c, none, c, c}), std::nullopt);
}

TEST(ReferenceKernelSelection, DiffusionMemberByBitsTypeClassAndRatio) {
  const auto equal6 = SelectDiffusionKernel(1, 2, 6, 1, 1);
  ASSERT_TRUE(equal6);
  EXPECT_EQ(equal6->shapes, ShapeSet::kEqualType6);
  EXPECT_EQ(equal6->dotClass, 1);
  EXPECT_EQ(SelectDiffusionKernel(1, 2, 5, 1, 1)->shapes, ShapeSet::kEqualOther);
  EXPECT_EQ(SelectDiffusionKernel(2, 1, 6, 2, 3)->shapes, ShapeSet::kWide4);
  EXPECT_EQ(SelectDiffusionKernel(2, 1, 6, 2, 3)->dotClass, 0); // 1-bit members ignore the class
  EXPECT_EQ(SelectDiffusionKernel(1, 2, 5, 0, 4)->shapes, ShapeSet::kTall2);
  EXPECT_FALSE(SelectDiffusionKernel(4, 1, 5, 0, 1));
  EXPECT_FALSE(SelectDiffusionKernel(6, 2, 5, 0, 1));
  EXPECT_FALSE(SelectDiffusionKernel(1, 34, 5, 0, 1));
  EXPECT_FALSE(SelectDiffusionKernel(1, 1, 5, 0, 0));
}

} // namespace
} // namespace halftone::reference
