// Items that are single records, lists, channels, nozzle rows, options and masks.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "WeaveCodes.h"
#include "WeaveItems.h"
#include "WeaveTestSupport.h"
#include "testkit/WeaveItemWriter.h"
#include "testkit/WeavePatternWriter.h"
#include "testkit/WeaveResourceBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testkit::WeaveItemWriter;
using testkit::WeaveResourceBuilder;

uint32_t LoadItems(weavetest::ResourceHarness& harness, uint16_t minor, const std::function<void(WeaveItemWriter&)>& write) {
  WeaveItemWriter w(minor);
  write(w);
  return harness.Load(WeaveResourceBuilder(minor).Items(w.Take()).Build());
}

struct ItemError {
  const char* name;
  uint16_t minor;
  std::function<void(WeaveItemWriter&)> write;
  uint32_t code;
};

TEST(WeaveItems, FieldChecksFailTheLoadWithTheirCodes) {
  testkit::PrintModeFields noRes3;
  noRes3.resolution3 = 0;
  testkit::PrintModeFields noStep;
  noStep.stepValue = 0;
  testkit::ChannelFields noRows;
  noRows.rows = {};
  testkit::NozzleRowFields farHead;
  farHead.headPosition = 0x8000;
  testkit::NozzleRowFields farChannel;
  farChannel.channel = 0x8000;
  testkit::NozzleRowFields badStep;
  badStep.blocks[0].lineStep = 0;
  testkit::MaskPatternFields badType;
  badType.type = 103;
  testkit::HeadPositionFields negative;
  negative.channels = -1;
  testkit::NozzleRowFields farCode;
  farCode.rowCode = 1;
  testkit::NozzleRowFields farBlock;
  farBlock.blocks[0].channel = 1;
  testkit::ChannelFields farGroup;
  farGroup.patternGroup = 1;
  const std::vector<ItemError> cases = {
      {"resolution_3 from 2.2", 2, [&](auto& w) { w.PrintMode(noRes3); }, 0x80A20},
      {"step value from 2.3", 3, [&](auto& w) { w.PrintMode(noStep); }, 0x80A47},
      {"offset_3 negative", 5, [](auto& w) { w.Offsets(0, 0, -1, 0); }, 0x809F9},
      {"line limit -2", 5, [](auto& w) { w.LineBuffer(8, -2); }, 0x809FC},
      {"empty line slots", 5, [](auto& w) { w.LineSlots({}); }, 0x8095C},
      {"empty mapped codes", 5, [](auto& w) { w.CodeList(10, {}); }, 0x80966},
      {"empty channel codes 2", 5, [](auto& w) { w.CodeList(40, {}); }, 0x80AA6},
      {"row type density 0", 5, [](auto& w) { w.NozzleRowTypes({{16, 0, 0, 15}}); }, 0x80A04},
      {"base resolution 0", 5, [](auto& w) { w.CommandForm(0, 0, 0, 0); }, 0x80A07},
      {"empty ink map 2", 5, [](auto& w) { w.InkMap(38, {}, {}); }, 0x80A9E},
      {"empty channel flags", 5, [](auto& w) { w.ChannelFlags(1, {}); }, 0x809D4},
      {"1027 value 0", 5, [](auto& w) { w.ValueInfo1027(1, 0, {1}); }, 0x80A15},
      {"empty ink selection", 5, [](auto& w) { w.CommandInkSelection(1, {}); }, 0x80AAE},
      {"empty pattern group", 5, [](auto& w) { w.PatternGroups({{}}); }, 0x8094B},
      {"channel row list from 2.2", 2, [&](auto& w) { w.Channels({noRows}); }, 0x80A29},
      {"head position 0x8000", 5, [&](auto& w) { w.NozzleRows(1, {farHead}); }, 0x80A00},
      {"row channel 0x8000", 5, [&](auto& w) { w.NozzleRows(1, {farChannel}); }, 0x80A01},
      {"line step 0", 5, [&](auto& w) { w.NozzleRows(1, {badStep}); }, 0x809FD},
      {"negative head channels", 5, [&](auto& w) { w.HeadPositions(negative); }, 0x80A4D},
      {"pass rule set empty", 5, [](auto& w) { w.PassRuleA(1, {}, {1}); }, 0x809C3},
      {"second rule set empty", 5, [](auto& w) { w.PassRuleB(1, {1}, {}); }, 0x809C9},
      {"rule value 2 zero", 5, [](auto& w) { w.PassRuleC(1, 1, 0); }, 0x80A0C},
      {"empty pass rule table", 5, [](auto& w) { w.PassRuleTable(1, {}); }, 0x80A1C},
      {"transform table kind 4", 5, [](auto& w) { w.TransformOption(1, 4, 0); }, 0x80A5C},
      {"mask type 103", 5, [&](auto& w) { w.MaskPatterns({{0, {badType}}}); }, 0x80988},
      {"mask data list empty", 5, [](auto& w) { w.MaskDataList({}); }, 0x8099C},
      {"mask matrix rows 0", 5, [](auto& w) { w.MaskDataMatrix(4, 0, 0); }, 0x809A6},
      {"mask set length 0", 5, [](auto& w) { w.MaskSets(1, 1, 1, 0, {0}); }, 0x809DE},
      {"tile width 0", 5, [](auto& w) { w.MaskTile(0, 1, 0, 4); }, 0x80A0D},
      {"negative tile count", 5, [](auto& w) { w.MaskTile(0, -1, 1, 1); }, weave::rescode::kTileCount},
      {"row code past its list", 5, [&](auto& w) { w.CodeList(11, {1}).NozzleRows(1, {farCode}); }, weave::rescode::kRowIndex},
      {"block channel past item 4", 5, [&](auto& w) { w.Channels({{}}).NozzleRows(1, {farBlock}); }, weave::rescode::kRowIndex},
      {"pattern group past item 3", 5, [&](auto& w) { w.PatternGroups({{{0, 0}}}).Channels({farGroup}); }, weave::rescode::kRowIndex},
  };
  for (const ItemError& c : cases) {
    weavetest::ResourceHarness harness;
    EXPECT_EQ(LoadItems(harness, c.minor, c.write), c.code) << c.name;
  }
}

testkit::PatternDesc OnePassPattern() {
  testkit::PatternDesc p;
  p.values1 = {{0, 0, 0}};
  p.runs = {{1}};
  p.marks = {{0, 0, 0}};
  p.limits = {{0, 1}};
  p.pairs = {{{0, 1}}};
  p.indexes = {{0}};
  testkit::SlotDesc slot;
  slot.pairs = {0};
  slot.indexes = {0};
  testkit::PassDesc pass;
  pass.lists = {{{{slot}}, {{slot}}, {{slot}}}};
  p.passes = {pass};
  return p;
}

TEST(WeaveItems, EveryItemKindTheBuilderWritesLoads) {
  testkit::MaskPatternFields pattern;
  pattern.type = 201;
  pattern.key1 = 0;
  pattern.key2 = 0;
  pattern.modeBytes = {1, 2};
  weavetest::ResourceHarness harness;
  ASSERT_EQ(LoadItems(harness, 5,
                      [&](WeaveItemWriter& w) {
                        w.PrintMode().PatternGroups({{{0, 0}}}).Channels({{}}).WeaveOptions({1, 2, 0, 1, 0, 1, 0, 1}, {3});
                        w.Offsets(0, 0, 0, 0).LineBuffer(16).LineSlots({{0, 0}}).NozzleRows(1, {{}});
                        w.CodeList(10, {1}).CodeList(11, {1}).CodeList(12, {1}).CodeList(13, {1});
                        w.NozzleRowTypes({{16, 150, 0, 15}}).CommandForm(0, 0, 0, 14400).PositionOption(1, -3, 1);
                        w.MaskPatterns({{0, {pattern}}}).MaskDataList({1}).BlockSelection({}).Stamp({1, 2, 3, 4});
                        w.ResourceId({1, 2, 3, 4, 5, 6, 7, 8}).PassRuleA(1, {1}, {2}).PassRuleB(1, {1}, {2});
                        w.InkMap(24, {0}, {0}).PassRuleC(1, 1, 1).ChannelFlags(1, {1}).MaskSets(1, 1, 1, 1, {0});
                        w.ValueSupport1025(1, 1, {1}, {2}).MaskTile(0, 1, 8, 8).ValueSupport1026(1, 1, 2, {3});
                        w.ValueInfo1027(1, 1, {1}).PassRuleTable(1, {{1}}).ValueSupport1029(1, 5).ByteItem(34, 1);
                        w.HeadPositions({}).ByteItem(36, 1).TransformOption(1, 0, 3 - 1).InkMap(38, {0}, {0});
                        w.CodeList(39, {1}).CodeList(40, {1}).ValueSupport1049(1, 0).CommandInkSelection(1, {0});
                        testkit::WriteWeavePatterns(w, 1, {OnePassPattern()});
                      }),
            0u);
  for (int32_t kind = 1; kind < weave::kItemKindCount; ++kind) {
    if (kind == weave::kItemBlockSelection) continue;
    EXPECT_NE(harness.Get<void>(kind), nullptr) << "kind " << kind;
  }
  EXPECT_EQ(harness.Get<weave::BlockSelectionTable>(weave::kItemBlockSelection), nullptr);
}

TEST(WeaveItems, CountsBeyondTheStreamAreRefused) {
  const std::vector<ItemError> cases = {
      {"code list", 5, [](auto& w) { w.Begin(10).U16(1000).I32(1); }, weave::rescode::kItemsPastBlock},
      {"channel flags", 5, [](auto& w) { w.Begin(26).U8(1).U32(0xFFFFFFF0u).U8(1); }, weave::rescode::kItemsPastBlock},
      {"1027 u32 count", 5, [](auto& w) { w.Begin(31).U8(1).I32(1).U32(0x7FFFFFFF); }, weave::rescode::kItemsPastBlock},
      {"mask height", 5, [](auto& w) { w.Begin(17).U8(1).U8(0).U16(1).U16(101).U8(0).I16(1).I32(0x7FFFFFFF).I32(0).I32(0).U8(0); },
       weave::rescode::kItemsPastBlock},
      {"mask planes", 5, [](auto& w) { w.Begin(18).U16(301).I16(0x7FFF).I32(0x7FFFFFFF); }, weave::rescode::kItemsPastBlock},
      {"head matrix", 5, [](auto& w) { w.Begin(35).I16(1).I16(0x7FFF).I32(1).I32(1).I32(0).I32(0).U16(0).U16(0xFFFF); },
       weave::rescode::kItemsPastBlock},
  };
  for (const ItemError& c : cases) {
    weavetest::ResourceHarness harness;
    EXPECT_EQ(LoadItems(harness, c.minor, c.write), c.code) << c.name;
  }
}

TEST(WeaveItems, PrintModeFieldsFollowTheFormatVersion) {
  testkit::PrintModeFields desc;
  desc.resolution1 = 300;
  desc.resolution3 = 999;
  desc.stepValue = 5;
  for (uint16_t minor : {1, 2, 3}) {
    weavetest::ResourceHarness harness;
    ASSERT_EQ(LoadItems(harness, minor, [&](auto& w) { w.PrintMode(desc); }), 0u) << minor;
    const auto* p = harness.Get<weave::PrintModeRecord>(weave::kItemPrintMode);
    EXPECT_EQ(p->resolution_3, minor >= 2 ? 999 : 300) << minor;
    EXPECT_EQ(p->step_value, minor >= 3 ? 5 : 1) << minor;
    EXPECT_EQ(p->head_count, 0);
  }
}

TEST(WeaveItems, GatedItemsOffConsumeOneByteAndRepeatedItemsKeepTheLast) {
  weavetest::ResourceHarness harness;
  ASSERT_EQ(LoadItems(harness, 5,
                      [](auto& w) {
                        w.ChannelFlags(0, {});
                        w.Begin(28).U8(2);
                        w.ValueSupport1049(1, 1);
                        w.LineBuffer(8).LineBuffer(32);
                      }),
            0u);
  const auto* flags = harness.Get<weave::ChannelFlagList>(weave::kItemChannelFlags);
  ASSERT_NE(flags, nullptr);
  EXPECT_EQ(flags->enable, 0);
  EXPECT_EQ(flags->payload, nullptr);
  EXPECT_EQ(harness.Get<weave::ValueSupport1025>(weave::kItemValueSupport1025)->payload, nullptr);
  EXPECT_EQ(*harness.Get<weave::ValueSupport1049>(weave::kItemValueSupport1049)->payload, 1);
  EXPECT_EQ(harness.Get<weave::LineBufferRecord>(weave::kItemLineBuffer)->buffer_lines, 32);
}

TEST(WeaveItems, ChannelsRowsAndGroupsReadTheirVersionedFields) {
  testkit::ChannelFields channel;
  channel.flag2 = 7;
  channel.rows = {3, 4};
  testkit::NozzleRowFields row;
  testkit::JunctionFields far;
  far.partStart = 30;
  testkit::JunctionFields near;
  near.partStart = 29;
  testkit::JunctionFields extended;
  extended.partKind = 2;
  extended.ext5 = 5;
  extended.ext5Present = 1;
  extended.ext7 = 77;
  row.rules = {far, near, extended};
  for (uint16_t minor : {1, 2, 4}) {
    weavetest::ResourceHarness harness;
    ASSERT_EQ(LoadItems(harness, minor,
                        [&](auto& w) {
                          w.PatternGroups({{{1, 9}, {2, 9}}});
                          w.Channels({channel});
                          w.NozzleRows(1, {row});
                        }),
              0u)
        << minor;
    const auto* groups = harness.Get<weave::PatternGroupTable>(weave::kItemPatternGroups);
    EXPECT_EQ(groups->entries[0].entries[1].pattern_index, 2);
    EXPECT_EQ(groups->entries[0].entries[1].variant_index, minor >= 2 ? 9 : 0);
    const auto* channels = harness.Get<weave::ChannelTable>(weave::kItemChannels);
    EXPECT_EQ(channels->entries[0].row_count, minor >= 2 ? 2 : 0);
    EXPECT_EQ(channels->entries[0].channel_flag_2, minor >= 4 ? 7 : 0);
    const weave::NozzleRow& read = harness.Get<weave::NozzleRowTable>(weave::kItemNozzleRows)->rows[0];
    ASSERT_EQ(read.rule_count, 3);
    EXPECT_EQ(read.rules[0].part_flag, minor >= 4 ? 0 : 1) << "derived before 2.4";
    EXPECT_EQ(read.rules[1].part_flag, 0);
    EXPECT_EQ(read.rules[2].ext_value_5, 5);
    EXPECT_EQ(read.rules[2].ext_value_5_present, 1);
    EXPECT_EQ(read.rules[2].ext_value_7, 77);
  }
}

// Rows at head positions 0, 1, 0, 1 for channels 0, 0, 1, 1 of a 2.3 resource without item 35.
void WriteHeadItems(WeaveItemWriter& w, uint16_t blockChannelOfLastRow = 1) {
  w.PrintMode();
  testkit::ChannelFields c0;
  c0.basePosition = 100;
  c0.pitch = 2;
  testkit::ChannelFields c1;
  c1.basePosition = 300;
  c1.pitch = 3;
  w.Channels({c0, c1});
  std::vector<testkit::NozzleRowFields> rows(4);
  const uint16_t positions[] = {0, 1, 0, 1};
  const uint16_t channels[] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    rows[i].headPosition = positions[i];
    rows[i].channel = channels[i];
    rows[i].blocks[0].channel = channels[i];
    rows[i].blocks[0].lineOffset = 10 * (i + 1);
    rows[i].rowCode = static_cast<uint16_t>(i);
  }
  rows[2].blocks[0].channel = blockChannelOfLastRow;
  w.NozzleRows(1, rows);
  w.NozzleRowTypes({{16, 150, 0, 15}});
}

TEST(WeaveItems, HeadPositionsAreDerivedBeforeFormat24) {
  weavetest::ResourceHarness harness;
  ASSERT_EQ(LoadItems(harness, 3, [](auto& w) { WriteHeadItems(w); }), 0u);
  const auto* t = harness.Get<weave::HeadPositionTable>(weave::kItemHeadPositions);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->channel_count, 2);
  EXPECT_EQ(t->head_position_count, 2);
  EXPECT_EQ(t->position_resolution_2, 720);
  // channel 0: row 0 (offset 10, channel 0 pitch 2); channel 1: row 2 (offset 30, channel 1 pitch 3)
  EXPECT_EQ(t->start_position[0], 100 - 2 * 10);
  EXPECT_EQ(t->start_position[1], 300 - 3 * 30);
  EXPECT_EQ(t->position_matrix[0], 2 * 10);
  EXPECT_EQ(t->position_matrix[1], 2 * 20);
  EXPECT_EQ(t->channel_code_index[1], 2);

  weavetest::ResourceHarness modern;
  ASSERT_EQ(LoadItems(modern, 4, [](auto& w) { WriteHeadItems(w); }), 0u);
  EXPECT_EQ(modern.Get<weave::HeadPositionTable>(weave::kItemHeadPositions), nullptr);

  weavetest::ResourceHarness outside;
  EXPECT_EQ(LoadItems(outside, 3, [](auto& w) { WriteHeadItems(w, 5); }), weave::rescode::kDerivedChannel);
}

TEST(WeaveItems, OptionsAndRulesFollowTheFormatVersion) {
  weavetest::ResourceHarness old;
  ASSERT_EQ(LoadItems(old, 1, [](auto& w) { w.WeaveOptions({9, 2, 3, 4, 5, 6, 7, 8}, {11, 12}); }), 0u);
  const auto* o = old.Get<weave::WeaveOptionRecord>(weave::kItemWeaveOptions);
  EXPECT_EQ(o->option[0], 1) << "absent before 2.2";
  EXPECT_EQ(o->option[7], 8);
  EXPECT_EQ(o->option_values[1], 12);
  EXPECT_EQ(o->rules.count, 0);

  weavetest::ResourceHarness modern;
  ASSERT_EQ(LoadItems(modern, 5,
                      [](auto& w) {
                        w.WeaveOptions({9, 2, 3, 4, 5, 6, 7, 8}, {}, 2);
                        w.PassRuleTable(2, {{1, 2, 3}});
                        w.TransformOption(1, 2, 1);
                      }),
            0u);
  o = modern.Get<weave::WeaveOptionRecord>(weave::kItemWeaveOptions);
  EXPECT_EQ(o->option[0], 9);
  EXPECT_EQ(o->rules.count, 2);
  EXPECT_EQ(o->rules.entries[1].rule_id, 1);
  const auto* table = modern.Get<weave::PassRuleTable>(weave::kItemPassRuleTable);
  EXPECT_EQ(table->entries[0].record->values->values[2], 3) << "present byte 2 reads like 1";
  const auto* transform = modern.Get<weave::TransformOptionRecord>(weave::kItemTransformOption);
  ASSERT_NE(transform->payload->first.table, nullptr);
  EXPECT_EQ(transform->payload->first.table->entries[0].tail_values[1], 12);

  const std::vector<ItemError> cases = {
      {"rule reserved byte", 5, [](auto& w) { w.Begin(5).U8(1).Zeros(7).U16(0).U16(1).U16(0).U16(0).U16(0).U8(1).Zeros(12); }, 0x80A2A},
      {"pass rule entry type 1", 5, [](auto& w) { w.Begin(32).U8(1).U16(1).U8(1).Zeros(8); }, 0x80A1E},
      {"transform rows 1", 5, [](auto& w) { w.Begin(37).U8(1).U8(0).U8(2).U16(1).U8(1).U8(1).Zeros(16); }, 0x80A5E},
      {"periodic period 0", 2, [](auto& w) { w.Begin(5).U8(1).Zeros(7).U16(0).U16(0).U16(1).I32(0); }, 0x8093C},
      {"negative-half period 0", 5,
       [](auto& w) { w.Begin(5).U8(1).Zeros(7).U16(0).U16(0).U16(1).U8(1).I32(4).U8(0).I32(0); }, 0x8093E},
  };
  for (const ItemError& c : cases) {
    weavetest::ResourceHarness harness;
    EXPECT_EQ(LoadItems(harness, c.minor, c.write), c.code) << c.name;
  }
}

TEST(WeaveItems, ConditionRecordOfTypeOneReadsOnePairMoreThanItsCount) {
  for (uint16_t m : {0, 2}) {
    weavetest::ResourceHarness harness;
    ASSERT_EQ(LoadItems(harness, 5,
                        [&](auto& w) {
                          auto& b = w.Begin(5);
                          b.U8(1).Zeros(7).U16(0).U16(1); // one rule
                          b.U16(3).U16(0).U16(1).U8(1).U8(0).U16(m);
                          for (int i = 0; i < (m == 0 ? 0 : m + 1); ++i) w.RangePair({i, 0, i, 0, 0, 0});
                          b.U8(0).U8(0).U8(0).U8(0).U8(0);
                          b.U16(0).U16(0).U16(0).U16(0);
                        }),
              0u)
        << m;
    const weave::ConditionRecord& rec = harness.Get<weave::WeaveOptionRecord>(weave::kItemWeaveOptions)->rules.entries[0].records.entries[0];
    const auto* ranges = static_cast<const weave::ConditionRanges1*>(rec.record);
    EXPECT_EQ(ranges->count, m);
    if (m == 2) {
      EXPECT_EQ(ranges->single.first_kind, 0);
      EXPECT_EQ(ranges->pairs[1].first_value, 2);
    }
  }
}

TEST(WeaveItems, MaskItemsFollowTheFormatVersion) {
  testkit::MaskPatternFields b;
  b.type = 201;
  b.height = 2;
  b.key1 = 5;
  b.key2 = 6;
  b.modeBytes = {1, 2, 3, 4};
  b.pairs = {{1, 0}};
  b.dotValue = 42;
  testkit::MaskPatternFields doubled = b;
  doubled.doubled = 1;
  testkit::MaskPatternFields plain;
  for (uint16_t minor : {0, 1, 4}) {
    weavetest::ResourceHarness harness;
    ASSERT_EQ(LoadItems(harness, minor,
                        [&](auto& w) {
                          w.MaskPatterns({{0, {b, doubled, plain}}});
                          w.MaskTile(1, 0);
                        }),
              0u)
        << minor;
    const auto* t = harness.Get<weave::MaskPatternTable>(weave::kItemMaskPatterns);
    ASSERT_EQ(t->group_count, 1);
    const weave::MaskGroup& g = t->groups[0];
    EXPECT_EQ(g.patterns[0].dots_b->pair_count, minor >= 1 ? 1 : 0) << minor;
    EXPECT_EQ(g.patterns[0].dots_b->dot_spec_value, 42);
    EXPECT_EQ(g.patterns[1].dots_b->pair_count, 0);
    EXPECT_EQ(g.patterns[2].dots_a, nullptr);
    EXPECT_EQ(harness.Get<weave::MaskTileRecord>(weave::kItemMaskTile)->tile_flag, 1);
  }
}

TEST(WeaveItems, MaskDataEntriesTakeTheirBlockKeys) {
  WeaveItemWriter first(5);
  first.MaskDataList({1, 2}).MaskDataPlanes(1, 2, 3);
  WeaveItemWriter second(5);
  second.MaskDataPlanes(2, 3, 2);
  weavetest::ResourceHarness harness;
  ASSERT_EQ(harness.Load(WeaveResourceBuilder()
                             .Block(testkit::WeaveBlock(-1, 4, 5, 0, first.Take()))
                             .Block(testkit::WeaveBlock(-1, 6, 7, 1, second.Take()))
                             .Build()),
            0u);
  const auto* a = harness.Get<weave::MaskPatternData>(weave::kItemMaskData, 4, 5);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->payload_type, 1) << "the first of two entries with the same keys";
  const auto* b = harness.Get<weave::MaskPatternData>(weave::kItemMaskData, 6, 7);
  ASSERT_NE(b, nullptr);
  const auto* planes = static_cast<const weave::MaskDataPlanes*>(b->record);
  EXPECT_EQ(planes->extra_1, nullptr);
  ASSERT_NE(planes->extra_2, nullptr);
  EXPECT_EQ(planes->extra_2[2], 0x22);
  EXPECT_EQ(harness.Get<weave::MaskPatternData>(weave::kItemMaskData, 4, 6), nullptr);
}

TEST(WeaveItems, BuildDefaultsGivesTheDocumentedDefaults) {
  uint8_t codes[] = {0x01, 0xC8};
  uint8_t channels[] = {0x01, 0x02};
  weave::CommandInkTable inks{2, codes, channels};
  weave::DefaultsRecord d{};
  d.hasForm = 1;
  d.form = 1;
  d.inkMap = &inks;
  weavetest::ResourceHarness harness;
  ASSERT_EQ(LoadItems(harness, 5, [](auto& w) { w.LineBuffer(99); }), 0u);
  ASSERT_EQ(harness.Defaults(d), 0u);
  EXPECT_EQ(harness.Get<weave::LineBufferRecord>(weave::kItemLineBuffer)->buffer_lines, 16) << "loaded items are replaced";
  const auto* mode = harness.Get<weave::PrintModeRecord>(weave::kItemPrintMode);
  EXPECT_EQ(mode->resolution_6, 150);
  EXPECT_EQ(mode->bit_length, 2);
  EXPECT_EQ(harness.Get<weave::CodeList>(weave::kItemMappedCodes)->entries[1], 200);
  EXPECT_EQ(harness.Get<weave::CodeList>(weave::kItemRowParams)->count, 2);
  EXPECT_EQ(harness.Get<weave::ChannelTable>(weave::kItemChannels)->entries[1].row_list[0], 1);
  const auto* rows = harness.Get<weave::NozzleRowTable>(weave::kItemNozzleRows);
  EXPECT_EQ(rows->row_count, 2);
  EXPECT_EQ(rows->rows[1].blocks[0].block_last_nozzle, 15);
  EXPECT_EQ(harness.Get<weave::CommandFormRecord>(weave::kItemCommandForm)->esc_i_form, 1);
  EXPECT_EQ(harness.Get<weave::CommandFormRecord>(weave::kItemCommandForm)->base_resolution, 14400);
  const auto* position = harness.Get<weave::PositionOptionRecord>(weave::kItemPositionOption);
  EXPECT_EQ(position->position, -3);
  EXPECT_EQ(position->position_enable, 1);
  EXPECT_EQ(harness.Get<weave::ChannelFlagList>(weave::kItemChannelFlags)->payload->flags[0], 1);
  EXPECT_EQ(harness.Get<weave::HeadPositionTable>(weave::kItemHeadPositions)->channel_param_index[1], 1);
  EXPECT_EQ(harness.Get<weave::WeaveOptionRecord>(weave::kItemWeaveOptions)->option[1], 2);
  const auto* patterns = harness.Get<weave::WeavePatternTable>(weave::kItemWeavePatterns);
  EXPECT_EQ(patterns->patterns[0].table3.entries[0].values[0], 16);
  EXPECT_EQ(patterns->patterns[0].table6.entries[0].pairs[0].second, 15);
  EXPECT_EQ(patterns->patterns[0].passes[0].slot_lists[0].groups[0].entries[0].slot_kind, 4);
  EXPECT_EQ(harness.Get<weave::MaskPatternTable>(weave::kItemMaskPatterns), nullptr);

  struct Case {
    const char* name;
    weave::DefaultsRecord defaults;
    uint32_t code;
  };
  weave::CommandInkTable empty{0, codes, channels};
  weave::DefaultsRecord badBits{};
  badBits.hasBitLength = 1;
  badBits.bitLength = 3;
  badBits.inkMap = &inks;
  weave::DefaultsRecord badForm = d;
  badForm.form = 2;
  weave::DefaultsRecord noMap{};
  weave::DefaultsRecord emptyMap{};
  emptyMap.inkMap = &empty;
  for (const Case& c : {Case{"bit length 3", badBits, 0x80125}, Case{"form 2", badForm, 0x80121},
                        Case{"no ink map", noMap, 0x8010F}, Case{"empty ink map", emptyMap, 0x80110}}) {
    weavetest::ResourceHarness h;
    EXPECT_EQ(h.Defaults(c.defaults), c.code) << c.name;
  }
}

} // namespace
