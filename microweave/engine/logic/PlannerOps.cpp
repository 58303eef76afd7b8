// The pass planner's pure operations: feed runs, value indexes, list indexes, cycle and
// geometry positions, and the relative pass at which a mark's position is reached.
#include <algorithm>
#include <cstdlib>

#include "LineBuffer.h"
#include "ModuleRecords.h"
#include "Planner.h"
#include "WeaveCodes.h"

namespace weave {

namespace lc = logiccode;

namespace {

// AdvanceByRuns tests against this bound before it writes its result, so a corrupt run list ends
// in an error code and not in a wild line.
constexpr int64_t kLineLimit = int64_t{1} << 40; // lines far beyond any page: bad data

int64_t RunSum(const RunEntry& runs) {
  int64_t sum = 0;
  for (uint16_t i = 0; i < runs.header.count; ++i) sum += runs.values[i];
  return sum;
}

} // namespace

// Sources 0 to 5 are page geometry and alone take extra; 6 and 7 are relative to the slot's own
// lines. Sources 8 and 9 search the line buffer and leave line at -1, still with kOk, when the
// ring is empty, no buffer is attached or nothing is found.
uint32_t PositionFromSource(const LayoutPlace& at, uint8_t source, int64_t value, int32_t extra, int64_t& line) {
  const PatternSlot& slot = *at.slot;
  if (source <= 5) {
    uint32_t code = GeometryPosition(slot.geometry, source, value, line);
    line += extra;
    return code;
  }
  if (source == 6) { line = value + slot.firstLine; return kOk; }
  if (source == 7) { line = value + slot.endLine; return kOk; }
  if (source != 8 && source != 9) return lc::kPositionSource;
  WeaveLogicState& s = *at.s;
  line = -1;
  if (s.ringFirst < 0 || s.ringLast < 0) return kOk;
  uint8_t found = 0;
  int32_t at32 = -1;
  // Source 8 starts no earlier than the slot's first line, so data above the slot can't match;
  // source 9 covers the whole ring.
  LineSearch search{source == 8 ? kFindDataUp : kFindDataDown, 1, 0, nullptr,
                    source == 8 ? std::max(slot.firstLine, s.ringFirst) : s.ringFirst, s.ringLast};
  if (search.fromLine > search.toLine) return kOk;
  LineSearchResult result{&found, &at32};
  ModuleQuery query{kBufferQueryFindLine, &search};
  EngineRecord* engine = s.engine;
  uint32_t code = engine->slots->lineBuffer != nullptr ? LineBufferEntry(kBufferQuery, engine, &query, &result) : kOk;
  if (code != kOk) return code;
  if (found) line = at32 + value;
  return kOk;
}

// top is the distance from nozzle 0 to the last nozzle, so sides 1 and 3 give the last nozzle's
// line. With first 100, pitch 4 and 10 nozzles, top is 36, and side 1 with value 2 gives 138.
uint32_t SpanLine(const PatternSlot& slot, int32_t k, bool list0, uint8_t side, int64_t top, int64_t value,
                  int64_t& line) {
  const int64_t first = list0 ? slot.entries[k].firstLine : slot.phases[k].firstLine;
  const int64_t end = list0 ? slot.entries[k].endLine : slot.phases[k].lastPassLine;
  switch (side) {
    case 0: line = first; break;
    case 1: line = first + top; break;
    case 2: line = end; break;
    case 3: line = end + top; break;
    default: return lc::kMarkLineKind;
  }
  line += value;
  return kOk;
}

namespace {

// Kind 3 differs from kind 2 by the row's position. Kinds 5 and 6 read the entry's or the phase
// table's lines and ignore extra.
uint32_t LineOfMark(const LayoutPlace& at, const MarkPosition& mark, int32_t extra, int64_t& line) {
  const ChannelRow& row = at.s->rows[at.row];
  const PatternSlot& slot = *at.slot;
  const int64_t top = int64_t{row.pitch} * (row.nozzles - 1);
  switch (mark.kind) {
    case 2: return PositionFromSource(at, mark.subKind, mark.value, extra, line);
    case 3: return PositionFromSource(at, mark.subKind, int64_t{mark.value} + row.position, extra, line);
    case 5:
    case 6: {
      if (row.nozzles < 0) return lc::kMarkNozzles;
      return SpanLine(slot, at.entry, mark.kind == 5, mark.subKind, top, mark.value, line);
    }
    default: return lc::kMarkKind;
  }
}

} // namespace

// Index names the run that led to base: forward steps add the runs after it, backward steps
// subtract from it downwards. With runs 3 and 5, index 0 and base 10, three steps give 23 (one
// cycle of 8, then 5) and minus one step gives 7. On an error line is left untouched.
uint32_t AdvanceByRuns(const RunEntry& runs, uint16_t index, int64_t steps, int64_t base, int64_t& line) {
  const int64_t n = runs.header.count;
  if (n == 0 || runs.values == nullptr) return lc::kRunsEmpty;
  const int64_t sum = RunSum(runs);
  const int64_t i = index % n;
  int64_t result = base + sum * (steps / n);
  if (steps >= 0) {
    for (int64_t k = 1; k <= steps % n; ++k) result += runs.values[(i + k) % n];
  } else {
    for (int64_t k = 0; k < (-steps) % n; ++k) result -= runs.values[PositiveModulo(i - k, n)];
  }
  if (result < -kLineLimit || result > kLineLimit) return lc::kValueOverflow;
  line = result;
  return kOk;
}

// Values are laid out as passValue channels for each line of the pitch. With passValue 2, pitch 4,
// channel 3 and line -3, the line folds to 1 and the index is 1 + 1 * 2 = 3.
uint32_t NozzleValueIndex(int32_t passValue, int32_t pitch, int32_t channel, int32_t line, int32_t& index) {
  if (passValue <= 0) return lc::kPassValue;
  if (pitch <= 0) return lc::kValuePitch;
  if ((channel & 0x8000) != 0 || channel < 0) return lc::kValueChannel;
  int64_t l = line;
  // The remainder of a negative number is negative in C++, hence the detour. Line -4 at pitch 4
  // becomes 4 here, and the later modulo brings it to 0.
  if (l < 0) l = pitch - ((-l) % pitch);
  index = static_cast<int32_t>((channel % passValue) + (l % pitch) * passValue);
  return kOk;
}

// A one-element list answers 0 without reading the map, so its map reference need not be valid.
uint32_t ListIndex(const PeriodicMapList& maps, const ListHeader& header, int32_t phase, bool wrap, int32_t& index) {
  if (header.count == 0) return lc::kListEmpty;
  index = 0;
  if (header.count == 1) return kOk;
  int32_t value = 0;
  if (header.flag != 0) {
    if (header.value >= maps.count || maps.entries == nullptr) return lc::kMapIndex;
    if (uint32_t code = PeriodicLookup(maps.entries[header.value], phase, value); code != kOk) return code;
  }
  if (wrap) value = static_cast<int32_t>(PositiveModulo(value, header.count));
  // An unwrapped result still indexes the list: one beyond it is bad data.
  if (value < 0 || value >= header.count) return lc::kListIndexRange;
  index = value;
  return kOk;
}

uint32_t CyclePosition(int64_t x, int64_t y, int64_t n, int64_t base, int32_t& position) {
  if (n == 0) return lc::kCycleZero;
  position = static_cast<int32_t>(PositiveModulo(base + PositiveModulo(x - y, n), n));
  return kOk;
}

uint32_t GeometryPosition(const PageGeometry& g, uint8_t kind, int64_t value, int64_t& line) {
  switch (kind) {
    case 0: line = value; return kOk;
    case 1: line = value + g.lastLine; return kOk;
    case 2: line = value + g.horizontalOffsetNegated; return kOk;
    case 3: line = value + g.headEndLine; return kOk;
    case 4: line = value + g.firstLineA; return kOk;
    case 5: line = value + g.lastLineA; return kOk;
    default: return lc::kGeometryKind;
  }
}

// Kinds 1 and 4 name a pass directly. The others name a line, which is reached by walking the runs
// from walk.startLine; the result is relative to the slot's start pass.
uint32_t PassOfLine(const LayoutPlace& at, const MarkPosition& mark, const RunWalk& walk, int64_t& pass) {
  const PatternSlot& slot = *at.slot;
  if (mark.kind == 1 || mark.kind == 4) {
    const PatternEntry& e = slot.entries[at.entry];
    const PhaseTable& t = slot.phases[at.entry];
    int64_t base = 0;
    switch (mark.subKind) {
      case 0: base = walk.startRel; break;
      case 1: base = mark.kind == 1 ? e.firstRel : t.firstRel; break;
      case 2: base = mark.kind == 1 ? e.lastRel : t.lastRel; break;
      case 3: base = int64_t{at.s->passNo} - slot.startPass; break;
      default: return lc::kMarkPassKind;
    }
    pass = base + mark.value;
    return kOk;
  }
  if (mark.kind != 2 && mark.kind != 3 && mark.kind != 5 && mark.kind != 6) return lc::kMarkKind;
  int64_t l = 0;
  if (uint32_t code = LineOfMark(at, mark, walk.extra, l); code != kOk) return code;
  if (walk.runs == nullptr || walk.runs->header.count == 0 || walk.runs->values == nullptr) return lc::kWalkRunsEmpty;
  const RunEntry& runs = *walk.runs;
  const int64_t n = runs.header.count;
  const int64_t sum = RunSum(runs);
  if (sum < 0) return lc::kWalkRunsNegative;
  // Runs that sum to zero never bring the walk nearer to the line, so direction picks the first or
  // the last pass of the phase table.
  if (sum == 0) {
    const PhaseTable& t = slot.phases[at.entry];
    pass = walk.direction == 1 ? t.firstRel : t.lastRel;
    return kOk;
  }
  int64_t h = walk.startLine;
  const int64_t i = walk.runIndex % n;
  if (l == h) {
    pass = walk.startRel;
    return kOk;
  }
  // Steps within one cycle are bounded: a run list with zero or negative members could
  // otherwise keep the walk from passing the line.
  const int64_t maxSteps = 2 * n + 2;
  if (l > h) {
    int64_t c = n * ((l - h) / sum);
    h += sum * ((l - h) / sum);
    int64_t k = 1;
    for (int64_t step = 0; h <= l; ++step, ++k) {
      if (step > maxSteps) return lc::kWalkUnbounded;
      h += runs.values[(i + k) % n];
      ++c;
    }
    pass = walk.direction == 1 ? walk.startRel + c : walk.startRel + c - 1;
  } else {
    // The mirror walk ends below the line. In the same example target -10 ends at line -12, pass
    // -3, so direction 1 answers -2 and otherwise -3.
    int64_t c = -(n * ((h - l) / sum));
    h -= sum * ((h - l) / sum);
    int64_t k = 0;
    for (int64_t step = 0; h >= l; ++step, ++k) {
      if (step > maxSteps) return lc::kWalkUnbounded;
      h -= runs.values[PositiveModulo(i - k, n)];
      --c;
    }
    pass = walk.direction == 1 ? walk.startRel + c + 1 : walk.startRel + c;
  }
  return kOk;
}

} // namespace weave
