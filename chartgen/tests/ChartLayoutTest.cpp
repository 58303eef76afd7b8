/*
 * Checks how ChooseLayout turns a chart's layout number and a request into a patch grid, and what
 * it prints when it refuses. Layouts 1 and 7 give a fixed grid of 16 by 3, while layout 0 gives
 * one row sized by the paper and the IDF range. PatchIdfValues then expands a grid into one value
 * per patch.
 */
#include "ChartLayout.h"

#include <gtest/gtest.h>

#include "ChartTestSupport.h"

namespace {

using charttest::StdoutOf;
using namespace chartgen;

// The row takes the smaller of what fits and what the range asks for: (400 - 0) / 10 + 1 = 41
// patches, cut to 33 on 30 inch paper. In the fixed grid the last column lands on the maximum: 25
// + 15 * 25 = 400, and 10 + 15 * 6 = 100.
TEST(ChartLayout, OneRowAndFixedLayouts) {
  struct Case {
    const char* name;
    int32_t chartLayout;
    LayoutRequest request;
    int32_t patchesPerRow, rows, firstIdf, step;
  } cases[] = {
      {"44 inch, 0-400 by 10: 51 fit, 41 asked", 0, {44.0, 0, 10, 400, 0.7833}, 41, 1, 0, 10},
      {"36 inch: 41 fit, 41 asked", 0, {36.0, 0, 10, 400, 0.7833}, 41, 1, 0, 10},
      {"30 inch: 33 fit", 0, {30.0, 0, 10, 400, 0.7833}, 33, 1, 0, 10},
      {"from 100 by 25 to 120", 0, {44.0, 100, 25, 120, 0.7833}, 1, 1, 100, 25},
      {"Wh/Ms pitch", 0, {44.0, 0, 2, 100, 2.35}, 17, 1, 0, 2},
      {"fixed, maximum 400", 1, {44.0, 0, 0, 400, 0.7833}, 16, 3, 25, 25},
      {"fixed, maximum 100", 7, {44.0, 0, 0, 100, 0.7833}, 16, 3, 10, 6},
  };
  for (const Case& c : cases) {
    ChartRecord chart;
    chart.layout = c.chartLayout;
    ChartLayout layout;
    ASSERT_EQ(ChooseLayout(chart, c.request, layout), 0) << c.name;
    EXPECT_EQ(layout.patchesPerRow, c.patchesPerRow) << c.name;
    EXPECT_EQ(layout.rows, c.rows) << c.name;
    EXPECT_EQ(layout.firstIdf, c.firstIdf) << c.name;
    EXPECT_EQ(layout.step, c.step) << c.name;
  }
}

TEST(ChartLayout, FixedLayoutValuesRepeatInEveryRow) {
  ChartLayout layout{16, 3, 25, 25};
  std::vector<int32_t> values = layout.PatchIdfValues();
  ASSERT_EQ(values.size(), 48u);
  // The column i % 16 restarts with each row, so value 16 is 25 again, like value 0.
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i], 25 * static_cast<int32_t>(i % 16 + 1)) << i;
}

// The status is -7 for a bad lower limit too, although CheckOptionRanges gives -6 with the same
// message.
TEST(ChartLayout, OneRowLayoutWithoutPatchesIsRefused) {
  const struct {
    const char* name;
    LayoutRequest request;
    std::string printed;
  } cases[] = {
      // RoughS passes the checks without /I; a chart of it without the fixed layout has no step.
      {"no interval", {44.0, 0, 0, 400, 0.7833}, "Please reset [IDF Interval(2-25(%))].\n"},
      {"negative interval", {44.0, 0, -5, 400, 0.7833}, "Please reset [IDF Interval(2-25(%))].\n"},
      {"lower limit above the maximum", {44.0, 500, 10, 400, 0.7833}, "Please reset [IDF Lower limit(0-400(%))].\n"},
  };
  for (const auto& c : cases) {
    ChartRecord chart;
    ChartLayout layout;
    EXPECT_EQ(StdoutOf([&] { EXPECT_EQ(ChooseLayout(chart, c.request, layout), -7) << c.name; }), c.printed)
        << c.name;
  }
}

} // namespace
