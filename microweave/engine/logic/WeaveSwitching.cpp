// The weave switching (part of the sequencer): the phases that scan item 5's rules and case lists,
// the conditions that guard them, and the registrations that end and start pattern instances.
#include "WeaveSwitching.h"

#include <algorithm>

#include "EngineMemory.h"
#include "LineBuffer.h"
#include "LogicSteps.h"
#include "ModuleRecords.h"
#include "Planner.h"
#include "RowTable.h"
#include "WeaveCodes.h"
#include "WeaveResource.h"

namespace weave {

namespace lc = logiccode;

namespace {

// What a scan step reports: an entry took effect, more raster lines are needed, the needed line
// rose or the pass was prepared again.
struct SwitchResult {
  uint8_t applied;
  uint8_t wait;
  uint8_t moved;
};

// The values match the phase numbers in EvaluateSwitching that run each scan: 1, 3, 4 and 5. Kinds
// 3 and 4 walk the same case list, but with different conditions, look-ahead and actions.
enum ScanKind : uint8_t { kScanRules = 1, kScanCaseStart = 3, kScanCaseShift = 4, kScanCaseSwap = 5 };

// Callers widen to 64 bits before they add, so a line number at INT32_MAX plus 1 stays at
// INT32_MAX instead of wrapping to a negative line.
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
int32_t LastLine(const WeaveLogicState& s) { return s.geometry.lastLineB; }
bool IsPrimary(const WeaveLogicState& s, uint16_t i) { return s.rows[i].rowKind == kPrimaryRow; }
bool Planned(const WeaveLogicState& s, uint16_t i) { return s.passRecords[i].plan == kPlanPlanned; }

// ---- list building ---------------------------------------------------------------------------

template <typename Entry>
uint32_t FillList(const SystemRecord& system, SwitchList& list, const CountedList<Entry>& from,
                  const PeriodicMapList& maps, const uint32_t (&codes)[3]) {
  // The list is emptied first and entryCount is set last, so a failed allocation leaves a list
  // that scans as empty. Arrays obtained before the failure stay in the list, where
  // FreeSwitchLists can reach them.
  list = SwitchList{};
  if (from.count == 0 || from.entries == nullptr) return kOk;
  list.entries = NewZeroed<const void*>(system, from.count);
  if (list.entries == nullptr) return codes[0];
  list.conditions = NewZeroed<const ConditionList*>(system, from.count);
  if (list.conditions == nullptr) return codes[1];
  list.records = NewZeroed<const ConditionRecordList*>(system, from.count);
  if (list.records == nullptr) return codes[2];
  for (uint16_t j = 0; j < from.count; ++j) {
    // Only addresses inside the source entries are stored, so the option record must outlive the
    // switch lists. The three arrays run in parallel: index j means the same entry in each.
    list.entries[j] = &from.entries[j];
    list.conditions[j] = &from.entries[j].conditions;
    list.records[j] = &from.entries[j].records;
  }
  list.entryCount = from.count;
  list.maps = maps;
  return kOk;
}

// The entries are untyped, so the list index decides the cast: list 0 is filled from rules, lists
// 1 and 2 from cases. RunAction picks the accessor by scan kind and has to agree with kKindTable.
const OptionRule& RuleAt(const SwitchList& l, uint16_t j) { return *static_cast<const OptionRule*>(l.entries[j]); }
const OptionCase& CaseAt(const SwitchList& l, uint16_t j) { return *static_cast<const OptionCase*>(l.entries[j]); }

// ---- calls into the row table, the planner and the line buffer -------------------------------

uint32_t Register(WeaveLogicState& s, SlotRegistration& reg) { return RowTableEntry(kRowRegister, s.engine, &reg, nullptr); }
uint32_t Activate(WeaveLogicState& s) {
  uint8_t request = 1;
  return PlannerEntry(kPlannerActivate, s.engine, &request, nullptr);
}
uint32_t RetireAll(WeaveLogicState& s) { return RowTableEntry(kRowRetireAll, s.engine, nullptr, nullptr); }
uint32_t ClearSlots(WeaveLogicState& s) { return RowTableEntry(kRowClearSlots, s.engine, nullptr, nullptr); }

// Four query kinds are used here: 1 resolves a position, 2 gives the next start, 3 the remaining
// passes and 4 the lower bound for a shifted head position. Only kind 1 takes an argument; the out
// type has to match the kind.
uint32_t Query(WeaveLogicState& s, uint32_t kind, void* argument, void* out) {
  PlannerQueryArgs args{kind, argument};
  return PlannerEntry(kPlannerQuery, s.engine, &args, out);
}

// A position spec resolved through the planner's query 1 for one row (or the lowest or highest).
uint32_t Resolve(WeaveLogicState& s, uint8_t mode, uint8_t selector, uint16_t row, const OptionalValue& spec,
                 PositionLine& line) {
  // The request holds just a pointer to the spec. Callers often pass a SideOf temporary, which
  // lives until the end of the calling expression and so covers the query made here.
  PositionRequest request{mode, selector, 0, row, 0, &spec, 0, 0};
  return Query(s, 1, &request, &line);
}

OptionalValue SideOf(const RangePair& p, bool first) {
  return first ? OptionalValue{p.first_kind, p.first_mode, p.first_value}
               : OptionalValue{p.second_kind, p.second_mode, p.second_value};
}

// The search runs over the first `count` entries of the shared channelScratch, so
// GatherRowChannels must have filled it for the wanted row beforehand. `found` is false when
// nothing is hit, and `line` should then be ignored.
uint32_t Find(WeaveLogicState& s, uint8_t mode, uint8_t any, uint16_t count, int32_t from, int32_t to, bool& found,
              int32_t& line) {
  uint8_t hit = 0;
  LineSearch search{mode, any, count, s.channelScratch, from, to};
  LineSearchResult result{&hit, &line};
  ModuleQuery query{kBufferQueryFindLine, &search};
  const uint32_t code = LineBufferEntry(kBufferQuery, s.engine, &query, &result);
  found = hit == 1;
  return code;
}

// neededLine only rises here, and `moved` is set but never cleared, so a caller can pass a flag
// that is already 1 without losing it.
void RaiseNeeded(WeaveLogicState& s, int32_t line, uint8_t& moved) {
  if (line > s.neededLine) {
    s.neededLine = line;
    moved = 1;
  }
}

// ---- conditions ------------------------------------------------------------------------------

uint32_t MapConditionHolds(WeaveLogicState& s, const SwitchList& list, const ConditionValues& c, bool& result) {
  // A single row decides: the first primary row for selector 3, the first planned primary row for
  // selectors 4 and 5. Its value goes through the periodic map, and the condition holds when the
  // result is exactly 1. With no such row it is false, not an error.
  result = false;
  const uint8_t selector = c.value_1;
  if (selector < 3 || selector > 5) return lc::kSwitchMapSelector;
  for (uint16_t i = 0; i < s.rowCount; ++i) {
    if (!IsPrimary(s, i)) continue;
    int32_t value = 0;
    if (selector == 3) {
      // The order list's front entry keeps its pattern copy while the slots are cleared.
      value = s.rows[i].order[0].pattern;
    } else {
      if (!Planned(s, i)) continue;
      value = selector == 4 ? s.passRecords[i].cyclePhase : s.passRecords[i].subPatternId;
    }
    if (c.value_2 >= list.maps.count || list.maps.entries == nullptr) return lc::kSwitchMapIndex;
    int32_t mapped = 0;
    if (uint32_t code = PeriodicLookup(list.maps.entries[c.value_2], value, mapped)) return code;
    result = mapped == 1;
    return kOk;
  }
  return kOk;
}

uint32_t RangeConditionHolds(WeaveLogicState& s, uint8_t kind, const ConditionRanges1& c, bool& result) {
  // True as soon as one planned primary row has its single range overlapping one of the pairs. For
  // a case start it is false before any range is looked at, so there only a record with rec_value
  // 1 can be met.
  result = false;
  if (kind == kScanCaseStart) return kOk;
  if (c.single.first_kind != 1) return lc::kSwitchRangeFirstKind;
  if (c.single.second_kind != 1) return lc::kSwitchRangeSecondKind;
  for (uint16_t i = 0; i < s.rowCount; ++i) {
    if (!IsPrimary(s, i) || !Planned(s, i)) continue;
    PositionLine b{}, e{};
    if (uint32_t code = Resolve(s, 0, 2, i, SideOf(c.single, true), b)) return code;
    if (uint32_t code = Resolve(s, 0, 2, i, SideOf(c.single, false), e)) return code;
    if (b.valid != 1 || e.valid != 1) continue;
    // A single range whose end lies above its start counts as a match by itself, without a look at
    // the pairs.
    if (e.line < b.line) {
      result = true;
      return kOk;
    }
    for (uint16_t j = 0; j < c.count && c.pairs != nullptr; ++j) {
      const OptionalValue first = SideOf(c.pairs[j], true), second = SideOf(c.pairs[j], false);
      // Only absolute and row-relative positions resolve in the geometry.
      if (first.present < 1 || first.present > 2 || second.present < 1 || second.present > 2) break;
      PositionLine f{}, g{};
      if (uint32_t code = Resolve(s, 1, 2, i, first, f)) return code;
      if (uint32_t code = Resolve(s, 1, 2, i, second, g)) return code;
      // Closed-interval overlap of [b, e] and [f, g], with [f, g] required to be in order. With
      // b=100 and e=200, a pair 150 to 300 matches and so does one starting at 200, while one
      // starting at 201 does not.
      if (g.line >= f.line && e.line >= f.line && g.line >= b.line) {
        result = true;
        return kOk;
      }
    }
  }
  return kOk;
}

// Looks, in each planned primary row, for a blank place where the running instance can end, and
// leaves the end line in gapLines. RuleAction reads those lines when gapFound is 1, so both are
// results of this test beyond `result`. BuildSwitchLists allocates gapLines only if some rule has
// a record of type 2.
uint32_t GapConditionHolds(WeaveLogicState& s, uint8_t kind, const ConditionRanges2& c, bool& result) {
  result = false;
  if (kind != kScanRules) return lc::kSwitchGapScanKind;
  if (s.gapLines == nullptr) return lc::kSwitchGapNoLines;
  s.gapFound = 0;
  const int32_t last = LastLine(s);
  // Lines up to t are already complete or released, so no instance can be made to end among them;
  // each window below is moved to start at t + 1 or later.
  const int32_t t = std::max(s.completeLine, s.lastReleased);
  const int32_t afterDone = Clamp32(int64_t{t} + 1);
  bool inside = false, found = false;
  for (uint16_t i = 0; i < s.rowCount; ++i) {
    if (!IsPrimary(s, i) || !Planned(s, i)) continue;
    // The -1 stays when a spec does not resolve. RuleAction takes a negative end as a reason not
    // to apply the rule.
    s.gapLines[i] = -1;
    bool rowDone = false; // found, or a spec that does not resolve
    for (uint16_t j = 0; j < c.count && c.pairs != nullptr && !rowDone; ++j) {
      PositionLine f{}, h{};
      if (uint32_t code = Resolve(s, 0, 2, i, SideOf(c.pairs[j], true), f)) return code;
      rowDone = true;
      if (f.valid != 1) break;
      // A window beyond the last line needs no raster search. The value last + 1 is cut back to
      // `last` in RuleAction, so the row then counts as running to the end.
      if (f.line > last) {
        s.gapLines[i] = Clamp32(int64_t{last} + 1);
        found = true;
        break;
      }
      inside = true;
      if (uint32_t code = Resolve(s, 0, 2, i, SideOf(c.pairs[j], false), h)) return code;
      if (h.valid != 1) break;
      if (h.line > last) {
        s.gapLines[i] = Clamp32(int64_t{last} + 1);
        found = true;
        break;
      }
      const int32_t from = f.line <= t ? afterDone : f.line;
      int32_t to = h.line <= t ? afterDone : h.line;
      to = std::min(to, s.lastStored);
      if (to < from) return kOk; // the window has not arrived yet
      uint16_t channels = 0;
      if (uint32_t code = GatherRowChannels(s, i, lc::kSwitchChannelCount, channels)) return code;
      bool blank = false;
      int32_t blankLine = -1;
      if (uint32_t code = Find(s, kFindBlankDown, 0, channels, from, to, blank, blankLine)) return code;
      if (!blank) {
        rowDone = false;
        continue;
      }
      int32_t gap = from - 1;
      if (blankLine - 1 >= from) {
        bool data = false;
        int32_t dataLine = -1;
        if (uint32_t code = Find(s, kFindDataDown, 1, channels, from, blankLine - 1, data, dataLine)) return code;
        if (data) gap = dataLine;
      }
      s.gapLines[i] = gap;
      found = true;
    }
    // A row that finds no gap in any of its windows holds the condition back.
    if (!rowDone && c.count > 0) return kOk;
  }
  // Both flags are needed: if each window starts past the last line, `found` is set but `inside`
  // is not, and the condition fails.
  if (inside && found) {
    s.gapFound = 1;
    result = true;
  }
  return kOk;
}

// Selector 0 demands that every tested window passes and that at least one was tested. Selectors 1
// and 2 are met by the first window that passes. A window with no stored line left to test ends
// the whole condition as false in either case.
uint32_t FlagConditionHolds(WeaveLogicState& s, const ConditionRanges3& c, bool& result) {
  result = false;
  if (c.selector > 2) return lc::kSwitchFlagSelector;
  const uint8_t value = c.byte != nullptr ? *c.byte : 0;
  const int32_t last = LastLine(s);
  bool passed = false;
  for (uint16_t i = 0; i < s.rowCount; ++i) {
    if (!IsPrimary(s, i) || !Planned(s, i)) continue;
    for (uint16_t j = 0; j < c.count && c.pairs != nullptr; ++j) {
      PositionLine hl{}, vl{};
      if (uint32_t code = Resolve(s, 0, 2, i, SideOf(c.pairs[j], true), hl)) return code;
      if (hl.valid != 1 || hl.line > last) continue;
      if (uint32_t code = Resolve(s, 0, 2, i, SideOf(c.pairs[j], false), vl)) return code;
      if (vl.valid != 1) continue;
      const int32_t t = std::max(s.completeLine, s.lastReleased);
      const int32_t h = hl.line <= t ? Clamp32(int64_t{t} + 1) : hl.line;
      int32_t v = std::min(last, vl.line);
      if (v <= t) v = Clamp32(int64_t{t} + 1);
      const int32_t w = std::min(s.lastStored, v);
      if (w < h) return kOk;
      uint8_t test = 0;
      LineFlagTest flags{c.selector, value, h, w};
      ModuleQuery query{kBufferQueryLineFlags, &flags};
      if (uint32_t code = LineBufferEntry(kBufferQuery, s.engine, &query, &test)) return code;
      if (c.selector == 0) {
        if (test == 0) return kOk;
        passed = true;
      } else if (test != 0) {
        result = true;
        return kOk;
      }
    }
  }
  result = c.selector == 0 && passed;
  return kOk;
}

// rec_type alone decides how the untyped record is cast. ConditionsHold has already refused a null
// record for types 0 to 3; type 4 compares pass counts from the planner and reads no record.
uint32_t RecordHolds(WeaveLogicState& s, uint8_t kind, const SwitchList& list, const ConditionRecord& r, bool& result) {
  result = false;
  switch (r.rec_type) {
    case 0: return MapConditionHolds(s, list, *static_cast<const ConditionValues*>(r.record), result);
    case 1: return RangeConditionHolds(s, kind, *static_cast<const ConditionRanges1*>(r.record), result);
    case 2: return GapConditionHolds(s, kind, *static_cast<const ConditionRanges2*>(r.record), result);
    case 3: return FlagConditionHolds(s, *static_cast<const ConditionRanges3*>(r.record), result);
    case 4: {
      RemainingPasses remaining{};
      if (uint32_t code = Query(s, 3, nullptr, &remaining)) return code;
      result = remaining.remaining >= remaining.span;
      return kOk;
    }
    default: return lc::kSwitchConditionType;
  }
}

// Whether every record holds (a record's `rec_value` 1 asks its test to fail); the first pass
// over an entry tests only the map conditions, which need no raster data.
uint32_t ConditionsHold(WeaveLogicState& s, uint8_t kind, bool full, const SwitchList& list,
                        const ConditionRecordList& records, bool& all) {
  all = false;
  // Nothing holds in a later sub-pass, so entries can take effect only while subPass is 0. A shift
  // case without records never holds, whereas an entry of another kind without records always
  // does.
  if (s.subPass > 0 || (kind == kScanCaseShift && records.count == 0)) return kOk;
  for (uint16_t j = 0; j < records.count && records.entries != nullptr; ++j) {
    const ConditionRecord& r = records.entries[j];
    // In the first pass a skipped record counts as met, so a true answer is provisional.
    // ScanSwitchList must ask again with `full` set once the lines have arrived.
    if (!full && r.rec_type != 0) continue;
    if (r.rec_type <= 3 && r.record == nullptr) return lc::kSwitchConditionType;
    bool result = false;
    if (uint32_t code = RecordHolds(s, kind, list, r, result)) return code;
    // With rec_value 0 the test must come out true, with rec_value 1 it must come out false; the
    // first record that disagrees ends the check with `all` still false.
    if (result != (r.rec_value == 0)) return kOk;
  }
  all = true;
  return kOk;
}

// ---- look-ahead ------------------------------------------------------------------------------

struct Readiness {
  uint8_t ready;
  uint8_t wait;
  uint8_t moved;
};

// Decides whether enough raster is stored to judge an entry's full conditions. It starts from not
// ready and waiting, so every early return that leaves `r` alone asks for lines.
uint32_t SwitchReadiness(WeaveLogicState& s, uint8_t kind, const ConditionList& list, Readiness& r) {
  r = Readiness{0, 1, 0};
  const int32_t last = LastLine(s);
  // With nothing in the ring, as much as the buffer takes is requested, but not past the last
  // line. With lastReleased=100 and last=300, 64 buffer lines give 164 and 256 give 300.
  if (s.ringFirst < 0 || s.ringLast < 0) {
    RaiseNeeded(s, Clamp32(std::min<int64_t>(last, int64_t{s.lastReleased} + s.bufferLines)), r.moved);
    return kOk;
  }
  if (kind == kScanCaseShift) {
    r = Readiness{1, 0, 0};
    return kOk;
  }
  // A case start first needs the planner's window extended. At the page end `r` still says wait,
  // so ScanSwitchList has to check the state for kLogicPageDone before it looks at `ready`.
  if (kind == kScanCaseStart) {
    WindowArgs window{-1, -1};
    WindowResult w{};
    if (uint32_t code = PlannerEntry(kPlannerExtendWindow, s.engine, &window, &w)) return code;
    if (w.pageEnd == 1) {
      s.state = kLogicPageDone;
      return kOk;
    }
    if (w.wait == 1 || w.moved == 1) {
      r.wait = w.wait;
      r.moved = w.moved;
      return kOk;
    }
  }
  for (uint16_t j = 0; j < list.count && list.entries != nullptr; ++j) {
    const Condition& c = list.entries[j];
    if (c.type == 0) continue;
    if (c.type != 1 || c.record == nullptr) return lc::kSwitchLookAheadType;
    // Once the last line is stored no more raster can come, so waiting for a look-ahead would
    // never finish.
    if (last <= s.lastStored) continue;
    // The look-ahead reaches as far as the lowest-lying row needs.
    PositionLine v{};
    if (uint32_t code = Resolve(s, 0, 1, 0, *static_cast<const OptionalValue*>(c.record), v)) return code;
    // A position that does not resolve falls back to a full buffer beyond the released lines. The
    // result is capped at the last line, since a request past it could not be met.
    int64_t line = v.valid == 1 ? int64_t{v.line} : int64_t{s.lastReleased} + s.bufferLines;
    line = std::min<int64_t>(line, last);
    if (s.lastStored < line) {
      RaiseNeeded(s, static_cast<int32_t>(line), r.moved);
      return kOk;
    }
  }
  r = Readiness{1, 0, r.moved};
  return kOk;
}

// ---- actions ---------------------------------------------------------------------------------

uint32_t PrepareAndWait(WeaveLogicState& s, SwitchResult& r) {
  // The registrations must be made and activated before this call, as the pass is prepared from
  // them. A state still at kLogicPrepared afterwards means lines are missing. The action counts as
  // applied all the same, so it is not repeated when they arrive.
  if (uint32_t code = PrepareCurrentPass(s)) return code;
  r.wait = s.state == kLogicPrepared ? 1 : 0;
  s.planState = 2;
  r.applied = 1;
  return kOk;
}

// Maps the row number to a pattern and takes the first slot with that pattern, leaving its slotNo
// in selectedSlots. Finding none is not an error here: a case start turns it into one, while a
// rule or a swap simply does not apply.
uint32_t SelectSlotByMap(WeaveLogicState& s, bool skipUsed, uint16_t i, uint8_t kind, uint16_t mapIndex,
                         const PeriodicMapList& maps, bool& found) {
  found = false;
  if (kind != 1) return lc::kSwitchIndexKind;
  if (mapIndex >= maps.count || maps.entries == nullptr) return lc::kSwitchMapIndex;
  int32_t v = 0;
  if (uint32_t code = PeriodicLookup(maps.entries[mapIndex], i, v)) return code;
  const ChannelRow& row = s.rows[i];
  for (uint32_t n = 0; n < row.slotCount; ++n) {
    const PatternSlot& slot = row.slots[n];
    if (skipUsed && slot.used) continue;
    // Patterns are 16 bits wide, so only the low half of the mapped value counts: 65538 matches
    // pattern 2, and -1 matches 65535.
    if (slot.pattern != static_cast<uint16_t>(v & 0xFFFF)) continue;
    s.selectedSlots[i] = static_cast<uint32_t>(slot.slotNo);
    found = true;
    return kOk;
  }
  return kOk;
}

// Picks the slot each primary row goes on with, ends the running instances if there are any, and
// records when and where the next ones may start. The start itself comes later, from
// AwaitSwitchPass and then a case action. Returning without `applied` lets the scan try the next
// rule.
uint32_t RuleAction(WeaveLogicState& s, const OptionRule& rule, const PeriodicMapList& maps, SwitchResult& r) {
  r = SwitchResult{};
  // Ended slots are freed before the choice, so that they can be picked again and the front of
  // each order list is the instance still running.
  if (uint32_t code = RetireAll(s)) return code;
  const bool skipUsed = rule.value_2.present != 0;
  for (uint16_t i = 0; i < s.rowCount; ++i) {
    if (!IsPrimary(s, i)) continue;
    bool found = false;
    if (rule.rule_has_index == 1) {
      if (uint32_t code = SelectSlotByMap(s, skipUsed, i, rule.index_value, rule.index, maps, found)) return code;
    } else if (rule.rule_has_index == 0) {
      // Without a map index the row keeps its current pattern and only needs a slot that carries
      // it. With skipUsed this has to be a second, unused slot of the same pattern.
      const uint16_t current = s.rows[i].order[0].pattern;
      for (uint32_t n = 0; n < s.rows[i].slotCount && !found; ++n) {
        const PatternSlot& slot = s.rows[i].slots[n];
        if ((skipUsed && slot.used) || slot.pattern != current) continue;
        s.selectedSlots[i] = static_cast<uint32_t>(slot.slotNo);
        found = true;
      }
    } else {
      return lc::kSwitchRuleIndexFlag;
    }
    // One primary row without a slot drops the rule for all rows. No registration has been made
    // yet, so nothing has to be undone.
    if (!found) return kOk;
  }
  if (rule.rule_flag != 1 && rule.rule_flag != 2) return lc::kSwitchRuleFlag;
  const bool fromGaps = rule.rule_flag == 2 && s.gapFound == 1;
  const int32_t last = LastLine(s);
  // Before the first pass there is no printed instance to close, unless a gap was found that gives
  // the end lines. The else branch then clears closePending, and the later start is not tied to an
  // end.
  if (s.passNo > 0 || fromGaps) {
    s.closeValue = -1;
    s.closePending = 1;
    bool someBelow = false;
    for (uint16_t i = 0; i < s.rowCount; ++i) {
      if (IsPrimary(s, i) && Planned(s, i)) {
        const int32_t end = fromGaps ? s.gapLines[i] : s.passRecords[i].prevReach;
        // Both sources of the end line use a negative value for no line. The rule is given up
        // here, ahead of the close registration.
        if (end < 0) return kOk;
        s.endLines[i] = std::min(end, last);
        s.closeValue = s.passRecords[i].subPattern;
      } else {
        // Followers and unplanned rows get the last line, which keeps them from counting in
        // `someBelow`.
        s.endLines[i] = last;
      }
      someBelow = someBelow || s.endLines[i] < last;
    }
    // If every row runs to the last line, nothing is left for a next instance. endsWithSwitch then
    // sends EvaluateSwitching to phase 7 instead of on to a new start.
    if (!someBelow) s.endsWithSwitch = 1;
    SlotRegistration close{};
    close.reg_kind = skipUsed ? kRegCloseAtEnd : kRegCloseKeep;
    close.has_end_lines = 1;
    close.reg_end_lines = s.endLines;
    if (uint32_t code = Register(s, close)) return code;
    if (uint32_t code = Activate(s)) return code;
    s.state = kLogicRegistered;
    // The current pass must be prepared again if the close is final or the slots are kept in use.
    // Otherwise the new end lines stay registered and activated only, and the state remains
    // kLogicRegistered.
    if (!someBelow || !skipUsed) {
      if (uint32_t code = PrepareAndWait(s, r)) return code;
      if (s.endsWithSwitch == 1) return kOk;
    }
  } else {
    s.closeValue = -1;
    s.closePending = 0;
  }
  if (s.closePending == 1) {
    s.followClose = rule.value_2.present;
    if (rule.value_2.present == 0) {
      // Without value_2 the switch waits until all planned passes are out: lastPass 20 gives pass
      // 21. With it, the wait is counted from the current pass: passNo 12 and a value of 3 give
      // pass 15.
      s.nextSwitchPass = Clamp32(int64_t{s.lastPass} + 1);
    } else if (rule.value_2.present == 1) {
      if (rule.value_2.opt_kind != 0) return lc::kSwitchValueKind;
      s.nextSwitchPass = Clamp32(int64_t{s.passNo} + rule.value_2.opt_value);
    } else {
      return lc::kSwitchFollowPresent;
    }
  } else {
    s.followClose = 1;
    s.nextSwitchPass = 0;
  }
  s.followMode = 0;
  if (s.closePending == 1) {
    if (rule.value_1.present > 1) return lc::kSwitchFollowMode;
    if (rule.value_1.present == 1 && rule.value_1.opt_kind != 0) return lc::kSwitchValueKind;
    s.followMode = rule.value_1.present;
  }
  s.followOffset = s.followMode == 1 ? s.headPosition : 0;
  s.anchorGiven = 1;
  s.anchorValue = s.headPosition;
  // Up to here endLines holds the last line of each old instance; adding 1 turns it into the first
  // line of the new one. Ends of 499 and 520 become 500 and 521, and minEndLine 500 is what
  // AwaitSwitchPass hands to the planner. The close registration must come before this step.
  if (s.closePending == 1) {
    s.endLinesValid = 1;
    int32_t low = Clamp32(int64_t{last} + 1);
    for (uint16_t i = 0; i < s.rowCount; ++i) {
      s.endLines[i] = Clamp32(int64_t{s.endLines[i]} + 1);
      low = std::min(low, s.endLines[i]);
    }
    s.minEndLine = low;
  } else {
    s.endLinesValid = 0;
  }
  r.applied = 1;
  return kOk;
}

// The end lines of the closed instances, not before the first line still to print.
void RaiseEndLines(WeaveLogicState& s, int32_t m) {
  for (uint16_t i = 0; i < s.rowCount; ++i) {
    // Printing may have moved on since the rule set these lines. With m=510 a first line of 500
    // becomes 511, while 521 stays.
    if (s.endLines[i] <= m) s.endLines[i] = Clamp32(int64_t{m} + 1);
  }
}

// Pushes the chosen slots behind the closed instances, using the anchor, offset and first lines
// that RuleAction left in the state. selectedSlots must be filled for every primary row before the
// call.
uint32_t FollowOn(WeaveLogicState& s) {
  SlotRegistration reg{};
  reg.reg_kind = kRegPush;
  reg.has_mode = 1;
  reg.reg_mode = 2;
  reg.has_anchor = s.anchorGiven;
  reg.reg_anchor = s.anchorValue;
  reg.reg_offset = s.followOffset;
  reg.has_slots = 1;
  reg.reg_slots = s.selectedSlots;
  reg.has_start_pass = 1;
  reg.reg_start_pass = s.passNo;
  reg.has_first_lines = s.endLinesValid;
  reg.reg_first_lines = s.endLines;
  // closeValue is -1 when no sub-pattern was recorded. The value is then marked absent, and the
  // clamp below only keeps the unused field in range.
  reg.has_value = s.closeValue >= 0 ? 1 : 0;
  reg.reg_value = static_cast<int16_t>(std::clamp<int32_t>(s.closeValue, 0, INT16_MAX));
  if (uint32_t code = Register(s, reg)) return code;
  if (uint32_t code = Activate(s)) return code;
  s.state = kLogicRegistered;
  return kOk;
}

uint32_t CaseStartAction(WeaveLogicState& s, const OptionCase& c, const PeriodicMapList& maps, SwitchResult& r) {
  r = SwitchResult{};
  // Three ways to start: 0 is a fresh page start, before the first pass and with no line of the
  // area complete; 1 continues with the slots the rule chose; 2 chooses slots through the case's
  // map.
  const uint8_t a = s.passNo == 0 && s.completeLine < s.geometry.firstLineA ? 0 : (s.followMode == 1 ? 1 : 2);
  if (uint32_t code = RetireAll(s)) return code;
  if (s.endLinesValid == 1) RaiseEndLines(s, std::max(s.completeLine, s.lastReleased));
  if (a == 0) {
    if (uint32_t code = RegisterPageStart(s, 1)) return code;
  } else if (a == 2) {
    for (uint16_t i = 0; i < s.rowCount; ++i) {
      if (!IsPrimary(s, i)) continue;
      bool found = false;
      if (uint32_t code = SelectSlotByMap(s, false, i, c.case_flag, c.case_value, maps, found)) return code;
      if (!found) return lc::kSwitchCaseNoSlot;
    }
    if (s.phase == 4) {
      if (uint32_t code = ClearSlots(s)) return code;
    }
    SlotRegistration start{};
    // A pending close leaves old instances in the order list, so the new one is pushed behind
    // them. Without one the registration is that of a page start.
    start.reg_kind = s.closePending == 1 ? kRegPush : kRegPageStart;
    start.has_mode = 1;
    start.reg_mode = 1;
    start.has_anchor = 1;
    start.reg_anchor = s.anchorValue;
    start.has_slots = 1;
    start.reg_slots = s.selectedSlots;
    start.has_first_lines = s.endLinesValid;
    start.reg_first_lines = s.endLines;
    start.has_start_pass = 1;
    start.reg_start_pass = s.passNo;
    if (uint32_t code = Register(s, start)) return code;
    NextStart next{};
    // Order matters: the start registration has to be in the row table when the planner is asked
    // for the next start. Its answer supplies the offset and value of the second registration,
    // which replaces the first.
    if (uint32_t code = Query(s, 2, nullptr, &next)) return code;
    SlotRegistration body{};
    body.reg_kind = kRegReplace;
    body.has_mode = 1;
    body.reg_mode = 2;
    body.has_slots = 1;
    body.reg_slots = s.selectedSlots;
    body.has_first_lines = 1;
    body.reg_first_lines = s.endLines;
    body.has_value = 1;
    // The entry is unsigned 16 bits but the field is signed, so 40000 is stored as 32767 rather
    // than turning negative.
    body.reg_value = static_cast<int16_t>(std::min<uint16_t>(next.entry, INT16_MAX));
    body.reg_offset = next.headPosition;
    body.has_start_pass = 1;
    body.reg_start_pass = s.passNo;
    if (uint32_t code = Register(s, body)) return code;
    if (uint32_t code = Activate(s)) return code;
  } else {
    if (uint32_t code = FollowOn(s)) return code;
  }
  return PrepareAndWait(s, r);
}

// Stands in for the case scan when the first case list is empty. After the first pass each primary
// row takes its first unused slot, whatever its pattern, and a row without one is an error.
// followMode is cleared so that phase 4 comes next.
uint32_t DefaultCaseStart(WeaveLogicState& s, SwitchResult& r) {
  r = SwitchResult{};
  if (uint32_t code = RetireAll(s)) return code;
  s.followMode = 0;
  if (s.passNo > 0) {
    for (uint16_t i = 0; i < s.rowCount; ++i) {
      if (!IsPrimary(s, i)) continue;
      const ChannelRow& row = s.rows[i];
      uint32_t n = 0;
      while (n < row.slotCount && row.slots[n].used) ++n;
      if (n == row.slotCount) return lc::kSwitchNoFreeSlot;
      s.selectedSlots[i] = static_cast<uint32_t>(row.slots[n].slotNo);
    }
    if (s.endLinesValid == 1) RaiseEndLines(s, s.completeLine);
    if (uint32_t code = FollowOn(s)) return code;
  } else {
    if (uint32_t code = RegisterPageStart(s, 1)) return code;
  }
  return PrepareAndWait(s, r);
}

// Moves the start by the distance between two resolved positions. It replaces the registration
// using selectedSlots and endLines as they stand, so it relies on the start step having run before
// it.
uint32_t CaseShiftAction(WeaveLogicState& s, const OptionCase& c, SwitchResult& r) {
  r = SwitchResult{};
  if (uint32_t code = RetireAll(s)) return code;
  if (c.case_has_values != 1) return lc::kSwitchShiftNoValues;
  PositionLine b{}, d{};
  if (c.value_1.present != 1 && c.value_1.present != 2) return lc::kSwitchShiftFirst;
  if (uint32_t code = Resolve(s, 1, 0, 0, c.value_1, b)) return code;
  if (b.valid != 1) return lc::kSwitchShiftFirst;
  if (uint32_t code = Resolve(s, 0, 0, 0, c.value_2, d)) return code;
  if (d.valid != 1) return lc::kSwitchShiftSecond;
  int32_t e = 0;
  if (uint32_t code = Query(s, 4, nullptr, &e)) return code;
  SlotRegistration reg{};
  reg.reg_kind = kRegReplace;
  reg.has_mode = 1;
  reg.reg_mode = 2;
  reg.has_slots = 1;
  reg.reg_slots = s.selectedSlots;
  reg.has_first_lines = s.endLinesValid;
  reg.reg_first_lines = s.endLines;
  reg.has_start_pass = 1;
  reg.reg_start_pass = s.passNo;
  // With headCandidate 1000, b at 240 and d at 200 the head goes to 1040. If query 4 returns 1100,
  // that wins, since the position may not fall below it.
  reg.reg_offset = Clamp32(std::max<int64_t>(int64_t{s.headCandidate} + b.line - d.line, e));
  if (uint32_t code = Register(s, reg)) return code;
  if (uint32_t code = Activate(s)) return code;
  return PrepareAndWait(s, r);
}

// Exchanges the instance for an unused slot of the mapped pattern at the same head position.
// Unlike the start and shift actions it prepares no pass: the state is left at kLogicRegistered,
// and phase 6 prepares it once all swaps are done.
uint32_t CaseSwapAction(WeaveLogicState& s, const OptionCase& c, const PeriodicMapList& maps, SwitchResult& r) {
  r = SwitchResult{};
  for (uint16_t i = 0; i < s.rowCount; ++i) {
    if (!IsPrimary(s, i)) continue;
    bool found = false;
    if (uint32_t code = SelectSlotByMap(s, true, i, c.case_flag, c.case_value, maps, found)) return code;
    if (!found) return kOk;
  }
  SlotRegistration reg{};
  reg.reg_kind = kRegReplace;
  reg.has_mode = 1;
  reg.reg_mode = 2;
  reg.has_slots = 1;
  reg.reg_slots = s.selectedSlots;
  reg.reg_offset = s.headPosition;
  reg.has_start_pass = 1;
  reg.reg_start_pass = s.passNo;
  if (uint32_t code = Register(s, reg)) return code;
  if (uint32_t code = Activate(s)) return code;
  s.state = kLogicRegistered;
  r.applied = 1;
  return kOk;
}

// ---- scans and phases ------------------------------------------------------------------------

struct KindRow {
  uint8_t kind;
  uint8_t list;
  // When set, the scan goes on after an entry has taken effect, so several swaps can apply in one
  // round. The other kinds stop at the first entry that applies.
  bool scanAll;
};

constexpr KindRow kKindTable[] = {
    {kScanRules, 0, false},
    {kScanCaseStart, 1, false},
    {kScanCaseShift, 1, false},
    {kScanCaseSwap, 2, true},
};

uint32_t RunAction(WeaveLogicState& s, uint8_t kind, const SwitchList& list, uint16_t j, SwitchResult& r) {
  switch (kind) {
    case kScanRules: return RuleAction(s, RuleAt(list, j), list.maps, r);
    case kScanCaseStart: return CaseStartAction(s, CaseAt(list, j), list.maps, r);
    case kScanCaseShift: return CaseShiftAction(s, CaseAt(list, j), r);
    default: return CaseSwapAction(s, CaseAt(list, j), list.maps, r);
  }
}

// Tests entries in list order from `cursor`. Cursor and hits live in the state, so a scan broken
// off for missing lines resumes at the same entry on the next call. The phase code must call
// ResetScan before another scan starts, or that scan begins at the old position.
uint32_t ScanSwitchList(WeaveLogicState& s, uint8_t kind, SwitchResult& r) {
  const KindRow* row = nullptr;
  for (const KindRow& k : kKindTable) {
    if (k.kind == kind) row = &k;
  }
  if (row == nullptr) return kOk;
  const SwitchList& list = s.switchLists[row->list];
  r = SwitchResult{};
  uint16_t j = s.cursor;
  for (; j < list.entryCount; ++j) {
    bool holds = false;
    // Map conditions are tested first so that no raster lines are requested for an entry that
    // cannot apply anyway.
    if (uint32_t code = ConditionsHold(s, kind, false, list, *list.records[j], holds)) return code;
    if (!holds) continue;
    Readiness ready{};
    if (uint32_t code = SwitchReadiness(s, kind, *list.conditions[j], ready)) return code;
    if (s.state == kLogicPageDone) return kOk;
    if (ready.ready != 1) {
      // The entry is kept for the next call. `applied` stays 0 even if earlier entries hit; `hits`
      // remembers them for when the scan completes.
      s.cursor = j;
      r = SwitchResult{0, ready.wait, ready.moved};
      return kOk;
    }
    if (uint32_t code = ConditionsHold(s, kind, true, list, *list.records[j], holds)) return code;
    if (!holds) continue;
    SwitchResult action{};
    if (uint32_t code = RunAction(s, kind, list, j, action)) return code;
    if (action.applied == 1) {
      s.hits = static_cast<uint16_t>(s.hits + 1);
      if (!row->scanAll) {
        // `moved` is set along with `wait` so that the caller reports a switch that needs lines,
        // not just a need for lines.
        if (action.wait == 1) r.wait = r.moved = 1;
        break;
      }
    } else if (action.wait == 1) {
      r.wait = r.moved = 1;
      break;
    }
  }
  s.cursor = j;
  r.applied = s.hits > 0 ? 1 : 0;
  return kOk;
}

// `applied` 0 means the switch pass has not come yet, and the caller releases the current pass as
// ready. Once it has come, followClose 0 also requires the planner's window to reach the new first
// lines; the slots are cleared only when that needs no more waiting.
uint32_t AwaitSwitchPass(WeaveLogicState& s, SwitchResult& r) {
  r = SwitchResult{};
  if (s.passNo < s.nextSwitchPass) return kOk;
  r.applied = 1;
  if (s.followClose != 0) return kOk;
  WindowArgs window{s.endLinesValid == 1 ? s.minEndLine : -1, -1};
  WindowResult w{};
  if (uint32_t code = PlannerEntry(kPlannerExtendWindow, s.engine, &window, &w)) return code;
  r.wait = w.wait;
  r.moved = w.moved;
  if (w.pageEnd == 1) s.state = kLogicPageDone;
  if (w.wait == 0) return ClearSlots(s);
  return kOk;
}

void ResetScan(WeaveLogicState& s) { s.cursor = s.hits = 0; }

// Called when a step returns with a switch or a wait. The stored and ready states are taken back
// one level, so that the next update has to confirm that the lines are there.
void BackToWaiting(WeaveLogicState& s) {
  if (s.state == kLogicRegisteredStored) s.state = kLogicRegistered;
  else if (s.state == kLogicReady) s.state = kLogicPrepared;
}

} // namespace

// Collects the row's own channels and then those of its followers into channelScratch. The buffer
// is shared, so each call overwrites the last result and a search must use it before the next
// call. If it is too small the caller's `overflow` code comes back.
uint32_t GatherRowChannels(WeaveLogicState& s, uint16_t row, uint32_t overflow, uint16_t& count) {
  count = 0;
  const ChannelRow& primary = s.rows[row];
  if (primary.followerCount >= s.channelCapacity && primary.followerCount > 0) return lc::kSwitchFollowerCount;
  auto add = [&](const ChannelRow& r) -> uint32_t {
    const ChannelEntry* e = r.entry;
    for (uint16_t k = 0; e != nullptr && e->row_list != nullptr && k < e->row_count; ++k) {
      if (count >= s.channelCapacity || s.channelScratch == nullptr) return overflow;
      s.channelScratch[count++] = e->row_list[k];
    }
    return kOk;
  };
  if (uint32_t code = add(primary)) return code;
  for (uint16_t f = 0; f < primary.followerCount && primary.followers != nullptr; ++f) {
    if (uint32_t code = add(s.rows[primary.followers[f]])) return code;
  }
  return kOk;
}

uint32_t BuildSwitchLists(WeaveLogicState& s) {
  const SystemRecord& system = *s.engine->system;
  const WeaveOptionRecord& o = *s.options;
  if (uint32_t code = FillList(system, s.switchLists[0], o.rules, o.rule_maps,
                               {lc::kSwitchRulesMemory, lc::kSwitchRuleConditionsMemory, lc::kSwitchRuleRecordsMemory})) {
    return code;
  }
  if (uint32_t code = FillList(system, s.switchLists[1], o.cases_1, o.maps,
                               {lc::kSwitchCases1Memory, lc::kSwitchCases1ConditionsMemory, lc::kSwitchCases1RecordsMemory})) {
    return code;
  }
  if (uint32_t code = FillList(system, s.switchLists[2], o.cases_2, o.maps,
                               {lc::kSwitchCases2Memory, lc::kSwitchCases2ConditionsMemory, lc::kSwitchCases2RecordsMemory})) {
    return code;
  }
  // Only the rules are checked, because GapConditionHolds refuses every other scan kind. Without
  // such a record gapLines stays null.
  bool gapRule = false;
  for (uint16_t j = 0; j < o.rules.count && o.rules.entries != nullptr; ++j) {
    const ConditionRecordList& records = o.rules.entries[j].records;
    for (uint16_t k = 0; k < records.count && records.entries != nullptr; ++k) gapRule = gapRule || records.entries[k].rec_type == 2;
  }
  // With no entries at all `switching` is not set and no work arrays are allocated;
  // EvaluateSwitching then returns at once.
  if (s.switchLists[0].entryCount == 0 && s.switchLists[1].entryCount == 0 && s.switchLists[2].entryCount == 0) return kOk;
  s.switching = 1;
  const auto* slots = FindItemAs<LineSlotTable>(s.engine, kItemLineSlots);
  if (slots == nullptr) return lc::kSwitchNoLineSlots;
  if (slots->count == 0) return lc::kSwitchEmptyLineSlots;
  s.channelCapacity = slots->count;
  s.channelScratch = NewZeroed<uint16_t>(system, s.channelCapacity);
  if (s.channelScratch == nullptr) return lc::kSwitchScratchMemory;
  const auto* channels = FindItemAs<ChannelTable>(s.engine, kItemChannels);
  if (channels == nullptr) return lc::kSwitchNoChannels;
  if (channels->count == 0) return lc::kSwitchEmptyChannels;
  if (gapRule) {
    s.gapLines = NewZeroed<int32_t>(system, channels->count);
    if (s.gapLines == nullptr) return lc::kSwitchGapLinesMemory;
  }
  // One element per channel, while the loops index by row up to rowCount. That relies on the row
  // table having one row per channel.
  s.endLines = NewZeroed<int32_t>(system, channels->count);
  if (s.endLines == nullptr) return lc::kSwitchEndLinesMemory;
  s.selectedSlots = NewZeroed<uint32_t>(system, channels->count);
  if (s.selectedSlots == nullptr) return lc::kSwitchSlotsMemory;
  return kOk;
}

// Frees only the pointer arrays; the entries they point at belong to the option record. The fields
// are cleared afterwards so that no stale pointer is left in the state.
void FreeSwitchLists(WeaveLogicState& s) {
  const SystemRecord& system = *s.engine->system;
  for (SwitchList& list : s.switchLists) {
    FreeBlock(system, const_cast<void**>(list.entries));
    FreeBlock(system, const_cast<ConditionList**>(list.conditions));
    FreeBlock(system, const_cast<ConditionRecordList**>(list.records));
    list = SwitchList{};
  }
  FreeBlock(system, s.channelScratch);
  FreeBlock(system, s.gapLines);
  FreeBlock(system, s.endLines);
  FreeBlock(system, s.selectedSlots);
  s.channelScratch = nullptr;
  s.gapLines = s.endLines = nullptr;
  s.selectedSlots = nullptr;
  s.channelCapacity = 0;
}

// The full form also returns to phase 0 and forgets that the page ended with a switch. The partial
// form keeps both, since phases 0, 6 and 7 call it in the middle of a page and set the phase
// themselves.
void ResetSwitching(WeaveLogicState& s, bool full) {
  if (s.switching == 0) return;
  if (full) {
    s.phase = 0;
    s.endsWithSwitch = 0;
  }
  ResetScan(s);
  s.gapFound = 0;
  s.endLinesValid = 0;
  s.minEndLine = 0;
  s.followClose = 1;
  s.nextSwitchPass = 0;
  s.anchorGiven = 0;
  s.closePending = 1;
  s.followMode = 0;
  for (uint16_t i = 0; i < s.rowCount && s.endLines != nullptr; ++i) s.endLines[i] = 0;
}

namespace {

// A scan that found the page done leaves the switching to start afresh on the next page.
bool PageFoundDone(WeaveLogicState& s, uint8_t& code) {
  if (s.state != kLogicPageDone) return false;
  ResetSwitching(s, true);
  code = kStepPassesExhausted;
  return true;
}

} // namespace

// Runs the phases until there is something to report. The return value carries errors; `code`
// carries the step result. One round goes from rules (1) through waiting for the switch pass (2),
// start (3), shift (4) and swaps (5) to preparing the pass (6); phase 7 ends it and hands out the
// pass.
uint32_t EvaluateSwitching(WeaveLogicState& s, uint8_t& code) {
  if (s.switching == 0) return s.state == kLogicRegisteredStored ? lc::kSwitchingOff : kOk;
  // The closing switch has been made, so remaining passes are handed out without scanning. Only a
  // newly registered and stored state still goes through phase 6, to have its pass prepared.
  if (s.endsWithSwitch == 1) {
    if (s.state != kLogicRegisteredStored) {
      code = kStepPassReady;
      s.state = kLogicReady;
      return kOk;
    }
    s.phase = 6;
  }
  if (s.lastPass < s.passNo && s.phase == 0) {
    s.state = kLogicPageDone;
    code = kStepPassesExhausted;
    return kOk;
  }
  // Every phase either returns or moves on; a scan that applies nothing moves to a later phase,
  // and phase 6 leads back to 1 only after a prepared pass, so the loop ends.
  for (int guard = 0; guard < 64; ++guard) {
    SwitchResult r{};
    switch (s.phase) {
      case 7:
        ResetSwitching(s, false);
        s.phase = 0;
        code = kStepPassReady;
        s.state = kLogicReady;
        return kOk;
      case 0:
        ResetSwitching(s, false);
        if (s.planState == 1) {
          // planState 1 skips the rules. nextSwitchPass was just reset to 0, so phase 2 does not
          // hold pass 0 back, and followClose 0 makes it extend the window from minEndLine, also
          // 0.
          s.phase = 2;
          s.closePending = 0;
          s.followClose = 0;
          s.endLinesValid = 1;
        } else if (s.planState == 2) {
          s.phase = s.state == kLogicRegisteredStored ? 6 : 1;
        } else {
          return lc::kSwitchPlanState;
        }
        continue;
      case 1:
        if (uint32_t c = ScanSwitchList(s, kScanRules, r)) return c;
        if (r.applied == 1) {
          // The phase moves on before a wait is reported below, so a rule that applied but needs
          // lines is not applied a second time on the next call.
          s.phase = s.endsWithSwitch == 1 ? 7 : 2;
          ResetScan(s);
        } else if (r.wait == 0) {
          s.phase = 7;
        }
        break;
      case 2:
        if (uint32_t c = AwaitSwitchPass(s, r)) return c;
        if (r.applied == 0) {
          code = kStepPassReady;
          s.state = kLogicReady;
          return kOk;
        }
        if (PageFoundDone(s, code)) return kOk;
        if (r.wait == 0) {
          s.phase = 3;
          ResetScan(s);
          // The gap result belonged to the rule that has just been carried out; left set, it would
          // count for a later one.
          s.gapFound = 0;
          s.state = kLogicRegistered;
        }
        break;
      case 3:
        if (s.switchLists[1].entryCount == 0) {
          if (uint32_t c = DefaultCaseStart(s, r)) return c;
        } else if (uint32_t c = ScanSwitchList(s, kScanCaseStart, r)) {
          return c;
        }
        if (PageFoundDone(s, code)) return kOk;
        if (r.applied == 1) {
          // followMode 1 goes straight to phase 7, so neither shift nor swap cases are scanned
          // after such a start.
          s.phase = s.followMode == 1 ? 7 : 4;
          ResetScan(s);
        } else if (r.wait == 0 && r.moved == 0) {
          s.phase = 5;
        }
        break;
      case 4:
        if (uint32_t c = ScanSwitchList(s, kScanCaseShift, r)) return c;
        if (r.applied == 1) {
          s.phase = 5;
          ResetScan(s);
          // Returns directly because an applied shift that needs no lines leaves `moved` at 0, and
          // the common exit below would not report it. The next call resumes at phase 5.
          code = r.wait == 1 ? kStepSwitchedNeedLines : kStepSwitched;
          BackToWaiting(s);
          return kOk;
        }
        if (r.wait == 0) {
          s.phase = 5;
          ResetScan(s);
        }
        break;
      case 5:
        if (uint32_t c = ScanSwitchList(s, kScanCaseSwap, r)) return c;
        // Swaps are optional: the round goes on to phase 6 whether or not one applied, and stays
        // here only while lines are missing.
        if (r.wait == 0) {
          s.phase = 6;
          ResetScan(s);
          s.gapFound = 0;
          s.planState = 2;
        }
        break;
      case 6:
        // A registered state means that instances changed without the pass being prepared from
        // them, as after a swap. If the pass is already prepared, only the state is updated and
        // `moved` stays 0.
        if (s.state == kLogicRegistered || s.state == kLogicRegisteredStored) {
          PassArgs args{s.passNo, s.subPass};
          if (uint32_t c = PlannerEntry(kPlannerPreparePass, s.engine, &args, nullptr)) return c;
          r.moved = 1;
        }
        s.state = kLogicPrepared;
        if (uint32_t c = UpdateState(s)) return c;
        r.wait = s.state == kLogicPrepared ? 1 : 0;
        ResetSwitching(s, false);
        s.phase = s.endsWithSwitch == 1 ? 7 : 1;
        break;
      default: return lc::kSwitchPlanState;
    }
    // Tested before the plain wait, so a step that both switched and needs lines gives
    // kStepSwitchedNeedLines.
    if (r.moved == 1) {
      code = r.wait == 1 ? kStepSwitchedNeedLines : kStepSwitched;
      BackToWaiting(s);
      return kOk;
    }
    // Phase and cursor are left as they are, so the next call repeats the same scan step once more
    // lines are stored.
    if (r.wait == 1) {
      code = kStepNeedLines;
      BackToWaiting(s);
      return kOk;
    }
  }
  // A resource whose entries keep each other applying is refused rather than looped on.
  return lc::kSwitchLoop;
}

} // namespace weave
