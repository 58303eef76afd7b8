// Seeds for fuzz_weave_logic: each a page selector (8 bytes) and a weave resource: the sample
// printer's interleave (also masked, packed and plain), the default-like single pass, repeated
// passes, followers, several pattern passes, a shifted head and simple switch rules.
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
