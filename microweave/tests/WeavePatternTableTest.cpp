#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "WeaveCodes.h"
#include "WeaveItems.h"
#include "WeaveTestSupport.h"
#include "testkit/WeavePatternWriter.h"
#include "testkit/WeaveResourceBuilder.h"

namespace {

using testkit::SlotDesc;
using testkit::PatternDesc;

PatternDesc TwoPassPattern() {
  PatternDesc p;
  p.key = 3;
  p.order = {1, 0};
  p.cases = {{7, 70}};
  p.values1 = {{1, 2, 3}};
  p.values2 = {{1, 5, 6}};
  p.runs = {{10, 20}};
  p.marks = {{2, 1, 9}};
  p.limits = {{0, INT_MAX}};
  p.pairs = {{{0, 15}}};
  p.indexes = {{3, 4}};
  for (int k = 0; k < 2; ++k) {
    testkit::PassDesc pass;
    pass.key = 40 + k;
    pass.option = {1, 2, 50 + k};
    pass.steps = {5 + k};
    SlotDesc feed; // list 0 (and, before 2.2, list 1 too): carries every field up to 2.2
    feed.kind = 4;
    feed.cases = {0};
    feed.values = {};
    feed.marksB = {0};
    feed.pairs = {0};
    feed.indexes = {0};
    SlotDesc lines = feed;
    SlotDesc print;
    print.kind = 1;
    print.values = {0};
    print.marksA = {0};
    print.pairs = {0};
    print.indexes = {0};
    pass.lists = {{{{feed}}, {{lines}}, {{print}}}};
    pass.marks = {{3, 300}};
    p.passes.push_back(pass);
  }
  return p;
}

const weave::WeavePatternTable* Load(weavetest::ResourceHarness& harness, uint16_t minor, const PatternDesc& desc,
                                     uint32_t expected = 0) {
  testkit::WeaveItemWriter w(minor);
  testkit::WriteWeavePatterns(w, 1, {desc});
  EXPECT_EQ(harness.Load(testkit::WeaveResourceBuilder(minor).Items(w.Take()).Build()), expected) << "minor " << minor;
  return harness.Get<weave::WeavePatternTable>(weave::kItemWeavePatterns);
}

// What a consumer sees of a pattern: every reference resolved to its entry, for the fields each
// slot list carries from 2.3 on.
std::string Resolved(const weave::WeavePattern& w) {
  std::string s = "key " + std::to_string(w.pattern_key) + " width " + std::to_string(w.pattern_width) + " order";
  for (int i = 0; i < w.pass_count; ++i) s += " " + std::to_string(w.pass_order[i]);
  auto optional = [](const weave::OptionalValue& v) {
    return "(" + std::to_string(v.present) + "," + std::to_string(v.opt_kind) + "," + std::to_string(v.opt_value) + ")";
  };
  auto refs = [&](const char* name, const weave::RefList& list, auto entry) {
    s += std::string(" ") + name + "[";
    for (int i = 0; i < list.count; ++i) s += entry(list.entries[i]) + ";";
    s += "]";
  };
  auto caseEntry = [&](uint16_t r) { return std::to_string(w.table0.entries[r].value_a) + "/" + std::to_string(w.table0.entries[r].value_b); };
  auto markEntry = [&](uint16_t r) {
    const auto& m = w.table4.entries[r];
    return std::to_string(m.mark_a) + "/" + std::to_string(m.mark_b) + "/" + std::to_string(m.mark_value);
  };
  auto pairEntry = [&](uint16_t r) {
    const auto& e = w.table6.entries[r];
    return std::to_string(e.header.count) + ":" + std::to_string(e.pairs[0].first) + "-" + std::to_string(e.pairs[0].second);
  };
  auto indexEntry = [&](uint16_t r) {
    const auto& e = w.table8.entries[r];
    return std::to_string(e.count) + ":" + std::to_string(e.first[0]) + "," + std::to_string(e.first[e.count - 1]);
  };
  for (int p = 0; p < w.pass_count; ++p) {
    const weave::PatternPass& pass = w.passes[p];
    s += "\npass " + std::to_string(pass.pass_key) + optional(pass.pass_option) + " steps";
    for (int q = 0; q < pass.sequence_count; ++q) {
      for (int k = 0; k < pass.sequences[q].header.count; ++k) {
        s += " " + std::to_string(pass.sequences[q].steps[k].step_type) + ":" + std::to_string(pass.sequences[q].steps[k].step_value);
      }
    }
    for (int list = 0; list < 3; ++list) {
      const weave::PassSlotList& slots = pass.slot_lists[list];
      for (int g = 0; g < slots.header.count; ++g) {
        for (int i = 0; i < slots.groups[g].count; ++i) {
          const weave::Slot& slot = slots.groups[g].entries[i];
          s += "\n list " + std::to_string(list) + " kind " + std::to_string(slot.slot_kind);
          refs("cases", slot.case_refs, caseEntry);
          if (list == 2) {
            s += " value " + optional(w.table1.entries[slot.value_ref]);
            for (int k = 0; k < slot.value_refs.header.count; ++k) s += optional(w.table2.entries[slot.value_refs.refs[k]]);
            refs("marksA", slot.mark_refs_a, markEntry);
            refs("indexes", slot.index_refs, indexEntry);
          }
          if (list != 1) s += " run " + std::to_string(w.table3.entries[slot.run_ref].values[1]);
          refs("marksB", slot.mark_refs_b, markEntry);
          const auto& limit = w.table5.entries[slot.limit_ref];
          s += " limit " + std::to_string(limit.limit_low) + ".." + std::to_string(limit.limit_high);
          if (list != 0) refs("pairs", slot.pair_refs, pairEntry);
        }
      }
    }
    s += "\n ranges";
    for (int k = 0; k < pass.range_header.count; ++k) s += " " + std::to_string(pass.ranges[k].first_kind);
    s += " marks";
    for (int k = 0; k < pass.mark_count; ++k) s += " " + std::to_string(pass.marks[k].mark_kind) + ":" + std::to_string(pass.marks[k].mark_value);
  }
  return s;
}

TEST(WeavePatternTable, OnePatternInThreeEncodingsGivesEqualRecords) {
  const PatternDesc desc = TwoPassPattern();
  weavetest::ResourceHarness h21, h22, h23;
  const auto* v21 = Load(h21, 1, desc);
  const auto* v22 = Load(h22, 2, desc);
  const auto* v23 = Load(h23, 3, desc);
  ASSERT_TRUE(v21 && v22 && v23);
  const std::string expected = Resolved(v23->patterns[0]);
  EXPECT_EQ(Resolved(v21->patterns[0]), expected);
  EXPECT_EQ(Resolved(v22->patterns[0]), expected);
  EXPECT_NE(expected.find("marks 3:300"), std::string::npos);
  EXPECT_EQ(v23->pattern_set_value, 1);
  EXPECT_EQ(v21->pattern_set_value, 0) << "absent before 2.3";

  // The stand-alone tables hold each entry once; inline entries are appended where they are used,
  // and before 2.2 the shared slot list is read twice, its entries appended twice.
  EXPECT_EQ(v23->patterns[0].table0.count, 1);
  EXPECT_EQ(v22->patterns[0].table0.count, 4);
  EXPECT_EQ(v21->patterns[0].table0.count, 4);
  const weave::PatternPass& pass = v21->patterns[0].passes[0];
  EXPECT_GT(pass.slot_lists[1].groups[0].entries[0].case_refs.entries[0], pass.slot_lists[0].groups[0].entries[0].case_refs.entries[0]);
  EXPECT_EQ(v21->patterns[0].table5.count, 1) << "one open limit serves every slot before 2.2";
}

TEST(WeavePatternTable, RangePairsBefore22AreConstants) {
  PatternDesc desc = TwoPassPattern();
  for (auto& pass : desc.passes) pass.ranges = {{1, 2, 3, 4, 5, 6}};
  weavetest::ResourceHarness h21, h22;
  const weave::RangePair old = Load(h21, 1, desc)->patterns[0].passes[0].ranges[0];
  const weave::RangePair kept = Load(h22, 2, desc)->patterns[0].passes[0].ranges[0];
  EXPECT_EQ(old.first_kind, 8);
  EXPECT_EQ(old.second_value, 0);
  EXPECT_EQ(old.second_mode, 7);
  EXPECT_EQ(kept.first_kind, 1);
  EXPECT_EQ(kept.second_value, 6);
}

TEST(WeavePatternTable, ChecksTheirCounts) {
  PatternDesc noValues = TwoPassPattern();
  noValues.values1.clear();
  PatternDesc badOrder = TwoPassPattern();
  badOrder.order = {0, 2};
  PatternDesc farCase = TwoPassPattern();
  farCase.passes[1].lists[2][0][0].cases = {1};
  PatternDesc negative = TwoPassPattern();
  negative.indexes = {{3, -1}};
  struct Case {
    const char* name;
    uint16_t minor;
    PatternDesc desc;
    uint32_t code;
  };
  for (const Case& c : {Case{"2.3 table 1 empty", 3, noValues, 0x80A37}, Case{"pass order = pass count", 3, badOrder, 0x80931},
                        Case{"negative index", 2, negative, 0x80A11},
                        Case{"2.3 reference past its table", 3, farCase, weave::rescode::kPatternRef}}) {
    weavetest::ResourceHarness harness;
    Load(harness, c.minor, c.desc, c.code);
  }
}

} // namespace
