// The weave logic's operations and row table against the worked cases.
#include <gtest/gtest.h>

#include "LogicTestSupport.h"
#include "Planner.h"
#include "RowTable.h"
#include "WeaveCodes.h"

namespace {

namespace lc = weave::logiccode;
using weavetest::FeedPattern;
using weavetest::LogicHarness;
using weavetest::LogicResource;
using weavetest::LogicResourceDesc;

TEST(PeriodicLookup, MapsRowsThroughKeysValuesAndSteps) {
  int32_t keys[2] = {1, 3};
  int32_t values[2] = {5, 7};
  weave::PeriodicMap table{0, 0, 4, 10, 2, keys, values};
  const weave::PeriodicMapPair pair{table, table};
  struct Case {
    int32_t row;
    int32_t value;
  };
  for (const Case& c : {Case{0, 5}, Case{2, 7}, Case{5, 15}, Case{-5, -5}, Case{4, 15}, Case{3, 7}}) {
    int32_t value = 0;
    ASSERT_EQ(weave::PeriodicLookup(pair, c.row, value), 0u);
    EXPECT_EQ(value, c.value) << "row " << c.row;
  }
  int32_t value = 0;
  weave::PeriodicMapPair constant{{1, 9, 0, 0, 0, nullptr, nullptr}, {1, 4, 0, 0, 0, nullptr, nullptr}};
  ASSERT_EQ(weave::PeriodicLookup(constant, -3, value), 0u);
  EXPECT_EQ(value, 4);
  weave::PeriodicMapPair bad = pair;
  bad.positive.map_period = 0;
  EXPECT_EQ(weave::PeriodicLookup(bad, 1, value), 0x11901u);
  bad.positive.map_mode = 2;
  EXPECT_EQ(weave::PeriodicLookup(bad, 1, value), 0x11902u);
}

TEST(PlannerOperations, AdvanceByRunsStepsThroughTheRunList) {
  int32_t values[2] = {1, 3};
  const weave::RunEntry runs{{2, 0, 0}, values};
  struct Case {
    int64_t steps;
    int64_t line;
  };
  for (const Case& c : {Case{0, 100}, Case{1, 103}, Case{2, 104}, Case{3, 107}, Case{-1, 99}, Case{-2, 96}}) {
    int64_t line = 0;
    ASSERT_EQ(weave::AdvanceByRuns(runs, 0, c.steps, 100, line), 0u);
    EXPECT_EQ(line, c.line) << c.steps;
  }
  int64_t line = 0;
  const weave::RunEntry empty{{0, 0, 0}, nullptr};
  EXPECT_EQ(weave::AdvanceByRuns(empty, 0, 1, 0, line), lc::kRunsEmpty);
}

TEST(PlannerOperations, ValueIndexesListIndexesAndCyclePositions) {
  int32_t index = -1;
  ASSERT_EQ(weave::NozzleValueIndex(2, 2, 1, -1, index), 0u);
  EXPECT_EQ(index, 1 + 1 * 2);
  ASSERT_EQ(weave::NozzleValueIndex(2, 2, 0, 4, index), 0u);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(weave::NozzleValueIndex(2, 0, 0, 4, index), lc::kValuePitch);
  EXPECT_EQ(weave::NozzleValueIndex(2, 1, 0x8000, 4, index), lc::kValueChannel);
  const weave::PeriodicMapList none{0, nullptr};
  EXPECT_EQ(weave::ListIndex(none, {0, 0, 0}, 0, true, index), lc::kListEmpty);
  EXPECT_EQ(weave::ListIndex(none, {3, 1, 0}, 0, true, index), lc::kMapIndex);
  ASSERT_EQ(weave::ListIndex(none, {3, 0, 0}, 5, true, index), 0u);
  EXPECT_EQ(index, 0);
  ASSERT_EQ(weave::CyclePosition(5, 2, 4, 3, index), 0u);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(weave::CyclePosition(5, 2, 0, 3, index), lc::kCycleZero);
}

TEST(RowTable, TiltMovesRowsByRoundedLines) {
  struct Case {
    int32_t tilt;
    int32_t resolution;
    int64_t lines;
  };
  // (c - t) x 10 / c x resolution / 25400 gives 4 or 5 tenths: 0 or 1 line, half away from zero.
  for (const Case& c : {Case{1, 10160, 0}, Case{1, 12700, 1}, Case{-1, 12700, -1}, Case{-1, 10160, 0}, Case{3, 25400, 3}}) {
    EXPECT_EQ(weave::TiltLines(c.tilt, 1, 0, c.resolution), c.lines) << c.tilt << " " << c.resolution;
  }
}

// Two channels of the same group, value, pitch, position and nozzle count.
LogicResourceDesc TwoChannels(uint8_t secondFlag) {
  LogicResourceDesc d;
  testkit::ChannelFields a;
  a.rows = {0};
  testkit::ChannelFields b = a;
  b.rows = {1};
  b.flag = secondFlag;
  d.channels = {a, b};
  return d;
}

TEST(RowTable, AnEqualChannelWithItsFlagSetFollowsTheFirst) {
  for (uint8_t flag : {uint8_t{0}, uint8_t{1}}) {
    LogicHarness h;
    ASSERT_EQ(h.Load(LogicResource(TwoChannels(flag))), 0u);
    ASSERT_EQ(h.Start(40), 0u);
    const weave::WeaveLogicState& s = *h.State();
    EXPECT_EQ(s.rows[1].rowKind, flag ? weave::kFollowerRow : weave::kPrimaryRow);
    ASSERT_EQ(h.Store(0, 40), 0u);
    // The follower prints with its primary row's slots: both channels get every line once.
    ASSERT_EQ(h.recorder.printed.size(), 2u);
    for (const auto& [channel, lines] : h.recorder.printed) {
      EXPECT_EQ(lines.size(), 40u) << int(channel);
    }
  }
}

TEST(RowTable, FollowerInformationSixReadsThePrimaryRecord) {
  LogicHarness h;
  ASSERT_EQ(h.Load(LogicResource(TwoChannels(1))), 0u);
  ASSERT_EQ(h.Start(40), 0u);
  h.autoPrint = false;
  ASSERT_EQ(h.Store(0, 16), 0u);
  uint8_t step = 9;
  ASSERT_EQ(h.Step(step), 0u);
  ASSERT_EQ(step, weave::kStepPassReady);
  for (uint16_t row : {uint16_t{0}, uint16_t{1}}) {
    weave::RowPassInfo info{};
    ASSERT_EQ(h.Info(6, &row, info), 0u);
    EXPECT_EQ(info.record, &h.State()->passRecords[0]) << row;
    EXPECT_EQ(info.followerNo, row);
    EXPECT_EQ(info.firstUsableLine, 0);
    EXPECT_EQ(info.lastLine, 39);
  }
  uint16_t beyond = 2;
  weave::RowPassInfo info{};
  EXPECT_EQ(h.Info(6, &beyond, info), lc::kInfoRow);
  EXPECT_EQ(h.Info(6, nullptr, info), lc::kInfoNoRow);
}

uint32_t Register(LogicHarness& h, uint8_t kind) {
  weave::SlotRegistration reg{};
  reg.reg_kind = kind;
  return weave::RowTableEntry(weave::kRowRegister, h.Engine(), &reg, nullptr);
}

TEST(RowTable, RegistrationsRetireEndedSlotsOnly) {
  LogicHarness h;
  ASSERT_EQ(h.Load(LogicResource({})), 0u);
  ASSERT_EQ(h.Start(100), 0u);
  weave::WeaveLogicState& s = *h.State();
  weave::ChannelRow& row = s.rows[0];
  ASSERT_EQ(row.slotCount, 1u);
  ASSERT_EQ(row.activeCount, 1u);
  EXPECT_EQ(row.slots[0].lastRel, 6);
  // The one slot has not ended: a second instance finds the pool full.
  EXPECT_EQ(Register(h, weave::kRegPush), lc::kRegOrderFull);
  s.passNo = 6; // its last relative pass: kept
  weave::Retire(s, row);
  EXPECT_EQ(row.activeCount, 1u);
  s.passNo = 7; // one pass later: removed
  EXPECT_EQ(Register(h, weave::kRegPush), 0u);
  EXPECT_EQ(row.activeCount, 1u);
  EXPECT_EQ(row.slots[0].startPass, 7);
}

TEST(RowTable, ACloseNeedsALaidOutRegistration) {
  LogicHarness h;
  ASSERT_EQ(h.Load(LogicResource({})), 0u);
  ASSERT_EQ(h.Start(100), 0u);
  ASSERT_EQ(weave::RowTableEntry(weave::kSlotStartPage, h.Engine(), nullptr, nullptr), 0u);
  EXPECT_EQ(Register(h, weave::kRegCloseKeep), lc::kCloseNotRegistered);
  ASSERT_EQ(Register(h, weave::kRegPageStart), 0u);
  EXPECT_EQ(Register(h, weave::kRegCloseAtEnd), lc::kCloseNotPlanned);
  EXPECT_EQ(Register(h, 7), lc::kRegKind);
}

TEST(RowTable, LayerMembersPrintWithTheirLayerItems) {
  LogicHarness h;
  LogicResourceDesc d = TwoChannels(1);
  d.patterns[0].passes[0].lists[2][0][0].kind = 2;
  d.patterns[0].layers = {{{7, 70}, {8, 80}}};
  ASSERT_EQ(h.Load(LogicResource(d)), 0u);
  ASSERT_EQ(h.Start(40), 0u);
  EXPECT_EQ(h.State()->layerSlotCount, 1);
  EXPECT_EQ(h.State()->multiPartLayers, 1);
  h.autoPrint = false;
  ASSERT_EQ(h.Store(0, 16), 0u);
  uint8_t step = 9;
  ASSERT_EQ(h.Step(step), 0u);
  const weave::RowPassRecord& r = h.State()->passRecords[0];
  EXPECT_EQ(r.layerCount, 1);
  EXPECT_EQ(r.nozzleKind[5], 2);
  EXPECT_EQ(r.nozzleLayer[5], 0);
  EXPECT_EQ(r.nozzleOffsetLow[5], 5);
  // No map: both rows take element 0 of the part.
  EXPECT_EQ(r.layerItems[0][0].key, 7);
  EXPECT_EQ(r.layerItems[0][1].value, 70);
  h.autoPrint = true;
  ASSERT_EQ(h.Pump(), 0u);
  ASSERT_EQ(h.Store(16, 24), 0u);
  for (const auto& [channel, lines] : h.recorder.printed) EXPECT_EQ(lines.size(), 40u) << int(channel);
}

TEST(RowTable, MissingItemsAndBadReferencesGiveTheirCodes) {
  struct Case {
    const char* name;
    LogicResourceDesc desc;
    uint32_t code;
  };
  std::vector<Case> cases;
  cases.push_back({"no item 5", {}, lc::kNoOptions});
  cases.back().desc.item5 = false;
  cases.push_back({"no item 7", {}, lc::kNoLineBuffer});
  cases.back().desc.item7 = false;
  cases.push_back({"no item 2", {}, lc::kRowNoPatterns});
  cases.back().desc.item2 = false;
  cases.push_back({"variant beyond the width", {}, lc::kRowVariant});
  cases.back().desc.groups = {{{0, 1}}};
  cases.push_back({"nozzle range beyond the channel", {}, lc::kRowNozzleLastHigh});
  cases.back().desc.patterns = {FeedPattern(20, {16})};
  cases.push_back({"a case names a map the pattern lacks", {}, lc::kMapIndex});
  cases.back().desc.patterns[0].cases = {{1, 0}};
  cases.back().desc.patterns[0].passes[0].lists[0][0][0].cases = {0};
  cases.push_back({"a case names no running link", {}, lc::kCaseLink});
  cases.back().desc.patterns[0].cases = {{3, 0}};
  cases.back().desc.patterns[0].passes[0].lists[0][0][0].cases = {0};
  cases.push_back({"no slot copies", {}, lc::kRowNoSlots});
  cases.back().desc.options[0] = 0;
  for (const Case& c : cases) {
    LogicHarness h;
    if (c.desc.item7) {
      ASSERT_EQ(h.Load(LogicResource(c.desc)), 0u) << c.name;
      EXPECT_EQ(h.StartJob(100), c.code) << c.name;
    } else {
      // Without item 7 the line buffer refuses first; the logic alone names its own item.
      ASSERT_EQ(h.Load(LogicResource(c.desc)), 0u) << c.name;
      weave::PageGeometry g = weavetest::PageOf(100, 4);
      weave::LogicJobArgs args{0, 0, 0, &g, nullptr, nullptr};
      EXPECT_EQ(weave::WeaveLogicEntry(weave::kSlotStartJob, h.Engine(), &args, nullptr), c.code) << c.name;
    }
  }
}

} // namespace
