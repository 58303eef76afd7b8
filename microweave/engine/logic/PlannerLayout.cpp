// The pass planner's instance layout and page plan: StartJob allocations, LayOut with its steps,
// phase and member tables, line limits, and the pass range, rewind range and watch bytes.
#include <algorithm>
#include <limits>

#include "EngineMemory.h"
#include "Planner.h"
#include "WeaveCodes.h"
#include "WeaveResource.h"

namespace weave {

namespace lc = logiccode;

namespace {

// The planner's tables are sized from resource counts; beyond these the resource is refused
// rather than allocated, and the probing loops stay bounded.
constexpr int32_t kMaxCycle = 4096;
// This bounds a single array, not the sum of them: Allocate divides it by the element size, so a
// table of int32_t may hold 16,777,216 elements.
constexpr uint64_t kMaxArrayBytes = uint64_t{64} << 20;

// A page's pass range may hold at most four passes per line of the page and of the head's
// extent, and its probes may touch at most 2^30 nozzles: a pattern that feeds less than a
// quarter line a pass on average is bad data, and planning it would not end in any time that
// matters.
bool PassRangeTooLong(const WeaveLogicState& s, int64_t passes) {
  int64_t extent = 0, nozzles = 0;
  for (uint16_t i = 0; i < s.rowCount; ++i) {
    // The extent is the tallest single row, follower rows included, while the nozzle sum below
    // counts primary rows alone.
    extent = std::max<int64_t>(extent, int64_t{s.rows[i].pitch} * s.rows[i].nozzles);
    if (s.rows[i].rowKind == kPrimaryRow) nozzles += s.rows[i].nozzles;
  }
  // A page of 1000 lines under a head extent of 400 lines may have 4 * (1000 + 400) + 64 = 5664
  // passes. A negative page length counts as 0, and the extent counts for at most 65,536 lines, so
  // a huge pitch cannot lift the limit without end.
  const int64_t limit = 4 * (int64_t{std::max(s.geometry.pageLines, 0)} + std::min<int64_t>(extent, 1 << 16)) + 64;
  return passes > limit || passes * std::max<int64_t>(nozzles, 1) > (int64_t{1} << 30);
}

// Saturates instead of wrapping. The low end, -2147483648, lies one below kNoPosition, so a line
// that was cut off here is never mistaken for one of the two limit markers.
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// A count of zero succeeds and leaves a null pointer, so callers that index the result must have
// refused empty lists before. The pointer is cleared before anything can fail, and memoryCode
// tells the caller's table apart when memory runs out.
template <typename T>
uint32_t Allocate(const SystemRecord& system, uint64_t count, T*& out, uint32_t memoryCode) {
  out = nullptr;
  if (count == 0) return kOk;
  // Dividing the limit instead of multiplying the count keeps the test itself from overflowing on
  // a huge count.
  if (count > kMaxArrayBytes / sizeof(T)) return lc::kPlanTooLarge;
  out = NewZeroed<T>(system, static_cast<size_t>(count));
  return out == nullptr ? memoryCode : kOk;
}

// On failure nothing is released here: the arrays made so far stay in the record, where FreeRecord
// finds them. perNozzle changes only nozzleChannel and nozzleValue, which shrink to one entry when
// it is off; the other nozzle arrays have their full length either way.
uint32_t AllocateRecord(const SystemRecord& system, RowPassRecord& r, int32_t nozzles, int16_t passValue, bool perNozzle,
                        uint8_t layerSlots, uint16_t followers) {
  // At least one channel value is kept, so a pass value of zero or less still gives real arrays
  // instead of null ones.
  const uint64_t values = static_cast<uint64_t>(std::max<int32_t>(passValue, 1));
  const uint64_t n = perNozzle ? static_cast<uint64_t>(nozzles) : 1;
  uint32_t code = Allocate(system, values, r.channels, lc::kRecordMemory);
  if (code == kOk) code = Allocate(system, values, r.channelValues, lc::kRecordMemory);
  if (code == kOk) code = Allocate(system, n, r.nozzleChannel, lc::kRecordMemory);
  if (code == kOk) code = Allocate(system, n, r.nozzleValue, lc::kRecordMemory);
  if (code == kOk) code = Allocate(system, static_cast<uint64_t>(nozzles), r.nozzleKind, lc::kRecordMemory);
  if (code == kOk) code = Allocate(system, static_cast<uint64_t>(nozzles), r.nozzleLayer, lc::kRecordMemory);
  if (code == kOk) code = Allocate(system, static_cast<uint64_t>(nozzles), r.nozzleOffsetLow, lc::kRecordMemory);
  if (code == kOk) code = Allocate(system, static_cast<uint64_t>(nozzles), r.nozzleOffsetHigh, lc::kRecordMemory);
  if (code == kOk) code = Allocate(system, layerSlots, r.layerItems, lc::kRecordMemory);
  for (uint8_t i = 0; code == kOk && i < layerSlots; ++i) {
    code = Allocate(system, uint64_t{followers} + 1, r.layerItems[i], lc::kRecordMemory);
  }
  return code;
}

// layerSlots must be the count that AllocateRecord was given, since the record does not store it.
// The reset at the end clears the pointers, so a second call finds no layer items to walk.
void FreeRecord(const SystemRecord& system, RowPassRecord& r, uint8_t layerSlots) {
  FreeBlock(system, r.channels);
  FreeBlock(system, r.channelValues);
  FreeBlock(system, r.nozzleChannel);
  FreeBlock(system, r.nozzleValue);
  FreeBlock(system, r.nozzleKind);
  FreeBlock(system, r.nozzleLayer);
  FreeBlock(system, r.nozzleOffsetLow);
  FreeBlock(system, r.nozzleOffsetHigh);
  // The item arrays go before the array that holds their pointers.
  for (uint8_t i = 0; r.layerItems != nullptr && i < layerSlots; ++i) FreeBlock(system, r.layerItems[i]);
  FreeBlock(system, r.layerItems);
  r = RowPassRecord{};
}

// Sizes a slot's tables from its pattern, for the largest layout it can get, so that LayOut can
// run again and again without allocating. An error returns at once and leaves the finished parts
// in the slot for FreeSlot.
uint32_t AllocateSlot(const SystemRecord& system, const ChannelRow& row, PatternSlot& slot, int16_t passValue) {
  const WeavePattern& p = *slot.patternPtr;
  // pattern_key serves as the cycle length: it is the divisor of every phase calculation and the
  // size of the per-phase tables. It must be refused here while it is still signed, because the
  // cast below would turn a negative value into a huge one.
  if (p.pattern_key <= 0) return lc::kCycleLength;
  if (p.pattern_key > kMaxCycle) return lc::kCycleTooLong;
  // Each pass of a cycle is probed once per entry: bound the nozzles those probes touch.
  if (int64_t{p.pattern_key} * p.pass_count * row.nozzles > (int64_t{1} << 30)) return lc::kCycleTooLong;
  const uint64_t cycle = static_cast<uint64_t>(p.pattern_key);
  const uint64_t values = static_cast<uint64_t>(std::max<int16_t>(passValue, 1));
  const uint64_t span = static_cast<uint64_t>(std::max(row.passSpan, 1));
  // Set before the first allocation, because FreeSlot walks this many entries when it cleans up a
  // slot that was only partly allocated.
  slot.passCount = p.pass_count;
  uint32_t code = Allocate(system, p.pass_count, slot.entries, lc::kEntryMemory);
  if (code == kOk) code = Allocate(system, p.pass_count, slot.phases, lc::kPhaseMemory);
  if (code == kOk) code = Allocate(system, p.pass_count, slot.members, lc::kMemberMemory);
  for (uint16_t k = 0; code == kOk && k < p.pass_count; ++k) {
    const PatternPass& pass = p.passes[k];
    // The layout picks one group from each of the three lists for every entry, so an empty list is
    // refused at job start rather than in the middle of a layout.
    if (pass.slot_lists[0].header.count == 0 || pass.slot_lists[0].groups == nullptr) return lc::kNoSlotList0;
    if (pass.slot_lists[1].header.count == 0 || pass.slot_lists[1].groups == nullptr) return lc::kNoSlotList1;
    if (pass.slot_lists[2].header.count == 0 || pass.slot_lists[2].groups == nullptr) return lc::kNoSlotList2;
    PhaseTable& t = slot.phases[k];
    MemberTable& m = slot.members[k];
    code = Allocate(system, pass.slot_lists[0].header.count, slot.entries[k].steps, lc::kEntryMemory);
    if (code == kOk) code = Allocate(system, pass.slot_lists[1].header.count, t.ranges, lc::kPhaseMemory);
    if (code == kOk) code = Allocate(system, span, t.valueCounts, lc::kPhaseMemory);
    if (code == kOk) code = Allocate(system, cycle, t.phaseValueCount, lc::kPhaseMemory);
    // One flat table with a fixed stride: with a cycle of 8 and a pass value of 4 it holds 32
    // numbers, and phase 3 starts at index 12. The channel table of the members has the same
    // shape.
    if (code == kOk) code = Allocate(system, cycle * values, t.phaseValues, lc::kPhaseMemory);
    if (code == kOk) code = Allocate(system, cycle, m.channelCount, lc::kMemberMemory);
    if (code == kOk) code = Allocate(system, cycle * values, m.channels, lc::kMemberMemory);
    if (code == kOk) code = Allocate(system, span, m.limits, lc::kMemberMemory);
    if (code == kOk) code = Allocate(system, pass.slot_lists[2].header.count, m.groups, lc::kMemberMemory);
    for (uint16_t g = 0; code == kOk && g < pass.slot_lists[2].header.count; ++g) {
      const SlotGroup& group = pass.slot_lists[2].groups[g];
      m.groups[g].count = group.count;
      code = Allocate(system, group.count, m.groups[g].members, lc::kMemberMemory);
      // The member only borrows its slot from the pattern resource, so the resource has to outlive
      // these tables.
      for (uint16_t i = 0; code == kOk && i < group.count; ++i) m.groups[g].members[i].slot = &group.entries[i];
    }
  }
  return code;
}

// Releases in the reverse of the nesting: what the entries, phases and members own, then the three
// arrays. Each array is tested for null because AllocateSlot may have stopped between them.
void FreeSlot(const SystemRecord& system, PatternSlot& slot) {
  for (uint16_t k = 0; k < slot.passCount; ++k) {
    if (slot.entries != nullptr) FreeBlock(system, slot.entries[k].steps);
    if (slot.phases != nullptr) {
      PhaseTable& t = slot.phases[k];
      FreeBlock(system, t.ranges);
      FreeBlock(system, t.valueCounts);
      FreeBlock(system, t.phaseValueCount);
      FreeBlock(system, t.phaseValues);
    }
    if (slot.members != nullptr) {
      MemberTable& m = slot.members[k];
      FreeBlock(system, m.channelCount);
      FreeBlock(system, m.channels);
      FreeBlock(system, m.limits);
      // The group count is read from the pattern again, so patternPtr must still be valid when the
      // job ends.
      for (uint16_t g = 0; m.groups != nullptr && g < slot.patternPtr->passes[k].slot_lists[2].header.count; ++g) {
        FreeBlock(system, m.groups[g].members);
      }
      FreeBlock(system, m.groups);
    }
  }
  FreeBlock(system, slot.entries);
  FreeBlock(system, slot.phases);
  FreeBlock(system, slot.members);
  FreeBlock(system, slot.summaries);
  slot.summaries = nullptr;
  slot.entries = nullptr;
  slot.phases = nullptr;
  slot.members = nullptr;
}

// ---- layout helpers --------------------------------------------------------------------------

struct Layout {
  // Layout keeps references into the state, the row and the slot and owns nothing. It is built on
  // the stack for one layout, close or summary run, and its methods write their results straight
  // into the slot's tables.
  WeaveLogicState& s;
  uint16_t rowIndex;
  ChannelRow& row;
  PatternSlot& slot;
  const WeavePattern& p;
  // Chooses how the first entry finds its first line, and is also the input number of the maps
  // that cases and tags name. Later entries look for their first line with selector 0 instead.
  uint8_t selector;
  // True only during CloseAtEnd and the table building after it, when the links to the next entry
  // exist and tags may read them.
  bool atClose = false;

  LayoutPlace Place(int32_t k) { return LayoutPlace{&s, rowIndex, &slot, k}; }
  int32_t Cycle() const { return p.pattern_key; }
  int32_t Extra() const { return s.shiftsGiven ? s.shiftSpan : 0; }

  // Null stands for a bad index as well as for an empty group, so a caller that got a group may
  // read entries[0] without another test.
  const SlotGroup* Group(int32_t k, int list, int32_t index) const {
    const PassSlotList& l = p.passes[k].slot_lists[list];
    if (index < 0 || index >= l.header.count) return nullptr;
    const SlotGroup& g = l.groups[index];
    return g.count > 0 && g.entries != nullptr ? &g : nullptr;
  }

  uint32_t Limits(uint16_t ref, LimitEntry& out) const {
    if (ref >= p.table5.count || p.table5.entries == nullptr) return lc::kTableIndex;
    out = p.table5.entries[ref];
    return kOk;
  }

  // end bounded so that end - first + 1 passes lie within the limit pair.
  static int64_t Bound(int64_t end, int64_t first, const LimitEntry& limit) {
    // With first 10 and limits 2 to 6, an end of 30 gives 21 passes and is cut to 15, an end of 10
    // gives one pass and is moved to 11, and an end of 13 stays. A low limit of 0 allows first -
    // 1, which is how an empty range is written.
    const int64_t count = end - first + 1;
    if (count < limit.limit_low) return first + limit.limit_low - 1;
    if (count > limit.limit_high) return first + int64_t{limit.limit_high} - 1;
    return end;
  }

  // All tags must hold, and a mark without tags holds. False also comes back on bad data, so a
  // caller has to set code to kOk before the call and look at it before it treats the mark as
  // merely not applying.
  bool TagsHold(int32_t k, const MarkEntry& mark, uint32_t& code) const {
    const PatternEntry& e = slot.entries[k];
    for (uint16_t t = 0; t < mark.tag_count && mark.tags != nullptr; ++t) {
      const MarkTag& tag = mark.tags[t];
      if (tag.tag_kind == 2) {
        // A missing link is -1, which PeriodicLookup sends to the negative half of the map, so a
        // pattern can tell "no neighbour" from entry 0.
        int64_t x = 0;
        if (tag.value_a == 1) x = selector;
        else if (tag.value_a == 2) x = e.prevEntry;
        else if (tag.value_a == 3 && atClose) x = e.nextEntry;
        else if (tag.value_a == 3) return false; // a first layout has no next entry yet
        else { code = lc::kTagSubKind; return false; }
        if (tag.value_b >= p.table9.count || p.table9.entries == nullptr) { code = lc::kMapIndex; return false; }
        int32_t v = 0;
        code = PeriodicLookup(p.table9.entries[tag.value_b], static_cast<int32_t>(x), v);
        if (code != kOk || v == 0) return false;
      } else if (tag.tag_kind == 3) {
        // Kinds 3 and 4 compare the distance between the first and last pass, which is one less
        // than the pass count: passes 10 to 14 give 4, so a kind 3 tag holds at value 4 and fails
        // at value 3.
        if (int64_t{e.lastRel} - e.firstRel > tag.value) return false;
      } else if (tag.tag_kind == 4) {
        if (int64_t{e.lastRel} - e.firstRel < tag.value) return false;
      } else {
        code = lc::kTagKind;
        return false;
      }
    }
    return true;
  }

  const MarkEntry* Mark(uint16_t ref) const {
    return ref < p.table4.count && p.table4.entries != nullptr ? &p.table4.entries[ref] : nullptr;
  }

  // Whether a case applies: every condition names a map that must give non-zero at the
  // layout's selector byte.
  uint32_t CaseApplies(const CaseEntry& e, bool& applies) const {
    applies = true;
    // The conditions are joined by "and": the first map that gives zero ends the loop, and a case
    // without conditions applies.
    for (uint16_t i = 0; i < e.conditions.count && e.conditions.entries != nullptr && applies; ++i) {
      const Condition& c = e.conditions.entries[i];
      if (c.type != 2 || c.record == nullptr) return lc::kCaseConditionType;
      const auto& index = *static_cast<const ConditionIndex*>(c.record);
      if (index.cond_value != 1) return lc::kCaseConditionValue;
      if (index.cond_index >= p.table9.count || p.table9.entries == nullptr) return lc::kMapIndex;
      int32_t v = 0;
      if (uint32_t code = PeriodicLookup(p.table9.entries[index.cond_index], selector, v)) return code;
      applies = v != 0;
    }
    return kOk;
  }

  // The case check of entry k: the first applying case that fails disables the entry. Cases that
  // read the switching summaries (kinds 1, 2 and range sides 3, 4) need the switching on.
  uint32_t CaseCheck(int32_t k, const RefList& cases, bool& holds) const {
    holds = true;
    const PatternEntry& entry = slot.entries[k];
    for (uint16_t c = 0; c < cases.count && cases.entries != nullptr && holds; ++c) {
      if (cases.entries[c] >= p.table0.count || p.table0.entries == nullptr) return lc::kTableIndex;
      const CaseEntry& e = p.table0.entries[cases.entries[c]];
      if (e.case_kind > 3) return lc::kCaseKind;
      bool applies = true;
      if (uint32_t code = CaseApplies(e, applies)) return code;
      if (!applies) continue;
      // Kind 0 asks a map about the running neighbour. While Entry calls this, both links are
      // still -1, because LayOut has just reset them and LinkRunning comes later; the member
      // tables are built after LinkRunning and see the real links.
      if (e.case_kind == 0) {
        if (e.value_a != 1 && e.value_a != 2) return lc::kCaseLink;
        if (e.value_b >= p.table9.count || p.table9.entries == nullptr) return lc::kMapIndex;
        int32_t v = 0;
        const int32_t link = e.value_a == 1 ? entry.prevRunning : entry.nextRunning;
        if (uint32_t code = PeriodicLookup(p.table9.entries[e.value_b], link, v)) return code;
        holds = v != 0;
      } else if (e.case_kind == 1 || e.case_kind == 2) {
        int64_t line = 0;
        bool linked = true;
        const uint8_t kind = e.value_a;
        if (kind == 1 || kind == 2) {
          const int64_t value = int64_t{e.value_d} + (kind == 2 ? row.position : 0);
          if (uint32_t code = GeometryPosition(slot.geometry, e.value_c, value, line)) return code;
        } else if (kind >= 5 && kind <= 7) {
          if (slot.summaries == nullptr) return lc::kCaseNoSummaries;
          // Kind 5 reads the entry's own summary, 6 that of the running entry before it and 7 that
          // of the one after it. The links come from the summaries, so they are there even while
          // the entry links of this layout are still unset.
          const int32_t at = kind == 5 ? k : (kind == 6 ? slot.summaries[k].prevRunning : slot.summaries[k].nextRunning);
          linked = at >= 0 && at < slot.passCount && slot.summaries[at].enabled == 1;
          if (linked) {
            const SwitchSummary& sum = slot.summaries[at];
            switch (e.value_c) {
              case 0: line = sum.lowLine0; break;
              case 1: line = sum.highLine0; break;
              case 2: line = sum.lowLine1; break;
              case 3: line = sum.highLine1; break;
              default: return lc::kCaseSummarySubKind;
            }
            line += e.value_d;
          }
        } else {
          return lc::kCasePositionKind;
        }
        // A missing or disabled linked entry counts as holding.
        holds = !linked || (e.case_kind == 1 ? line >= slot.firstLine : line <= slot.endLine);
      } else {
        int64_t s1 = 0, s2 = 0;
        auto side = [&](uint8_t kind, uint8_t sub, int32_t value, int64_t& line) -> uint32_t {
          if (kind == 1 || kind == 2) return GeometryPosition(slot.geometry, sub, int64_t{value} + (kind == 2 ? row.position : 0), line);
          if (kind != 3 && kind != 4) return lc::kCaseSideKind;
          if (slot.summaries == nullptr) return lc::kCaseNoSummaries;
          if (sub > 3) return lc::kCaseRangeSubKind;
          const int32_t at = kind == 3 ? k : slot.summaries[k].nextRunning;
          // Without a running entry to follow, the interval reaches to the page's lastLineB, and
          // the case's own value is not added.
          if (at < 0 || at >= slot.passCount) {
            line = slot.geometry.lastLineB;
            return kOk;
          }
          const SwitchSummary& sum = slot.summaries[at];
          const int64_t top = int64_t{row.pitch} * (row.nozzles - 1);
          line = (sub < 2 ? int64_t{sum.firstLine} : int64_t{sum.endLine}) + (sub % 2 == 1 ? top : 0) + value;
          return kOk;
        };
        if (uint32_t code = side(e.range.first_kind, e.range.first_mode, e.range.first_value, s1)) return code;
        if (uint32_t code = side(e.range.second_kind, e.range.second_mode, e.range.second_value, s2)) return code;
        // Both ends belong to the interval. If the first end lies beyond the second, no offset
        // line can satisfy the case.
        holds = s1 <= slot.offsetLine && slot.offsetLine <= s2;
      }
    }
    return kOk;
  }

  // The earliest pass among the marks whose tags hold ends the step, and the limit entry then has
  // the last word. With first pass 10, marks at 17 and 14 and limits 1 to 8, the end is 14. If no
  // mark holds, kNoEnd is cut to 10 + 8 - 1 = 17.
  uint32_t StepEnd(int32_t k, const Slot& stepSlot, const StepInfo& step, int64_t& end) {
    if (stepSlot.mark_refs_b.count == 0 || stepSlot.mark_refs_b.entries == nullptr) return lc::kStepNoMarks;
    const PatternEntry& e = slot.entries[k];
    int64_t best = kNoEnd;
    for (uint16_t i = 0; i < stepSlot.mark_refs_b.count; ++i) {
      const MarkEntry* mark = Mark(stepSlot.mark_refs_b.entries[i]);
      if (mark == nullptr) return lc::kTableIndex;
      uint32_t code = kOk;
      if (!TagsHold(k, *mark, code)) {
        if (code != kOk) return code;
        continue;
      }
      RunWalk walk{RunOf(p, stepSlot.run_ref), e.firstLine, e.firstRel, step.runIndex, Extra(), 0};
      int64_t pass = 0;
      if (uint32_t c = PassOfLine(Place(k), {mark->mark_a, mark->mark_b, mark->mark_value}, walk, pass)) return c;
      best = std::min(best, pass);
    }
    LimitEntry limit{};
    if (uint32_t code = Limits(stepSlot.limit_ref, limit)) return code;
    end = Bound(best, e.firstRel, limit);
    return kOk;
  }

  // Turns the base line into the line where entry k starts, by the pattern's step for this
  // selector. The start phase of the entry must be set before, since it chooses among several
  // steps. disabled is no error: it tells the caller to leave the entry out.
  uint32_t FirstLine(int32_t k, uint8_t sel, int64_t base, int64_t& line, bool& disabled) {
    const PatternPass& pass = p.passes[k];
    disabled = false;
    if (pass.sequence_count == 0) return lc::kNoSequences;
    if (pass.sequences == nullptr) return lc::kNoSequenceArray;
    if (sel > 4 || sel == 3) return lc::kSelector;
    // Selector 4 (the switching's summaries) reads every step but a geometry step as type 4.
    const uint8_t wanted = sel == 1 ? 1 : 0;
    const StepSequence* seq = nullptr;
    for (uint16_t i = 0; i < pass.sequence_count && seq == nullptr; ++i) {
      if (pass.sequences[i].seq_kind == wanted) seq = &pass.sequences[i];
    }
    if (seq == nullptr) return lc::kNoSequenceKind;
    if (seq->header.count == 0 || seq->steps == nullptr) return lc::kSequenceNoSteps;
    // A sequence with several steps and flag 0 uses its first one. With flag 1 a map chooses from
    // the start phase, and its result wraps both ways: -1 among three steps means step 2.
    int32_t which = 0;
    if (seq->header.count > 1) {
      if (seq->header.flag == 1) {
        if (seq->header.value >= p.table9.count || p.table9.entries == nullptr) return lc::kMapIndex;
        int32_t v = 0;
        if (uint32_t code = PeriodicLookup(p.table9.entries[seq->header.value], slot.entries[k].startPhase, v)) return code;
        which = static_cast<int32_t>(PositiveModulo(v, seq->header.count));
      } else if (seq->header.flag != 0) {
        return lc::kSequenceFlag;
      }
    }
    const Step& step = seq->steps[which];
    const uint8_t type = sel == 4 && step.step_type != 2 ? 4 : step.step_type;
    // Selector 2 takes the slot's offset line whatever the step says, but by this point the
    // sequence and its step map have been checked all the same.
    if (sel == 2) {
      line = slot.offsetLine;
      return kOk;
    }
    // firstEntry is negative until the first entry is enabled, so the shift span goes in once.
    // Later entries build on the end line of the one before, which already contains it.
    const int64_t shift = s.shiftsGiven && slot.firstEntry < 0 ? s.shiftSpan : 0;
    switch (type) {
      case 1: line = base + step.step_value + shift; return kOk;
      case 2: {
        if (step.step_mode != 1 && step.step_mode != 2) return lc::kStepMode;
        int64_t h = 0;
        const int64_t value = (step.step_mode == 2 ? row.position : 0) + int64_t{step.step_value};
        if (uint32_t code = GeometryPosition(slot.geometry, step.step_code, value, h)) return code;
        if (s.shiftsGiven) h += s.shiftSpan;
        if (step.step_index >= p.table9.count || p.table9.entries == nullptr) return lc::kMapIndex;
        const PeriodicMapPair& map = p.table9.entries[step.step_index];
        int32_t q0 = 0;
        if (uint32_t code = PeriodicLookup(map, 0, q0)) return code;
        if (sel == 4) {
          line = h + q0;
          return kOk;
        }
        // At the row's start line the walk does not begin at the base but just before the target,
        // so the map is read at q0 + 1 and the base acts as a lower bound only.
        const int64_t u = base == row.startLine ? h - q0 - 1 : base;
        int32_t q = 0;
        if (uint32_t code = PeriodicLookup(map, Clamp32(h - u), q)) return code;
        // The maximum keeps an entry from starting before its base line when the map gives a
        // negative advance.
        line = std::max(base, u + q);
        return kOk;
      }
      // Starts one run after the base, with the run value of the start phase. The run list comes
      // from group 0 of the first slot list, since ChooseStep has not yet picked the entry's own
      // group.
      case 3: {
        if (p.table3.count == 0) return lc::kStepNoRuns;
        const SlotGroup* g = Group(k, 0, 0);
        const RunEntry* runs = g != nullptr ? RunOf(p, g->entries[0].run_ref) : nullptr;
        if (runs == nullptr || runs->header.count == 0) return lc::kTableIndex;
        int32_t index = 0;
        if (uint32_t code = ListIndex(p.table9, runs->header, slot.entries[k].startPhase, true, index)) return code;
        line = base + runs->values[index] + shift;
        return kOk;
      }
      // The start was found earlier by the switching's summary. An entry that is disabled there is
      // left out of this layout too.
      case 4:
        if (slot.summaries == nullptr) return lc::kStepNoSummaries;
        if (slot.summaries[k].enabled == 1) line = slot.summaries[k].firstLine;
        else disabled = true;
        return kOk;
      case 5: {
        if (step.ext_1 != 1 && step.ext_1 != 2) return lc::kStepPositionKind;
        if (step.ext_present > 1) return lc::kStepTailFlag;
        if (step.ext_4 > 1) return lc::kStepFullHeight;
        int64_t l = 0;
        const int64_t value = int64_t{step.ext_3} + (step.ext_1 == 2 ? row.position : 0);
        if (uint32_t code = PositionFromSource(Place(k), step.ext_2, value, 0, l)) return code;
        // A negative line means that the source found no data. The entry then starts just after
        // ringLast, or just past the page when ringLast has reached the last line; that second
        // case returns at once, so neither correction below applies to it.
        if (l < 0) {
          if (s.ringLast >= slot.geometry.lastLine) {
            line = int64_t{slot.geometry.lastLine} + 1;
            return kOk;
          }
          l = int64_t{s.ringLast} + 1;
        }
        if (step.ext_present == 1 && step.ext_4 == 1) l -= int64_t{row.pitch} * (row.nozzles - 1);
        line = l - step.ext_5;
        return kOk;
      }
      default: return lc::kStepType;
    }
  }

  // The lowest and highest line entry k prints over one pass span, with its groups, run index
  // and range phase all taken at phase 0 and its first line from the summary (selector 4).
  uint32_t SummaryLines(int32_t k, SwitchSummary& m) {
    // The highest possible low and a high of -1 stand for "prints nothing"; a disabled entry
    // returns with them unchanged.
    m.lowLine0 = INT32_MAX;
    m.highLine0 = -1;
    const PatternPass& pass = p.passes[k];
    int32_t g0 = 0, g1 = 0, runIndex = 0, rangePhase = 0;
    if (uint32_t code = ListIndex(p.table9, pass.slot_lists[0].header, 0, true, g0)) return code;
    if (uint32_t code = ListIndex(p.table9, pass.slot_lists[1].header, 0, true, g1)) return code;
    const SlotGroup* steps = Group(k, 0, g0);
    const SlotGroup* ranges = Group(k, 1, g1);
    if (steps == nullptr) return lc::kNoSlotList0;
    if (ranges == nullptr) return lc::kNoSlotList1;
    const RunEntry* runs = RunOf(p, steps->entries[0].run_ref);
    const Slot& first = ranges->entries[0];
    if (runs == nullptr || slot.variant >= first.pair_refs.count) return lc::kTableIndex;
    const uint16_t pairRef = first.pair_refs.entries[slot.variant];
    if (pairRef >= p.table6.count || pairRef >= slot.rangeCount) return lc::kTableIndex;
    const RangeList& pairs = slot.ranges[pairRef];
    if (pairs.count == 0 || pairs.pairs == nullptr) return lc::kPlanEmptyRange;
    if (uint32_t code = ListIndex(p.table9, runs->header, 0, true, runIndex)) return code;
    if (uint32_t code = ListIndex(p.table9, p.table6.entries[pairRef].header, 0, true, rangePhase)) return code;
    int64_t line = 0;
    bool disabled = false;
    if (uint32_t code = FirstLine(k, 4, m.baseLine, line, disabled)) return code;
    if (disabled) return kOk;
    int64_t low = INT32_MAX, high = -1;
    for (int32_t j = 0; j < std::max(row.passSpan, 1); ++j) {
      int64_t at = 0;
      if (uint32_t code = AdvanceByRuns(*runs, static_cast<uint16_t>(runIndex), j, line, at)) return code;
      const IntPair& pair = pairs.pairs[PositiveModulo(int64_t{rangePhase} + j, pairs.count)];
      const int64_t printed = std::clamp<int64_t>(at + int64_t{row.pitch} * pair.first, 0, slot.geometry.lastLineB);
      low = std::min(low, printed);
      high = std::max(high, printed);
    }
    if (high - low < row.pitch) high = low;
    m.lowLine0 = static_cast<int32_t>(low);
    m.highLine0 = static_cast<int32_t>(high);
    return kOk;
  }

  // Finds the range group of entry k and the last pass of its phase table. It walks the runs of
  // the step that ChooseStep stored, so it must come after that call, and after the table's first
  // line and first pass have been set.
  uint32_t PhaseStep(int32_t k) {
    PatternEntry& e = slot.entries[k];
    PhaseTable& t = slot.phases[k];
    int32_t gi = 0;
    if (uint32_t code = ListIndex(p.table9, p.passes[k].slot_lists[1].header, e.startPhase, true, gi)) return code;
    const SlotGroup* g = Group(k, 1, gi);
    if (g == nullptr) return lc::kNoSlotList1;
    const Slot& first = g->entries[0];
    t.group = static_cast<uint16_t>(gi);
    RangeInfo& r = t.ranges[gi];
    r.enabled = 1;
    r.firstRel = t.firstRel;
    r.firstLine = t.firstLine;
    const PairEntry* pe = nullptr;
    if (slot.variant < first.pair_refs.count && first.pair_refs.entries[slot.variant] < p.table6.count) {
      pe = &p.table6.entries[first.pair_refs.entries[slot.variant]];
    }
    if (pe == nullptr) return lc::kTableIndex;
    int32_t phase = 0;
    if (uint32_t code = ListIndex(p.table9, pe->header, e.startPhase, true, phase)) return code;
    r.rangePhase = static_cast<uint16_t>(phase);
    // A list-1 slot may list no end mark: that is bad data, not a read past its list.
    if (first.mark_refs_b.count == 0 || first.mark_refs_b.entries == nullptr) return lc::kPhaseNoMark;
    const MarkEntry* mark = Mark(first.mark_refs_b.entries[0]);
    if (mark == nullptr) return lc::kTableIndex;
    const SlotGroup* sg = Group(k, 0, e.stepChoice);
    RunWalk walk{sg != nullptr ? RunOf(p, sg->entries[0].run_ref) : nullptr, t.firstLine, t.firstRel,
                 e.steps[e.stepChoice].runIndex, Extra(), 0};
    int64_t end = 0;
    if (uint32_t code = PassOfLine(Place(k), {mark->mark_a, mark->mark_b, mark->mark_value}, walk, end)) return code;
    LimitEntry limit{};
    if (uint32_t code = Limits(first.limit_ref, limit)) return code;
    end = Bound(end, t.firstRel, limit);
    // Leaves room for one step in either direction, since callers form the pass after or before
    // this end in 32 bits.
    if (end > INT32_MAX - 1 || end < INT32_MIN + 1) return lc::kValueOverflow;
    r.endRel = t.lastRel = static_cast<int32_t>(end);
    t.passCount = Clamp32(end - t.firstRel + 1);
    return kOk;
  }

  uint32_t EntryLine(int32_t k, int64_t first, int32_t count, int64_t& line) {
    const PatternEntry& e = slot.entries[k];
    const SlotGroup* g = Group(k, 0, e.stepChoice);
    const RunEntry* runs = g != nullptr ? RunOf(p, g->entries[0].run_ref) : nullptr;
    if (runs == nullptr) return lc::kTableIndex;
    return AdvanceByRuns(*runs, e.steps[e.stepChoice].runIndex, count - 1, first, line);
  }

  // The step of entry k: its slot-list-0 group at the start phase, the case check (when asked),
  // its run index and its end.
  uint32_t ChooseStep(int32_t k, bool caseCheck, bool& holds) {
    PatternEntry& e = slot.entries[k];
    int32_t choice = 0;
    if (uint32_t code = ListIndex(p.table9, p.passes[k].slot_lists[0].header, e.startPhase, true, choice)) return code;
    const SlotGroup* g = Group(k, 0, choice);
    if (g == nullptr) return lc::kNoSlotList0;
    // Stored before the case check because PhaseStep, EntryLine and the member tables find the
    // entry's runs and run index through it.
    e.stepChoice = static_cast<uint16_t>(choice);
    StepInfo& step = e.steps[choice];
    step.group = g;
    holds = true;
    if (caseCheck) {
      if (uint32_t code = CaseCheck(k, g->entries[0].case_refs, holds)) return code;
    }
    step.enabled = holds ? 1 : 0;
    if (!holds) return kOk;
    if (p.table3.count == 0) return lc::kStepNoRuns;
    const RunEntry* runs = RunOf(p, g->entries[0].run_ref);
    if (runs == nullptr) return lc::kTableIndex;
    int32_t runIndex = 0;
    if (uint32_t code = ListIndex(p.table9, runs->header, e.startPhase, true, runIndex)) return code;
    step.runIndex = static_cast<uint16_t>(runIndex);
    step.firstRel = e.firstRel;
    step.firstLine = e.firstLine;
    int64_t end = 0;
    if (uint32_t code = StepEnd(k, g->entries[0], step, end)) return code;
    // The next entry starts at this pass plus one, which has to fit into 32 bits.
    if (end > INT32_MAX - 1) return lc::kValueOverflow;
    step.endRel = static_cast<int32_t>(end);
    return kOk;
  }

  // A close of kind 5: the entries are chosen again against the slot's new end line, from the
  // last back to the first one that still has passes.
  uint32_t CloseAtEnd() {
    // Stays at 2 if no entry is left with passes. CloseAtEndOf then builds no tables, and
    // PassRange passes the slot over.
    slot.laidOut = 2;
    atClose = true;
    const int64_t relative = int64_t{s.passNo} - slot.startPass;
    for (int32_t k = slot.passCount - 1; k >= 0; --k) {
      PatternEntry& e = slot.entries[k];
      if (!e.enabled) continue;
      bool holds = true;
      // The cases are asked only for an entry whose first pass still lies ahead. One that has
      // begun skips them and so cannot be switched off by a case.
      if (uint32_t code = ChooseStep(k, relative < e.firstRel, holds)) return code;
      PhaseTable& t = slot.phases[k];
      if (holds) {
        StepInfo& step = e.steps[e.stepChoice];
        // Three outcomes: the step still reaches the first pass and keeps its new end; it does
        // not, but this is the first entry, which is then given exactly one pass; or the entry is
        // left with none.
        if (step.endRel >= e.firstRel) {
          e.lastRel = step.endRel;
        } else if (e.prevEntry < 0) {
          e.lastRel = step.endRel = e.firstRel;
        } else {
          e.lastRel = e.firstRel - 1;
        }
        e.passCount = e.lastRel - e.firstRel + 1;
        if (uint32_t code = PhaseStep(k)) return code;
        // The phase table must not run on past the entry's new end. Both start at the same pass,
        // so an entry without passes gets an empty table here, fails the next test and is dropped,
        // and the search goes on to the entry before it.
        if (t.lastRel > e.lastRel) {
          t.lastRel = e.lastRel;
          t.passCount = t.lastRel - t.firstRel + 1;
        }
        if (t.lastRel >= t.firstRel) {
          if (t.passCount < e.passCount) return lc::kClosePhaseShort;
          // Entries behind this one were dropped in earlier rounds, so its last pass is the last
          // pass of the whole slot.
          slot.lastRel = e.lastRel;
          int64_t line = e.baseLine;
          if (e.passCount > 0) {
            if (uint32_t code = EntryLine(k, e.firstLine, e.passCount, line)) return code;
          }
          e.endLine = Clamp32(line);
          slot.laidOut = 1;
          return kOk;
        }
      }
      t.enabled = 0;
      slot.members[k].enabled = 0;
      e.enabled = 0;
      if (e.prevEntry >= 0) slot.entries[e.prevEntry].nextEntry = -1;
      if (e.prevRunning >= 0) slot.entries[e.prevRunning].nextEntry = -1;
    }
    return kOk;
  }

  // Lays out entry k behind prev, the last enabled entry, or at the row's start when prev is -1.
  // The entry is enabled and linked only at the very end, so each earlier return leaves it out and
  // the next entry follows the same predecessor. stop ends the slot's layout.
  uint32_t Entry(int32_t k, int32_t prev, uint8_t kind, bool& stop) {
    PatternEntry& e = slot.entries[k];
    PhaseTable& t = slot.phases[k];
    const PatternPass& pass = p.passes[k];
    const PatternEntry* P = prev >= 0 ? &slot.entries[prev] : nullptr;
    e.startPhase = 0;
    if (pass.pass_option.present == 1) {
      int64_t f = 0;
      // Option kind 1 continues the predecessor's cycle, which comes down to its start phase plus
      // its pass count. After phase 3 and passes 10 to 16 this is 16 + 3 - 10 + 1 = 10, and with a
      // cycle of 8 and no added value the entry starts at phase 2.
      if (pass.pass_option.opt_kind == 1) f = P != nullptr ? int64_t{P->lastRel} + P->startPhase - P->firstRel + 1 : 0;
      else if (pass.pass_option.opt_kind != 0) return lc::kPassOptionKind;
      e.startPhase = static_cast<int32_t>(PositiveModulo(f + pass.pass_option.opt_value, Cycle()));
    } else if (pass.pass_option.present != 0) {
      return lc::kPassOptionPresent;
    }
    int64_t firstLine = 0;
    bool disabled = false;
    // A predecessor that has no passes but reaches the bottom hands its own first line on
    // unchanged, without a step of this entry.
    if (P != nullptr && P->passCount <= 0 && P->reachesBottom == 1) {
      e.baseLine = P->firstLine;
      firstLine = P->firstLine;
    } else {
      e.baseLine = P != nullptr ? P->endLine : row.startLine;
      if (uint32_t code = FirstLine(k, P != nullptr ? 0 : selector, e.baseLine, firstLine, disabled)) return code;
      if (disabled) return kOk;
    }
    // The entry would begin beyond the slot's end line, so it and whatever follows it are left
    // out.
    if (firstLine > slot.endLine) {
      stop = true;
      return kOk;
    }
    if (firstLine < INT32_MIN || firstLine > INT32_MAX) return lc::kValueOverflow;
    e.firstLine = t.firstLine = static_cast<int32_t>(firstLine);
    if (P == nullptr) slot.instanceFirstLine = e.firstLine;
    // Passes run on without a gap. A predecessor without passes has its last pass one before its
    // first, so this entry then gets the same first pass.
    e.firstRel = t.firstRel = P != nullptr ? P->lastRel + 1 : 0;
    if (uint32_t code = RepeatData(k)) return code;
    bool holds = true;
    if (uint32_t code = ChooseStep(k, true, holds)) return code;
    if (!holds) return kOk;
    const StepInfo& step = e.steps[e.stepChoice];
    // No passes are written as a last pass one before the first, which makes the count 0 and never
    // negative.
    e.lastRel = step.endRel >= e.firstRel ? step.endRel : e.firstRel - 1;
    e.passCount = e.lastRel - e.firstRel + 1;
    // Only a range whose second side is a page position, kind 1 or 2, can reach the bottom, and it
    // does so from lastLineA on.
    e.reachesBottom = 0;
    if (pass.range_header.count > 0 && pass.ranges != nullptr) {
      int32_t ri = 0;
      if (uint32_t code = ListIndex(p.table9, pass.range_header, e.startPhase, true, ri)) return code;
      const RangePair& pair = pass.ranges[ri];
      if (pair.second_kind == 1 || pair.second_kind == 2) {
        int64_t line = 0;
        const int64_t value = int64_t{pair.second_value} + (pair.second_kind == 2 ? row.position : 0);
        if (uint32_t code = GeometryPosition(slot.geometry, pair.second_mode, value, line)) return code;
        e.reachesBottom = line >= slot.geometry.lastLineA ? 1 : 0;
      }
    }
    // An instance does not begin with an entry that neither prints nor reaches the bottom; behind
    // another entry such an entry may still be enabled.
    if (P == nullptr && e.passCount <= 0 && e.reachesBottom == 0) return kOk;
    if (uint32_t code = PhaseStep(k)) return code;
    if (t.lastRel < t.firstRel) return kOk;
    if (t.passCount < e.passCount) return lc::kPhaseShort;
    e.enabled = t.enabled = 1;
    slot.members[k].enabled = 1;
    slot.lastRel = std::max(slot.lastRel, e.lastRel);
    // Without passes the end line is the base line, so the next entry is placed as if this one
    // were not there.
    int64_t line = e.baseLine;
    if (e.passCount > 0) {
      if (uint32_t code = EntryLine(k, e.firstLine, e.passCount, line)) return code;
    }
    int64_t lastPassLine = e.firstLine;
    if (uint32_t code = EntryLine(k, e.firstLine, t.passCount, lastPassLine)) return code;
    if (line < INT32_MIN || line > INT32_MAX || lastPassLine < INT32_MIN || lastPassLine > INT32_MAX) return lc::kValueOverflow;
    e.endLine = static_cast<int32_t>(line);
    t.lastPassLine = static_cast<int32_t>(lastPassLine);
    e.prevEntry = prev;
    if (P != nullptr) slot.entries[prev].nextEntry = k;
    else slot.firstEntry = k;
    slot.laidOut = 1;
    // A layout of kind 1 wants nothing beyond the first entry that has passes.
    if (kind == 1 && e.passCount > 0) stop = true;
    return kOk;
  }

  // Takes the repeat rule named by the pass's marks of kind 0. Without the rule table the entry
  // simply has no repeat; with several such marks the last one wins.
  uint32_t RepeatData(int32_t k) {
    PatternEntry& e = slot.entries[k];
    e.repeatFlag = 0;
    e.repeatCount = 0;
    e.repeatRecord = nullptr;
    const auto* rules = FindItemAs<PassRuleTable>(s.engine, kItemPassRuleTable);
    if (rules == nullptr || rules->present != 1) return kOk;
    if (rules->entries == nullptr && rules->count > 0) return lc::kRepeatNoPayload;
    const PatternPass& pass = p.passes[k];
    for (uint16_t m = 0; m < pass.mark_count && pass.marks != nullptr; ++m) {
      if (pass.marks[m].mark_kind != 0) continue;
      const uint16_t index = pass.marks[m].mark_value;
      if (index >= rules->count) return lc::kRepeatIndex;
      if (rules->entries[index].type != 0) return lc::kRepeatType;
      e.repeatFlag = 1;
      e.repeatCount = 2;
      e.repeatRecord = rules->entries[index].record;
    }
    return kOk;
  }

  // Links each enabled entry to the nearest ones that have at least one pass, while prevEntry and
  // nextEntry also stop at empty ones. If entry 1 is enabled without passes between 0 and 2, entry
  // 2 has prevEntry 1 but prevRunning 0.
  void LinkRunning() {
    for (int32_t k = 0; k < slot.passCount; ++k) {
      PatternEntry& e = slot.entries[k];
      e.prevRunning = e.nextRunning = -1;
      if (!e.enabled) continue;
      for (int32_t j = k - 1; j >= 0 && e.prevRunning < 0; --j) {
        if (slot.entries[j].enabled && slot.entries[j].lastRel >= slot.entries[j].firstRel) e.prevRunning = j;
      }
      for (int32_t j = k + 1; j < slot.passCount && e.nextRunning < 0; ++j) {
        if (slot.entries[j].enabled && slot.entries[j].lastRel >= slot.entries[j].firstRel) e.nextRunning = j;
      }
    }
  }

  // Marks every limit as not yet set. LimitSearch fills only limits that still carry this marker,
  // so values from an earlier layout must not remain.
  void OpenLimits() {
    for (int32_t k = 0; k < slot.passCount; ++k) {
      for (int32_t v = 0; v < row.passSpan; ++v) slot.members[k].limits[v] = LinePair{kNoPosition, kNoPosition};
    }
  }

  // Places one member in three moves: find a reference pass and its line, look up the list phases
  // for that pass, then let the marks fix the first and last pass and carry line and phases over
  // to the first. Returning early without an error leaves the member disabled.
  uint32_t MemberOf(int32_t k, MemberInfo& m) {
    const PatternEntry& e = slot.entries[k];
    const PhaseTable& t = slot.phases[k];
    const Slot& ms = *m.slot;
    m.enabled = 0;
    bool holds = true;
    if (uint32_t code = CaseCheck(k, ms.case_refs, holds)) return code;
    if (!holds) return kOk;
    if (p.table1.count == 0 || p.table1.entries == nullptr) return lc::kNoTable1;
    if (ms.value_ref >= p.table1.count) return lc::kTable1Index;
    const OptionalValue& start = p.table1.entries[ms.value_ref];
    // c is the reference pass: the table's first pass, or an offset from its first (kind 0) or
    // last pass (kind 1). With passes 10 to 16, kind 1 and value -2 give pass 14.
    int64_t c = t.firstRel;
    if (start.present == 1) {
      if (start.opt_kind == 0) c = int64_t{start.opt_value} + t.firstRel;
      else if (start.opt_kind == 1) c = int64_t{start.opt_value} + t.lastRel;
      else return lc::kMemberStartKind;
    } else if (start.present != 0) {
      return lc::kMemberStartPresent;
    }
    if (p.table2.count == 0 || p.table2.entries == nullptr) return lc::kNoTable2;
    int32_t bi = 0;
    if (uint32_t code = ListIndex(p.table9, ms.value_refs.header, e.startPhase, false, bi)) return code;
    if (ms.value_refs.refs == nullptr || ms.value_refs.refs[bi] >= p.table2.count) return lc::kTableIndex;
    const OptionalValue& baseSpec = p.table2.entries[ms.value_refs.refs[bi]];
    int64_t base = t.firstLine;
    if (baseSpec.present == 1) {
      switch (baseSpec.opt_kind) {
        // Kind 0 follows the entry's own runs to the reference pass, so the member starts from the
        // line where the head stands in that pass.
        case 0: {
          if (p.table3.count == 0) return lc::kMemberNoRuns;
          int64_t line = 0;
          const SlotGroup* g = Group(k, 0, e.stepChoice);
          const RunEntry* runs = g != nullptr ? RunOf(p, g->entries[0].run_ref) : nullptr;
          if (runs == nullptr) return lc::kTableIndex;
          if (uint32_t code = AdvanceByRuns(*runs, e.steps[e.stepChoice].runIndex, c - t.firstRel, t.firstLine, line)) return code;
          base = baseSpec.opt_value + line;
          break;
        }
        case 1: base = int64_t{baseSpec.opt_value} + t.firstLine; break;
        case 2: base = int64_t{baseSpec.opt_value} + t.lastPassLine; break;
        // Without a running predecessor the value is dropped and the member starts at the table's
        // first line.
        case 3: base = e.prevRunning < 0 ? t.firstLine : int64_t{baseSpec.opt_value} + e.baseLine; break;
        default: return lc::kMemberBaseKind;
      }
    } else if (baseSpec.present != 0) {
      return lc::kMemberBasePresent;
    }
    // The cycle phase at the reference pass: start phase 3 and a reference two passes after the
    // first give 5 in a cycle of 8. The positive modulo matters because the reference may lie
    // before the first pass.
    const int64_t b = PositiveModulo(e.startPhase + (c - t.firstRel), Cycle());
    const RunEntry* runs = RunOf(p, ms.run_ref);
    if (runs == nullptr) return lc::kTableIndex;
    if (slot.variant >= ms.pair_refs.count || slot.variant >= ms.index_refs.count) return lc::kRowVariant;
    const uint16_t pairRef = ms.pair_refs.entries[slot.variant];
    const uint16_t indexRef = ms.index_refs.entries[slot.variant];
    if (pairRef >= p.table6.count || indexRef >= p.table8.count) return lc::kTableIndex;
    const IndexEntry& ie = p.table8.entries[indexRef];
    int32_t runIndex = 0, rangePhase = 0, channelPhase = 0, layerPhase = 0;
    if (uint32_t code = ListIndex(p.table9, runs->header, static_cast<int32_t>(b), false, runIndex)) return code;
    if (uint32_t code = ListIndex(p.table9, p.table6.entries[pairRef].header, static_cast<int32_t>(b), false, rangePhase)) return code;
    // MemberTables divides by this count, so an empty channel list must be refused here.
    if (ie.count == 0) return lc::kMemberChannelsEmpty;
    if (uint32_t code = ListIndex(p.table9, ListHeader{ie.count, ie.flag, ie.value}, static_cast<int32_t>(b), false, channelPhase)) return code;
    const LayerEntry* layer = nullptr;
    if (ms.slot_kind == 2) {
      if (ms.layer_ref >= p.table7.count || p.table7.entries == nullptr) return lc::kLayerNoEntry;
      layer = &p.table7.entries[ms.layer_ref];
      if (layer->header.count > 0) {
        if (uint32_t code = ListIndex(p.table9, layer->header, static_cast<int32_t>(b), false, layerPhase)) return code;
      }
    }
    // First and last relative pass from the member's marks, walking its own runs.
    RunWalk walk{runs, base, c, static_cast<uint16_t>(runIndex), Extra(), 1};
    int64_t first = t.firstRel;
    if (ms.mark_refs_a.count > 0) {
      // With start marks the latest of them wins, and none can put the start before pass 0: marks
      // at 3 and 7 give 7. Without marks the table's first pass stays.
      first = 0;
      for (uint16_t i = 0; i < ms.mark_refs_a.count; ++i) {
        const MarkEntry* mark = Mark(ms.mark_refs_a.entries[i]);
        if (mark == nullptr) return lc::kTableIndex;
        int64_t pass = 0;
        if (uint32_t code = PassOfLine(Place(k), {mark->mark_a, mark->mark_b, mark->mark_value}, walk, pass)) return code;
        first = std::max(first, pass);
      }
    }
    int64_t last = t.lastRel;
    walk.direction = 0;
    if (ms.mark_refs_b.count > 0) {
      // The earliest end mark whose tags hold wins. If none holds, kNoEnd is left for the limit
      // entry to cut.
      last = kNoEnd;
      for (uint16_t i = 0; i < ms.mark_refs_b.count; ++i) {
        const MarkEntry* mark = Mark(ms.mark_refs_b.entries[i]);
        if (mark == nullptr) return lc::kTableIndex;
        uint32_t code = kOk;
        if (!TagsHold(k, *mark, code)) {
          if (code != kOk) return code;
          continue;
        }
        int64_t pass = 0;
        if (uint32_t c2 = PassOfLine(Place(k), {mark->mark_a, mark->mark_b, mark->mark_value}, walk, pass)) return c2;
        last = std::min(last, pass);
      }
    }
    LimitEntry limit{};
    if (uint32_t code = Limits(ms.limit_ref, limit)) return code;
    last = Bound(last, first, limit);
    if (last < 0 || last < first) return kOk;
    if (first < 0) first = 0;
    if (last > INT32_MAX - 1) return lc::kValueOverflow;
    // base belongs to the reference pass c, so it is moved along the runs by the passes between c
    // and the member's first pass. Leaving this out would shift each line the member prints.
    int64_t moved = base;
    if (first != c) {
      if (uint32_t code = AdvanceByRuns(*runs, static_cast<uint16_t>(runIndex), first - c, base, moved)) return code;
    }
    m.enabled = 1;
    m.firstRel = static_cast<int32_t>(first);
    m.lastRel = static_cast<int32_t>(last);
    m.baseLine = Clamp32(moved);
    // The list phases were looked up for pass c as well, so each is carried on to the first pass
    // within the length of its own list. They have to move together with the line above.
    int32_t pos = 0;
    if (uint32_t code = CyclePosition(first, c, runs->header.count, runIndex, pos)) return code;
    m.runIndex = static_cast<uint16_t>(pos);
    if (uint32_t code = CyclePosition(first, c, std::max<int64_t>(p.table6.entries[pairRef].header.count, 1), rangePhase, pos)) return code;
    m.rangePhase = static_cast<uint16_t>(pos);
    if (uint32_t code = CyclePosition(first, c, ie.count, channelPhase, pos)) return code;
    m.channelPhase = static_cast<uint16_t>(pos);
    m.layerPhase = 0;
    if (layer != nullptr && layer->header.count > 0) {
      if (uint32_t code = CyclePosition(first, c, layer->header.count, layerPhase, pos)) return code;
      m.layerPhase = static_cast<uint16_t>(pos);
    }
    return kOk;
  }

  // Builds the list of different channels that the enabled members use in each phase of the cycle.
  // Phase 0 is the earliest first pass of any member, which is why a first loop places them all
  // before the second can sort their channels in.
  uint32_t MemberTables(int32_t k) {
    MemberTable& mt = slot.members[k];
    const PatternEntry& e = slot.entries[k];
    if (!e.enabled) return kOk;
    int32_t gi = 0;
    if (uint32_t code = ListIndex(p.table9, p.passes[k].slot_lists[2].header, e.startPhase, false, gi)) return code;
    mt.group = static_cast<uint16_t>(gi);
    mt.list2First = INT32_MAX;
    mt.list2Last = -1;
    for (int32_t ph = 0; ph < Cycle(); ++ph) mt.channelCount[ph] = 0;
    GroupMembers& members = mt.groups[gi];
    for (uint16_t i = 0; i < members.count; ++i) {
      MemberInfo& m = members.members[i];
      if (uint32_t code = MemberOf(k, m)) return code;
      if (!m.enabled) continue;
      mt.list2First = std::min(mt.list2First, m.firstRel);
      mt.list2Last = std::max(mt.list2Last, m.lastRel);
    }
    const int32_t values = std::max<int32_t>(s.passValue, 1);
    for (uint16_t i = 0; i < members.count; ++i) {
      const MemberInfo& m = members.members[i];
      if (!m.enabled) continue;
      const IndexEntry& ie = p.table8.entries[m.slot->index_refs.entries[slot.variant]];
      // One full cycle is enough per member, even if its last pass comes sooner. With the earliest
      // pass at 10 and a cycle of 8, pass 21 belongs to phase 3.
      for (int64_t j = m.firstRel; j < int64_t{m.firstRel} + Cycle(); ++j) {
        const int64_t ph = PositiveModulo(j - mt.list2First, Cycle());
        // Reads the channel list from the member's phase at its first pass: first pass 10, phase 2
        // and three channels give index (12 + 2 - 10) % 3 = 1 for pass 12.
        const int16_t channel = ie.first[(j + m.channelPhase - m.firstRel) % ie.count];
        if (channel >= s.passValue) return lc::kMemberChannel;
        int16_t* list = mt.channels + ph * values;
        uint16_t& count = mt.channelCount[ph];
        if (std::find(list, list + count, channel) == list + count && count < values) list[count++] = channel;
      }
    }
    return kOk;
  }

  // Runs the pass planner itself as a probe over one cycle and records which value indexes each
  // phase serves. It needs the member tables and the run links, so Tables calls it after both
  // exist.
  uint32_t PhaseTables(int32_t k) {
    PhaseTable& t = slot.phases[k];
    if (!slot.entries[k].enabled) return kOk;
    t.valuesReady = 0;
    const int32_t values = std::max<int32_t>(s.passValue, 1);
    for (int32_t v = 0; v < row.passSpan; ++v) t.valueCounts[v] = ValueCount{};
    for (int32_t kk = 0; kk < Cycle(); ++kk) {
      t.phaseValueCount[kk] = 0;
      const int64_t page = int64_t{slot.startPass} + t.firstRel + kk;
      if (page > INT32_MAX) return lc::kValueOverflow;
      PlanTarget target{rowIndex, &slot, k, 0, 0, 0, 0};
      uint8_t prints = 0;
      // 0x1FF sets the nine plan flags from kKeepPassResults to kNoSubPassCheck: the probe writes
      // to the spare record and is tied to this row, slot and entry.
      if (uint32_t code = PlanPass(s, 0x1FF, static_cast<int32_t>(page), &target, prints)) return code;
      // The next probe reuses the spare record, so everything needed from it is copied within this
      // round.
      const RowPassRecord& probe = s.spare;
      t.phaseValueCount[kk] = probe.channelCount;
      for (uint16_t c = 0; c < probe.channelCount; ++c) {
        int32_t index = 0;
        if (uint32_t code = NozzleValueIndex(s.passValue, row.pitch, probe.channels[c], probe.line0, index)) return code;
        t.phaseValues[kk * values + c] = index;
        t.valueCounts[index].count++;
        t.valueCounts[index].span = probe.lastNozzle - probe.firstNozzle + 1;
      }
    }
    t.valuesReady = 1;
    return kOk;
  }

  // The line of one side of an entry's range pair (low side: first, high side: second).
  uint32_t SideLine(int32_t k, uint8_t kind, uint8_t mode, int32_t value, bool low, int32_t v, bool& deferred, int64_t& line) {
    const PatternEntry& e = slot.entries[k];
    const int64_t fallback = low ? slot.firstLine : slot.endLine;
    deferred = false;
    if (kind == 1 || kind == 2) return GeometryPosition(slot.geometry, mode, int64_t{value} + (kind == 2 ? row.position : 0), line);
    // Reads the upper limit of the entry before, so LineLimits has to visit the entries in rising
    // order in its first sweep. Mode 1 needs the lower limit of the entry after and waits for the
    // second sweep.
    if (kind == 6 && mode == 0) {
      line = e.prevEntry >= 0 ? int64_t{value} + slot.members[e.prevEntry].limits[v].high : fallback;
      return kOk;
    }
    if (kind == 6 && mode == 1) { deferred = true; return kOk; }
    if ((kind >= 3 && kind <= 5) || (kind >= 9 && kind <= 11)) {
      // Kinds 3 to 5 use the entry's own lines and 9 to 11 those of its phase table; within each
      // set the three kinds mean this entry, the running one before and the running one after.
      const int32_t which = (kind == 3 || kind == 9) ? k : ((kind == 4 || kind == 10) ? e.prevRunning : e.nextRunning);
      if (which < 0) { line = fallback; return kOk; }
      return SpanLine(slot, which, kind <= 5, mode, int64_t{row.pitch} * (row.nozzles - 1), value, line);
    }
    // Kind 0 and kinds from 12 on: the slot's own lines.
    line = fallback;
    return kOk;
  }

  // One side of an entry's limits from the lines its own passes print, probed over at most two
  // cycles from one end of the entry; value indexes no probe reaches are skipped on that side.
  uint32_t LimitSearch(int32_t k, uint8_t kind, uint8_t mode, int32_t value, bool low) {
    if (mode > 7) return lc::kLimitSearchMode;
    const PatternEntry& e = slot.entries[k];
    const PhaseTable& t = slot.phases[k];
    const int64_t first = kind == 7 ? e.firstRel : t.firstRel;
    const int64_t last = kind == 7 ? e.lastRel : t.lastRel;
    // These modes probe from the first pass onward, the others from the last pass backward. Modes
    // 0 to 3 take the line of the first nozzle (even) or last nozzle (odd); modes 4 to 7 look
    // along the nozzles that print.
    const bool forward = mode == 0 || mode == 1 || mode == 4 || mode == 5;
    const int64_t span = 2 * int64_t{Cycle()};
    const int64_t from = forward ? first : last;
    // With a cycle of 8 and first pass 10, the forward search covers passes 10 to 25. It may leave
    // the entry but not the passes of the slot.
    const int64_t to = forward ? std::min<int64_t>(slot.lastRel, first + span - 1) : std::max<int64_t>(slot.firstRel, last - span + 1);
    LinePair* limits = slot.members[k].limits;
    int32_t set = 0;
    // The first usable line for a value index wins, so the probing direction decides the result. A
    // low limit beyond the slot's end line, or a high one before its first line, is not taken and
    // leaves the index open for a later pass; other lines are pulled into the slot.
    auto take = [&](int32_t v, int64_t line) {
      if (v < 0 || v >= row.passSpan) return;
      int32_t& target = low ? limits[v].low : limits[v].high;
      if (target != kNoPosition) return;
      if (low && line <= slot.endLine) target = Clamp32(std::max<int64_t>(line, slot.firstLine));
      else if (!low && line >= slot.firstLine) target = Clamp32(std::min<int64_t>(line, slot.endLine));
      else return;
      ++set;
    };
    const int32_t values = std::max<int32_t>(s.passValue, 1);
    for (int64_t a = from; forward ? a <= to : a >= to; a += forward ? 1 : -1) {
      if (set >= row.passSpan) break;
      const int64_t page = a + slot.startPass;
      if (page < INT32_MIN || page > INT32_MAX) return lc::kValueOverflow;
      PlanTarget target{rowIndex, &slot, k, 0, 0, 0, 0};
      uint8_t prints = 0;
      // The same flags as in PhaseTables but without kNoCompletion.
      if (uint32_t code = PlanPass(s, 0x1EF, static_cast<int32_t>(page), &target, prints)) return code;
      const RowPassRecord& probe = s.spare;
      if (!prints) continue;
      if (mode <= 3) {
        const int64_t line = (mode == 0 || mode == 2) ? probe.line0 : int64_t{probe.line0} + int64_t{row.pitch} * (row.nozzles - 1);
        for (uint16_t c = 0; c < probe.channelCount && c < values; ++c) take(probe.channelValues[c], line);
        continue;
      }
      if (probe.doneFirst < 0 || probe.doneLast < probe.doneFirst) continue;
      const bool upward = mode == 4 || mode == 6;
      int32_t changes = 0;
      int32_t previous = -1;
      for (int64_t n = upward ? probe.doneFirst : probe.doneLast; upward ? n <= probe.doneLast : n >= probe.doneFirst;
           n += upward ? 1 : -1) {
        if (probe.nozzleKind[n] != 1 && probe.nozzleKind[n] != 2) continue;
        // With a pattern set value below 2 the record holds a single channel for all nozzles, so
        // only index 0 exists.
        const int16_t channel = probe.nozzleChannel[s.patternSetValue >= 2 ? n : 0];
        // Only a change of channel is worth a look: nozzles with channels 0 0 1 1 cause two, at
        // the first and third. The loop ends once there were as many changes as the pass has
        // channels.
        if (channel == previous) continue;
        previous = channel;
        const int64_t line = int64_t{probe.line0} + n * row.pitch;
        int32_t v = 0;
        if (uint32_t code = NozzleValueIndex(s.passValue, row.pitch, channel, Clamp32(line), v)) return code;
        take(v, line + value);
        if (++changes >= probe.channelCount) break;
      }
    }
    // An index that no probe reached changes from open to skipped, so ResolveOverlaps drops that
    // pair.
    for (int32_t v = 0; v < row.passSpan; ++v) {
      int32_t& target = low ? limits[v].low : limits[v].high;
      if (target == kNoPosition) target = kSkipLimit;
    }
    return kOk;
  }

  // The tables that finish a laid-out slot once its running entries are linked: open limits,
  // every entry's member and phase tables, then the line limits drawn from them.
  uint32_t Tables() {
    OpenLimits();
    for (int32_t k = 0; k < slot.passCount; ++k) {
      if (uint32_t code = MemberTables(k)) return code;
    }
    for (int32_t k = 0; k < slot.passCount; ++k) {
      if (uint32_t code = PhaseTables(k)) return code;
    }
    return LineLimits();
  }

  uint32_t LineLimits() {
    // Two sweeps: the first goes up through the entries and sets what can be known at once, the
    // second goes down and sets the sides that depend on the lower limit of the next entry. Going
    // down lets such limits build on one another.
    for (int32_t pass = 0; pass < 2; ++pass) {
      for (int32_t step = 0; step < slot.passCount; ++step) {
        const int32_t k = pass == 0 ? step : slot.passCount - 1 - step;
        const PatternEntry& e = slot.entries[k];
        if (!e.enabled) continue;
        const PatternPass& pp = p.passes[k];
        if (pp.range_header.count == 0 || pp.ranges == nullptr) continue;
        int32_t ri = 0;
        if (uint32_t code = ListIndex(p.table9, pp.range_header, e.startPhase, true, ri)) return code;
        const RangePair& pair = pp.ranges[ri];
        if (pass == 0) {
          // Data-driven sides set every value index at once.
          if (pair.first_kind == 7 || pair.first_kind == 8) {
            if (uint32_t code = LimitSearch(k, pair.first_kind, pair.first_mode, pair.first_value, true)) return code;
          }
          if (pair.second_kind == 7 || pair.second_kind == 8) {
            if (uint32_t code = LimitSearch(k, pair.second_kind, pair.second_mode, pair.second_value, false)) return code;
          }
        }
        for (int32_t v = 0; v < row.passSpan; ++v) {
          LinePair& limit = slot.members[k].limits[v];
          for (int side = 0; side < 2; ++side) {
            const bool low = side == 0;
            const uint8_t kind = low ? pair.first_kind : pair.second_kind;
            const uint8_t mode = low ? pair.first_mode : pair.second_mode;
            const int32_t value = low ? pair.first_value : pair.second_value;
            int32_t& target = low ? limit.low : limit.high;
            if (pass == 1) {
              if (kind != 6 || mode != 1) continue;
              const int64_t fallback = low ? slot.firstLine : slot.endLine;
              target = Clamp32(e.nextEntry >= 0 ? int64_t{value} + slot.members[e.nextEntry].limits[v].low : fallback);
              continue;
            }
            if (kind == 7 || kind == 8) continue;
            bool deferred = false;
            int64_t line = 0;
            if (uint32_t code = SideLine(k, kind, mode, value, low, v, deferred, line)) return code;
            if (!deferred) target = Clamp32(line);
          }
        }
      }
    }
    ResolveOverlaps();
    return kOk;
  }

  // The markers are very low numbers that would pass for ordinary lines in a comparison, so this
  // test has to come before any comparison of the limits.
  static bool Marked(const LinePair& l) {
    return l.low == kNoPosition || l.low == kSkipLimit || l.high == kNoPosition || l.high == kSkipLimit;
  }

  // Where two entries claim the same lines, the one later in pass_order keeps them and the earlier
  // one is cut. The outer loop starts with the strongest entry, so each entry has been cut by all
  // stronger ones before it cuts others itself.
  void ResolveOverlaps() {
    const uint16_t n = p.pass_count;
    for (int32_t bo = n - 1; bo >= 1; --bo) {
      const uint16_t b = p.pass_order[bo];
      if (b >= slot.passCount || !slot.entries[b].enabled) continue;
      for (int32_t d0 = bo - 1; d0 >= 0; --d0) {
        const uint16_t d = p.pass_order[d0];
        if (d >= slot.passCount || !slot.entries[d].enabled) continue;
        for (int32_t v = 0; v < row.passSpan; ++v) {
          const LinePair bl = slot.members[b].limits[v];
          LinePair& dl = slot.members[d].limits[v];
          if (Marked(bl) || bl.high < bl.low || Marked(dl) || dl.high < dl.low) continue;
          if (dl.high < slot.firstLine || dl.low > slot.endLine) continue;
          // An entry with a lower number lies above and loses its lower part: 100 to 250 against a
          // stronger 200 to 300 becomes 100 to 199. One with a higher number loses its upper part:
          // 250 to 400 becomes 301 to 400. If the stronger entry covers the slot up to that edge,
          // nothing is left and the pair is skipped.
          if (d < b) {
            if (slot.firstLine >= bl.low) dl.high = kSkipLimit;
            else if (dl.high >= bl.low) dl.high = bl.low - 1;
          } else {
            if (bl.high >= slot.endLine) dl.low = kSkipLimit;
            else if (bl.high >= dl.low) dl.low = bl.high + 1;
          }
        }
      }
    }
    for (int32_t k = 0; k < slot.passCount; ++k) {
      for (int32_t v = 0; v < row.passSpan; ++v) {
        LinePair& l = slot.members[k].limits[v];
        if (Marked(l) || l.high < l.low || l.high < slot.firstLine || l.low > slot.endLine) l = LinePair{kSkipLimit, kSkipLimit};
        // For a skipped pair the high side keeps the marker, while the low side is raised to the
        // slot's first line. Readers should therefore see such a pair as empty because its high
        // lies below its low.
        l.high = std::min(l.high, slot.endLine);
        l.low = std::max(l.low, slot.firstLine);
      }
    }
  }
};

// Joins the passes of the laid-out instances on the primary rows into the page's pass range, then
// probes backward from the end to drop passes that print nothing. Slots with laidOut other than 1
// do not count.
uint32_t PassRange(WeaveLogicState& s) {
  int64_t first = INT32_MAX, last = -1;
  bool start = false;
  for (uint16_t i = 0; i < s.rowCount; ++i) {
    ChannelRow& row = s.rows[i];
    if (row.rowKind != kPrimaryRow) continue;
    if (!start) {
      s.startPosition = row.startLine - row.position;
      start = true;
    }
    for (uint32_t n = 0; n < row.slotCount; ++n) {
      const PatternSlot& slot = row.slots[n];
      if (!slot.used || slot.laidOut != 1) continue;
      const int64_t a = int64_t{slot.startPass} + slot.firstRel, b = int64_t{slot.startPass} + slot.lastRel;
      // An instance without passes has its last pass before its start, so both ends go into both
      // comparisons.
      first = std::min({first, a, b});
      last = std::max({last, a, b});
    }
  }
  if (last > INT32_MAX - 1) return lc::kValueOverflow;
  if (first > last) {
    // No instance is laid out: the page has no pass at all (not a range up to first - 1, which
    // would leave the sequencer preparing empty passes without end).
    s.firstPass = static_cast<int32_t>(std::min<int64_t>(first, INT32_MAX));
    s.lastPass = -1;
    return kOk;
  }
  s.firstPass = static_cast<int32_t>(first);
  s.lastPass = static_cast<int32_t>(last);
  // Must come before the loop below, which may have to probe the whole range when nothing prints.
  if (PassRangeTooLong(s, last - first + 1)) return lc::kPassRangeTooLong;
  // If no pass prints, this value stays and the range ends one before it starts.
  int64_t printing = first - 1;
  for (int64_t pass = last; pass >= first; --pass) {
    uint8_t prints = 0;
    // 0x103 keeps the pass results, uses the spare record and leaves out the sub-pass check; no
    // target is given, so the probe is not tied to one row or slot.
    if (uint32_t code = PlanPass(s, 0x103, static_cast<int32_t>(pass), nullptr, prints)) return code;
    if (prints) {
      printing = pass;
      break;
    }
  }
  s.lastPass = Clamp32(printing);
  for (uint16_t i = 0; i < s.rowCount; ++i) {
    ChannelRow& row = s.rows[i];
    if (row.rowKind != kPrimaryRow) continue;
    for (uint32_t n = 0; n < row.slotCount; ++n) {
      PatternSlot& slot = row.slots[n];
      // The slots are cut to the same end: if the last printing pass is 37, a slot that starts at
      // pass 30 with last relative pass 10 is left with 7.
      if (slot.used && slot.laidOut == 1) slot.lastRel = Clamp32(std::min<int64_t>(slot.lastRel, printing - slot.startPass));
    }
  }
  return kOk;
}

// Derives the rewind range and the watch bytes from the options. It relies on PassRange having set
// lastPass and shortened the slots, and it has to run before PlannerActivate changes planState.
uint32_t RewindAndWatch(WeaveLogicState& s) {
  if (s.options == nullptr) return lc::kRewindNoOptions;
  const PatternSlot* best = nullptr;
  for (uint16_t i = 0; i < s.rowCount; ++i) {
    ChannelRow& row = s.rows[i];
    if (row.rowKind != kPrimaryRow) continue;
    // Among the current slots of the primary rows the one with the most remaining relative passes
    // counts; on a tie the first row wins.
    const PatternSlot* slot = CurrentSlot(row);
    if (slot != nullptr && (best == nullptr || slot->lastRel > best->lastRel)) best = slot;
  }
  // The range 0 to -1 is empty and stays so when no slot or no suitable entry is found.
  s.rewindFirst = 0;
  s.rewindLast = -1;
  if (best != nullptr) {
    s.rewindFirst = best->startPass + best->firstRel;
    int64_t last = -1;
    for (int32_t k = 0; k < best->passCount && best->entries != nullptr; ++k) {
      const int32_t key = best->patternPtr->passes[k].pass_key;
      bool listed = false;
      for (uint16_t v = 0; v < s.options->value_count && s.options->option_values != nullptr; ++v) {
        listed = listed || s.options->option_values[v] == key;
      }
      // The first entry whose key is in the option list ends the rewind range, and later entries
      // are not looked at even if their keys are not listed. With start pass 20 and the last
      // running entry before it ending at 9, the range ends at pass 29.
      if (listed) break;
      const PatternEntry& e = best->entries[k];
      if (e.enabled && e.lastRel >= e.firstRel) last = e.lastRel;
    }
    if (last >= 0) s.rewindLast = Clamp32(std::min<int64_t>(last + best->startPass, s.lastPass));
  }
  const uint8_t* o = s.options->option;
  // planState is 0 until a first activation has succeeded. Later activations find 1 or 2 and so
  // clear the watch bytes that depend on this.
  const bool unplanned = s.planState == 0;
  s.watch[0] = o[1] != 0 && s.rewindLast >= s.rewindFirst;
  s.watch[1] = o[4] != 0 && unplanned;
  s.watch[2] = o[5] != 0;
  s.watch[3] = s.watch[5] = o[6] != 0 && unplanned;
  s.watch[4] = s.watch[6] = o[7] != 0;
  s.watch[7] = o[2] != 0 && unplanned;
  s.watch[8] = o[3] != 0;
  return kOk;
}

} // namespace

// Lays out the slot from scratch with mode as the selector. Kind 0 does everything, kind 1 stops
// at the first entry with passes, and kind 2 links the running entries but builds no tables. kOk
// does not mean success by itself: laidOut is 1 only if an entry was enabled, otherwise it stays
// 2.
uint32_t LayOut(WeaveLogicState& s, uint16_t rowIndex, PatternSlot& slot, uint8_t kind, uint8_t mode) {
  ChannelRow& row = s.rows[rowIndex];
  Layout layout{s, rowIndex, row, slot, *slot.patternPtr, mode};
  slot.lastRel = -1;
  slot.firstRel = 0;
  slot.laidOut = 2;
  slot.firstEntry = -1;
  for (int32_t k = 0; k < slot.passCount; ++k) {
    PatternEntry& e = slot.entries[k];
    // The entry is wiped as a whole, so the pointer to its step array, allocated at job start, has
    // to be carried across.
    StepInfo* steps = e.steps;
    e = PatternEntry{};
    e.steps = steps;
    e.prevEntry = e.nextEntry = e.prevRunning = e.nextRunning = -1;
    PhaseTable& t = slot.phases[k];
    t.enabled = 0;
    t.valuesReady = 0;
    slot.members[k].enabled = 0;
  }
  int32_t prev = -1;
  bool stop = false;
  for (int32_t k = 0; k < slot.passCount && !stop; ++k) {
    // Entries before the slot's start value stay disabled, as the loop above left them.
    if (k < slot.value) continue;
    if (slot.patternPtr->pattern_key <= 0) return lc::kCycleLength;
    if (uint32_t code = layout.Entry(k, prev, kind, stop)) return code;
    if (slot.entries[k].enabled) prev = k;
  }
  if (slot.laidOut != 1 || kind == 1) return kOk;
  layout.LinkRunning();
  if (kind == 2) return kOk;
  return layout.Tables();
}

// The switching's summaries of a new instance: its layout in mode 0 (and in its own mode) taken
// as a probe, and the lines each entry's first pass span prints; the slot is left to be laid out.
uint32_t PrepareSummaries(WeaveLogicState& s, uint16_t rowIndex, PatternSlot& slot) {
  ChannelRow& row = s.rows[rowIndex];
  const uint32_t active = row.activeCount;
  // The probes run with an active count of 1. There is no early return below, so the old count
  // comes back even if a layout fails.
  row.activeCount = 1;
  slot.used = 1;
  auto copy = [&](bool modeZero) {
    for (int32_t k = 0; k < slot.passCount; ++k) {
      const PatternEntry& e = slot.entries[k];
      SwitchSummary& m = slot.summaries[k];
      m.enabled = e.enabled;
      m.baseLine = e.baseLine;
      // Written only by the mode 0 layout, so the value survives the second copy, which overwrites
      // the other layout fields.
      if (modeZero) m.modeZeroFirstLine = e.firstLine;
      m.startPhase = e.startPhase;
      m.passCount = e.passCount;
      m.firstRel = e.firstRel;
      m.lastRel = e.lastRel;
      m.firstLine = e.firstLine;
      m.endLine = e.endLine;
      m.prevRunning = e.prevRunning;
      m.nextRunning = e.nextRunning;
    }
  };
  uint32_t code = kOk;
  // Cleared first because steps of type 4 and some cases read the summaries during the layouts
  // below: the first layout finds them disabled, the second finds the results of the first.
  for (int32_t k = 0; k < slot.passCount; ++k) slot.summaries[k] = SwitchSummary{};
  code = LayOut(s, rowIndex, slot, 2, 0);
  if (code == kOk) copy(true);
  if (code == kOk && (slot.mode == 1 || slot.mode == 2)) {
    code = LayOut(s, rowIndex, slot, 2, slot.mode);
    if (code == kOk) copy(false);
  }
  Layout layout{s, rowIndex, row, slot, *slot.patternPtr, 4};
  for (int32_t k = 0; code == kOk && k < slot.passCount; ++k) {
    SwitchSummary& m = slot.summaries[k];
    if (m.enabled != 1) continue;
    code = layout.SummaryLines(k, m);
    // The list-1 view walks the same range pairs: its lines are those of the list-0 view.
    m.lowLine1 = m.lowLine0;
    m.highLine1 = m.highLine0;
  }
  row.activeCount = active;
  slot.laidOut = 0;
  return code;
}

// Closes the slot at its new end line and then rebuilds links and tables, since dropped entries
// leave stale neighbours and line limits behind. With no entry left there is nothing to rebuild.
uint32_t CloseAtEndOf(WeaveLogicState& s, uint16_t rowIndex, PatternSlot& slot) {
  ChannelRow& row = s.rows[rowIndex];
  Layout layout{s, rowIndex, row, slot, *slot.patternPtr, slot.mode};
  if (uint32_t code = layout.CloseAtEnd()) return code;
  if (slot.laidOut != 1) return kOk;
  layout.LinkRunning();
  return layout.Tables();
}

// Allocates what the planner needs for the whole job, so the row table with its patterns, nozzle
// counts and pass value must be filled before. A failure part way frees nothing; PlannerEndJob
// releases whatever was made.
uint32_t PlannerStartJob(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr) return lc::kPlanStartNoSlot;
  WeaveLogicState* sp = LogicOf(engine);
  if (sp == nullptr || sp->rows == nullptr) return lc::kPlanStartNoState;
  WeaveLogicState& s = *sp;
  const SystemRecord& system = *engine->system;
  if (s.maxNozzles <= 0) return lc::kPlanNoNozzles;
  for (uint16_t i = 0; i < s.rowCount; ++i) {
    ChannelRow& row = s.rows[i];
    for (uint32_t n = 0; row.rowKind == kPrimaryRow && n < row.slotCount; ++n) {
      if (uint32_t code = AllocateSlot(system, row, row.slots[n], s.passValue)) return code;
      if (s.switching == 1) {
        if (uint32_t code = Allocate(system, row.slots[n].passCount, row.slots[n].summaries, lc::kSummaryMemory)) return code;
      }
    }
  }
  const bool perNozzle = s.patternSetValue >= 2;
  uint32_t code = Allocate(system, s.rowCount, s.passRecords, lc::kRecordMemory);
  for (uint16_t i = 0; code == kOk && i < s.rowCount; ++i) {
    code = AllocateRecord(system, s.passRecords[i], s.rows[i].nozzles, s.passValue, perNozzle, s.layerSlotCount, s.maxFollowers);
  }
  // The spare record serves probes of any row, so it is sized for the largest nozzle count.
  if (code == kOk) code = AllocateRecord(system, s.spare, s.maxNozzles, s.passValue, perNozzle, s.layerSlotCount, s.maxFollowers);
  return code;
}

// Accepts a job that never got its state or tables, and treats that as done. It needs the rows and
// their patterns still in place, because the array sizes are read from them.
uint32_t PlannerEndJob(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr) return lc::kPlanEndNoSlot;
  WeaveLogicState* s = LogicOf(engine);
  if (s == nullptr) return kOk;
  const SystemRecord& system = *engine->system;
  for (uint16_t i = 0; s->rows != nullptr && i < s->rowCount; ++i) {
    ChannelRow& row = s->rows[i];
    for (uint32_t n = 0; row.slots != nullptr && n < row.slotCount; ++n) FreeSlot(system, row.slots[n]);
    if (s->passRecords != nullptr) FreeRecord(system, s->passRecords[i], s->layerSlotCount);
  }
  FreeBlock(system, s->passRecords);
  s->passRecords = nullptr;
  FreeRecord(system, s->spare, s->layerSlotCount);
  return kOk;
}

// Brings every used slot whose laidOut is 0 into the plan, then computes the page's pass range
// anew over all slots. A slot that is to be closed must have its laidOut set back to 0 before the
// call, or it is passed over.
uint32_t PlannerActivate(EngineRecord* engine, void* in, void*) {
  if (engine->slots == nullptr) return lc::kActivateNoSlot;
  if (in == nullptr) return lc::kActivateNoRequest;
  WeaveLogicState* sp = LogicOf(engine);
  if (sp == nullptr || sp->passRecords == nullptr) return lc::kActivateNoState;
  WeaveLogicState& s = *sp;
  const uint8_t request = *static_cast<const uint8_t*>(in);
  if (s.slotsRegistered != 1) return lc::kActivateNotRegistered;
  for (uint16_t i = 0; i < s.rowCount; ++i) {
    ChannelRow& row = s.rows[i];
    if (row.rowKind != kPrimaryRow) continue;
    for (uint32_t n = 0; n < row.slotCount; ++n) {
      PatternSlot& slot = row.slots[n];
      if (!slot.used || slot.laidOut != 0) continue;
      if (slot.closeKind > 2) return lc::kActivateCloseKind;
      // Close kind 0 is a new instance. Its summaries, if it has any, must be ready first, because
      // the real layout may read its start lines and cases from them.
      if (slot.closeKind == 0) {
        if (slot.summaries != nullptr) {
          if (uint32_t code = PrepareSummaries(s, i, slot)) return code;
        }
        if (uint32_t code = LayOut(s, i, slot, 0, slot.mode)) return code;
      } else if (slot.closeKind == 2) {
        for (int32_t k = 0; k < slot.passCount; ++k) {
          if (!slot.members[k].enabled) continue;
          for (int32_t v = 0; v < row.passSpan; ++v) {
            LinePair& l = slot.members[k].limits[v];
            // Close kind 2 keeps the entries and their passes as they are and only lowers the
            // upper line limits to the new end line.
            l.high = std::min(l.high, slot.endLine);
          }
        }
        slot.laidOut = 1;
      } else {
        if (uint32_t code = CloseAtEndOf(s, i, slot)) return code;
      }
    }
  }
  // The order matters: RewindAndWatch uses the last pass found here and still needs the old
  // planState, which changes only after both have succeeded.
  if (uint32_t code = PassRange(s)) return code;
  if (uint32_t code = RewindAndWatch(s)) return code;
  // The plan counts as final, state 2, when switching is off or the caller asks for it with
  // request 1; otherwise it is 1.
  s.planState = (s.switching == 0 || request == 1) ? 2 : 1;
  return kOk;
}

} // namespace weave
