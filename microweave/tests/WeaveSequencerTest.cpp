// The weave logic's sequencer and planner behaviours: calls by state, waiting with a full ring,
// sub-passes, geometry changes, layout and pass range, windows, and the tilted head's spans.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "LogicTestSupport.h"
#include "PassOutput.h"
#include "Planner.h"
#include "WeaveCodes.h"
#include "WeaveJobApiWith.h"
#include "testkit/WeaveResourceBuilder.h"

namespace {

namespace lc = weave::logiccode;
using weavetest::FeedPattern;
using weavetest::LogicHarness;
using weavetest::LogicResource;
using weavetest::LogicResourceDesc;

class SequencerTest : public ::testing::Test {
protected:
  void Start(const LogicResourceDesc& d = {}, int32_t lines = 100) {
    ASSERT_EQ(h.Load(LogicResource(d)), 0u);
    ASSERT_EQ(h.Start(lines), 0u);
  }
  LogicHarness h;
};

TEST_F(SequencerTest, InformationIsAnsweredOnlyInItsStates) {
  Start();
  // Expected code per state 0 to 6, for each id.
  struct Row {
    uint32_t id;
    uint32_t codes[7];
  };
  const uint32_t A = 0;
  const Row rows[] = {
      {0, {lc::kInfoState0, A, A, A, A, A, A}},
      {1, {lc::kInfoState1, A, A, A, A, A, A}},
      {2, {lc::kInfoState2, A, A, A, A, A, A}},
      {3, {A, A, A, A, A, A, A}},
      {4, {lc::kInfoState4, A, A, A, A, A, A}},
      {5, {lc::kInfoState5, A, A, A, A, A, lc::kInfoState5}},
      {6, {lc::kInfoState6, lc::kInfoState6, lc::kInfoState6, lc::kInfoState6, A, lc::kInfoState6, A}},
      {11, {lc::kInfoState11, A, A, A, A, A, A}},
      {12, {lc::kInfoState12, A, A, A, A, A, lc::kInfoState12}},
      {13, {lc::kInfoState13, A, A, A, A, A, lc::kInfoState13}},
      {14, {A, A, A, A, A, A, A}},
      {16, {A, A, A, A, A, A, A}},
      {22, {A, A, A, A, A, A, A}},
      {9, {lc::kInfoNoHandler, lc::kInfoNoHandler, lc::kInfoNoHandler, lc::kInfoNoHandler, lc::kInfoNoHandler,
           lc::kInfoNoHandler, lc::kInfoNoHandler}},
  };
  weave::WeaveLogicState& s = *h.State();
  const uint8_t saved = s.state;
  for (const Row& row : rows) {
    for (uint8_t state = 0; state <= 6; ++state) {
      s.state = state;
      uint8_t selector = 0;
      uint16_t rowIndex = 0;
      weave::LayerValue mask{};
      void* argument = row.id == 0 ? static_cast<void*>(&selector)
                     : row.id == 6 ? static_cast<void*>(&rowIndex)
                                   : static_cast<void*>(&mask);
      alignas(8) uint8_t out[64] = {};
      weave::ModuleQuery q{row.id, argument};
      EXPECT_EQ(weave::WeaveLogicEntry(weave::kLogicInfo, h.Engine(), &q, out), row.codes[state])
          << "id " << row.id << " state " << int(state);
    }
  }
  s.state = saved;
  int32_t out = 0;
  weave::ModuleQuery q{23, nullptr};
  EXPECT_EQ(weave::WeaveLogicEntry(weave::kLogicInfo, h.Engine(), &q, &out), lc::kInfoId);
  EXPECT_EQ(weave::WeaveLogicEntry(weave::kLogicInfo, h.Engine(), nullptr, &out), lc::kInfoNoRecord);
  EXPECT_EQ(weave::WeaveLogicEntry(weave::kLogicInfo, h.Engine(), &q, nullptr), lc::kInfoNoOut);
}

TEST_F(SequencerTest, StepAnswersByState) {
  Start();
  struct Case {
    uint8_t state;
    uint32_t code;
    uint8_t step;
  };
  // No line is stored: states 1, 3 and 5 wait for lines.
  const Case cases[] = {
      {0, lc::kStepState, 0},     {1, 0, weave::kStepNeedLines},       {2, lc::kSwitchingOff, 0},
      {3, 0, weave::kStepNeedLines}, {4, 0, weave::kStepPassReady}, {5, 0, weave::kStepNeedLines},
      {6, 0, weave::kStepPageDone}, {7, lc::kStateBeyond, 0},
  };
  weave::WeaveLogicState& s = *h.State();
  for (const Case& c : cases) {
    s.state = c.state;
    uint8_t step = 0x55;
    EXPECT_EQ(h.Step(step), c.code) << int(c.state);
    if (c.code == 0) EXPECT_EQ(step, c.step) << int(c.state);
    else EXPECT_EQ(step, 0) << "the step code starts from 0 on every path";
  }
}

TEST_F(SequencerTest, WaitingForLinesWithAFullRingFails) {
  LogicResourceDesc d;
  d.bufferLines = 8; // the head spans 16 lines
  Start(d);
  h.autoPrint = false;
  ASSERT_EQ(h.Store(0, 20), 0u);
  uint8_t step = 9;
  EXPECT_EQ(h.Step(step), lc::kRingFullWaiting);
}

TEST_F(SequencerTest, APageDoneStaysDone) {
  Start();
  ASSERT_EQ(h.Run(25), 0u);
  weave::WeaveLogicState& s = *h.State();
  EXPECT_EQ(s.state, 6);
  const int32_t pass = s.passNo;
  uint8_t step = 9;
  ASSERT_EQ(h.Step(step), 0u);
  EXPECT_EQ(step, weave::kStepPageDone);
  ASSERT_EQ(weave::WeaveLogicEntry(weave::kLogicPassDone, h.Engine(), nullptr, nullptr), 0u);
  EXPECT_EQ(s.passNo, pass);
  weave::RowPassInfo info{0, 0, nullptr, 77, 88};
  uint16_t row = 0;
  ASSERT_EQ(h.Info(6, &row, info), 0u);
  EXPECT_EQ(info.record, nullptr);
  EXPECT_EQ(info.firstUsableLine, 77); // only the counts are set in state 6
}

TEST_F(SequencerTest, ARepeatedPassIsFollowedByASubPassThatPrintsNothing) {
  LogicResourceDesc d;
  d.passRules = {{3}};
  d.patterns[0].passes[0].marks = {{0, 0}};
  Start(d);
  ASSERT_EQ(h.Run(100), 0u);
  std::vector<std::pair<int32_t, int32_t>> positions;
  for (const auto& p : h.recorder.passes) positions.emplace_back(p.pass, p.subPass);
  const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {4, 0}, {5, 0}, {6, 0}};
  EXPECT_EQ(positions, expected);
  EXPECT_EQ(h.recorder.passes[4].highestLine, INT32_MIN); // the sub-pass prints no nozzle
  for (const auto& [line, times] : h.recorder.printed.at(0)) EXPECT_EQ(times, 1) << line;
  EXPECT_EQ(h.recorder.printed.at(0).size(), 100u);
}

TEST_F(SequencerTest, ARasterUpdateBeforeTheFirstPassTakesTheGeometry) {
  Start();
  weave::PageGeometry g = h.geometry;
  g.lastLineB = 49;
  weave::GeometryUpdate update{0, &g};
  uint8_t changed = 0;
  ASSERT_EQ(weave::WeaveLogicEntry(weave::kLogicRasterUpdate, h.Engine(), &update, &changed), 0u);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(h.State()->geometry.lastLineB, 49);
  EXPECT_EQ(h.State()->lastPass, 3); // line0 48 is the last pass that prints a line up to 49
}

TEST_F(SequencerTest, AnEarlyPageEndClosesTheInstancesWhenWatched) {
  for (uint8_t option7 : {uint8_t{0}, uint8_t{1}}) {
    LogicHarness run;
    LogicResourceDesc d;
    d.options[7] = option7;
    ASSERT_EQ(run.Load(LogicResource(d)), 0u);
    ASSERT_EQ(run.Start(100), 0u);
    ASSERT_EQ(run.Store(0, 40), 0u);
    ASSERT_GT(run.State()->passNo, 0);
    // The job API lowers the page's last line to the last line stored.
    weave::PageGeometry g = run.geometry;
    g.lastLineB = 39;
    weave::GeometryUpdate end{1, &g};
    ASSERT_EQ(weave::LineBufferEntry(weave::kBufferUpdateWindow, run.Engine(), &end, nullptr), 0u);
    weave::GeometryUpdate update{0, &g};
    uint8_t changed = 9;
    ASSERT_EQ(weave::WeaveLogicEntry(weave::kLogicRasterUpdate, run.Engine(), &update, &changed), 0u);
    EXPECT_EQ(changed, option7) << int(option7);
    ASSERT_EQ(run.Pump(), 0u);
    const auto& lines = run.recorder.printed.at(0);
    if (option7 == 1) {
      EXPECT_EQ(run.lastStep, weave::kStepPageDone);
      EXPECT_EQ(lines.rbegin()->first, 39);
    }
    for (const auto& [line, times] : lines) EXPECT_EQ(times, 1) << line;
  }
}

TEST_F(SequencerTest, ARasterUpdateTellsThePassOutputWhereTheHeadNowStands) {
  struct Case {
    bool afterFirstPass;
    uint8_t option7; // the change kind of a new last line
    bool told;
  };
  for (const Case c : {Case{false, 1, true}, Case{true, 1, false}, Case{true, 2, true}}) {
    SCOPED_TRACE(testing::Message() << c.afterFirstPass << " " << int(c.option7));
    LogicHarness run;
    LogicResourceDesc d;
    d.options[7] = c.option7;
    ASSERT_EQ(run.Load(LogicResource(d)), 0u);
    ASSERT_EQ(run.Start(100), 0u);
    if (c.afterFirstPass) {
      ASSERT_EQ(run.Store(0, 40), 0u);
    }
    // A pass output that has emitted pass sets up to pass 9 and ended its page.
    weave::PassOutputState output{};
    output.firstSetDone = output.feedSent = output.pageEnded = 1;
    output.firstSetPass = 9;
    run.Engine()->slots->passOutput = &output;
    weave::PageGeometry g = run.geometry;
    g.lastLineB = 39;
    weave::GeometryUpdate update{0, &g};
    uint8_t changed = 0;
    const uint32_t code = weave::WeaveLogicEntry(weave::kLogicRasterUpdate, run.Engine(), &update, &changed);
    run.Engine()->slots->passOutput = nullptr;
    ASSERT_EQ(code, 0u);
    EXPECT_EQ(changed, 1);
    // A notice going back before the first pass set undoes it and the feed; one before the first
    // pass also the page end.
    EXPECT_EQ(output.firstSetDone, c.told ? 0 : 1);
    EXPECT_EQ(output.feedSent, c.told ? 0 : 1);
    EXPECT_EQ(output.pageEnded, c.told && !c.afterFirstPass ? 0 : 1);
  }
}

TEST_F(SequencerTest, ACloseAtAnEndLineLaysTheInstanceOutAgain) {
  Start();
  ASSERT_EQ(h.Store(0, 40), 0u);
  weave::WeaveLogicState& s = *h.State();
  ASSERT_EQ(s.passNo, 2);
  weave::SlotRegistration close{};
  close.reg_kind = weave::kRegCloseKeep;
  close.has_end_line = 1;
  close.reg_end_line = 59;
  ASSERT_EQ(weave::RowTableEntry(weave::kRowRegister, h.Engine(), &close, nullptr), 0u);
  uint8_t request = 1;
  ASSERT_EQ(weave::PlannerEntry(weave::kPlannerActivate, h.Engine(), &request, nullptr), 0u);
  EXPECT_EQ(s.rows[0].slots[0].laidOut, 1);
  EXPECT_EQ(s.lastPass, 3); // line0 48 is the last pass that reaches a line up to 59
  weave::PassArgs args{s.passNo, s.subPass};
  ASSERT_EQ(weave::PlannerEntry(weave::kPlannerPreparePass, h.Engine(), &args, nullptr), 0u);
  s.state = 3;
  ASSERT_EQ(h.Store(40, 60), 0u);
  EXPECT_EQ(h.lastStep, weave::kStepPageDone);
  const auto& lines = h.recorder.printed.at(0);
  EXPECT_EQ(lines.size(), 60u);
  EXPECT_EQ(lines.rbegin()->first, 59);
  for (const auto& [line, times] : lines) EXPECT_EQ(times, 1) << line;
}

TEST_F(SequencerTest, APageLengthChangeIsTakenOnlyInsideTheRewindRange) {
  Start();
  ASSERT_EQ(h.Store(0, 40), 0u);
  weave::WeaveLogicState& s = *h.State();
  ASSERT_EQ(s.passNo, 2);
  EXPECT_EQ(s.rewindFirst, 0);
  EXPECT_EQ(s.rewindLast, 6);
  weave::PageGeometry g = s.geometry;
  g.pageLines = 80;
  g.lastLine = 79;
  weave::GeometryUpdate update{0, &g};
  uint8_t changed = 0;
  const int32_t saved = s.rewindLast;
  s.rewindLast = 1;
  EXPECT_EQ(weave::WeaveLogicEntry(weave::kLogicRasterUpdate, h.Engine(), &update, &changed), lc::kChangeOutsideRewind);
  s.rewindLast = saved;
  s.geometry.pageLines = 100;
  s.geometry.lastLine = 99;
  // Inside the range: option_1 (2) re-registers the instances at their end and prepares the pass.
  ASSERT_EQ(weave::WeaveLogicEntry(weave::kLogicRasterUpdate, h.Engine(), &update, &changed), 0u);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(s.geometry.lastLine, 79);
  EXPECT_EQ(s.passNo, 2);
  EXPECT_EQ(s.state, 3);
}

TEST_F(SequencerTest, LayoutSkipsLeadingPassesAndStopsPastTheEndLine) {
  LogicResourceDesc d;
  auto& p = d.patterns[0];
  p.order = {0, 1, 2};
  p.passes = {weavetest::FeedPass(0, 0), weavetest::FeedPass(1, 0), weavetest::FeedPass(2, 0)};
  Start(d);
  weave::WeaveLogicState& s = *h.State();
  weave::PatternSlot& slot = s.rows[0].slots[0];
  EXPECT_EQ(slot.entries[0].enabled, 1);
  // A registration value of 2 lays out pattern passes 2 onward.
  weave::SlotRegistration reg{};
  reg.reg_kind = weave::kRegPageStart;
  reg.has_value = 1;
  reg.reg_value = 2;
  ASSERT_EQ(weave::RowTableEntry(weave::kRowRegister, h.Engine(), &reg, nullptr), 0u);
  uint8_t request = 0;
  ASSERT_EQ(weave::PlannerEntry(weave::kPlannerActivate, h.Engine(), &request, nullptr), 0u);
  EXPECT_EQ(slot.entries[0].enabled, 0);
  EXPECT_EQ(slot.entries[1].enabled, 0);
  EXPECT_EQ(slot.entries[2].enabled, 1);
  EXPECT_EQ(slot.firstEntry, 2);

  // A pass whose first line lies past the end line disables itself and every later one.
  LogicHarness far;
  LogicResourceDesc e = d;
  e.patterns[0].passes[1].steps = {1000};
  ASSERT_EQ(far.Load(LogicResource(e)), 0u);
  ASSERT_EQ(far.Start(100), 0u);
  weave::PatternSlot& cut = far.State()->rows[0].slots[0];
  EXPECT_EQ(cut.entries[0].enabled, 1);
  EXPECT_EQ(cut.entries[1].enabled, 0);
  EXPECT_EQ(cut.entries[2].enabled, 0);
  EXPECT_EQ(cut.lastRel, cut.entries[0].lastRel);
}

TEST_F(SequencerTest, ThePassRangeEndsAtTheLastPassThatPrints) {
  LogicResourceDesc d;
  d.patterns[0].marks = {{2, 1, 100}}; // the step runs 100 lines past the page
  Start(d);
  EXPECT_EQ(h.State()->lastPass, 6);
  ASSERT_EQ(h.Run(50), 0u);
  EXPECT_EQ(h.recorder.passes.size(), 7u);
}

TEST_F(SequencerTest, APageWithoutAnyLaidOutInstanceIsDoneAtOnce) {
  LogicResourceDesc d;
  d.patterns[0].passes[0].steps = {5000}; // the only pass starts below the page
  Start(d);
  EXPECT_EQ(h.State()->lastPass, -1);
  uint8_t step = 9;
  ASSERT_EQ(h.Step(step), 0u);
  EXPECT_EQ(step, weave::kStepPageDone);
}

TEST_F(SequencerTest, ALimitFromTheEntrysOwnPassesCutsItsLines) {
  struct Case {
    std::array<int32_t, 6> range;
    int32_t firstLine, lastLine;
  };
  // Low side from the top nozzle line of the first printing pass (kind 8, mode 1); high side
  // from the line0 of the last printing pass walking back (kind 7, mode 2) plus nothing.
  const Case cases[] = {
      {{8, 1, 0, 1, 1, 0}, 15, 99},
      {{1, 0, 0, 7, 2, 0}, 0, 96},
      {{1, 0, 0, 1, 1, 0}, 0, 99},
  };
  for (const Case& c : cases) {
    LogicHarness run;
    LogicResourceDesc d;
    d.patterns[0].passes[0].ranges = {c.range};
    ASSERT_EQ(run.Load(LogicResource(d)), 0u);
    ASSERT_EQ(run.Start(100), 0u);
    ASSERT_EQ(run.Run(100), 0u);
    const auto& lines = run.recorder.printed.at(0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.begin()->first, c.firstLine) << c.range[0];
    EXPECT_EQ(lines.rbegin()->first, c.lastLine) << c.range[3];
    EXPECT_EQ(lines.size(), size_t(c.lastLine - c.firstLine + 1));
  }
}

TEST_F(SequencerTest, PositionRequestsResolveToLines) {
  Start();
  struct Case {
    uint8_t mode, selector, probe, present, kind;
    int32_t value;
    uint32_t code;
    uint8_t valid;
    int32_t line;
  };
  const Case cases[] = {
      {1, 0, 0, 1, 1, -5, 0, 1, 94},          // the page's last line - 5
      {1, 0, 0, 2, 0, 7, 0, 1, 7},            // relative to the row's position 0
      {0, 0, 0, 1, 0, 0, 0, 1, 0},            // nozzle 0 of the prepared pass
      {0, 1, 0, 1, 1, 1, 0, 1, 16},           // its last nozzle, plus 1
      {0, 2, 1, 1, 3, 0, 0, 1, 15},           // the last completed nozzle, probed
      {0, 0, 0, 2, 0, 0, lc::kPositionScratch, 0, -1},
      {0, 0, 0, 2, 1, 0, lc::kPositionSearchKind, 0, -1},
      {0, 0, 0, 0, 0, 0, lc::kPositionSpec, 0, -1},
      {0, 0, 0, 1, 4, 0, lc::kPositionKind, 0, -1},
      {1, 0, 0, 0, 0, 0, lc::kPositionPresent, 0, -1},
      {2, 0, 0, 1, 0, 0, lc::kPositionMode, 0, -1},
  };
  for (const Case& c : cases) {
    weave::OptionalValue spec{c.present, c.kind, c.value};
    weave::PositionRequest request{c.mode, c.selector, 0, 0, c.probe, &spec, 0, 0};
    weave::PlannerQueryArgs args{1, &request};
    weave::PositionLine line{9, 9};
    EXPECT_EQ(weave::PlannerEntry(weave::kPlannerQuery, h.Engine(), &args, &line), c.code) << int(c.mode) << int(c.kind);
    if (c.code != 0) continue;
    EXPECT_EQ(line.valid, c.valid) << int(c.mode) << int(c.kind);
    EXPECT_EQ(line.line, c.line) << int(c.mode) << int(c.kind);
  }
}

TEST_F(SequencerTest, ALineWindowCutsTheNozzleRange) {
  LogicResourceDesc d;
  d.channels[0].pitch = 2;
  d.channels[0].nozzles = 8;
  d.patterns = {FeedPattern(8, {16})};
  Start(d);
  weave::WeaveLogicState& s = *h.State();
  weave::PlanTarget target{0, weave::CurrentSlot(s.rows[0]), 0, 0, 1, 1000, 0};
  uint8_t prints = 0;
  const uint32_t flags = weave::kUseSpare | weave::kOneRow | weave::kLineWindow | weave::kKeepPassResults |
                         weave::kNoCompletion | weave::kNoSubPassCheck;
  ASSERT_EQ(weave::PlanPass(s, flags, 0, &target, prints), 0u);
  EXPECT_EQ(s.spare.line0, 0);
  EXPECT_EQ(s.spare.firstNozzle, 1); // low = line0 + 1 with pitch 2
  EXPECT_EQ(s.spare.lastNozzle, 7);
  target.windowHigh = 9;
  ASSERT_EQ(weave::PlanPass(s, flags, 0, &target, prints), 0u);
  EXPECT_EQ(s.spare.lastNozzle, 4);
}

TEST_F(SequencerTest, ExtendWindowSkipsBlankLinesAfterTheCompleteLine) {
  Start();
  h.autoPrint = false;
  ASSERT_EQ(h.Store(0, 41, 5, 20), 0u);
  weave::WeaveLogicState& s = *h.State();
  uint8_t step = 9;
  ASSERT_EQ(h.Step(step), 0u); // refreshes the buffer status
  weave::WindowArgs args{-1, -1};
  weave::WindowResult result{};
  ASSERT_EQ(weave::PlannerEntry(weave::kPlannerExtendWindow, h.Engine(), &args, &result), 0u);
  EXPECT_EQ(result.moved, 0); // data right after the complete line
  EXPECT_EQ(s.completeLine, -1);
  args.from = 5;
  ASSERT_EQ(weave::PlannerEntry(weave::kPlannerExtendWindow, h.Engine(), &args, &result), 0u);
  EXPECT_EQ(result.moved, 1);
  EXPECT_EQ(result.wait, 1);
  EXPECT_EQ(s.completeLine, 20);
  EXPECT_EQ(s.neededLine, 15 + 21);
}

// A head of two rows (channels 0 and 1) and of one head position per start position given; each
// nozzle row is {block channel, row channel}.
struct TiltedHeadDesc {
  std::vector<int32_t> startPositions;
  std::vector<std::pair<uint16_t, uint16_t>> nozzleRows;
};

std::vector<uint8_t> TiltedHead(const TiltedHeadDesc& d) {
  testkit::WeaveItemWriter w(5);
  testkit::PrintModeFields mode;
  mode.resolution2 = 2540;
  w.PrintMode(mode);
  testkit::ChannelFields a;
  a.rows = {0};
  testkit::ChannelFields b = a;
  b.rows = {1};
  b.value = 1; // not a follower
  w.Channels({a, b});
  w.Offsets(0, 0, 0, 0);
  w.LineBuffer(64);
  w.LineSlots({{0, 0}, {1, 0}});
  {
    std::vector<testkit::NozzleRowFields> rows;
    for (const auto& [blockChannel, rowChannel] : d.nozzleRows) {
      testkit::NozzleRowFields r;
      r.blocks[0].channel = blockChannel;
      r.channel = rowChannel;
      rows.push_back(r);
    }
    w.NozzleRows(1, rows);
  }
  w.CodeList(10, {1, 2}).CodeList(12, {7, 8}).CodeList(13, {1, 2});
  w.InkMap(24, {0, 1}, {0, 1});
  {
    const size_t n = d.startPositions.size();
    testkit::HeadPositionFields heads;
    heads.channels = static_cast<int16_t>(n);
    heads.startPositions = d.startPositions;
    heads.startValues2.assign(n, 0);
    heads.matrixOffsets.assign(n, 0);
    heads.valuesA.assign(n, 0);
    heads.codeIndexes.assign(n, 0);
    heads.paramIndexes.assign(n, 0);
    for (size_t i = 0; i < n; ++i) heads.codeIndexes[i] = heads.paramIndexes[i] = static_cast<uint16_t>(i % 2);
    w.HeadPositions(heads);
  }
  w.ByteItem(34, 1);
  testkit::WriteWeavePatterns(w, 1, {FeedPattern(16, {16})});
  w.PatternGroups({{{0, 0}}});
  w.WeaveOptions({1, 2, 0, 1, 0, 1, 0, 1}, {});
  return testkit::WeaveResourceBuilder(5).Items(w.Take()).Build();
}

// The print mode answer's spans of the first two head positions (the corrected position of the
// row their nozzle row prints, 0 without one) and the head's span (highest less lowest row).
struct TiltedSpans {
  std::array<int32_t, 2> spans{-99, -99};
  int32_t headSpan = -99;
  bool operator==(const TiltedSpans&) const = default;
};

// The job started with the tilt value given; with `spans` the print mode answer is read before
// the job ends.
uint32_t StartTiltedJob(const TiltedHeadDesc& d, int32_t tilt, TiltedSpans* spans = nullptr) {
  weavetest::PassRecorder recorder;
  const std::vector<uint8_t> blob = TiltedHead(d);
  weave::OptionRecord none{0, nullptr};
  weave::CreateJobParam param{2, 5, 0, 0, 0, {0, nullptr, blob.data(), static_cast<uint32_t>(blob.size())}};
  weave::WeaveJob* job = nullptr;
  weave::CreateJobIn create{&job, &param, &none, &weavetest::kMemory, &weavetest::kCallbacks};
  EXPECT_EQ(weave::WeaveJobApiWith(recorder.Set(), weave::kCallCreateJob, nullptr, &create), 0u);
  weave::Exparam value{weave::kValueHeadTilt, &tilt, 0};
  weave::OptionRecord withTilt{1, &value};
  weave::StartJobParam start{8, 100};
  weave::StartJobIn startIn{&start, &withTilt};
  const uint32_t started = weave::WeaveJobApiWith(recorder.Set(), weave::kCallStartJob, job, &startIn);
  if (started == 0 && spans != nullptr) {
    weave::PrintModeAnswer answer{};
    weave::ValueIn get{weave::kValuePrintMode, &answer};
    EXPECT_EQ(weave::WeaveJobApiWith(recorder.Set(), weave::kCallGetValue, job, &get), 0u);
    EXPECT_EQ(answer.head_positions.channels, int16_t(d.startPositions.size()));
    spans->spans = {answer.head_positions.spans[0][0], answer.head_positions.spans[1][0]};
    spans->headSpan = answer.head_span;
  }
  if (started == 0) {
    EXPECT_EQ(weave::WeaveJobApiWith(recorder.Set(), weave::kCallEndJob, job, nullptr), 0u);
  }
  EXPECT_EQ(weave::WeaveJobApiWith(recorder.Set(), weave::kCallDestroyJob, job, nullptr), 0u);
  return started;
}

// A tilt of 20 at 2540 lines an inch moves a row by (20 x (c - t) x 10 / c x 2540 / 25400 + 5) / 10
// lines, c the largest start position and t that of the head position of the first nozzle row
// naming the row's channel, whatever its sign; the highest corrected position is brought back to
// the uncorrected one. Field 16 of the print mode answer carries each row's shift as its span.
TEST(TiltedHead, RowsMoveByTheFirstNamingNozzleRowsStartPosition) {
  struct Case {
    const char* name;
    TiltedHeadDesc head;
    TiltedSpans expected;
  };
  const Case cases[] = {
      // Row 0 (t = 0 of c = 100) moves 2 lines, row 1 none.
      {"both positive", {{0, 100}, {{0, 0}, {1, 1}}}, {{0, -2}, 2}},
      // t = -100: 200 / 100 x 20 tenths, 4 lines.
      {"negative start", {{-100, 100}, {{0, 0}, {1, 1}}}, {{0, -4}, 4}},
      // No nozzle row names channel 0: it keeps its position; row 1 (t = 0 of c = 100) moves 2,
      // and is brought back to 0 (row 0 to -2). Head position 0 prints no row.
      {"channel not named", {{100, 0}, {{1, 1}}}, {{0, 0}, 2}},
      // Channel 0 is named first with -100, later with 0: the first one counts.
      {"mixed signs", {{-100, 100, 0}, {{0, 0}, {1, 1}, {0, 2}}}, {{0, -4}, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TiltedSpans spans;
    ASSERT_EQ(StartTiltedJob(c.head, 20, &spans), 0u);
    EXPECT_EQ(spans.spans, c.expected.spans);
    EXPECT_EQ(spans.headSpan, c.expected.headSpan);
  }
}

// A tilt of 0 leaves the start positions and nozzle rows unread: rows whose head positions start
// far apart keep their places.
TEST(TiltedHead, ATiltOfZeroMovesNoRow) {
  TiltedSpans spans;
  ASSERT_EQ(StartTiltedJob({{-500, 100}, {{0, 0}, {1, 1}}}, 0, &spans), 0u);
  EXPECT_EQ(spans, (TiltedSpans{{0, 0}, 0}));
}

} // namespace
