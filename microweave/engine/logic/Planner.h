#pragma once
// The weave logic's pass planner (source part 2): lays out the registered pattern instances,
// plans the page's pass range and prepares each pass, nozzle by nozzle. Reached only through the
// sequencer, by its own dispatcher; its two source files share the declarations below.
#include <cstdint>

#include "LogicState.h"
#include "RowTable.h"

namespace weave {

enum PlannerCall : uint32_t {
  kPlannerActivate = kInternalCall | 0,
  kPlannerPreparePass = kInternalCall | 1,
  kPlannerQuery = kInternalCall | 2,
  kPlannerResetPass = kInternalCall | 3,
  kPlannerExtendWindow = kInternalCall | 4,
};

enum PlanFlag : uint32_t {
  kKeepPassResults = 0x1,
  kUseSpare = 0x2,
  kOneRow = 0x4,
  kGivenSlot = 0x8,
  kNoCompletion = 0x10,
  kGivenPatternPass = 0x20,
  kCompleteFromGiven = 0x40,
  kIgnoreLastRel = 0x80,
  kNoSubPassCheck = 0x100,
  kOneNozzle = 0x200,
  kLineWindow = 0x400,
  kOneChannel = 0x800,
  kKeepNozzleData = 0x1000,
};

struct PassArgs {
  int32_t pass;
  int32_t subPass;
};

struct PlannerQueryArgs {
  uint32_t kind;
  void* argument;
};

struct PositionRequest {
  uint8_t mode;
  uint8_t rowSelector;  // 0 lowest row, 1 highest row, 2 the given row
  uint8_t reserved;
  uint16_t row;
  uint8_t probe;
  const OptionalValue* spec;
  uint8_t fromKind;
  uint8_t toKind;
};

struct PositionLine {
  uint8_t valid;
  int32_t line;
};

struct NextStart {
  uint16_t entry;
  int32_t headPosition;
};

struct RemainingPasses {
  int32_t remaining;
  int32_t span;
};

struct WindowArgs {
  int32_t from;
  int32_t to;
};

struct WindowResult {
  uint8_t moved;
  uint8_t wait;
  uint8_t pageEnd;
};

// What a probing caller fixes for PlanPass.
struct PlanTarget {
  uint16_t row;
  PatternSlot* slot;
  int32_t patternPass;
  int32_t nozzle;
  int32_t windowLow, windowHigh;
  int16_t channel;
};

uint32_t PlannerEntry(uint32_t call, EngineRecord* engine, void* in, void* out);

// ---- pure operations ------------------------------------------------------------------------

// b advanced by x runs of R from run index i.
uint32_t AdvanceByRuns(const RunEntry& runs, uint16_t index, int64_t steps, int64_t base, int64_t& line);
uint32_t NozzleValueIndex(int32_t passValue, int32_t pitch, int32_t channel, int32_t line, int32_t& index);
uint32_t ListIndex(const PeriodicMapList& maps, const ListHeader& header, int32_t phase, bool wrap, int32_t& index);
uint32_t CyclePosition(int64_t x, int64_t y, int64_t n, int64_t base, int32_t& position);
uint32_t GeometryPosition(const PageGeometry& g, uint8_t kind, int64_t value, int64_t& line);
inline int64_t PositiveModulo(int64_t x, int64_t m) { return ((x % m) + m) % m; }
// The line side `side` names on entry k's span: 0 its first line, 1 that plus the row's top
// nozzle `top`, 2 its end line, 3 that plus `top`; list 0 reads the entry's own lines, list 1
// its phase table's. `value` is added.
uint32_t SpanLine(const PatternSlot& slot, int32_t k, bool list0, uint8_t side, int64_t top, int64_t value,
                  int64_t& line);

struct MarkPosition {
  uint8_t kind;
  uint8_t subKind;
  int32_t value;
};

struct RunWalk {
  const RunEntry* runs;
  int64_t startLine;
  int64_t startRel;
  uint16_t runIndex;
  int32_t extra;
  uint8_t direction;
};

// Where a layout stands while PassOfLine and the tags read it.
struct LayoutPlace {
  WeaveLogicState* s;
  uint16_t row;
  PatternSlot* slot;
  int32_t entry;
};

uint32_t PassOfLine(const LayoutPlace& at, const MarkPosition& mark, const RunWalk& walk, int64_t& pass);

// The line a position source names: geometry positions (plus extra), the slot's own lines, or
// the first or last line with data; -1 when a data search finds none.
uint32_t PositionFromSource(const LayoutPlace& at, uint8_t source, int64_t value, int32_t extra, int64_t& line);

// ---- shared between layout and pass preparation ---------------------------------------------

uint32_t PlanPass(WeaveLogicState& s, uint32_t flags, int32_t pass, const PlanTarget* target, uint8_t& prints);
uint32_t LayOut(WeaveLogicState& s, uint16_t row, PatternSlot& slot, uint8_t kind, uint8_t mode);
uint32_t PlannerStartJob(EngineRecord* engine, void* in, void* out);
uint32_t PlannerEndJob(EngineRecord* engine, void* in, void* out);
uint32_t PlannerActivate(EngineRecord* engine, void* in, void* out);
void ResetPass(WeaveLogicState& s);

// The table-3 entry a slot's run reference names, or null.
inline const RunEntry* RunOf(const WeavePattern& p, uint16_t ref) {
  return ref < p.table3.count && p.table3.entries != nullptr ? &p.table3.entries[ref] : nullptr;
}

} // namespace weave
