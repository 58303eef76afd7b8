// The pass planner's pass preparation: head position, nozzle range, channels and the nozzle by
// nozzle assignment of every row, line completion, sub-pass repetition, and its queries.
#include <algorithm>
#include <cstring>

#include "LineBuffer.h"
#include "ModuleDispatch.h"
#include "ModuleRecords.h"
#include "Planner.h"
#include "WeaveSwitching.h"
#include "WeaveCodes.h"
#include "WeaveResource.h"

namespace weave {

namespace lc = logiccode;

namespace {

// Saturates where a plain cast would wrap, so an extreme line keeps its sign and its order in
// later min and max steps.
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The chosen step's runs of an entry.
const RunEntry* StepRuns(const PatternSlot& slot, const PatternEntry& e, int32_t k) {
  const PassSlotList& list = slot.patternPtr->passes[k].slot_lists[0];
  // Null means the chosen step has no group or the group is empty; PlanRowPass turns that into
  // kTableIndexPlan. The runs of the group's first entry stand for the whole group.
  if (e.stepChoice >= list.header.count) return nullptr;
  const SlotGroup& g = list.groups[e.stepChoice];
  return g.count > 0 ? RunOf(*slot.patternPtr, g.entries[0].run_ref) : nullptr;
}

// Declared ahead because LayerItem below needs it, while its definition sits with the queries.
uint32_t MaskValue(WeaveLogicState& s, const LayerValue* request, int32_t pass, uint32_t& value);

// Kind 3 is the resting state of a nozzle, the same kind FillNozzles uses to take nozzles out
// again. Without perNozzle the channel and value arrays are cleared for one element, which is the
// one FillNozzles then writes.
void ClearRecord(RowPassRecord& r, const ChannelRow& row, bool perNozzle) {
  r.firstNozzle = r.lastNozzle = -1;
  r.channelCount = 0;
  const size_t n = static_cast<size_t>(row.nozzles);
  std::memset(r.nozzleKind, 3, n);
  std::memset(r.nozzleLayer, 0, n);
  std::memset(r.nozzleOffsetLow, 0, n * sizeof(uint16_t));
  std::memset(r.nozzleOffsetHigh, 0, n * sizeof(uint16_t));
  std::memset(r.nozzleChannel, 0, (perNozzle ? n : 1) * sizeof(int16_t));
  std::memset(r.nozzleValue, 0, (perNozzle ? n : 1) * sizeof(int16_t));
}

// Working view of one primary row for one PlanPass call; it holds references and owns nothing.
// PlanRowPass must come first, because CompleteLines builds on the line0, slot, subPattern,
// channels and nozzle range it stores in the record.
struct RowPlan {
  WeaveLogicState& s;
  uint16_t rowIndex;
  ChannelRow& row;
  RowPassRecord& r;
  uint32_t flags;
  int32_t pass;
  const PlanTarget* target;

  bool PerNozzle() const { return s.patternSetValue >= 2; }

  // The outcome is in r.plan, not in the return code: kOk also covers a row with nothing to print,
  // no entry or nozzles left out. Error codes are kept for inconsistent plan data.
  uint32_t PlanRowPass() {
    if (row.activeCount == 0) return lc::kPlanNoActive;
    PatternSlot* sp = (flags & kGivenSlot) != 0 ? target->slot : CurrentSlot(row);
    if (sp == nullptr || !sp->used) return lc::kPlanFreeSlot;
    PatternSlot& slot = *sp;
    if (slot.laidOut != 1) { r.plan = kPlanNoEntry; return kOk; }
    // Entries, phases and members all count passes from the slot's start pass, so everything below
    // works with this relative pass.
    const int64_t a = int64_t{pass} - slot.startPass;
    if (a < 0) { r.plan = kPlanNothing; return kOk; }
    if (a > slot.lastRel && (flags & kIgnoreLastRel) == 0) { r.plan = kPlanNoEntry; return kOk; }
    int32_t k = -1;
    if ((flags & kGivenPatternPass) != 0) {
      if (target->patternPass < 0 || target->patternPass >= slot.passCount) return lc::kPlanPatternPass;
      k = target->patternPass;
    } else {
      // Entries form a list linked by index. The first enabled one whose pass span holds a wins;
      // an index outside the table or an entry linking to itself ends the walk.
      for (int32_t i = slot.firstEntry; i >= 0 && i < slot.passCount; i = slot.entries[i].nextEntry) {
        const PatternEntry& e = slot.entries[i];
        if (e.enabled && a >= e.firstRel && a <= e.lastRel) { k = i; break; }
        if (e.nextEntry == i) break;
      }
    }
    if (k < 0) { r.plan = kPlanNoEntry; return kOk; }
    const PatternEntry& e = slot.entries[k];
    const PhaseTable& t = slot.phases[k];
    const MemberTable& m = slot.members[k];
    const int32_t cycle = slot.patternPtr->pattern_key;
    const int64_t d = a - e.firstRel;
    int64_t line0 = e.firstLine;
    // On the entry's first pass the line is known, so no runs are needed. With a given pattern
    // pass d can be negative, and AdvanceByRuns then walks backward.
    if (d != 0) {
      const RunEntry* runs = StepRuns(slot, e, k);
      if (runs == nullptr) return lc::kTableIndexPlan;
      if (uint32_t code = AdvanceByRuns(*runs, e.steps[e.stepChoice].runIndex, d, e.firstLine, line0)) return code;
    }
    r.line0 = Clamp32(line0);
    const int32_t values = std::max<int32_t>(s.passValue, 1);
    // The channel table has one block of passValue places for each pass of the cycle. With a cycle
    // of 4, list2First 3 and a 9, the phase is 2, and at passValue 3 its block starts at place 6.
    const int64_t phase = PositiveModulo(a - m.list2First, cycle);
    const uint16_t count = m.channelCount[phase];
    const int16_t* channels = m.channels + phase * values;
    // A probe for one channel is answered with kPlanNothing when this pass doesn't use that
    // channel.
    if ((flags & kOneChannel) != 0) {
      if (std::find(channels, channels + count, target->channel) == channels + count) { r.plan = kPlanNothing; return kOk; }
      r.channelCount = 1;
      r.channels[0] = target->channel;
      if (t.valuesReady) {
        int32_t index = 0;
        if (uint32_t code = NozzleValueIndex(s.passValue, row.pitch, target->channel, r.line0, index)) return code;
        r.channelValues[0] = index;
      }
    } else {
      r.channelCount = count;
      std::copy(channels, channels + count, r.channels);
      if (t.valuesReady) {
        // Values count their phase from the phase table's first pass, channels from list2First.
        // The two lists are paired by position in the record, so differing counts are an error.
        const int64_t vp = PositiveModulo(a - t.firstRel, cycle);
        if (t.phaseValueCount[vp] != count) return lc::kPlanValueCount;
        std::copy(t.phaseValues + vp * values, t.phaseValues + vp * values + count, r.channelValues);
      }
    }
    // Set before the range is known: the kOk returns that follow, for a nozzle or window outside
    // the range, leave the row marked as left out.
    r.plan = kPlanLeftOut;
    // The nozzle range of the list-1 group chosen for this entry.
    const PatternPass& pp = slot.patternPtr->passes[k];
    const SlotGroup& g1 = pp.slot_lists[1].groups[t.group];
    const Slot& s1 = g1.entries[0];
    if (slot.variant >= s1.pair_refs.count) return lc::kRowVariant;
    const uint16_t pairRef = s1.pair_refs.entries[slot.variant];
    if (pairRef >= slot.rangeCount) return lc::kTableIndexPlan;
    const RangeList& ranges = slot.ranges[pairRef];
    if (ranges.count == 0) return lc::kPlanEmptyRange;
    // Nozzle ranges repeat with their own length, independent of the pattern cycle, starting from
    // the phase stored for the group.
    const int64_t w = PositiveModulo(t.ranges[t.group].rangePhase + d, ranges.count);
    int64_t first = ranges.pairs[w].first, last = ranges.pairs[w].second;
    if (last >= row.nozzles) return lc::kPlanNozzleBeyond;
    if (last >= 0 && (flags & kOneNozzle) != 0) {
      const int64_t n = target->nozzle;
      if (n < first || n > last) return kOk;
      first = last = n;
      if ((flags & kLineWindow) != 0) {
        const int64_t l = n * row.pitch + r.line0;
        if (l < target->windowLow || l > target->windowHigh) return kOk;
      }
    }
    if ((flags & kLineWindow) != 0) {
      const int64_t low = target->windowLow, high = target->windowHigh;
      if (first < 0) return kOk;
      if (low >= first * row.pitch + r.line0) first = std::max<int64_t>(first, (low - r.line0 + row.pitch - 1) / row.pitch);
      // Must precede the division: a high edge just above nozzle 0 gives a small negative number
      // that would truncate to nozzle 0.
      if (last < 0 || high < r.line0) return kOk;
      last = std::min<int64_t>(last, (high - r.line0) / row.pitch);
      if (last < first) return kOk;
    }
    r.firstNozzle = static_cast<int32_t>(first);
    r.lastNozzle = static_cast<int32_t>(last);
    r.slot = slot.slotNo;
    r.subPattern = k;
    r.cyclePhase = static_cast<int32_t>(PositiveModulo(e.startPhase + a - e.firstRel, cycle));
    r.subPatternId = pp.pass_key;
    // The pass leaves complete what lies before its first nozzle and needs data up to its last.
    // With line0 100, pitch 4, nozzles 2 to 9 and lineValue 0, the candidates are 107 and 136, the
    // latter capped at lastLineB.
    if ((flags & kKeepPassResults) == 0 && r.lastNozzle >= 0 && r.lastNozzle >= r.firstNozzle) {
      const int64_t c = std::max<int64_t>(int64_t{r.line0} + int64_t{row.pitch} * r.firstNozzle + s.lineValue, r.line0) - 1;
      const int64_t need = std::max<int64_t>(std::min<int64_t>(int64_t{row.pitch} * r.lastNozzle + r.line0, slot.geometry.lastLineB), 0);
      // The first planned row sets the head position for all. Further rows can only lower the
      // complete line and raise the needed one, so the pass satisfies the most demanding row.
      if (!s.candidateSet) {
        s.headCandidate = Clamp32(int64_t{r.line0} - row.position);
        s.completeCandidate = Clamp32(c);
        s.neededCandidate = Clamp32(need);
        s.candidateSet = 1;
      } else {
        s.completeCandidate = std::min(s.completeCandidate, Clamp32(c));
        s.neededCandidate = std::max(s.neededCandidate, Clamp32(need));
      }
      s.passPlanned = 1;
    }
    r.plan = kPlanPlanned;
    return kOk;
  }

  // The layer element a layer member prints with, for the row and, per follower, for each of
  // the rows that print with it.
  uint32_t LayerItem(const WeavePattern& p, const MemberInfo& m, int64_t x, uint8_t& index) {
    if (m.slot->layer_ref >= p.table7.count || p.table7.entries == nullptr) return lc::kLayerNoEntry;
    const LayerEntry& e = p.table7.entries[m.slot->layer_ref];
    // Checked before the count is used as an index, since layerCount is raised as soon as an item
    // is taken.
    if (r.layerCount >= s.layerSlotCount) return lc::kLayerFull;
    if (e.part_count == 0 || e.parts == nullptr) return lc::kLayerNoParts;
    // Parts take turns by pass, as x grows by one with each relative pass.
    const LayerPart& part = e.parts[PositiveModulo(x, e.part_count)];
    index = r.layerCount++;
    LayerItemValue* item = r.layerItems[index];
    // The row number acts as the phase of the list lookup, which lets rows that print together
    // take different elements of the same part. Absent key or value arrays read as 0.
    auto choose = [&](uint16_t rowIndex, LayerItemValue& out) -> uint32_t {
      int32_t at = 0;
      if (uint32_t code = ListIndex(p.table9, part.header, rowIndex, false, at)) return code;
      if (at >= part.header.count) return lc::kLayerElement;
      out.key = part.keys != nullptr ? part.keys[at] : 0;
      out.value = part.values != nullptr ? part.values[at] : 0;
      out.maskValue = 0;
      if (part.layer_values != nullptr) return MaskValue(s, &part.layer_values[at], pass, out.maskValue);
      return kOk;
    };
    // Place 0 belongs to the row itself; a follower's place is its followerNo, which may not
    // exceed the follower count.
    if (uint32_t code = choose(rowIndex, item[0])) return code;
    for (uint16_t f = 0; f < row.followerCount; ++f) {
      const uint16_t follower = row.followers[f];
      const uint16_t number = s.rows[follower].followerNo;
      if (number > row.followerCount) return lc::kLayerFollower;
      // Followers choose for themselves only when multiPartLayers is 1; otherwise they share the
      // primary row's element.
      if (s.multiPartLayers == 1) {
        if (uint32_t code = choose(follower, item[number])) return code;
      } else {
        item[number] = item[0];
      }
    }
    return kOk;
  }

  // Writes the nozzles of pattern pass k as they stand at relative pass a. Members are applied in
  // order and a later one overwrites an earlier one, so their order is part of the result. The
  // row's line0 must already be set, because all positions are taken relative to it.
  uint32_t FillNozzles(PatternSlot& slot, int32_t k, int64_t a) {
    if (row.pitch < 1) return lc::kPlanPitch;
    const WeavePattern& p = *slot.patternPtr;
    const MemberTable& mt = slot.members[k];
    const GroupMembers& members = mt.groups[mt.group];
    for (uint16_t i = 0; i < members.count; ++i) {
      const MemberInfo& m = members.members[i];
      if (!m.enabled || a < m.firstRel || a > m.lastRel) continue;
      const RunEntry* runs = RunOf(p, m.slot->run_ref);
      if (runs == nullptr) return lc::kTableIndexPlan;
      int64_t t = 0;
      if (uint32_t code = AdvanceByRuns(*runs, m.runIndex, a - m.firstRel, m.baseLine, t)) return code;
      const int64_t u = t - r.line0;
      // A member whose line falls between the row's nozzle lines can't be reached in this pass.
      // With line0 100 and pitch 4, a member at 92 gives v = -2, so its position 5 is nozzle 3;
      // one at 94 is passed over.
      if (PositiveModulo(u, row.pitch) != 0) continue;
      const int64_t v = u / row.pitch;
      const IndexEntry& ie = p.table8.entries[m.slot->index_refs.entries[slot.variant]];
      if (ie.count == 0 || ie.first == nullptr) return lc::kPlanEmptyIndex;
      const int64_t at = (a - m.firstRel + m.channelPhase) % ie.count;
      const int16_t B = ie.first[at];
      if (B >= s.passValue) return lc::kPlanChannel;
      // B selects the channel and is what the checks use; D is the value stored beside it and
      // differs from B only for dual index entries.
      const int16_t D = ie.dual == 1 && ie.second != nullptr ? ie.second[at] : B;
      // An empty channel list in the record means no restriction, so members of any channel are
      // accepted.
      if (r.channelCount > 0 && std::find(r.channels, r.channels + r.channelCount, B) == r.channels + r.channelCount) continue;
      const RangeList& ranges = slot.ranges[m.slot->pair_refs.entries[slot.variant]];
      if (ranges.count == 0) return lc::kPlanEmptyMemberRange;
      if (s.passValue <= 0) return lc::kPassValue;
      const IntPair& pair = ranges.pairs[(a - m.firstRel + m.rangePhase) % ranges.count];
      // Both limits are in the member's own positions, hence the shift by v; the result is the
      // overlap of the member's range with the row's nozzle range.
      int64_t j = std::max<int64_t>(pair.first, int64_t{r.firstNozzle} - v);
      int64_t I = std::min<int64_t>(pair.second, int64_t{r.lastNozzle} - v);
      int32_t vi = 0;
      // The limits are kept per value index, taken from the channel and the line of the member's
      // first position. kSkipLimit drops the member, while kNoPosition leaves that side open.
      if (uint32_t code = NozzleValueIndex(s.passValue, row.pitch, B, Clamp32(t + int64_t{row.pitch} * pair.first), vi)) return code;
      const LinePair& limit = mt.limits[vi];
      if (limit.low == kSkipLimit || limit.high == kSkipLimit) continue;
      if (limit.low != kNoPosition) j = std::max<int64_t>(j, (limit.low - t + row.pitch - 1) / row.pitch);
      if (limit.high != kNoPosition) I = std::min<int64_t>(I, (limit.high - t) / row.pitch);
      if (I < j) continue;
      const uint8_t kind = m.slot->slot_kind;
      uint8_t layer = 0;
      if (kind == 2) {
        // A full item table leaves the member out, so the pass carries on and does not fail with
        // kLayerFull.
        if (r.layerCount >= s.layerSlotCount) continue;
        if (uint32_t code = LayerItem(p, m, a - m.firstRel + m.layerPhase, layer)) return code;
      }
      const int64_t K = v + j, J = v + I;
      // Printing kinds widen the range of completed nozzles; kind 3 can take nozzles away from its
      // ends.
      if (kind == 1 || kind == 2) {
        r.doneFirst = Clamp32(std::min<int64_t>(r.doneFirst, K));
        r.doneLast = Clamp32(std::max<int64_t>(r.doneLast, J));
      } else if (kind == 3 && K <= r.doneLast && J >= r.doneFirst) {
        if (J >= r.doneLast) {
          if (r.doneFirst < K) r.doneLast = Clamp32(K);
          else { r.doneLast = -1; r.doneFirst = row.nozzles; }
        } else if (r.doneFirst >= K) {
          r.doneFirst = Clamp32(J);
        }
      }
      // The clipping matters when the planned range starts at -1, as a negative nozzle would write
      // ahead of the arrays.
      for (int64_t n = std::max<int64_t>(K, 0); n <= J && n < row.nozzles; ++n) {
        r.nozzleKind[n] = kind;
        if (kind == 1 || kind == 2) {
          // Without per-nozzle data the single element 0 speaks for the whole row, and the last
          // printing member written decides it.
          const size_t at2 = PerNozzle() ? static_cast<size_t>(n) : 0;
          r.nozzleChannel[at2] = B;
          r.nozzleValue[at2] = D;
        }
        if (kind == 2) {
          // Offset of the nozzle within the member's range, which works out as n - v - pair.first:
          // nozzle 8 with v 3 and range start 2 gives 3. It is split into two 16-bit halves, so
          // 70000 is stored as low 4464 and high 1.
          const int64_t place = j + (n - K) - pair.first;
          r.nozzleLayer[n] = layer;
          r.nozzleOffsetLow[n] = static_cast<uint16_t>(place & 0xFFFF);
          r.nozzleOffsetHigh[n] = static_cast<uint16_t>((place >> 16) & 0xFFFF);
        }
      }
    }
    return kOk;
  }

  // Whether a phase table lists value index x at relative pass j.
  bool Lists(const PhaseTable& t, int64_t j, int32_t x, int32_t cycle) const {
    // The table's values must be ready before this is asked, as phaseValueCount and phaseValues
    // are read without a check.
    const int64_t phase = PositiveModulo(j - t.firstRel, cycle);
    const int32_t values = std::max<int32_t>(s.passValue, 1);
    const int32_t* list = t.phaseValues + phase * values;
    return std::find(list, list + t.phaseValueCount[phase], x) != list + t.phaseValueCount[phase];
  }

  // Another pattern pass c of the planned slot completes lines of this pass in the passes that
  // lie beyond its own entry: from its neighbours' passes when the planned span is the shorter,
  // else from the pass that prints the same value the same number of times.
  uint32_t FillFromOtherPass(PatternSlot& slot, int32_t c, int64_t a) {
    const PhaseTable& C = slot.phases[c];
    const PatternEntry& E = slot.entries[c];
    const MemberTable& M = slot.members[c];
    const int32_t cycle = slot.patternPtr->pattern_key;
    const int32_t values = std::max<int32_t>(s.passValue, 1);
    if (!C.valuesReady || r.subPattern < 0 || r.subPattern >= slot.passCount) return kOk;
    const int64_t h = PositiveModulo(a - C.firstRel, cycle);
    if (C.phaseValueCount[h] == 0) return kOk;
    // Forward means pass c comes before the planned one, so the passes of interest start right
    // after its last; otherwise they run backward from just before its first. A pass that hasn't
    // got beyond that edge needs no completion from c.
    const bool forward = c < r.subPattern;
    const int64_t b = forward ? int64_t{E.lastRel} + 1 : int64_t{E.firstRel} - 1;
    if (forward ? a < b : a > b) return kOk;
    const int32_t first = C.phaseValues[h * values];
    const int64_t span = int64_t{r.lastNozzle} - r.firstNozzle + 1;
    const int64_t end = forward ? M.list2Last : M.list2First;
    // Bounds the neighbour walk below, which may call FillNozzles for each pass up to the end of
    // the member table's span.
    if ((forward ? end - b : b - end) > (int64_t{1} << 16)) return lc::kWalkUnbounded;
    // The planned range is shorter than the span of this value, so one pass of c can't be matched
    // to it. All passes of c from b to the end that share a value with this pass are filled in, or
    // all of them when the record lists no channels.
    if (first >= 0 && first < row.passSpan && span < C.valueCounts[first].span) {
      for (int64_t j = b; forward ? j <= end : j >= end; j += forward ? 1 : -1) {
        bool take = r.channelCount == 0;
        for (uint16_t i = 0; !take && i < r.channelCount; ++i) take = Lists(C, j, r.channelValues[i], cycle);
        if (take) {
          if (uint32_t code = FillNozzles(slot, c, j)) return code;
        }
      }
      return kOk;
    }
    if (r.channelCount == 0) return kOk;
    const PhaseTable& P = slot.phases[r.subPattern];
    if (!P.valuesReady) return kOk;
    const int64_t step = forward ? 1 : -1;
    for (uint16_t i = 0; i < r.channelCount; ++i) {
      const int32_t x = r.channelValues[i];
      if (x < 0 || x >= row.passSpan) return lc::kPlanValueCount;
      const int64_t length = (forward ? a - b : b - a) + 1;
      // Counts how often the planned pass prints x from b up to a: whole cycles by multiplication,
      // the rest one by one.
      int64_t f = (length / cycle) * P.valueCounts[x].count;
      for (int64_t k = 0; k < length % cycle; ++k) f += Lists(P, b + k * step, x, cycle) ? 1 : 0;
      const int64_t n = C.valueCounts[x].count;
      if (f <= 0 || n <= 0) continue;
      // Finds the pass in which c lists x for the f-th time. With f 5, two listings per cycle and
      // a cycle of 4, it skips 2 cycles (8 passes) and then takes the first listing, as want is 1.
      int64_t j = b + step * ((f - 1) / n) * cycle;
      int64_t want = (f - 1) % n + 1;
      bool found = false;
      // Two cycles are enough to meet a listing if there is one; the limit keeps inconsistent
      // counts from making the search run on.
      for (int64_t taken = 0; taken <= 2 * int64_t{cycle} && (forward ? j <= M.list2Last : j >= M.list2First); ++taken) {
        if (Lists(C, j, x, cycle) && --want == 0) {
          found = true;
          break;
        }
        j += step;
      }
      if (found && j >= M.list2First && j <= M.list2Last) {
        if (uint32_t code = FillNozzles(slot, c, j)) return code;
      }
    }
    return kOk;
  }

  // Goes through the active slots, not just the planned one, because a neighbouring pattern can
  // still have members in this pass. Ends by recording how far the row has printed, or by marking
  // it left out when no printing nozzle remains.
  uint32_t CompleteLines() {
    if (row.activeCount == 0) return lc::kCompleteNoActive;
    r.layerCount = 0;
    // An inverted range stands for empty, which lets FillNozzles widen it with plain min and max.
    r.doneFirst = row.nozzles;
    r.doneLast = -1;
    PatternSlot* planned = &row.slots[r.slot];
    for (uint32_t o = 0; o < row.activeCount; ++o) {
      PatternSlot& slot = row.slots[row.order[o].slot];
      if ((flags & kGivenSlot) != 0 && &slot != target->slot) continue;
      const int64_t a = int64_t{pass} - slot.startPass;
      if (a < 0 || a > slot.lastRel || slot.laidOut != 1) continue;
      const WeavePattern& p = *slot.patternPtr;
      for (uint16_t oi = 0; oi < p.pass_count; ++oi) {
        // pass_order sets the order of filling, and thereby which pattern pass wins where two
        // claim the same nozzle.
        const uint16_t c = p.pass_order[oi];
        if (c >= slot.passCount || !slot.members[c].enabled || !slot.entries[c].enabled) continue;
        if ((flags & kCompleteFromGiven) != 0 && c != target->patternPass) continue;
        const MemberTable& mt = slot.members[c];
        if (a < mt.list2First || a > mt.list2Last) continue;
        // Other pattern passes of the planned slot need matching to their own pass numbers first;
        // passes of other slots are filled at their plain relative pass.
        if (&slot == planned && c != r.subPattern) {
          if (uint32_t code = FillFromOtherPass(slot, c, a)) return code;
          continue;
        }
        if (uint32_t code = FillNozzles(slot, c, a)) return code;
      }
    }
    if (r.doneFirst >= 0 && r.doneLast >= 0) {
      // Preparing the same pass and sub-pass again must not move reach into prevReach a second
      // time, or the earlier value would be lost.
      if (!(pass == r.reachPass && s.subPass == r.reachSubPass)) {
        r.prevReach = r.reach;
        r.reachPass = pass;
        r.reachSubPass = s.subPass;
        r.reach = std::max<int32_t>(r.reach, Clamp32(int64_t{r.doneLast} * row.pitch + r.line0));
      }
    } else {
      r.doneFirst = r.doneLast = -1;
      r.plan = kPlanLeftOut;
    }
    return kOk;
  }

  // Decides whether this pass is one that is repeated and, if so, which part of the repetition the
  // current sub-pass is. It leaves passKind alone when no repeat position matches.
  uint32_t RepeatKind() {
    if (row.activeCount == 0) return lc::kRepeatNoActive;
    PatternSlot* slot = CurrentSlot(row);
    if (slot == nullptr || !slot->used) return lc::kRepeatFreeSlot;
    if (slot->entries == nullptr) return lc::kRepeatNoEntries;
    const int64_t a = int64_t{pass} - slot->startPass;
    if (a < 0 || a > slot->lastRel) return kOk;
    for (int32_t k = 0; k < slot->passCount; ++k) {
      const PatternEntry& e = slot->entries[k];
      if (!e.enabled || e.passCount < 0 || a < e.firstRel || a > e.lastRel) continue;
      if (e.repeatFlag != 1 || e.repeatRecord == nullptr) return kOk;
      const PassRuleRecord& rec = *e.repeatRecord;
      if (rec.record_type != 1) return lc::kRepeatRecordType;
      if (rec.values == nullptr || rec.values->values == nullptr) return kOk;
      const PassRuleValues& vals = *rec.values;
      for (uint32_t i = 0; i < vals.count; ++i) {
        // Table kind 1 counts from the entry's first pass, kind 2 back from its last. With an
        // entry from 10 to 29, value 0 of kind 2 gives position 19, which is pass 29.
        int64_t position = 0;
        if (vals.table_kind == 1) position = vals.values[i];
        else if (vals.table_kind == 2) position = int64_t{e.lastRel} - vals.values[i] - e.firstRel;
        else return lc::kRepeatTableKind;
        if (a - e.firstRel != position) continue;
        const int32_t count = e.repeatCount;
        // Kind 2 opens the repetition, 1 continues it and 3 closes it: a repeat count of 4 gives
        // 2, 1, 1, 3 for sub-passes 0 to 3.
        s.passKind = s.subPass == 0 ? 2 : (s.subPass < count - 1 ? 1 : 3);
        return kOk;
      }
      return kOk;
    }
    return kOk;
  }
};

} // namespace

// Sets the page-long results back to their start values; the record loop is skipped while no pass
// records exist, so StartPage and ResetPassCall may call it then.
void ResetPass(WeaveLogicState& s) {
  s.headPosition = kNoPosition;
  s.completeLine = -1;
  s.neededLine = -1;
  for (uint16_t i = 0; s.passRecords != nullptr && i < s.rowCount; ++i) {
    RowPassRecord& r = s.passRecords[i];
    r.prevReach = r.reach = r.reachPass = r.reachSubPass = -1;
  }
}

// Plans one pass for the primary rows and gathers their wishes into one head position and line
// window. A null target is fine as long as no flag asks for one. Planning into the spare record
// protects the rows' own records, but passPlanned, passKind, passFlag and skipFlag are reset all
// the same.
uint32_t PlanPass(WeaveLogicState& s, uint32_t flags, int32_t pass, const PlanTarget* target, uint8_t& prints) {
  if ((flags & kKeepNozzleData) == 0) prints = 0;
  s.passPlanned = 0;
  s.candidateSet = 0;
  s.passKind = 0;
  s.passFlag = s.skipFlag = 0;
  const bool perNozzle = s.patternSetValue >= 2;
  for (uint16_t i = 0; i < s.rowCount; ++i) {
    // A follower row stands for its primary row.
    if ((flags & kOneRow) != 0 && &PrimaryOf(s, target->row) != &s.rows[i]) continue;
    ChannelRow& row = s.rows[i];
    if (row.rowKind != kPrimaryRow) continue;
    RowPassRecord& r = (flags & kUseSpare) != 0 ? s.spare : s.passRecords[i];
    if ((flags & kUseSpare) != 0) {
      // Clearing reachPass makes CompleteLines treat the spare record as new, whichever pass it
      // was last used for.
      r.reachPass = -1;
      if ((flags & kKeepNozzleData) == 0) r.reach = -1;
    }
    r.plan = kPlanNothing;
    r.pitch = static_cast<uint8_t>(row.pitch);
    r.nozzles = row.nozzles;
    if ((flags & kKeepNozzleData) == 0) ClearRecord(r, row, perNozzle);
    // Comes after the clearing, so a row past the last pass still has a clean, empty record.
    if ((flags & kIgnoreLastRel) == 0 && pass > s.lastPass) continue;
    RowPlan plan{s, i, row, r, flags, pass, target};
    if (uint32_t code = plan.PlanRowPass()) return code;
    if (r.plan != kPlanPlanned || (flags & kNoCompletion) != 0) continue;
    if (uint32_t code = plan.CompleteLines()) return code;
    // CompleteLines can turn a planned row into a left-out one, and such a row must not count as
    // printing.
    if (r.plan != kPlanPlanned) continue;
    prints = 1;
    if ((flags & kNoSubPassCheck) != 0) continue;
    if (uint32_t code = plan.RepeatKind()) return code;
    // Continued and closing sub-passes keep their nozzle data but give up the planned range.
    // passKind is shared, so once one row has set it, the rows after it are treated the same way
    // unless they set it anew.
    if (s.passKind == 1 || s.passKind == 3) {
      r.firstNozzle = r.lastNozzle = -1;
      s.passPlanned = 1;
      s.passFlag = s.skipFlag = 1;
    }
  }
  // Candidates are taken over only here, after all rows have succeeded. completeLine never falls
  // through this step, and neededLine stays within lastLineB.
  if (s.passPlanned == 1 && (flags & kKeepPassResults) == 0 && s.candidateSet) {
    s.headPosition = s.headCandidate;
    s.completeLine = std::max(s.completeLine, s.completeCandidate);
    s.neededLine = std::min(std::max(s.neededLine, s.neededCandidate), s.geometry.lastLineB);
  }
  return kOk;
}

namespace {

uint32_t PreparePass(EngineRecord* engine, void* in, void*) {
  if (engine->slots == nullptr) return lc::kPrepareNoSlot;
  if (in == nullptr) return lc::kPrepareNoArgs;
  WeaveLogicState* sp = LogicOf(engine);
  if (sp == nullptr || sp->passRecords == nullptr) return lc::kPrepareNoState;
  WeaveLogicState& s = *sp;
  const auto& args = *static_cast<const PassArgs*>(in);
  if (s.slotsRegistered != 1) return lc::kPrepareNotRegistered;
  if (s.planState == 0) return lc::kPrepareNotActivated;
  // The first sub-pass of pass 0 starts a page afresh; repeated sub-passes of pass 0 keep the
  // progress made so far.
  if (args.pass == 0 && s.subPass == 0) ResetPass(s);
  uint8_t prints = 0;
  return PlanPass(s, 0, args.pass, nullptr, prints);
}

// Gives four times the list value at a position that wraps around the list. With lv_first 2,
// lv_second 3, pass 10 and 8 values, position 15 wraps to 7. Without a second part the position
// doesn't depend on the pass.
uint32_t MaskValue(WeaveLogicState& s, const LayerValue* request, int32_t pass, uint32_t& value) {
  if (request == nullptr) return lc::kMaskNoRequest;
  value = 0;
  if (request->lv_first_present == 0 && request->lv_second_present == 0) return kOk;
  // The last lookup is remembered together with its two keys, even when it found nothing, so the
  // same missing item isn't searched for again. StartPage drops this memory.
  if (!s.maskCached || s.mapKey1 != request->lv_value_1 || s.mapKey2 != request->lv_value_2) {
    s.maskData = static_cast<const MaskPatternData*>(FindItem(s.engine, kItemMaskData, request->lv_value_1, request->lv_value_2));
    s.mapKey1 = request->lv_value_1;
    s.mapKey2 = request->lv_value_2;
    s.maskCached = 1;
  }
  if (s.maskData == nullptr) return lc::kMaskNoEntry;
  if (s.maskData->payload_type != 1) return lc::kMaskKind;
  const auto* list = static_cast<const MaskDataList*>(s.maskData->record);
  if (list == nullptr) return lc::kMaskNoPayload;
  if (list->values == nullptr) return lc::kMaskNoList;
  const int64_t n = list->count;
  if (n < 1) return lc::kMaskCount;
  int64_t x = request->lv_first;
  if (request->lv_second_present == 1) x += int64_t{pass} + request->lv_second;
  else if (request->lv_second_present != 0) return lc::kMaskSecond;
  value = uint32_t{list->values[PositiveModulo(x, n)]} * 4;
  return kOk;
}

// The line of one row's pass record by kind: nozzle 0, the last nozzle, the first or the last
// nozzle whose lines the pass completes.
bool RecordLine(const WeaveLogicState& s, uint16_t row, const RowPassRecord& r, uint8_t kind, int64_t& line) {
  const ChannelRow& c = s.rows[row];
  // Other plan states may leave line0 or the done range without meaning, so they yield no line.
  if (r.plan != kPlanPlanned) return false;
  switch (kind) {
    case 0: line = r.line0; return true;
    case 1: line = int64_t{r.line0} + int64_t{c.pitch} * (c.nozzles - 1); return true;
    case 2:
    case 3: {
      const int32_t n = kind == 2 ? r.doneFirst : r.doneLast;
      if (n < 0) return false;
      line = int64_t{r.line0} + int64_t{c.pitch} * n;
      return true;
    }
    default: return false;
  }
}

// The first line with data a row (with its followers) meets, as the head position line it gives:
// the lowest over the primary rows, valid when it lies on the page.
uint32_t DataSearch(WeaveLogicState& s, const PositionRequest& q, PositionLine& out) {
  const int32_t lastLine = s.geometry.lastLine;
  // One line beyond the last serves as the mark for nothing found. It can't be confused with a
  // hit, because hits are capped at lastLine below.
  int64_t best = int64_t{lastLine} + 1;
  for (uint16_t i = 0; i < s.rowCount; ++i) {
    ChannelRow& row = s.rows[i];
    if (row.rowKind != kPrimaryRow) continue;
    const PatternSlot* slot = CurrentSlot(row);
    int32_t from = 0, to = 0;
    switch (q.fromKind) {
      case 0: from = std::max(slot != nullptr ? slot->firstLine : s.ringFirst, s.ringFirst); break;
      case 1: from = s.ringFirst; break;
      case 2: from = s.lastStored; break;
      default: return lc::kPositionFromKind;
    }
    switch (q.toKind) {
      case 0: to = std::min(s.lastStored, slot != nullptr ? slot->endLine : s.lastStored); break;
      case 1: to = s.ringLast; break;
      case 2: to = s.lastStored; break;
      default: return lc::kPositionToKind;
    }
    uint16_t channels = 0;
    // Fills channelScratch, which the search further down reads, so the call has to be repeated
    // for each row before its search.
    if (uint32_t code = GatherRowChannels(s, i, lc::kPositionScratch, channels)) return code;
    // Only lines the buffer still holds can be searched.
    from = std::max({from, s.ringFirst, s.lastReleased + 1});
    to = std::min(to, s.lastStored);
    if (s.ringFirst < 0 || to < from || channels == 0) continue;
    uint8_t found = 0;
    int32_t line = -1;
    LineSearch search{kFindDataUp, 1, channels, s.channelScratch, from, to};
    LineSearchResult result{&found, &line};
    ModuleQuery query{kBufferQueryFindLine, &search};
    if (uint32_t code = LineBufferEntry(kBufferQuery, s.engine, &query, &result)) return code;
    if (found != 1) continue;
    // Turns the data line into a head line by adding topHigh and the row's position. The caller's
    // own offset is added after the minimum is taken and isn't held to the page.
    best = std::min(best, std::min<int64_t>(int64_t{line} + s.topHigh + row.position, lastLine));
  }
  if (best > lastLine) return kOk;
  out = PositionLine{1, Clamp32(best + q.spec->opt_value)};
  return kOk;
}

// Mode 1 resolves a geometry position. Mode 0 either searches for data, when present is 2, or
// reads a line of a planned pass. A result starting with 0 and -1 together with kOk means there is
// no such position at present.
uint32_t PositionQuery(WeaveLogicState& s, const PositionRequest* request, PositionLine& out) {
  if (request == nullptr || request->spec == nullptr) return lc::kPositionNoRequest;
  const PositionRequest& q = *request;
  const OptionalValue& spec = *q.spec;
  out = PositionLine{0, -1};
  if (q.mode > 1) return lc::kPositionMode;
  if (q.rowSelector >= 2 && q.row >= s.rowCount) return lc::kPositionRow;
  // Followers have no plan of their own here, so a selected follower is replaced by its primary
  // row.
  auto selected = [&]() -> uint16_t {
    const uint16_t row = q.rowSelector == 0 ? s.rowOfLow : (q.rowSelector == 1 ? s.rowOfHigh : q.row);
    return s.rows[row].rowKind == kFollowerRow ? s.rows[row].primary : row;
  };
  if (q.mode == 1) {
    if (spec.present != 1 && spec.present != 2) return lc::kPositionPresent;
    int64_t line = 0;
    // With present 2 the value is relative to the selected row, so that row's position is added
    // before the geometry is applied.
    const int64_t value = int64_t{spec.opt_value} + (spec.present == 2 ? s.rows[selected()].position : 0);
    if (uint32_t code = GeometryPosition(s.geometry, spec.opt_kind, value, line)) return code;
    out = PositionLine{1, static_cast<int32_t>(std::clamp<int64_t>(line, INT32_MIN, INT32_MAX))};
    return kOk;
  }
  if (spec.present == 2) {
    if (spec.opt_kind != 0) return lc::kPositionSearchKind;
    return DataSearch(s, q, out);
  }
  if (spec.present != 1) return lc::kPositionSpec;
  const uint8_t kind = spec.opt_kind;
  if (kind > 3) return lc::kPositionKind;
  if (kind == 0 && q.rowSelector > 2) return lc::kPositionSelector0;
  if (kind != 0 && q.rowSelector > 2) return kind == 1 ? lc::kPositionSelector1 : lc::kPositionSelector2;
  auto lineOf = [&](uint16_t row, int64_t& line, bool& found) -> uint32_t {
    const RowPassRecord* r = &s.passRecords[row];
    // A probe plans the current pass again for this row and reads the spare record. The next probe
    // overwrites that record, so its line has to be taken at once.
    if (q.probe == 1) {
      PlanTarget target{row, nullptr, 0, 0, 0, 0, 0};
      uint8_t prints = 0;
      if (uint32_t code = PlanPass(s, kind == 0 ? 0x117 : 0x107, s.passNo, &target, prints)) return code;
      r = &s.spare;
    }
    found = RecordLine(s, row, *r, kind, line);
    return kOk;
  };
  int64_t line = 0;
  bool found = false;
  // Kind 0 asks about a single row under every selector; the other kinds look across the primary
  // rows for selectors 0 and 1.
  if (kind == 0 || q.rowSelector == 2) {
    if (uint32_t code = lineOf(selected(), line, found)) return code;
  } else {
    const bool lowest = q.rowSelector == 0;
    // The start values lie outside the page, at its far side or at -1, so the first row with a
    // line replaces them in the usual case; found tells whether there was one.
    int64_t best = lowest ? int64_t{s.geometry.lastLine} + 1 : -1;
    for (uint16_t i = 0; i < s.rowCount; ++i) {
      if (s.rows[i].rowKind != kPrimaryRow) continue;
      int64_t l = 0;
      bool f = false;
      if (uint32_t code = lineOf(i, l, f)) return code;
      if (!f) continue;
      best = lowest ? std::min(best, l) : std::max(best, l);
      found = true;
    }
    line = best;
  }
  if (!found) return kOk;
  out = PositionLine{1, static_cast<int32_t>(std::clamp<int64_t>(line + spec.opt_value, INT32_MIN, INT32_MAX))};
  return kOk;
}

// Finds the lowest head position at which a slot not yet laid out would start. This query changes
// state: it calls LayOut on those slots. On equal positions the earlier row wins, and with no
// candidate the answer is lastLine + 1 with entry 0.
uint32_t NextStartQuery(WeaveLogicState& s, NextStart& out) {
  int64_t best = int64_t{s.geometry.lastLine} + 1;
  out.entry = 0;
  for (uint16_t i = 0; i < s.rowCount; ++i) {
    ChannelRow& row = s.rows[i];
    if (row.rowKind != kPrimaryRow) continue;
    PatternSlot* slot = CurrentSlot(row);
    if (slot == nullptr || !slot->used || slot->laidOut != 0) continue;
    if (uint32_t code = LayOut(s, i, *slot, 1, slot->mode)) return code;
    if (slot->laidOut != 1) continue;
    const int64_t head = int64_t{slot->instanceFirstLine} - row.position;
    if (head < best) {
      best = head;
      out.entry = static_cast<uint16_t>(std::max(slot->firstEntry, 0));
    }
  }
  out.headPosition = Clamp32(best);
  return kOk;
}

// Reports the largest number of passes left over the rows, the current one included: an entry
// ending at relative pass 29 gives 1 when a is 29. The span is at least 1, even without a laid-out
// slot.
uint32_t RemainingQuery(WeaveLogicState& s, RemainingPasses& out) {
  out.remaining = 0;
  out.span = 1;
  for (uint16_t i = 0; i < s.rowCount; ++i) {
    ChannelRow& row = s.rows[i];
    if (row.rowKind != kPrimaryRow) continue;
    const PatternSlot* slot = CurrentSlot(row);
    if (slot == nullptr || slot->laidOut != 1) continue;
    const int64_t a = int64_t{s.passNo} - slot->startPass;
    if (a < 0) continue;
    out.span = std::max(out.span, row.passSpan);
    for (int32_t k = 0; k < slot->passCount; ++k) {
      const PatternEntry& e = slot->entries[k];
      if (e.enabled && a >= e.firstRel && a <= e.lastRel) out.remaining = std::max(out.remaining, Clamp32(e.lastRel - a + 1));
    }
  }
  return kOk;
}

// The head position at which the instance a row's pass record names would start its current
// entry, from the first row whose instance has summaries; the page's start position otherwise.
int32_t SwitchStartQuery(WeaveLogicState& s) {
  for (uint16_t i = 0; i < s.rowCount; ++i) {
    ChannelRow& row = s.rows[i];
    if (row.rowKind != kPrimaryRow) continue;
    const RowPassRecord& r = s.passRecords[i];
    // A record without a valid slot, or a slot without summaries, settles the answer for all rows.
    // An unsuitable slot or a disabled summary merely moves on to the next row.
    if (r.slot < 0 || static_cast<uint32_t>(r.slot) >= row.slotCount) return s.startPosition;
    const PatternSlot& slot = row.slots[r.slot];
    if (slot.summaries == nullptr) return s.startPosition;
    if (!slot.used || slot.laidOut != 1 || r.subPattern < 0 || r.subPattern >= slot.passCount) continue;
    const SwitchSummary& m = slot.summaries[r.subPattern];
    if (m.enabled == 1) return Clamp32(int64_t{m.modeZeroFirstLine} - row.position);
  }
  return s.startPosition;
}

// The kind fixes the types behind argument and out; both are cast without a check, so the caller
// must pass the matching pair. Kinds 5 to 9 are reported as having no handler, higher ones as
// unknown.
uint32_t Query(EngineRecord* engine, void* in, void* out) {
  if (engine->slots == nullptr) return lc::kPlanQueryNoSlot;
  if (in == nullptr) return lc::kPlanQueryNoRecord;
  if (out == nullptr) return lc::kPlanQueryNoOut;
  WeaveLogicState* sp = LogicOf(engine);
  if (sp == nullptr || sp->passRecords == nullptr) return lc::kPlanQueryNoState;
  WeaveLogicState& s = *sp;
  const auto& q = *static_cast<const PlannerQueryArgs*>(in);
  switch (q.kind) {
    case 0: return MaskValue(s, static_cast<const LayerValue*>(q.argument), s.passNo, *static_cast<uint32_t*>(out));
    case 1: return PositionQuery(s, static_cast<const PositionRequest*>(q.argument), *static_cast<PositionLine*>(out));
    case 2: return NextStartQuery(s, *static_cast<NextStart*>(out));
    case 3: return RemainingQuery(s, *static_cast<RemainingPasses*>(out));
    case 4: *static_cast<int32_t*>(out) = SwitchStartQuery(s); return kOk;
    default: return q.kind > 9 ? lc::kPlanQueryKind : lc::kPlanQueryNoHandler;
  }
}

// Unlike PreparePass it doesn't insist on pass records, since ResetPass copes with their absence.
uint32_t ResetPassCall(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr) return lc::kResetPassNoSlot;
  WeaveLogicState* s = LogicOf(engine);
  if (s == nullptr) return lc::kResetPassNoState;
  ResetPass(*s);
  return kOk;
}

// Moves completeLine over lines that hold no data, so blank space needn't wait for a pass. It
// relies on completeLine and neededLine as left by the last PlanPass.
uint32_t ExtendWindow(EngineRecord* engine, void* in, void* out) {
  if (engine->slots == nullptr) return lc::kWindowNoSlot;
  if (in == nullptr) return lc::kWindowNoArgs;
  if (out == nullptr) return lc::kWindowNoOut;
  WeaveLogicState* sp = LogicOf(engine);
  if (sp == nullptr) return lc::kWindowNoState;
  WeaveLogicState& s = *sp;
  const auto& args = *static_cast<const WindowArgs*>(in);
  auto& result = *static_cast<WindowResult*>(out);
  result = WindowResult{0, 1, 0};
  const int32_t lastLine = s.geometry.lastLineB;
  // Released lines can't be printed any more, so they count as complete whatever the plan says.
  s.completeLine = std::max(s.completeLine, s.lastReleased);
  if (s.completeLine >= lastLine) { result.pageEnd = 1; return kOk; }
  if (s.ringFirst < 0 || s.ringLast < 0) return kOk;
  // A given start is never taken from lines already complete; a negative start or end stands for
  // the ring's own bounds.
  const int32_t d = args.from < 0 ? s.ringFirst : std::max(args.from, s.completeLine + 1);
  const int32_t e = std::min(args.to < 0 ? s.ringLast : args.to, lastLine);
  if (e < d) return kOk;
  uint8_t found = 0;
  int32_t line = -1;
  LineSearch search{kFindDataUp, 1, 0, nullptr, d, e};
  LineSearchResult found2{&found, &line};
  ModuleQuery query{kBufferQueryFindLine, &search};
  if (uint32_t code = LineBufferEntry(kBufferQuery, engine, &query, &found2)) return code;
  int32_t f = e;
  // All lines before the first one with data are blank and can be completed; with no data at all,
  // f stays at the end of the searched span.
  if (found) {
    f = line - 1;
  } else if (f >= lastLine) {
    s.completeLine = f;
    result = WindowResult{1, 0, 1};
    return kOk;
  }
  if (f > s.completeLine) {
    // The needed line moves on by as much as the complete line, held to what the buffer can keep
    // and to the page. With complete 100, needed 140 and data at 121, f is 120 and needed becomes
    // 160 if the caps allow.
    const int64_t raised = int64_t{s.neededLine} + (int64_t{f} - s.completeLine);
    s.neededLine = Clamp32(std::min<int64_t>({raised, int64_t{f} + s.bufferLines, lastLine}));
    s.completeLine = f;
    result.moved = 1;
    // More lines may still follow when the search stopped short of the page's end, so wait keeps
    // its initial value here.
    if (e < lastLine) return kOk;
  }
  result.wait = 0;
  return kOk;
}

// Runs before any pass of the page is laid out. With lastPass at -1, PlanPass finds nothing to
// plan for pass 0 onwards until a layout raises it, and clearing the mask cache forces a new item
// lookup.
uint32_t StartPage(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr) return lc::kPlanPageNoSlot;
  WeaveLogicState* s = LogicOf(engine);
  if (s == nullptr) return lc::kPlanPageNoState;
  s->maskCached = 0;
  s->maskData = nullptr;
  s->startPosition = kNoPosition;
  s->firstPass = s->lastPass = -1;
  ResetPass(*s);
  return kOk;
}

// Handlers are found by their place in these lists, so the order is part of the interface and null
// marks a place without a handler. PlannerEndJob serves two places.
constexpr ModuleTables<5> kTables = {
    {nullptr, PlannerStartJob, StartPage, nullptr, PlannerEndJob, nullptr, PlannerEndJob},
    {PlannerActivate, PreparePass, Query, ResetPassCall, ExtendWindow},
};

} // namespace

// Calls from outside arrive here and are passed with their untyped arguments to the handler chosen
// from kTables; each handler casts in and out to its own types.
uint32_t PlannerEntry(uint32_t call, EngineRecord* engine, void* in, void* out) {
  return DispatchPart(0x72000, kTables, call, engine, in, out);
}

} // namespace weave
