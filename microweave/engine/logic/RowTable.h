#pragma once
// The weave logic's row table (source part 1): one row per channel of item 4, the pools of
// pattern instances (slots) of the primary rows, and the periodic lookup. Reached only through
// the sequencer, by its own dispatcher.
#include <cstdint>

#include "LogicState.h"

namespace weave {

enum RowTableCall : uint32_t {
  kRowRegister = kInternalCall | 0,
  kRowClearSlots = kInternalCall | 1,
  kRowRetireAll = kInternalCall | 2,
};

struct RowTableJobArgs {
  int32_t headTilt;
  const int32_t* rowShifts;
};

enum RegistrationKind : uint8_t {
  kRegPageStart = 0,
  kRegPush = 1,
  kRegReplace = 2,
  kRegReplaceKeep = 3,
  kRegReplaceAtEnd = 4,
  kRegCloseKeep = 5,
  kRegCloseAtEnd = 6,
};

struct SlotRegistration {
  uint8_t reg_kind;
  uint8_t has_mode, has_anchor, has_slots, has_first_lines, has_end_lines, has_end_line, has_start_pass, has_value;
  uint8_t reg_mode;
  int16_t reg_value;
  int32_t reg_anchor;
  int32_t reg_offset;
  const uint32_t* reg_slots;
  const int32_t* reg_first_lines;
  const int32_t* reg_end_lines;
  int32_t reg_end_line;
  int32_t reg_start_pass;
};

uint32_t RowTableEntry(uint32_t call, EngineRecord* engine, void* in, void* out);

// Frees a row's slots from the front of its order list once they have ended.
void Retire(WeaveLogicState& s, ChannelRow& row);

// The value a row or phase number maps to; 0 or the lookup's own code.
uint32_t PeriodicLookup(const PeriodicMapPair& pair, int32_t row, int32_t& value);

// The lines a row moves for head tilt `tilt` (in position units, 25400 to the inch) when the
// largest start position is c and the row's is t: tenths of a line, rounded half away from zero.
int64_t TiltLines(int32_t tilt, int64_t c, int64_t t, int32_t resolution2);

// The primary row a row prints with.
inline ChannelRow& PrimaryOf(WeaveLogicState& s, uint16_t row) {
  ChannelRow& r = s.rows[row];
  return r.rowKind == kFollowerRow ? s.rows[r.primary] : r;
}

// The slot at the front of a primary row's order list, or null.
inline PatternSlot* CurrentSlot(ChannelRow& row) {
  if (row.activeCount == 0 || row.order == nullptr) return nullptr;
  const uint32_t index = row.order[0].slot;
  return index < row.slotCount ? &row.slots[index] : nullptr;
}

} // namespace weave
