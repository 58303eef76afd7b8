// Engine module 5: the queries of the raster line buffer (channel map, pass lines, status, line
// width, find line, line flags).
#include <algorithm>

#include "LineBufferScan.h"
#include "ModuleRecords.h"
#include "WeaveCodes.h"

namespace weave {

namespace bc = bufcode;

namespace {

// Answers read-only queries about the raster line buffer. One entry checks the slots, the record,
// the output and the context, then picks a handler by query id. Pass lines, line search and flag
// tests share a few predicates that sort a line into held in the ring, released or not yet
// received, so a line that is gone or still to come gives a code instead of looking blank. The
// context is never changed here, and the pointers handed out lead into its own memory, so their
// contents follow the ring. A negative ringFirst counts as an empty ring.
bool InRing(const LineBufferContext& c, int32_t line) {
  return c.ringFirst >= 0 && line >= c.ringFirst && line <= c.ringLast;
}

bool Released(const LineBufferContext& c, int32_t line) { return line >= c.windowFirst && line <= c.lastReleased; }

// Once the window is complete no more lines are expected, so a line past lastStored is then
// answered as blank instead of being refused.
bool NotReceived(const LineBufferContext& c, int32_t line) {
  return line > c.lastStored && c.state != kBufferWindowComplete;
}

bool ChannelHasData(const LineBufferContext& c, uint16_t n, int32_t line) {
  const ChannelMapEntry& entry = c.channelMap[n];
  if (entry.present == 0 || c.state == kBufferNothingToTake || !InRing(c, line)) return false;
  if (line < c.windowFirst || line > c.windowLast) return false;
  const uint8_t* bitmap = c.bitmapRing + RingSlot(c, line) * c.bitmapStride;
  return (bitmap[entry.byte] & (1u << entry.bit)) != 0;
}

uint32_t PassLines(const LineBufferContext& c, const PassLineRequest* request, PassLineResult* result) {
  if (request == nullptr) return bc::kLinesNoRequest;
  if (result == nullptr) return bc::kLinesNoResult;
  const PassLineRequest& r = *request;
  result->anyData = 0;
  // An empty nozzle range is a valid request and is answered before the arrays are checked, so
  // they may be null here.
  if (r.lastNozzle < r.firstNozzle || r.nozzleCount <= 0) {
    result->leadingBlank = result->trailingBlank = 0;
    return kOk;
  }
  if (r.firstNozzle < 0) return bc::kLinesFirstNozzle;
  if (r.lastNozzle < 0 || r.lastNozzle >= r.nozzleCount) return bc::kLinesLastNozzle;
  if (r.active == nullptr || r.channels == nullptr || result->present == nullptr) return bc::kLinesNoArrays;
  if (r.presenceOnly == 0 && result->lines == nullptr) return bc::kLinesNoPointers;
  // Both margins start at the full line width and only shrink, so a pass without data reports
  // every byte as blank.
  result->leadingBlank = result->trailingBlank = c.lineBytes;
  for (int32_t k = r.firstNozzle; k <= r.lastNozzle; ++k) {
    // The entries of an inactive nozzle in present and lines are left as the caller had them, and
    // its line may even lie off the page.
    if (r.active[k] == 0) continue;
    const int64_t line64 = int64_t{k} * r.pitch + r.line0;
    if (line64 < 0 || line64 >= c.geometry.pageLines) return bc::kLinesOutsidePage;
    const auto line = static_cast<int32_t>(line64);
    if (Released(c, line)) return bc::kLinesReleased;
    if (NotReceived(c, line)) return bc::kLinesNotReceived;
    // Fewer than two entries means one channel serves every nozzle; otherwise the array is indexed
    // by nozzle number.
    const uint16_t n = r.channels[r.channelEntries < 2 ? 0 : k];
    if (n >= c.channelCount) return bc::kLinesChannelIndex;
    const bool data = ChannelHasData(c, n, line);
    result->present[k] = data ? 1 : 0;
    if (data) {
      // One cell number serves both margin arrays and, times lineBytes, the line ring. Channel 2
      // with ring height 64 and slot 30 gives cell 158.
      const size_t cell = size_t{n} * static_cast<size_t>(c.ringHeight) + RingSlot(c, line);
      result->anyData = 1;
      // The smallest margin wins, so it holds for every line of the pass: margins of 5 and 3 bytes
      // give 3.
      result->leadingBlank = std::min(result->leadingBlank, c.leadingBlank[cell]);
      result->trailingBlank = std::min(result->trailingBlank, c.trailingBlank[cell]);
      if (r.presenceOnly == 0) result->lines[k] = c.lineRings + cell * static_cast<size_t>(c.lineBytes);
    } else if (r.presenceOnly == 0) {
      // A blank line still gets a readable pointer, so the caller needs no null test for an active
      // nozzle.
      result->lines[k] = c.blankLine;
    }
  }
  return kOk;
}

// A bound of a search: negative means the ring's own first or last line.
struct BoundCodes {
  uint32_t page, released, notReceived;
};

// The order of the tests decides which code is returned: the page limits come before released, and
// released before not received.
uint32_t CheckBound(const LineBufferContext& c, int32_t line, const BoundCodes& codes) {
  if (line < 0 || line >= c.geometry.pageLines) return codes.page;
  if (Released(c, line)) return codes.released;
  if (NotReceived(c, line)) return codes.notReceived;
  return kOk;
}

uint32_t FindLine(const LineBufferContext& c, const LineSearch* search, const LineSearchResult* result) {
  if (search == nullptr) return bc::kFindNoRecord;
  if (result == nullptr || result->found == nullptr || result->line == nullptr) return bc::kFindNoResult;
  const LineSearch& s = *search;
  // An open bound on an empty ring stays negative and is then refused by the page check.
  const int32_t from = s.fromLine < 0 ? c.ringFirst : s.fromLine;
  const int32_t to = s.toLine < 0 ? c.ringLast : s.toLine;
  if (uint32_t code = CheckBound(c, from, {bc::kFindFromPage, bc::kFindFromReleased, bc::kFindFromNotReceived})) return code;
  if (uint32_t code = CheckBound(c, to, {bc::kFindToPage, bc::kFindToReleased, bc::kFindToNotReceived})) return code;
  if (from > to) return bc::kFindOrder;
  if (s.mode > kFindBlankDown) return bc::kFindMode;
  if (s.channelCount != 0 && s.channels == nullptr) return bc::kFindNoRecord;
  // All listed channels are checked up front because the match test indexes the channel map
  // without a check of its own.
  for (uint16_t i = 0; i < s.channelCount; ++i) {
    if (s.channels[i] >= c.channelCount) return bc::kFindChannelIndex;
  }
  const bool wantData = s.mode == kFindDataUp || s.mode == kFindDataDown;
  const bool upward = s.mode == kFindDataUp || s.mode == kFindBlankUp;
  const uint16_t listed = s.channelCount == 0 ? c.channelCount : s.channelCount;
  auto channelAt = [&](uint16_t i) { return s.channelCount == 0 ? i : s.channels[i]; };
  auto matches = [&](int32_t line) {
    if (!InRing(c, line)) return !wantData; // outside the ring a line holds no data
    bool anyMatch = false;
    for (uint16_t i = 0; i < listed; ++i) {
      const uint16_t n = channelAt(i);
      if (c.channelMap[n].present == 0) continue;
      const bool match = ChannelHasData(c, n, line) == wantData;
      // With any set to 1 a single matching channel is enough; otherwise the first channel that
      // fails rules the line out.
      if (s.any == 1 && match) return true;
      if (s.any != 1 && !match) return false;
      anyMatch = anyMatch || match;
    }
    // If no listed channel is present, a line in the ring matches in neither mode, not even in a
    // search for blanks.
    return s.any != 1 && anyMatch;
  };
  *result->found = 0;
  *result->line = -1;
  // Bounds are given in rising order for both directions. A downward search over 10 to 20 tests 20
  // first, so it finds the highest match. Finding nothing is not an error: found stays 0 and line
  // stays -1.
  for (int64_t line = upward ? from : to; upward ? line <= to : line >= from; line += upward ? 1 : -1) {
    if (matches(static_cast<int32_t>(line))) {
      *result->found = 1;
      *result->line = static_cast<int32_t>(line);
      return kOk;
    }
  }
  return kOk;
}

uint32_t TestLineFlags(const LineBufferContext& c, const LineFlagTest* test, uint8_t* result) {
  if (test == nullptr) return bc::kFlagsNoRecord;
  const LineFlagTest& t = *test;
  // Negative bounds are not replaced by the ring's ends here, as they are in FindLine; they fail
  // the page check.
  if (uint32_t code = CheckBound(c, t.firstLine, {bc::kFlagsFromPage, bc::kFlagsFromReleased, bc::kFlagsFromNotReceived})) return code;
  if (uint32_t code = CheckBound(c, t.lastLine, {bc::kFlagsToPage, bc::kFlagsToReleased, bc::kFlagsToNotReceived})) return code;
  if (t.firstLine > t.lastLine) return bc::kFlagsOrder;
  if (t.mode > 2) return bc::kFlagsMode;
  auto flagOf = [&](int32_t line) -> uint8_t {
    // Without a flag array, or outside the ring, a line counts as having flag 0.
    if (c.lineFlags == nullptr || !InRing(c, line)) return 0;
    return c.lineFlags[RingSlot(c, line)];
  };
  // Mode 0 asks whether all flags are zero, mode 1 whether one equals the value, mode 2 whether
  // one differs from it. Flags 0, 3, 0 with value 3 answer 0, 1 and 1.
  uint8_t answer = t.mode == 0 ? 1 : 0;
  for (int32_t line = t.firstLine; line <= t.lastLine; ++line) {
    const uint8_t flag = flagOf(line);
    if (t.mode == 0 && flag != 0) answer = 0;
    if (t.mode == 1 && flag == t.value) answer = 1;
    if (t.mode == 2 && flag != t.value) answer = 1;
  }
  *result = answer;
  return kOk;
}

} // namespace

uint32_t LineBufferQuery(EngineRecord* engine, void* in, void* out) {
  if (engine->slots == nullptr) return bc::kQueryNoSlot;
  if (in == nullptr) return bc::kQueryNoRecord;
  if (out == nullptr) return bc::kQueryNoOut;
  const auto* c = static_cast<const LineBufferContext*>(engine->slots->lineBuffer);
  if (c == nullptr) return bc::kQueryNoContext;
  const auto& query = *static_cast<const ModuleQuery*>(in);
  switch (query.id) {
    case kBufferQueryChannelMap: *static_cast<const ChannelMapEntry**>(out) = c->channelMap; return kOk;
    case kBufferQueryPassLines:
      return PassLines(*c, static_cast<const PassLineRequest*>(query.argument), static_cast<PassLineResult*>(out));
    case kBufferQueryStatusId: {
      auto& status = *static_cast<LineBufferStatus*>(out);
      status.allLinesReceived = c->lastStored >= c->geometry.lastLine ? 1 : 0;
      status.ringFull = c->state == kBufferRingFull ? 1 : 0;
      status.lastStoredLine = c->lastStored;
      status.lastReleasedLine = c->lastReleased;
      status.ringFirst = c->ringFirst;
      status.ringLast = c->ringLast;
      status.lastBandLine = c->lastBand;
      return kOk;
    }
    // This is the page's line width, not the allocated width in the context's own lineBytes.
    case kBufferQueryLineWidth: *static_cast<int32_t*>(out) = c->geometry.lineBytes; return kOk;
    case kBufferQueryFindLine:
      return FindLine(*c, static_cast<const LineSearch*>(query.argument), static_cast<const LineSearchResult*>(out));
    case kBufferQueryLineFlags:
      return TestLineFlags(*c, static_cast<const LineFlagTest*>(query.argument), static_cast<uint8_t*>(out));
    default: return bc::kQueryId;
  }
}

} // namespace weave
