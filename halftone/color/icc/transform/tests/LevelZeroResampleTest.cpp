// Level 0 samples the chain and then resamples that table on 33 points: the resample keeps the
// transform's choices but applies nothing the first table already holds, so the grid's corners
// (nodes of both grids) come out as level 1 samples them.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "LinkSupport.h"

namespace icc {
namespace {

namespace tw = testkit::icc;

// The first and last nodes' values of a one-profile transform's sampled table (16-bit values).
std::vector<int32_t> CornerValues(const tw::Bytes& bytes, int32_t level, uint32_t flags, int32_t* grid) {
  test::OpenedProfile profile(bytes);
  EXPECT_EQ(profile.opened(), 0);
  int32_t result = -1;
  test::TransformPtr t = test::Create({{profile.get(), 1}}, level, flags, &result);
  EXPECT_EQ(result, 0) << "level " << level;
  if (!t || t->stage->kind != kIccStageSampled) return {};
  const SampledClut& clut = t->stage->clut;
  uint64_t nodes = 1;
  for (int32_t i = 0; i < clut.inputs; ++i) nodes *= uint64_t(clut.gridSizes[i]);
  *grid = clut.gridSizes[0];
  std::vector<int32_t> corners;
  for (uint64_t node : {uint64_t{0}, nodes - 1})
    for (int32_t o = 0; o < clut.outputs; ++o) corners.push_back(std::min(clut.values[node * clut.outputs + o], 65535));
  return corners;
}

TEST(LevelZeroResample, CornersComeOutAsLevelOneSamplesThem) {
  struct Case {
    const char* what;
    tw::Bytes profile;
    uint32_t flags;
  } cases[] = {
      // The table holds gamut distances already: measuring them again failed the transform.
      {"gamut mark", tw::PrinterProfile(2, "RGB ", "Lab "), kIccOptMarkOutput},
      // The table's nodes lie on the Lab grid already: a second Lab-to-XYZ moved every node.
      {"Lab to device on an XYZ profile", tw::PrinterProfile(4, "RGB ", "XYZ "), kIccOptPcsToDevice | kIccOptLabPcs},
      {"device to Lab on an XYZ profile", tw::PrinterProfile(4, "RGB ", "XYZ "), kIccOptDeviceToPcs | kIccOptLabPcs},
      {"link with input and output curves", tw::LinkProfile(2, "RGB ", "RGB "), kIccOptInputCurves | kIccOptOutputCurves},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t grid0 = 0, grid1 = 0;
    const std::vector<int32_t> level0 = CornerValues(c.profile, 0, c.flags, &grid0);
    const std::vector<int32_t> level1 = CornerValues(c.profile, 1, c.flags, &grid1);
    ASSERT_FALSE(level0.empty());
    EXPECT_EQ(grid0, 33);
    EXPECT_EQ(level0, level1);
  }
}

} // namespace
} // namespace icc
