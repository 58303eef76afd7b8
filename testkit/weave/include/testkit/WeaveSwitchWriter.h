#pragma once
// Item 5 with switch lists: rules and two case lists, each with its look-ahead conditions and
// its condition records, and the periodic maps they name.
#include <array>
#include <cstdint>
#include <vector>

#include "testkit/WeaveItemWriter.h"
#include "testkit/WeavePatternWriter.h"

namespace testkit {

struct SpecDesc {
  uint8_t present = 0;
  uint8_t kind = 0;
  int32_t value = 0;
};

// Type 0 nothing, 1 a position spec, 2 a map index.
struct LookAheadDesc {
  uint8_t type = 0;
  SpecDesc spec;
  uint8_t condValue = 1;
  uint16_t condIndex = 0;
};

using PairDesc = std::array<int32_t, 6>; // first kind, mode, value; second kind, mode, value

struct RecordDesc {
  uint8_t type = 0;
  uint8_t value = 0;            // 1: the record must not hold
  uint8_t selector = 3;         // type 0: selector; type 3: flag test mode
  uint16_t mapIndex = 0;        // type 0
  std::vector<PairDesc> pairs;  // type 1: the single pair first; types 2 and 3
  uint8_t flagValue = 0;        // type 3, written when the selector is not 0
};

struct RuleDesc {
  uint16_t id = 0;
  std::vector<LookAheadDesc> lookAhead;
  std::vector<RecordDesc> records;
  uint8_t flag = 1;
  SpecDesc value1;
  uint8_t hasIndex = 0;
  uint8_t indexKind = 1;
  uint16_t index = 0;
  SpecDesc value2;
};

struct CaseDesc {
  std::vector<LookAheadDesc> lookAhead;
  std::vector<RecordDesc> records;
  uint8_t hasValues = 0;
  SpecDesc value1, value2;
  uint8_t flag = 1;
  uint16_t value = 0;
};

struct SwitchDesc {
  std::vector<RuleDesc> rules;
  std::vector<MapDesc> ruleMaps;
  std::vector<CaseDesc> cases1, cases2;
  std::vector<MapDesc> maps;
};

// From 2.3 on (maps carry their mode byte).
void WriteSwitchOptions(WeaveItemWriter& w, const std::array<uint8_t, 8>& options, const std::vector<int32_t>& values,
                        const SwitchDesc& d);

} // namespace testkit
