// The weave switching: rules that close the printing instances mid-page, the cases that start the
// next ones, and the conditions and look-ahead that guard them.
#include <gtest/gtest.h>

#include <memory>

#include "LogicTestSupport.h"
#include "Planner.h"
#include "RowTable.h"
#include "WeaveCodes.h"

namespace {

namespace lc = weave::logiccode;
using testkit::CaseDesc;
using testkit::LookAheadDesc;
using testkit::MapDesc;
using testkit::RecordDesc;
using testkit::RuleDesc;
using testkit::SwitchDesc;
using weavetest::LogicHarness;
using weavetest::LogicResourceDesc;

// A record that holds while the row's nozzle 0 lies on a line in [low, high].
RecordDesc Line0Within(int32_t low, int32_t high) {
  RecordDesc r;
  r.type = 1;
  r.pairs = {{1, 0, 0, 1, 0, 0}, {1, 0, low, 1, 0, high}};
  return r;
}

// A map condition on the current slot's pattern through map `index`.
RecordDesc PatternMap(uint16_t index, uint8_t negate = 0) {
  RecordDesc r;
  r.type = 0;
  r.selector = 3;
  r.mapIndex = index;
  r.value = negate;
  return r;
}

// Holds exactly when the remaining passes of the instance are fewer than a pass span.
RecordDesc NotRemaining() {
  RecordDesc r;
  r.type = 4;
  r.value = 1;
  return r;
}

// A look-ahead that wants the lines up to `value` beyond the row's last nozzle.
LookAheadDesc LinesBeyondTop(int32_t value) {
  LookAheadDesc c;
  c.type = 1;
  c.spec = {1, 1, value};
  return c;
}

MapDesc Constant(int32_t v) { return testkit::ConstantMap(v); }
// 1 for pattern 0, 0 for pattern 1.
MapDesc FirstPatternOnly() { return testkit::TableMap(2, 0, {0, 1}, {1, 0}); }

class SwitchingTest : public ::testing::Test {
protected:
  void Start(const SwitchDesc& switches, int32_t lines = 100) {
    switches_ = switches;
    LogicResourceDesc d;
    d.switches = &switches_;
    ASSERT_EQ(h->Load(testkit::LogicResource(d)), 0u);
    ASSERT_EQ(h->Start(lines), 0u);
    ASSERT_EQ(State().switching, 1);
  }
  // Two patterns alike in one group (slot 0 pattern 0, slot 1 pattern 1), each with a step
  // sequence of kind 1 for the starts of the cases.
  void StartTwoPatterns(const SwitchDesc& switches) {
    switches_ = switches;
    LogicResourceDesc r;
    r.switches = &switches_;
    r.patterns = {testkit::FeedPattern(16, {16}), testkit::FeedPattern(16, {16})};
    r.groups = {{{0, 0}, {1, 0}}};
    for (testkit::PatternDesc& p : r.patterns) p.passes[0].sequences = {{0, {testkit::StepDesc{}}}, {1, {testkit::StepDesc{}}}};
    ASSERT_EQ(h->Load(testkit::LogicResource(r)), 0u);
    ASSERT_EQ(h->Start(100), 0u);
  }
  weave::WeaveLogicState& State() { return *h->State(); }
  uint8_t Step() {
    uint8_t code = 9;
    EXPECT_EQ(h->Step(code), 0u);
    return code;
  }
  void ExpectEveryLineOnce(int32_t first, int32_t lines) {
    for (int32_t line = first; line < lines; ++line) EXPECT_EQ(h->recorder.printed[0][line], 1) << "line " << line;
    EXPECT_EQ(h->recorder.outsidePage, 0);
  }

  SwitchDesc switches_;
  void Reset() { h = std::make_unique<LogicHarness>(); }
  std::unique_ptr<LogicHarness> h = std::make_unique<LogicHarness>();
};

TEST_F(SwitchingTest, RuleSwitchesToTheNextPatternWhereTheHeadStood) {
  // Pattern 0 prints until nozzle 0 reaches line 48; the rule closes it at the lines it reached
  // and the case starts pattern 1 from the head position of the switch.
  RuleDesc rule;
  rule.records = {PatternMap(0), Line0Within(48, 63)};
  rule.hasIndex = 1;
  rule.index = 1;
  rule.value1 = {1, 0, 0};
  SwitchDesc d;
  d.rules = {rule};
  d.ruleMaps = {FirstPatternOnly(), Constant(1)};
  d.cases1 = {CaseDesc{}};
  StartTwoPatterns(d);
  ASSERT_EQ(h->Run(32), 0u);
  EXPECT_EQ(h->Line0s(), (std::vector<int32_t>{0, 16, 32, 48, 64, 80, 96}));
  ExpectEveryLineOnce(0, 100);
  const weave::PatternSlot* slot = weave::CurrentSlot(State().rows[0]);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->pattern, 1);
  EXPECT_EQ(slot->startPass, 3);
  EXPECT_EQ(slot->mode, 2);
  EXPECT_EQ(slot->firstLine, 48);
}

TEST_F(SwitchingTest, RuleWhoseMapConditionFailsLeavesTheNeededLineAlone) {
  struct Case {
    int32_t mapValue;
    uint8_t code;
    int32_t needed;
  };
  // A holding map lets the look-ahead raise the needed line to the last line (moved, waiting).
  for (const Case c : {Case{0, weave::kStepPassReady, 15}, Case{1, weave::kStepSwitchedNeedLines, 99}}) {
    SCOPED_TRACE(c.mapValue);
    Reset();
    RuleDesc rule;
    rule.lookAhead = {LinesBeyondTop(200)};
    rule.records = {PatternMap(0)};
    SwitchDesc d;
    d.rules = {rule};
    d.ruleMaps = {Constant(c.mapValue)};
    Start(d);
    h->autoPrint = false;
    ASSERT_EQ(h->Store(0, 32), 0u);
    EXPECT_EQ(Step(), c.code);
    EXPECT_EQ(State().neededLine, c.needed);
  }
}

TEST_F(SwitchingTest, CaseScanThatStopsForLinesResumesAtTheSameEntry) {
  CaseDesc skipped;
  skipped.records = {PatternMap(0)};
  CaseDesc waiting;
  waiting.lookAhead = {LinesBeyondTop(30)};
  SwitchDesc d;
  d.cases1 = {skipped, waiting};
  d.maps = {Constant(0)};
  Start(d);
  h->autoPrint = false;
  ASSERT_EQ(h->Store(0, 32), 0u);
  EXPECT_EQ(Step(), weave::kStepSwitchedNeedLines);
  EXPECT_EQ(State().phase, 3);
  EXPECT_EQ(State().cursor, 1);
  EXPECT_EQ(State().neededLine, 45); // line 15 of the last nozzle plus 30
  ASSERT_EQ(h->Store(32, 8), 0u);
  EXPECT_EQ(Step(), weave::kStepNeedLines); // still short of line 45
  EXPECT_EQ(State().cursor, 1);
  h->autoPrint = true;
  ASSERT_EQ(h->Store(40, 60), 0u);
  EXPECT_EQ(State().cursor, 0);
  EXPECT_EQ(h->Line0s(), (std::vector<int32_t>{0, 16, 32, 48, 64, 80, 96}));
  ExpectEveryLineOnce(0, 100);
}

TEST_F(SwitchingTest, GapConditionRecordsTheLastDataLineBeforeTheHighestBlankLine) {
  RecordDesc gap;
  gap.type = 2;
  gap.pairs = {{1, 3, 1, 1, 3, 40}}; // the 40 lines after the row's last completed line
  RuleDesc rule;
  rule.records = {gap, NotRemaining()};
  rule.flag = 2;
  SwitchDesc d;
  d.rules = {rule};
  Start(d);
  h->autoPrint = false;
  ASSERT_EQ(h->Store(0, 16), 0u);
  EXPECT_EQ(Step(), weave::kStepPassReady);
  EXPECT_EQ(State().gapLines[0], -1); // lines 16 on not stored yet: no gap
  ASSERT_EQ(h->Store(16, 16, 20, 29), 0u);
  EXPECT_EQ(Step(), weave::kStepPassReady);
  EXPECT_EQ(State().gapLines[0], 19);
}

TEST_F(SwitchingTest, FlagConditionOverNoWindowIsFalse) {
  RecordDesc flags;
  flags.type = 3;
  flags.selector = 0;
  flags.pairs = {{1, 0, 1000, 1, 0, 2000}}; // beyond the page: no line is examined
  RuleDesc rule;
  rule.records = {flags};
  SwitchDesc d;
  d.rules = {rule};
  Start(d);
  ASSERT_EQ(h->Run(32), 0u);
  EXPECT_EQ(State().anchorGiven, 0); // no rule ran
  ExpectEveryLineOnce(0, 100);
}

TEST_F(SwitchingTest, RuleOnPassZeroClosesNothing) {
  // A raster update before the first pass plans the page at once, so the rules run first; the
  // case then starts pattern 1 after the leading blank lines.
  RuleDesc rule;
  rule.records = {PatternMap(0)};
  CaseDesc start;
  start.flag = 1;
  start.value = 0;
  SwitchDesc d;
  d.rules = {rule};
  d.ruleMaps = {FirstPatternOnly()};
  d.cases1 = {start};
  d.maps = {Constant(1)};
  StartTwoPatterns(d);
  h->autoPrint = false;
  ASSERT_EQ(h->Store(0, 32, 0, 9), 0u);
  weave::GeometryUpdate update{0, &h->geometry};
  uint8_t changed = 0;
  ASSERT_EQ(weave::WeaveLogicEntry(weave::kLogicRasterUpdate, h->Engine(), &update, &changed), 0u);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(Step(), weave::kStepSwitchedNeedLines); // the case skipped the blank lines first
  EXPECT_EQ(State().passNo, 0);
  EXPECT_EQ(State().closePending, 0);
  EXPECT_EQ(State().endLinesValid, 0);
  EXPECT_EQ(State().anchorGiven, 1);
  EXPECT_EQ(State().phase, 3);
  h->autoPrint = true;
  ASSERT_EQ(h->Pump(), 0u);
  ASSERT_EQ(h->Store(32, 68), 0u);
  const weave::PatternSlot* slot = weave::CurrentSlot(State().rows[0]);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->pattern, 1);
  ExpectEveryLineOnce(10, 100);
}

TEST_F(SwitchingTest, SwitchThatEndsThePageReportsTheNextPassReadyAtOnce) {
  RuleDesc rule;
  rule.records = {Line0Within(48, 63)};
  SwitchDesc d;
  d.rules = {rule};
  Start(d);
  State().endsWithSwitch = 1;
  h->autoPrint = false;
  ASSERT_EQ(h->Store(0, 64), 0u);
  const uint8_t phase = State().phase;
  EXPECT_EQ(Step(), weave::kStepPassReady);
  EXPECT_EQ(State().state, 4);
  EXPECT_EQ(State().phase, phase); // no scan ran
}

TEST_F(SwitchingTest, SwitchStartIsTheSummarysFirstLineOfTheEntryPrinting) {
  // The pattern starts 5 lines down; the page's start position stays the rows' start line.
  RuleDesc rule;
  rule.records = {PatternMap(0, 1)};
  SwitchDesc d;
  d.rules = {rule};
  d.ruleMaps = {Constant(1)};
  switches_ = d;
  LogicResourceDesc r;
  r.switches = &switches_;
  r.patterns = {testkit::FeedPattern(16, {16}, 5)};
  ASSERT_EQ(h->Load(testkit::LogicResource(r)), 0u);
  ASSERT_EQ(h->Start(100), 0u);
  h->autoPrint = false;
  ASSERT_EQ(h->Store(0, 32), 0u);
  ASSERT_EQ(Step(), weave::kStepPassReady);
  const weave::PatternSlot* slot = weave::CurrentSlot(State().rows[0]);
  ASSERT_NE(slot, nullptr);
  ASSERT_NE(slot->summaries, nullptr);
  EXPECT_EQ(slot->summaries[0].enabled, 1);
  EXPECT_EQ(slot->summaries[0].modeZeroFirstLine, 5);
  EXPECT_EQ(slot->summaries[0].lowLine0, 5);
  EXPECT_EQ(slot->summaries[0].highLine0, 5); // one pass span of pitch 1: a single line
  int32_t start = 0;
  weave::PlannerQueryArgs query{4, nullptr};
  ASSERT_EQ(weave::PlannerEntry(weave::kPlannerQuery, h->Engine(), &query, &start), 0u);
  EXPECT_EQ(start, 5);
  EXPECT_EQ(State().startPosition, 0);
}

TEST_F(SwitchingTest, BrokenSwitchDataGivesItsCode) {
  struct Case {
    const char* name;
    RecordDesc record;
    uint32_t code;
  };
  RecordDesc badSelector = PatternMap(0);
  badSelector.selector = 7;
  RecordDesc badMap = PatternMap(3);
  RecordDesc badRange = Line0Within(0, 10);
  badRange.pairs[0][0] = 2;
  const Case cases[] = {
      {"map selector", badSelector, lc::kSwitchMapSelector},
      {"map index", badMap, lc::kSwitchMapIndex},
      {"range kind", badRange, lc::kSwitchRangeFirstKind},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    RuleDesc rule;
    rule.records = {c.record};
    SwitchDesc d;
    d.rules = {rule};
    d.ruleMaps = {Constant(1)};
    Start(d);
    h->autoPrint = false;
    ASSERT_EQ(h->Store(0, 32), 0u);
    uint8_t step = 9;
    EXPECT_EQ(h->Step(step), c.code);
  }
}

} // namespace
