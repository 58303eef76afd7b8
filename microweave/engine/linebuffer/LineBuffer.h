#pragma once
// Engine module 5: the raster line buffer. Keeps the most recent lines of every channel (one ink
// in one layer) in a ring, with one bit per channel and line that says whether the line holds
// any dot, and the counters that tie reception to printing.
#include <cstdint>

#include "EngineRecord.h"
#include "WeaveItems.h"

namespace weave {

enum LineBufferCall : uint32_t {
  kBufferStoreBand = kInternalCall | 0,
  kBufferQuery = kInternalCall | 1,
  kBufferUpdateWindow = kInternalCall | 2,
  kBufferReleaseLines = kInternalCall | 3,
  kBufferResetWindow = kInternalCall | 4,
};

enum LineBufferQueryId : uint32_t {
  kBufferQueryChannelMap = 0,
  kBufferQueryPassLines = 1,
  kBufferQueryStatusId = 2,
  kBufferQueryLineWidth = 3,
  kBufferQueryFindLine = 4,
  kBufferQueryLineFlags = 5,
};

enum LineBufferState : uint8_t {
  kBufferNotStarted = 0,
  kBufferAccepting = 1,
  kBufferRingFull = 2,
  kBufferNothingToTake = 3,
  kBufferWindowComplete = 4,
};

struct ChannelMapEntry {
  uint8_t present;
  uint16_t number;
  uint32_t byte;
  uint8_t bit;
};

struct PassLineRequest {
  uint8_t presenceOnly;
  uint16_t channelEntries;
  int32_t nozzleCount;
  int32_t firstNozzle;
  int32_t lastNozzle;
  int32_t line0;
  int32_t pitch;
  const uint8_t* active;
  const uint16_t* channels;
};

struct PassLineResult {
  uint8_t anyData;
  int32_t leadingBlank;
  int32_t trailingBlank;
  uint8_t* present;
  const uint8_t** lines;
};

enum LineSearchMode : uint8_t {
  kFindDataUp = 0,
  kFindDataDown = 1,
  kFindBlankUp = 2,
  kFindBlankDown = 3,
};

struct LineSearch {
  uint8_t mode;
  uint8_t any;
  uint16_t channelCount;
  const uint16_t* channels;
  int32_t fromLine;
  int32_t toLine;
};

struct LineSearchResult {
  uint8_t* found;
  int32_t* line;
};

struct LineFlagTest {
  uint8_t mode;
  uint8_t value;
  int32_t firstLine;
  int32_t lastLine;
};

struct LineBufferContext {
  uint8_t state;
  uint16_t channelCount;
  int32_t ringHeight;
  int32_t lineBytes;      // allocated per ring line
  int32_t lastStored;
  int32_t lastBand;
  int32_t lastReleased;
  int32_t windowFirst;
  int32_t windowLast;
  int32_t ringFirst;
  int32_t ringLast;
  ChannelMapEntry* channelMap;
  uint8_t* bitmapRing;
  uint32_t bitmapStride;  // bytes per ring line, for the largest page
  uint32_t bitmapLineBytes;
  uint8_t* lineRings;     // channel x ring height x line bytes
  int32_t* leadingBlank;  // channel x ring height
  int32_t* trailingBlank;
  uint8_t* blankLine;
  uint8_t* lineFlags;     // ring height, when item 7 asks for them
  uint16_t largestLayer;
  const LineSlotTable* slots;
  const CodeList* codes;
  PageGeometry geometry;
};

uint32_t LineBufferEntry(uint32_t call, EngineRecord* engine, void* in, void* out);

} // namespace weave
