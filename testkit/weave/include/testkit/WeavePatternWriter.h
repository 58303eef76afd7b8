#pragma once
// Item 2 from one description in any format version: from 2.3 on the slots hold indexes and
// the shared tables follow the passes; before, every referenced entry is written inline where
// the slot uses it (and before 2.2 only the first two slot lists' common list is written).
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "testkit/WeaveItemWriter.h"

namespace testkit {

struct SlotDesc {
  uint8_t kind = 0;
  std::vector<uint16_t> cases;    // table 0
  uint16_t value = 0;             // table 1 (list 2)
  std::vector<uint16_t> values;   // table 2 (list 2)
  uint16_t run = 0;               // table 3 (lists 0, 2)
  std::vector<uint16_t> marksA;   // table 4 (list 2)
  std::vector<uint16_t> marksB;   // table 4
  uint16_t limit = 0;             // table 5 (from 2.2)
  std::vector<uint16_t> pairs;    // table 6 (lists 1, 2), pattern width entries
  std::vector<uint16_t> indexes;  // table 8 (list 2), pattern width entries
};

// One step of a step sequence: type 1 {value}, 2 {code, mode, value, map index}, 3 and 4 nothing,
// 5 {kind, source, value, tail flag, full-height flag, correction}.
struct StepDesc {
  uint8_t type = 1;
  uint8_t code = 0, mode = 1;
  int32_t value = 0;
  uint16_t index = 0;
  uint8_t kind = 1, source = 0, tail = 0, fullHeight = 0;
  int32_t correction = 0;
};

struct SequenceDesc {
  uint8_t kind = 0;
  std::vector<StepDesc> steps;
};

// A periodic map pair with both halves alike: a constant, or a table.
struct MapDesc {
  bool constant = true;
  int32_t value = 0;
  int32_t period = 1, step = 0;
  std::vector<int32_t> keys, values;
};

inline MapDesc ConstantMap(int32_t value) {
  MapDesc m;
  m.value = value;
  return m;
}
inline MapDesc TableMap(int32_t period, int32_t step, std::vector<int32_t> keys, std::vector<int32_t> values) {
  MapDesc m;
  m.constant = false;
  m.period = period;
  m.step = step;
  m.keys = std::move(keys);
  m.values = std::move(values);
  return m;
}

void WriteMaps(WeaveItemWriter& w, const std::vector<MapDesc>& maps);

struct PassDesc {
  int32_t key = 0;
  std::array<int32_t, 3> option = {0, 0, 0}; // present, kind, value
  std::vector<int32_t> steps = {0};          // type-1 steps of one sequence
  // Slot lists 0, 1 and 2, each a list of groups of slots.
  std::array<std::vector<std::vector<SlotDesc>>, 3> lists;
  std::vector<std::array<int32_t, 6>> ranges = {{8, 4, 0, 7, 7, 0}};
  std::vector<std::pair<uint8_t, uint16_t>> marks; // from 2.1
  std::vector<SequenceDesc> sequences;             // from 2.2: written instead of `steps`
};

struct PatternDesc {
  int32_t key = 1;
  uint16_t width = 1;
  std::vector<uint16_t> order = {0};
  std::vector<PassDesc> passes;
  std::vector<std::pair<uint8_t, uint16_t>> cases;             // table 0, case kind 0
  std::vector<std::array<int32_t, 3>> values1, values2;        // tables 1, 2
  std::vector<std::vector<int32_t>> runs;                      // table 3
  std::vector<std::array<int32_t, 3>> marks;                   // table 4: mark_a, mark_b, value
  std::vector<std::pair<int32_t, int32_t>> limits;             // table 5
  std::vector<std::vector<std::pair<int32_t, int32_t>>> pairs; // table 6
  std::vector<std::vector<int16_t>> indexes;                   // table 8
  // Table 7 (from 2.3): per entry one part of {key, value} elements with empty layer values.
  std::vector<std::vector<std::pair<uint16_t, int32_t>>> layers;
  std::vector<MapDesc> maps;                                   // table 9
};

void WriteWeavePatterns(WeaveItemWriter& writer, int16_t patternSetValue, const std::vector<PatternDesc>& patterns);

} // namespace testkit
