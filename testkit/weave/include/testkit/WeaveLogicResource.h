#pragma once
// A weave resource with the items the weave logic and the raster line buffer read, from a small
// description: channels, patterns, pattern groups, option bytes, ring height and pass rules.
#include <array>
#include <cstdint>
#include <vector>

#include "testkit/WeaveItemWriter.h"
#include "testkit/WeavePatternWriter.h"
#include "testkit/WeaveSwitchWriter.h"

namespace testkit {

// One pattern pass starting at line `start` (relative to the row) that prints the nozzles of
// pair 0 and ends with the last pass whose nozzle 0 is on the page; limited to the page's lines.
PassDesc FeedPass(int32_t key, int32_t start, uint16_t run = 0);

// A pattern of one such pass feeding by `runs`, printing nozzles [0, nozzles), `cycle` passes
// to a cycle.
PatternDesc FeedPattern(int32_t nozzles, std::vector<int32_t> runs, int32_t start = 0, int32_t cycle = 1);

struct LogicResourceDesc {
  std::vector<ChannelFields> channels = {ChannelFields{}};
  std::vector<PatternDesc> patterns = {FeedPattern(16, {16})};
  std::vector<std::vector<std::pair<uint16_t, uint16_t>>> groups = {{{0, 0}}};
  std::array<uint8_t, 8> options = {1, 2, 0, 1, 0, 1, 0, 1};
  int32_t bufferLines = 64;
  int32_t lineValue = 0;
  int16_t passValue = 1;
  int16_t patternSetValue = 1;
  std::vector<std::vector<int32_t>> passRules; // item 32, table kind `ruleKind`
  uint8_t ruleKind = 1;
  uint16_t optionRules = 0;                    // simple switch rules in item 5
  bool item5 = true;
  bool item7 = true;
  bool item2 = true;
  const SwitchDesc* switches = nullptr;        // item 5 with these switch lists instead
  std::vector<int32_t> optionValues;           // item 5 option_values
};

std::vector<uint8_t> LogicResource(const LogicResourceDesc& d);

} // namespace testkit
