// The weave logic's row table: rows from item 4, tilt-corrected positions, followers and the
// slot pools, and the registrations that open and close pattern instances.
#include "RowTable.h"

#include <algorithm>
#include <limits>

#include "EngineMemory.h"
#include "ModuleDispatch.h"
#include "WeaveCodes.h"
#include "WeaveResource.h"

namespace weave {

namespace lc = logiccode;

namespace {

// Starting value for the maxima below. RowOffsets also compares against it to recognise a group in
// which no pair prints.
constexpr int32_t kMaxStart = -2147483647;

// Calls f(slot) for every slot of slot list t of every pass of pattern p.
template <typename F>
void ForEachSlot(const WeavePattern& p, int t, F f) {
  // A count is believed only while its array pointer is set, so a null passes, groups or entries
  // array reads as empty. The callback cannot stop the walk; callers that want to stop early test
  // a captured flag themselves.
  for (uint16_t k = 0; k < p.pass_count && p.passes != nullptr; ++k) {
    const PassSlotList& list = p.passes[k].slot_lists[t];
    for (uint16_t g = 0; g < list.header.count && list.groups != nullptr; ++g) {
      const SlotGroup& group = list.groups[g];
      for (uint16_t i = 0; i < group.count && group.entries != nullptr; ++i) f(group.entries[i]);
    }
  }
}

// Two-step lookup: the variant picks a reference in the slot, and that reference picks an entry of
// table6. Either step out of range gives null, which callers treat as a slot without nozzle
// ranges.
const PairEntry* PairEntryOf(const WeavePattern& p, const Slot& slot, uint16_t variant) {
  if (variant >= slot.pair_refs.count || slot.pair_refs.entries == nullptr) return nullptr;
  const uint16_t index = slot.pair_refs.entries[variant];
  return index < p.table6.count && p.table6.entries != nullptr ? &p.table6.entries[index] : nullptr;
}

// The largest last nozzle over the list-1 nozzle ranges of the row's group (pairs that print).
int32_t LargestLastNozzle(const WeaveLogicState& s, uint16_t groupIndex) {
  // Stays at kMaxStart when no pair of the group prints, and callers have to allow for that.
  int32_t d = kMaxStart;
  const PatternGroup& group = s.groups->entries[groupIndex];
  for (uint16_t e = 0; e < group.count; ++e) {
    const PatternGroupEntry& ge = group.entries[e];
    const WeavePattern& p = s.patterns->patterns[ge.pattern_index];
    ForEachSlot(p, 1, [&](const Slot& slot) {
      const PairEntry* pe = PairEntryOf(p, slot, ge.variant_index);
      for (uint16_t i = 0; pe != nullptr && i < pe->header.count && pe->pairs != nullptr; ++i) {
        // A pair whose last nozzle lies below its first is empty, so {10, 9} adds nothing here
        // while {10, 49} offers 49.
        if (pe->pairs[i].second >= pe->pairs[i].first) d = std::max(d, pe->pairs[i].second);
      }
    });
  }
  return d;
}

// Checks what the rows index before anything is built: groups, patterns and variants.
uint32_t CheckReferences(const WeaveLogicState& s) {
  // StartJob runs this first because the later steps index groups and patterns without testing the
  // indexes again.
  for (uint16_t o = 0; o < s.channels->count; ++o) {
    const ChannelEntry& c = s.channels->entries[o];
    if (c.pattern_group >= s.groups->count || s.groups->entries == nullptr) return lc::kRowGroup;
    const PatternGroup& group = s.groups->entries[c.pattern_group];
    for (uint16_t e = 0; e < group.count && group.entries != nullptr; ++e) {
      const PatternGroupEntry& ge = group.entries[e];
      if (ge.pattern_index >= s.patterns->pattern_count || s.patterns->patterns == nullptr) return lc::kRowPatternIndex;
      const WeavePattern& p = s.patterns->patterns[ge.pattern_index];
      // The lambda can only leave its result in this captured variable, so a bad slot ends the
      // list loop but not the walk already under way.
      uint32_t code = kOk;
      // The variant picks one of `pattern_width` references in lists 1 and 2.
      for (int t = 1; t <= 2 && code == kOk; ++t) {
        ForEachSlot(p, t, [&](const Slot& slot) {
          if (ge.variant_index >= slot.pair_refs.count) code = lc::kRowVariant;
          // List 2 slots carry a second reference list, index_refs, which the same variant must
          // also fit.
          if (t == 2 && ge.variant_index >= slot.index_refs.count) code = lc::kRowVariant;
        });
      }
      if (code != kOk) return code;
    }
  }
  return kOk;
}

// Stores the nozzle shift of each row and works out how far the shifts move the highest used line,
// as the unshifted maximum minus the shifted one. With one row of pitch 4, base 0, last nozzle 99
// and shift 2, that is 396 - 404 = -8. Setting shiftsGiven switches RowOffsets, DecideRowKind,
// BuildSlots and RegisterOpen to shifted nozzles, so this has to run before them.
uint32_t ShiftSpan(WeaveLogicState& s, const int32_t* shifts) {
  int64_t a = kMaxStart, b = kMaxStart;
  for (uint16_t o = 0; o < s.rowCount; ++o) {
    const ChannelEntry& c = s.channels->entries[o];
    s.rows[o].nozzleShift = shifts[o];
    const int64_t d = LargestLastNozzle(s, c.pattern_group);
    const int64_t value = d * c.pitch - c.base_position;
    // The two maxima are taken separately and may come from different rows, so the span is not
    // simply one row's shift times its pitch.
    a = std::max(a, value);
    b = std::max(b, value + int64_t{c.pitch} * shifts[o]);
  }
  const int64_t span = a - b;
  if (span < INT32_MIN || span > INT32_MAX) return lc::kRowValueOverflow;
  s.shiftSpan = static_cast<int32_t>(span);
  s.shiftsGiven = 1;
  return kOk;
}

// Fills rawPosition and position of each row and the low and high marks. Without tilt, position is
// just the negated base position and none of the three head items is looked up. With tilt, each
// row gets its TiltLines correction, then all rows move together so that the highest position is
// the same as before the correction. Needs at least one row, since rows[0] is read.
uint32_t RowPositions(WeaveLogicState& s, EngineRecord* engine, int32_t tilt) {
  const HeadPositionTable* heads = nullptr;
  const NozzleRowTable* nozzleRows = nullptr;
  const PrintModeRecord* mode = nullptr;
  int64_t c = 0;
  if (tilt != 0) {
    heads = FindItemAs<HeadPositionTable>(engine, kItemHeadPositions);
    if (heads == nullptr) return lc::kRowNoHeadPositions;
    nozzleRows = FindItemAs<NozzleRowTable>(engine, kItemNozzleRows);
    if (nozzleRows == nullptr) return lc::kRowNoNozzleRows;
    mode = FindItemAs<PrintModeRecord>(engine, kItemPrintMode);
    if (mode == nullptr) return lc::kRowTiltNoPrintMode;
    for (int16_t i = 0; i < heads->channel_count && heads->start_position != nullptr; ++i) {
      // c ends as the largest start position, or 0 if none is positive. The correction runs only
      // for c above 0, which also keeps TiltLines from dividing by zero.
      c = std::max<int64_t>(c, heads->start_position[i]);
    }
  }
  int64_t highestRaw = INT64_MIN, highestTilted = INT64_MIN;
  for (uint16_t j = 0; j < s.rowCount; ++j) {
    ChannelRow& row = s.rows[j];
    const int64_t raw = -int64_t{s.channels->entries[j].base_position};
    int64_t e = raw;
    if (c > 0) {
      // The first nozzle row with a block of this channel gives the start position, whatever
      // its sign; a channel no nozzle row names keeps its position.
      bool found = false;
      int64_t t = 0;
      for (uint16_t r = 0; r < nozzleRows->row_count && !found && nozzleRows->rows != nullptr; ++r) {
        const NozzleRow& nr = nozzleRows->rows[r];
        for (uint16_t b = 0; b < nr.block_count && nr.blocks != nullptr; ++b) {
          // Blocks name the channel by its row index j, while row_channel of the nozzle row is
          // what indexes start_position. The two must not be mixed up.
          if (nr.blocks[b].block_channel != j) continue;
          if (nr.row_channel >= heads->channel_count) return lc::kRowTiltIndex;
          t = heads->start_position[nr.row_channel];
          found = true;
          break;
        }
      }
      if (found) e += TiltLines(tilt, c, t, mode->resolution_2);
    }
    if (raw < INT32_MIN || raw > INT32_MAX || e < INT32_MIN || e > INT32_MAX) return lc::kRowValueOverflow;
    row.rawPosition = static_cast<int32_t>(raw);
    row.position = static_cast<int32_t>(e);
    highestRaw = std::max(highestRaw, raw);
    highestTilted = std::max(highestTilted, e);
  }
  // Extremes found before the shift below, which moves both with the rows.
  s.positionLow = s.positionHigh = s.rows[0].position;
  s.rowOfLow = s.rowOfHigh = 0;
  for (uint16_t j = 1; j < s.rowCount; ++j) {
    // Strict comparisons, so on a tie the row with the smallest index keeps the mark.
    if (s.rows[j].position < s.positionLow) { s.positionLow = s.rows[j].position; s.rowOfLow = j; }
    if (s.rows[j].position > s.positionHigh) { s.positionHigh = s.rows[j].position; s.rowOfHigh = j; }
  }
  if (c > 0) {
    // Example: raw positions 0 and -100 corrected to 2 and -95 give a shift of 0 - 2 = -2, so the
    // rows end at 0 and -97. The highest is back at 0 and the distance of 97 made by the tilt is
    // kept.
    const int64_t shift = highestRaw - highestTilted;
    for (uint16_t j = 0; j < s.rowCount; ++j) {
      const int64_t moved = s.rows[j].position + shift;
      if (moved < INT32_MIN || moved > INT32_MAX) return lc::kRowValueOverflow;
      s.rows[j].position = static_cast<int32_t>(moved);
    }
    // Both marks equal the position of some row that the loop has just range-checked, so the
    // narrowing fits. rowOfLow and rowOfHigh stay valid because a common shift does not change the
    // order.
    s.positionLow = static_cast<int32_t>(s.positionLow + shift);
    s.positionHigh = static_cast<int32_t>(s.positionHigh + shift);
  }
  return kOk;
}

// Nozzle ranges inside the channel, and the row's top and used offsets.
uint32_t RowOffsets(WeaveLogicState& s, uint16_t o) {
  // Relies on pitch, nozzles and position of the row being set already; StartJob fills them before
  // the call.
  ChannelRow& row = s.rows[o];
  const ChannelEntry& c = s.channels->entries[o];
  const PatternGroup& group = s.groups->entries[c.pattern_group];
  uint32_t code = kOk;
  for (uint16_t e = 0; e < group.count && code == kOk; ++e) {
    const PatternGroupEntry& ge = group.entries[e];
    const WeavePattern& p = s.patterns->patterns[ge.pattern_index];
    for (int t = 1; t <= 2; ++t) {
      ForEachSlot(p, t, [&](const Slot& slot) {
        const PairEntry* pe = PairEntryOf(p, slot, ge.variant_index);
        // Testing code here keeps the first error found, since later slots are still visited after
        // a failure.
        for (uint16_t i = 0; pe != nullptr && i < pe->header.count && pe->pairs != nullptr && code == kOk; ++i) {
          const IntPair& pair = pe->pairs[i];
          if (pair.second < pair.first) continue; // prints nothing
          if (pair.first < 0) code = lc::kRowNozzleFirstLow;
          else if (pair.first >= row.nozzles) code = lc::kRowNozzleFirstHigh;
          else if (pair.second < 0) code = lc::kRowNozzleLastLow;
          else if (pair.second >= row.nozzles) code = lc::kRowNozzleLastHigh;
        }
      });
    }
  }
  if (code != kOk) return code;
  int64_t d = LargestLastNozzle(s, c.pattern_group);
  // A group that prints nothing in list 1 is treated as if it used the whole channel, up to its
  // last nozzle.
  if (d == kMaxStart) d = row.nozzles - 1;
  if (s.shiftsGiven) d += row.nozzleShift;
  // Example with pitch 4, 100 nozzles and position -10: top is 4 * 99 + 10 = 406. If the last
  // nozzle used is 49, used is 49 * 4 + 10 = 206, and with a nozzle shift of 2 it is 51 * 4 + 10 =
  // 214.
  const int64_t top = int64_t{row.pitch} * (row.nozzles - 1) - row.position;
  const int64_t used = d * row.pitch - row.position;
  if (top < INT32_MIN || top > INT32_MAX || used < INT32_MIN || used > INT32_MAX) return lc::kRowValueOverflow;
  row.topOffset = static_cast<int32_t>(top);
  row.usedOffset = static_cast<int32_t>(used);
  return kOk;
}

// Makes the row a follower when its channel flag is set and an earlier primary row matches it in
// group, channel value, pitch, position and nozzle count, and in nozzle shift if shifts were
// given. Only rows before o are searched, so rows must be decided in rising order with their
// fields already filled.
void DecideRowKind(WeaveLogicState& s, uint16_t o) {
  ChannelRow& row = s.rows[o];
  const ChannelEntry& c = s.channels->entries[o];
  row.rowKind = kPrimaryRow;
  if (c.channel_flag == 0) return;
  for (uint16_t i = 0; i < o; ++i) {
    const ChannelEntry& ci = s.channels->entries[i];
    const ChannelRow& ri = s.rows[i];
    // Followers are passed over, so primary always names a primary row and no chain of followers
    // can form.
    if (ri.rowKind != kPrimaryRow) continue;
    if (ci.pattern_group != c.pattern_group || ci.channel_value != c.channel_value) continue;
    if (ri.pitch != row.pitch || ri.position != row.position || ri.nozzles != row.nozzles) continue;
    if (s.shiftsGiven && ri.nozzleShift != row.nozzleShift) continue;
    row.rowKind = kFollowerRow;
    row.primary = i;
    // BuildFollowers later sizes the follower list from this count.
    s.rows[i].followerCount++;
    return;
  }
}

// Layer slots (slot kind 2) of slot list 2 of every pass of a pattern; notes whether one of
// their layer entries has a part with more than one element.
uint32_t LayerSlots(WeaveLogicState& s, const WeavePattern& p) {
  uint32_t count = 0;
  ForEachSlot(p, 2, [&](const Slot& slot) {
    if (slot.slot_kind != 2) return;
    // Counted before the reference is checked, so a layer slot whose layer_ref is out of range
    // still counts.
    ++count;
    if (slot.layer_ref >= p.table7.count || p.table7.entries == nullptr) return;
    const LayerEntry& e = p.table7.entries[slot.layer_ref];
    for (uint16_t i = 0; i < e.part_count && e.parts != nullptr; ++i) {
      if (e.parts[i].header.count > 1) s.multiPartLayers = 1;
    }
  });
  return count;
}

// Builds the pool of pattern instances for a primary row: one slot per group entry and copy, where
// option[0] is the number of copies. With 3 copies and 2 entries there are 6 slots; 0 to 2 belong
// to the first entry and 3 to 5 to the second. A registration later picks a slot by this number.
// What was allocated before a failure stays attached to the row, where EndJob finds it.
uint32_t BuildSlots(WeaveLogicState& s, const SystemRecord& system, uint16_t o) {
  ChannelRow& row = s.rows[o];
  const PatternGroup& group = s.groups->entries[row.entry->pattern_group];
  const uint8_t copies = s.options->option[0];
  row.slotCount = uint32_t{copies} * group.count;
  if (row.slotCount == 0) return lc::kRowNoSlots;
  row.slots = NewZeroed<PatternSlot>(system, row.slotCount);
  if (row.slots == nullptr) return lc::kSlotMemory;
  // As long as the pool, so the order list can hold every slot of the row at once.
  row.order = NewZeroed<SlotOrderEntry>(system, row.slotCount);
  if (row.order == nullptr) return lc::kOrderMemory;
  uint32_t n = 0;
  uint32_t layers = 0;
  for (uint16_t e = 0; e < group.count; ++e) {
    const PatternGroupEntry& ge = group.entries[e];
    const WeavePattern& p = s.patterns->patterns[ge.pattern_index];
    layers += LayerSlots(s, p);
    // layers adds up over the entries of this group, while layerSlotCount keeps the largest total
    // of the rows so far. Limiting to 255 stops the uint8_t from wrapping.
    s.layerSlotCount = static_cast<uint8_t>(std::max<uint32_t>(s.layerSlotCount, std::min<uint32_t>(layers, 255)));
    for (uint16_t r = 0; r < copies; ++r, ++n) {
      PatternSlot& slot = row.slots[n];
      slot.slotNo = static_cast<int32_t>(n);
      slot.pattern = ge.pattern_index;
      slot.repeat = r;
      slot.variant = ge.variant_index;
      slot.patternPtr = &p;
      slot.rangeCount = p.table6.count;
      if (slot.rangeCount == 0) continue;
      slot.ranges = NewZeroed<RangeList>(system, slot.rangeCount);
      if (slot.ranges == nullptr) return lc::kRangeMemory;
      for (uint16_t j = 0; j < slot.rangeCount; ++j) {
        const PairEntry& pe = p.table6.entries[j];
        slot.ranges[j].count = pe.pairs != nullptr ? pe.header.count : 0;
        // Without shifts the ranges point straight into the pattern table, so they are shared and
        // must be neither written nor freed. With shifts each slot owns its array, which holds
        // zeros until ShiftRanges fills it at registration. EndJob uses the same flag to tell the
        // two cases apart.
        if (!s.shiftsGiven) {
          slot.ranges[j].pairs = pe.pairs;
        } else if (slot.ranges[j].count > 0) {
          slot.ranges[j].pairs = NewZeroed<IntPair>(system, slot.ranges[j].count);
          if (slot.ranges[j].pairs == nullptr) return lc::kShiftedRangeMemory;
        }
      }
    }
  }
  return kOk;
}

// Gives each primary row the list of its followers in rising row order. Runs after all rows have
// been through DecideRowKind, because the counts are complete only then.
uint32_t BuildFollowers(WeaveLogicState& s, const SystemRecord& system) {
  for (uint16_t i = 0; i < s.rowCount; ++i) {
    ChannelRow& row = s.rows[i];
    if (row.rowKind != kPrimaryRow || row.followerCount == 0) continue;
    row.followers = NewZeroed<uint16_t>(system, row.followerCount);
    if (row.followers == nullptr) return lc::kFollowerMemory;
    uint16_t k = 0;
    // Starting after i is enough, since DecideRowKind only attaches a row to an earlier one.
    for (uint16_t j = static_cast<uint16_t>(i + 1); j < s.rowCount && k < row.followerCount; ++j) {
      if (s.rows[j].rowKind != kFollowerRow || s.rows[j].primary != i) continue;
      row.followers[k] = j;
      // Numbers start at 1: if rows 2 and 3 follow row 0, followers is {2, 3} and their numbers
      // are 1 and 2. The increment also moves k on for the next entry.
      s.rows[j].followerNo = ++k;
    }
    s.maxFollowers = std::max(s.maxFollowers, row.followerCount);
  }
  return kOk;
}

// Looks through the runs that list 0 refers to in all patterns, including patterns no row uses.
// The result is never below 0.
int32_t LargestRun(const WeaveLogicState& s) {
  int32_t largest = 0;
  for (uint16_t i = 0; i < s.patterns->pattern_count; ++i) {
    const WeavePattern& p = s.patterns->patterns[i];
    for (uint16_t k = 0; k < p.pass_count && p.passes != nullptr; ++k) {
      const PassSlotList& list = p.passes[k].slot_lists[0];
      for (uint16_t g = 0; g < list.header.count && list.groups != nullptr; ++g) {
        const SlotGroup& group = list.groups[g];
        if (group.count == 0 || group.entries == nullptr) continue;
        // Only the first slot of a group is asked for its run; the other slots of the group are
        // not looked at.
        const uint16_t ref = group.entries[0].run_ref;
        if (ref >= p.table3.count || p.table3.entries == nullptr) continue;
        const RunEntry& run = p.table3.entries[ref];
        for (uint16_t v = 0; v < run.header.count && run.values != nullptr; ++v) largest = std::max(largest, run.values[v]);
      }
    }
  }
  return largest;
}

// Builds the whole row table for a job: finds the items, checks references, allocates the rows,
// then works out positions, offsets, row kinds, slot pools and followers. The order matters, since
// each step reads fields the earlier ones wrote. A failure returns at once and leaves the finished
// parts in the state.
uint32_t StartJob(EngineRecord* engine, void* in, void*) {
  if (engine->slots == nullptr) return lc::kRowStartNoSlot;
  if (in == nullptr) return lc::kRowStartNoArgs;
  WeaveLogicState* sp = LogicOf(engine);
  if (sp == nullptr) return lc::kRowStartNoState;
  WeaveLogicState& s = *sp;
  const auto& args = *static_cast<const RowTableJobArgs*>(in);
  const SystemRecord& system = *engine->system;
  const auto* mode = FindItemAs<PrintModeRecord>(engine, kItemPrintMode);
  if (mode == nullptr) return lc::kRowNoPrintMode;
  s.patterns = FindItemAs<WeavePatternTable>(engine, kItemWeavePatterns);
  if (s.patterns == nullptr) return lc::kRowNoPatterns;
  s.groups = FindItemAs<PatternGroupTable>(engine, kItemPatternGroups);
  if (s.groups == nullptr) return lc::kRowNoGroups;
  s.channels = FindItemAs<ChannelTable>(engine, kItemChannels);
  if (s.channels == nullptr) return lc::kRowNoChannels;
  if (s.options == nullptr) return lc::kRowNoOptions;
  s.slotsRegistered = s.planState = 0;
  s.rowCount = s.channels->count;
  if (s.rowCount == 0 || s.channels->entries == nullptr) return lc::kRowNoChannels;
  if (uint32_t code = CheckReferences(s); code != kOk) return code;
  s.rows = NewZeroed<ChannelRow>(system, s.rowCount);
  if (s.rows == nullptr) return lc::kRowMemory;
  s.rowRefs = NewZeroed<const int32_t*>(system, s.rowCount);
  if (s.rowRefs == nullptr) return lc::kRowRefMemory;
  s.passValue = mode->pass_value;
  s.patternSetValue = s.patterns->pattern_set_value;
  // Row shifts are optional; when given, the array needs one value per row, because ShiftSpan
  // reads it by row index.
  if (args.rowShifts != nullptr) {
    if (uint32_t code = ShiftSpan(s, args.rowShifts); code != kOk) return code;
  }
  if (uint32_t code = RowPositions(s, engine, args.headTilt); code != kOk) return code;
  for (uint16_t o = 0; o < s.rowCount; ++o) {
    ChannelRow& row = s.rows[o];
    const ChannelEntry& c = s.channels->entries[o];
    row.entry = &c;
    // Points into the row itself, so rowRefs is usable only as long as rows is; EndJob frees and
    // clears both together.
    s.rowRefs[o] = &row.pitch;
    if (c.pitch < 1) return lc::kRowPitch;
    if (c.channel_nozzles < 1) return lc::kRowNozzles;
    row.pitch = c.pitch;
    row.nozzles = c.channel_nozzles;
    const int64_t start = int64_t{c.channel_value} + row.position;
    if (start < INT32_MIN || start > INT32_MAX) return lc::kRowValueOverflow;
    row.startLine = static_cast<int32_t>(start);
    row.passSpan = int32_t{s.passValue} * row.pitch;
    if (uint32_t code = RowOffsets(s, o); code != kOk) return code;
    // Comes after RowOffsets, when pitch, nozzles and position of this row are final, and before
    // BuildSlots, because followers get no slots of their own and keep a slotCount of 0.
    DecideRowKind(s, o);
    if (row.rowKind == kPrimaryRow) {
      if (uint32_t code = BuildSlots(s, system, o); code != kOk) return code;
    }
  }
  // Seeded from row 0 rather than from 0, since a low mark starting at 0 would stay there if all
  // offsets were positive.
  s.topLow = s.topHigh = s.rows[0].topOffset;
  s.usedLow = s.usedHigh = s.rows[0].usedOffset;
  s.baseLow = s.baseHigh = s.rows[0].rawPosition;
  for (uint16_t o = 0; o < s.rowCount; ++o) {
    const ChannelRow& row = s.rows[o];
    s.maxNozzles = std::max(s.maxNozzles, row.nozzles);
    s.topLow = std::min(s.topLow, row.topOffset);
    s.topHigh = std::max(s.topHigh, row.topOffset);
    s.usedLow = std::min(s.usedLow, row.usedOffset);
    s.usedHigh = std::max(s.usedHigh, row.usedOffset);
    s.baseLow = std::min(s.baseLow, row.rawPosition);
    s.baseHigh = std::max(s.baseHigh, row.rawPosition);
  }
  if (uint32_t code = BuildFollowers(s, system); code != kOk) return code;
  s.largestRun = LargestRun(s);
  return kOk;
}

// Resets only the two state marks. The slots and order lists keep their contents; a registration
// of kind kRegPageStart is what empties them.
uint32_t StartPage(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr) return lc::kRowPageNoSlot;
  WeaveLogicState* s = LogicOf(engine);
  if (s == nullptr) return lc::kRowPageNoState;
  s->slotsRegistered = s->planState = 0;
  return kOk;
}

// Frees what StartJob built, from the inside out: range pairs, ranges, slots, then rows. The null
// tests let it work on a table that StartJob left half built, and null rows make a second call
// return kOk without freeing anything.
uint32_t EndJob(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr) return lc::kRowEndNoSlot;
  WeaveLogicState* s = LogicOf(engine);
  if (s == nullptr || s->rows == nullptr) return kOk;
  const SystemRecord& system = *engine->system;
  for (uint16_t o = 0; o < s->rowCount; ++o) {
    ChannelRow& row = s->rows[o];
    for (uint32_t n = 0; n < row.slotCount && row.slots != nullptr; ++n) {
      PatternSlot& slot = row.slots[n];
      // The pairs belong to the slot only when shifts were given; otherwise they are part of the
      // pattern table.
      for (uint16_t j = 0; s->shiftsGiven && j < slot.rangeCount && slot.ranges != nullptr; ++j) {
        FreeBlock(system, slot.ranges[j].pairs);
      }
      FreeBlock(system, slot.ranges);
    }
    FreeBlock(system, row.slots);
    FreeBlock(system, row.order);
    FreeBlock(system, row.followers);
  }
  FreeBlock(system, s->rows);
  FreeBlock(system, s->rowRefs);
  s->rows = nullptr;
  s->rowRefs = nullptr;
  // With no rows left, the loops in ClearSlots and RetireAll do nothing after the job has ended.
  s->rowCount = 0;
  return kOk;
}

// ---- registrations -------------------------------------------------------------------------

void ShiftRanges(const WeaveLogicState& s, const ChannelRow& row, PatternSlot& slot) {
  // Works from the pattern's own pairs each time instead of shifting in place, so using a slot
  // again does not add the shift twice. With shift 2, {10, 49} becomes {12, 51}, and an empty pair
  // stays empty.
  const WeavePattern& p = *slot.patternPtr;
  for (uint16_t j = 0; j < slot.rangeCount; ++j) {
    const PairEntry& pe = p.table6.entries[j];
    for (uint16_t i = 0; i < slot.ranges[j].count; ++i) {
      slot.ranges[j].pairs[i] = IntPair{pe.pairs[i].first + row.nozzleShift, pe.pairs[i].second + row.nozzleShift};
    }
  }
  (void)s;
}

// Opens a pattern instance on primary row i, with order[0] as the newest. All values are settled
// first, from the record, the current slot or the state; only then is the order list changed.
// Kinds are compared by size, so the numeric order of the kReg constants is part of the logic.
uint32_t RegisterOpen(WeaveLogicState& s, const SlotRegistration& r, uint16_t i) {
  ChannelRow& row = s.rows[i];
  const uint8_t kind = r.reg_kind;
  // A page start empties the pool before anything else, so slots still marked from the previous
  // page can be taken again.
  if (kind == kRegPageStart) {
    for (uint32_t n = 0; n < row.slotCount; ++n) row.slots[n].used = 0;
    row.activeCount = 0;
  }
  PatternSlot* current = CurrentSlot(row);
  const bool fromCurrent = kind >= kRegReplace;
  // Plain kRegReplace may run without a current slot and then uses the defaults; the kinds above
  // it copy slot number, mode, value and offset line from the current one and cannot.
  if ((kind >= kRegReplaceKeep) && current == nullptr) return lc::kRegNoCurrent;
  uint32_t target = 0;
  uint8_t mode = 0;
  int16_t value = 0;
  int64_t offsetLine = int64_t{row.position} + r.reg_offset;
  if (kind <= kRegReplace) {
    target = r.has_slots ? r.reg_slots[i] : 0;
    mode = r.has_mode ? r.reg_mode : 0;
    value = r.has_value ? r.reg_value : 0;
  } else {
    target = static_cast<uint32_t>(current->slotNo);
    mode = current->mode;
    value = current->value;
    offsetLine = current->offsetLine;
  }
  if (target >= row.slotCount) return lc::kRegSlotIndex;
  int64_t anchor = r.has_anchor ? int64_t{row.position} + r.reg_anchor
                                : (fromCurrent && current != nullptr ? current->anchorLine : row.startLine);
  const int32_t startPass = r.has_start_pass ? r.reg_start_pass
                                             : (fromCurrent && current != nullptr ? current->startPass : s.passNo);
  // The first line comes from the record if given, else from the replaced slot, else from the
  // geometry.
  int32_t firstLine = fromCurrent && current != nullptr ? current->firstLine : s.geometry.firstLineB;
  if (r.has_first_lines) {
    firstLine = r.reg_first_lines[i];
    // A given first line may not reach back into finished lines: with completeLine 99, a request
    // for 90 becomes 100. A negative completeLine turns this off.
    if (s.completeLine >= 0 && firstLine <= s.completeLine) firstLine = s.completeLine + 1;
  }
  int32_t endLine = s.geometry.lastLineB;
  if (r.has_end_lines) endLine = r.reg_end_lines[i];
  else if ((kind == kRegReplace || kind == kRegReplaceKeep) && current != nullptr) endLine = current->endLine;
  if (anchor < INT32_MIN || anchor > INT32_MAX || offsetLine < INT32_MIN || offsetLine > INT32_MAX) {
    return lc::kRowValueOverflow;
  }

  PatternSlot& slot = row.slots[target];
  // Must come after the values above were read from the current slot and before the used tests
  // below, because it may release the very slot this registration wants.
  Retire(s, row);
  if (kind <= kRegPush) {
    // The order list has slotCount entries, so moving a full list down by one would write past its
    // end.
    if (row.activeCount >= row.slotCount) return lc::kRegOrderFull;
    if (slot.used) return lc::kRegSlotInUse;
    // Copies from the back so that no entry is overwritten before it has moved, and frees order[0]
    // for the new instance.
    for (uint32_t k = row.activeCount; k > 0; --k) row.order[k] = row.order[k - 1];
    row.activeCount++;
  } else {
    if (row.activeCount > 0) {
      PatternSlot* front = CurrentSlot(row);
      // Released before the used test below. The kinds that keep the current slot have it as their
      // target and would otherwise be refused.
      if (front != nullptr) front->used = 0;
    } else {
      row.activeCount = 1;
    }
    if (slot.used) return lc::kRegReplaceInUse;
  }
  row.order[0] = SlotOrderEntry{target, slot.pattern, slot.repeat, slot.variant};
  slot.used = 1;
  // The kinds above kRegReplace stay on the same slot, whose pairs were already shifted when it
  // was first opened.
  if (kind <= kRegReplace && s.shiftsGiven) ShiftRanges(s, row, slot);
  slot.laidOut = 0;
  slot.anchorLine = static_cast<int32_t>(anchor);
  slot.endLine = endLine;
  slot.firstLine = firstLine;
  slot.startPass = startPass;
  slot.mode = mode;
  slot.offsetLine = static_cast<int32_t>(offsetLine);
  slot.value = value;
  slot.closeKind = 0;
  // A copy, so this instance keeps the geometry it was opened with; RegisterClose takes its
  // default end line from here.
  slot.geometry = s.geometry;
  return kOk;
}

// Closes the current instance of each primary row that has one. It is accepted only after a
// registration, with planState at 2 and the slot laid out. Clearing laidOut again means a second
// close is refused until the slot has been laid out anew.
uint32_t RegisterClose(WeaveLogicState& s, const SlotRegistration& r) {
  if (s.slotsRegistered != 1) return lc::kCloseNotRegistered;
  if (s.planState != 2) return lc::kCloseNotPlanned;
  for (uint16_t i = 0; i < s.rowCount; ++i) {
    ChannelRow& row = s.rows[i];
    if (row.rowKind != kPrimaryRow || row.activeCount == 0) continue;
    PatternSlot* slot = CurrentSlot(row);
    if (slot == nullptr || !slot->used) return lc::kCloseNotUsed;
    if (slot->laidOut != 1) return lc::kCloseNotLaidOut;
    slot->laidOut = 0;
    slot->closeKind = r.reg_kind == kRegCloseKeep ? 1 : 2;
    slot->mode = 3;
    // An end line per row wins over the single end line, and without either the last line of the
    // slot's own geometry is used.
    slot->endLine = r.has_end_lines ? r.reg_end_lines[i] : (r.has_end_line ? r.reg_end_line : slot->geometry.lastLineB);
  }
  return kOk;
}

// Entry for all registrations: close kinds go to RegisterClose, the others open an instance on
// each primary row.
uint32_t Register(EngineRecord* engine, void* in, void*) {
  if (engine->slots == nullptr) return lc::kRegNoSlot;
  if (in == nullptr) return lc::kRegNoRecord;
  WeaveLogicState* sp = LogicOf(engine);
  if (sp == nullptr || sp->rows == nullptr) return lc::kRegNoState;
  WeaveLogicState& s = *sp;
  const auto& r = *static_cast<const SlotRegistration*>(in);
  if (r.reg_kind > kRegCloseAtEnd) return lc::kRegKind;
  if (r.reg_kind >= kRegCloseKeep) return RegisterClose(s, r);
  if (r.has_first_lines && r.reg_first_lines == nullptr) return lc::kRegNoFirstLines;
  if (r.has_end_lines && r.reg_end_lines == nullptr) return lc::kRegNoEndLines;
  if (r.has_slots && r.reg_slots == nullptr) return lc::kRegNoSlots;
  for (uint16_t i = 0; i < s.rowCount; ++i) {
    // Followers are skipped but still take up a place: reg_slots, reg_first_lines and
    // reg_end_lines are indexed by row number, not by a count of primary rows.
    if (s.rows[i].rowKind != kPrimaryRow) continue;
    if (uint32_t code = RegisterOpen(s, r, i); code != kOk) return code;
  }
  // Set only after all rows succeeded. planState back at 0 makes RegisterClose refuse until
  // planning has brought it to 2 again.
  s.slotsRegistered = 1;
  s.planState = 0;
  return kOk;
}

// Empties the pools without freeing them, so the slots can be registered again. slotsRegistered
// and planState are left as they are.
uint32_t ClearSlots(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr) return lc::kClearNoSlot;
  WeaveLogicState* s = LogicOf(engine);
  if (s == nullptr) return lc::kClearNoState;
  for (uint16_t i = 0; i < s->rowCount; ++i) {
    ChannelRow& row = s->rows[i];
    for (uint32_t n = 0; n < row.slotCount && row.slots != nullptr; ++n) row.slots[n].used = 0;
    row.activeCount = 0;
  }
  return kOk;
}

// Runs Retire on the primary rows against the current passNo; followers have no slots to release.
uint32_t RetireAll(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr) return lc::kRetireNoSlot;
  WeaveLogicState* s = LogicOf(engine);
  if (s == nullptr) return lc::kRetireNoState;
  for (uint16_t i = 0; i < s->rowCount; ++i) {
    if (s->rows[i].rowKind == kPrimaryRow) Retire(*s, s->rows[i]);
  }
  return kOk;
}

// EndJob stands in two places of the first list, which works because it clears rows and a repeated
// call finds nothing to free.
constexpr ModuleTables<3> kTables = {
    {nullptr, StartJob, StartPage, nullptr, EndJob, nullptr, EndJob},
    {Register, ClearSlots, RetireAll},
};

} // namespace

// Turns the distance of start position t from the largest one, c, into a correction in lines. y is
// ten times the result, so the last step rounds to the nearest line, halves away from zero. For
// tilt 100, c 1000, t 400 and resolution 720: 600000 / 1000 = 600, times 720 / 25400 = 17, and (17
// + 5) / 10 = 2. Tilt -100 gives -2. c must not be 0.
int64_t TiltLines(int32_t tilt, int64_t c, int64_t t, int32_t resolution2) {
  // Every division truncates toward zero.
  const int64_t y = ((int64_t{tilt} * (c - t) * 10) / c * resolution2) / 25400;
  return tilt > 0 ? (y + 5) / 10 : (y - 5) / 10;
}

// Walks from the newest instance to the oldest and cuts the list at the first one whose last pass
// is over, dropping the older ones behind it as well. With startPass 10 and lastRel 5 an instance
// stays through pass 15 and goes at pass 16, where 5 < 6.
void Retire(WeaveLogicState& s, ChannelRow& row) {
  for (uint32_t k = 0; k < row.activeCount; ++k) {
    PatternSlot& slot = row.slots[row.order[k].slot];
    if (int64_t{slot.lastRel} >= int64_t{s.passNo} - slot.startPass) continue;
    // The used flags have to be cleared while activeCount still covers these entries; afterwards
    // they can no longer be found through the order list.
    for (uint32_t m = k; m < row.activeCount; ++m) row.slots[row.order[m].slot].used = 0;
    row.activeCount = k;
    return;
  }
}

uint32_t RowTableEntry(uint32_t call, EngineRecord* engine, void* in, void* out) {
  return DispatchPart(0x71000, kTables, call, engine, in, out);
}

} // namespace weave
