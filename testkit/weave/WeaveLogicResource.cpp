#include "testkit/WeaveLogicResource.h"

#include "testkit/WeaveResourceBuilder.h"

namespace testkit {

PassDesc FeedPass(int32_t key, int32_t start, uint16_t run) {
  PassDesc s;
  s.key = key;
  s.steps = {start};
  SlotDesc feed;
  feed.kind = 4;
  feed.run = run;
  feed.marksB = {0};
  SlotDesc lines;
  lines.marksB = {0};
  lines.pairs = {0};
  SlotDesc print;
  print.kind = 1;
  print.run = run;
  print.values = {0};
  print.pairs = {0};
  print.indexes = {0};
  s.lists = {{{{feed}}, {{lines}}, {{print}}}};
  s.ranges = {{1, 0, 0, 1, 1, 0}};
  return s;
}

PatternDesc FeedPattern(int32_t nozzles, std::vector<int32_t> runs, int32_t start, int32_t cycle) {
  PatternDesc p;
  p.key = cycle;
  p.order = {0};
  p.runs = {std::move(runs)};
  p.marks = {{2, 1, 0}};
  p.limits = {{0, 0x7FFFFFFF}};
  p.pairs = {{{0, nozzles - 1}}};
  p.values1 = {{0, 0, 0}};
  p.values2 = {{0, 0, 0}};
  p.indexes = {{0}};
  p.passes = {FeedPass(0, start)};
  return p;
}

std::vector<uint8_t> LogicResource(const LogicResourceDesc& d) {
  WeaveItemWriter w(5);
  PrintModeFields mode;
  mode.passValue = d.passValue;
  w.PrintMode(mode);
  w.Offsets(0, 0, 0, 0);
  if (d.item7) w.LineBuffer(d.bufferLines, -1, d.lineValue);
  std::vector<std::pair<int32_t, uint16_t>> slots;
  std::vector<int32_t> codes;
  for (size_t i = 0; i < d.channels.size(); ++i) {
    slots.emplace_back(static_cast<int32_t>(i), 0);
    codes.push_back(static_cast<int32_t>(i));
  }
  w.Channels(d.channels);
  w.LineSlots(slots);
  w.CodeList(10, codes);
  if (!d.passRules.empty()) w.PassRuleTable(1, d.passRules, d.ruleKind);
  WeaveItemWriter patterns(5);
  if (d.item2) WriteWeavePatterns(patterns, d.patternSetValue, d.patterns);
  patterns.PatternGroups(d.groups);
  if (d.item5 && d.switches != nullptr) {
    WriteSwitchOptions(patterns, d.options, d.optionValues, *d.switches);
  } else if (d.item5) {
    patterns.WeaveOptions(d.options, d.optionValues, d.optionRules);
  }
  std::vector<uint8_t> items = w.Take();
  const std::vector<uint8_t> more = patterns.Take();
  items.insert(items.end(), more.begin(), more.end());
  return WeaveResourceBuilder(5).Items(items).Build();
}

} // namespace testkit
