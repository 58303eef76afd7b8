// Where an instance's first pattern pass starts: the steps that place it by a geometry position
// and a periodic map, by the feed runs, or by the first line with data.
#include <gtest/gtest.h>

#include <vector>

#include "LogicTestSupport.h"
#include "WeaveCodes.h"

namespace {

using testkit::MapDesc;
using testkit::PatternDesc;
using testkit::StepDesc;
using weavetest::LogicHarness;
using weavetest::LogicResourceDesc;

// The default 16-nozzle pattern feeding by `runs`, its first pass placed by `step`.
LogicResourceDesc PlacedBy(const StepDesc& step, std::vector<int32_t> runs = {16}, std::vector<MapDesc> maps = {}) {
  LogicResourceDesc d;
  PatternDesc p = testkit::FeedPattern(16, std::move(runs));
  p.passes[0].sequences = {{0, {step}}};
  p.maps = std::move(maps);
  d.patterns = {p};
  return d;
}

std::vector<int32_t> Line0sOf(const LogicResourceDesc& d) {
  LogicHarness h;
  EXPECT_EQ(h.Load(testkit::LogicResource(d)), 0u);
  EXPECT_EQ(h.Start(100), 0u);
  EXPECT_EQ(h.Run(32), 0u);
  EXPECT_EQ(h.recorder.outsidePage, 0);
  return h.Line0s();
}

TEST(FirstLine, GeometryStepPlacesThePassThroughTheMap) {
  // h = line 20; q(0) = 3 puts u at 16, and q(h - u) = q(4) = 3 + one period's step 10 = 13.
  StepDesc step;
  step.type = 2;
  step.code = 0;
  step.mode = 1;
  step.value = 20;
  step.index = 0;
  const MapDesc map = testkit::TableMap(4, 10, {0, 1, 2, 3}, {3, 4, 5, 6});
  EXPECT_EQ(Line0sOf(PlacedBy(step, {16}, {map})), (std::vector<int32_t>{29, 45, 61, 77, 93}));
  // Relative to the row (mode 2) the row's position is added first; a map of 0 starts at h - 1.
  step.mode = 2;
  step.value = 40;
  EXPECT_EQ(Line0sOf(PlacedBy(step, {16}, {testkit::ConstantMap(0)})), (std::vector<int32_t>{39, 55, 71, 87}));
}

TEST(FirstLine, RunStepStartsOneRunFromTheBaseLine) {
  StepDesc step;
  step.type = 3;
  EXPECT_EQ(Line0sOf(PlacedBy(step, {7, 9})), (std::vector<int32_t>{7, 16, 23, 32, 39, 48, 55, 64, 71, 80, 87, 96}));
}

TEST(FirstLine, DataStepStartsAtTheFirstLineWithData) {
  struct Case {
    uint8_t tail, fullHeight;
    int32_t correction;
    int32_t first;
  };
  // The first data line is 20; the full-height tail moves the pass up by its 15 nozzle lines.
  for (const Case c : {Case{0, 0, 0, 20}, Case{1, 1, 2, 3}, Case{1, 0, -4, 24}}) {
    SCOPED_TRACE(c.first);
    StepDesc step;
    step.type = 5;
    step.kind = 1;
    step.source = 8;
    step.tail = c.tail;
    step.fullHeight = c.fullHeight;
    step.correction = c.correction;
    LogicHarness h;
    ASSERT_EQ(h.Load(testkit::LogicResource(PlacedBy(step))), 0u);
    ASSERT_EQ(h.Start(100), 0u);
    // Before any line arrives there is no data: the pass starts after the empty ring.
    EXPECT_EQ(h.State()->headPosition, c.tail == 1 && c.fullHeight == 1 ? -15 - c.correction : -c.correction);
    h.autoPrint = false;
    ASSERT_EQ(h.Store(0, 32, 0, 19), 0u);
    uint8_t code = 9;
    ASSERT_EQ(h.Step(code), 0u); // the logic reads the buffer's status
    // The page start laid out again once lines are there (a raster update before the first pass).
    weave::GeometryUpdate update{0, &h.geometry};
    uint8_t changed = 0;
    ASSERT_EQ(weave::WeaveLogicEntry(weave::kLogicRasterUpdate, h.Engine(), &update, &changed), 0u);
    h.autoPrint = true;
    ASSERT_EQ(h.Pump(), 0u);
    ASSERT_EQ(h.Store(32, 68), 0u);
    ASSERT_FALSE(h.recorder.passes.empty());
    EXPECT_EQ(h.recorder.passes.front().line0, c.first);
  }
}

TEST(FirstLine, DataStepWithoutDataOnAFullPageStartsPastTheLastLine) {
  StepDesc step;
  step.type = 5;
  step.kind = 1;
  step.source = 8;
  LogicHarness h;
  ASSERT_EQ(h.Load(testkit::LogicResource(PlacedBy(step))), 0u);
  ASSERT_EQ(h.Start(40), 0u);
  h.autoPrint = false;
  ASSERT_EQ(h.Store(0, 40, 0, 39), 0u);
  uint8_t code = 9;
  ASSERT_EQ(h.Step(code), 0u);
  weave::GeometryUpdate update{0, &h.geometry};
  uint8_t changed = 0;
  ASSERT_EQ(weave::WeaveLogicEntry(weave::kLogicRasterUpdate, h.Engine(), &update, &changed), 0u);
  ASSERT_EQ(h.Step(code), 0u);
  EXPECT_EQ(code, weave::kStepPageDone);
  EXPECT_TRUE(h.recorder.passes.empty());
}

TEST(FirstLine, SummaryStepNeedsTheSwitching) {
  // Without the switching there are no summaries to read; with it, an instance whose first
  // pass is placed only by its own summary never gets a line and the page is done at once.
  StepDesc step;
  step.type = 4;
  testkit::SwitchDesc switches;
  testkit::RuleDesc never;
  testkit::RecordDesc map;
  map.value = 1; // holds when the map's 1 fails: never
  never.records = {map};
  switches.rules = {never};
  switches.ruleMaps = {testkit::ConstantMap(1)};
  for (const bool switching : {false, true}) {
    SCOPED_TRACE(switching);
    LogicResourceDesc d = PlacedBy(step);
    if (switching) d.switches = &switches;
    LogicHarness h;
    ASSERT_EQ(h.Load(testkit::LogicResource(d)), 0u);
    const uint32_t code = h.Start(100);
    if (!switching) {
      EXPECT_EQ(code, weave::logiccode::kStepNoSummaries);
      continue;
    }
    ASSERT_EQ(code, 0u);
    uint8_t step9 = 9;
    ASSERT_EQ(h.Step(step9), 0u);
    EXPECT_EQ(step9, weave::kStepPageDone);
  }
}

} // namespace
