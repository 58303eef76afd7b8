// Seeds for fuzz_weave_logic: each a page selector (8 bytes) and a weave resource: the sample
// printer's interleave (also masked, packed and plain), the default-like single pass, repeated
// passes, followers, several pattern passes, a shifted head, simple switch rules and switch
// lists with conditions.
// Usage: seeds_weave_logic FOLDER
#include <string>
#include <vector>

#include "SeedFolder.h"
#include "testkit/SampleWeaveResource.h"
#include "testkit/WeaveLogicResource.h"

namespace {

std::vector<uint8_t> Seed(uint16_t lines, uint8_t inks, uint8_t band, int8_t tilt, uint8_t blank,
                          const std::vector<uint8_t>& resource) {
  std::vector<uint8_t> seed = {static_cast<uint8_t>(lines), static_cast<uint8_t>(lines >> 8),
                               static_cast<uint8_t>(inks - 1), band, static_cast<uint8_t>(tilt), blank, 8, 0};
  seed.insert(seed.end(), resource.begin(), resource.end());
  return seed;
}

} // namespace

int main(int argc, char** argv) {
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  using testkit::LogicResourceDesc;
  bool ok = fuzzseed::WriteSeed(folder, "sample", Seed(700, 4, 64, 0, 0, testkit::SampleWeaveResource()));
  ok = fuzzseed::WriteSeed(folder, "default", Seed(100, 1, 10, 0, 3, testkit::LogicResource({}))) && ok;
  LogicResourceDesc repeats;
  repeats.passRules = {{3}};
  repeats.patterns[0].passes[0].marks = {{0, 0}};
  ok = fuzzseed::WriteSeed(folder, "repeats", Seed(120, 1, 7, 0, 0, testkit::LogicResource(repeats))) && ok;
  LogicResourceDesc followers;
  followers.channels.push_back(followers.channels[0]);
  followers.channels[1].rows = {1};
  ok = fuzzseed::WriteSeed(folder, "followers", Seed(90, 2, 16, 0, 5, testkit::LogicResource(followers))) && ok;
  LogicResourceDesc passes;
  passes.patterns[0].order = {0, 1, 2};
  passes.patterns[0].passes = {testkit::FeedPass(0, 0), testkit::FeedPass(1, 0), testkit::FeedPass(2, 0)};
  ok = fuzzseed::WriteSeed(folder, "passes", Seed(150, 1, 33, 0, 0, testkit::LogicResource(passes))) && ok;
  LogicResourceDesc shifted;
  shifted.channels[0].basePosition = -5;
  shifted.channels[0].pitch = 2;
  shifted.patterns = {testkit::FeedPattern(16, {15, 17}, -16, 2)};
  ok = fuzzseed::WriteSeed(folder, "shifted", Seed(200, 1, 20, 3, 0, testkit::LogicResource(shifted))) && ok;
  LogicResourceDesc switching;
  switching.optionRules = 2;
  ok = fuzzseed::WriteSeed(folder, "switch-rules", Seed(80, 1, 8, 0, 0, testkit::LogicResource(switching))) && ok;
  // Switch lists: a rule that switches patterns when nozzle 0 reaches line 48, a gap rule, and
  // cases that wait for lines.
  testkit::SwitchDesc toPattern1;
  testkit::RuleDesc rule;
  testkit::RecordDesc onPattern0;
  onPattern0.mapIndex = 0;
  testkit::RecordDesc atLine48;
  atLine48.type = 1;
  atLine48.pairs = {{1, 0, 0, 1, 0, 0}, {1, 0, 48, 1, 0, 63}};
  rule.records = {onPattern0, atLine48};
  rule.hasIndex = 1;
  rule.index = 1;
  rule.value1 = {1, 0, 0};
  toPattern1.rules = {rule};
  toPattern1.ruleMaps = {testkit::TableMap(2, 0, {0, 1}, {1, 0}), testkit::ConstantMap(1)};
  toPattern1.cases1 = {testkit::CaseDesc{}};
  LogicResourceDesc twoPatterns;
  twoPatterns.switches = &toPattern1;
  twoPatterns.patterns = {testkit::FeedPattern(16, {16}), testkit::FeedPattern(16, {16})};
  twoPatterns.groups = {{{0, 0}, {1, 0}}};
  for (testkit::PatternDesc& p : twoPatterns.patterns) {
    p.passes[0].sequences = {{0, {testkit::StepDesc{}}}, {1, {testkit::StepDesc{}}}};
  }
  ok = fuzzseed::WriteSeed(folder, "switch-pattern", Seed(100, 1, 32, 0, 0, testkit::LogicResource(twoPatterns))) && ok;
  testkit::SwitchDesc gaps;
  testkit::RuleDesc gapRule;
  testkit::RecordDesc gap;
  gap.type = 2;
  gap.pairs = {{1, 3, 1, 1, 3, 40}};
  gapRule.records = {gap};
  gapRule.flag = 2;
  gaps.rules = {gapRule};
  testkit::CaseDesc waiting;
  waiting.lookAhead = {testkit::LookAheadDesc{1, {1, 1, 30}}};
  gaps.cases1 = {waiting};
  testkit::CaseDesc swap;
  swap.records = {onPattern0};
  gaps.cases2 = {swap};
  gaps.maps = {testkit::ConstantMap(1)};
  LogicResourceDesc gapPage;
  gapPage.switches = &gaps;
  ok = fuzzseed::WriteSeed(folder, "switch-gap", Seed(160, 1, 16, 0, 7, testkit::LogicResource(gapPage))) && ok;
  // The pass output's inputs: a stored mask laid over every row by a junction rule, and item 16's
  // packing variants.
  testkit::SampleWeaveOptions masked;
  masked.maskRow = {0xF0, 0xCC, 0x0F};
  ok = fuzzseed::WriteSeed(folder, "sample-masked", Seed(400, 4, 50, 0, 3, testkit::SampleWeaveResource(masked))) && ok;
  testkit::SampleWeaveOptions packed;
  packed.position = 2;
  packed.positionStep = 0;
  ok = fuzzseed::WriteSeed(folder, "sample-packed", Seed(300, 4, 37, 0, 2, testkit::SampleWeaveResource(packed))) && ok;
  testkit::SampleWeaveOptions plain;
  plain.positionEnable = 0;
  ok = fuzzseed::WriteSeed(folder, "sample-plain", Seed(260, 2, 64, 0, 0, testkit::SampleWeaveResource(plain))) && ok;
  return ok ? 0 : 1;
}
