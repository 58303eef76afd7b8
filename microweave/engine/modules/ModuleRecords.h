#pragma once
// Records the job API hands to the other engine modules and reads back from them.
#include <cstdint>

#include "EngineRecord.h"

namespace weave {

// Raster command writer (3), slot 1.
struct CommandWriterJobArgs {
  int32_t noOutputMask;
};

// Raster line buffer (5), slot 2.
struct LineBufferPageArgs {
  PageGeometry* geometry;
  uint16_t inkCount;
  uint8_t layerCount;
  const uint8_t* inkCodes;
};

// Raster line buffer internal 0 (StoreBand).
struct LineBufferBand {
  uint8_t continued;
  int32_t firstLine;
  int32_t lineCount;
  void* bitmaps;
  uint8_t** lines;
  int32_t inkStride;
  const uint8_t* lineFlags;
  uint8_t reportData;
};

struct LineBufferStoreResult {
  uint8_t* more;
  uint8_t* hasData;
};

// Raster line buffer internal 1 (Query) and weave logic internal 1 (Info).
struct ModuleQuery {
  uint32_t id;
  void* argument;
};

inline constexpr uint32_t kLineBufferQueryStatus = 2;

struct LineBufferStatus {
  uint8_t allLinesReceived;
  uint8_t ringFull;
  int32_t lastStoredLine;
  int32_t lastReleasedLine;
  int32_t ringFirst;
  int32_t ringLast;
  int32_t lastBandLine;
};

// Raster line buffer internal 2 and weave logic internal 2.
struct GeometryUpdate {
  uint8_t flag;
  PageGeometry* geometry;
};

// Weave logic (7), slot 1.
struct LogicJobArgs {
  int32_t reserved1;
  int32_t reserved2;
  int32_t headTilt;
  PageGeometry* geometry;
  void* reserved3;
  const int32_t* rowShifts;
};

inline constexpr uint32_t kLogicInfoPageFinished = 1;
inline constexpr uint32_t kLogicInfoPositionSummary = 11;
inline constexpr uint32_t kLogicInfoRowReferences = 16;

// Weave logic step codes.
enum LogicStep : uint8_t {
  kStepPassReady = 0,
  kStepPageDone = 1,
  kStepNeedLines = 2,
  kStepSwitched = 3,
  kStepSwitchedNeedLines = 4,
  kStepPassesExhausted = 5,
  kStepAskAgain = 6,
};

// Pass output (6), slot 1 and slot 2.
struct NozzleUseRecord;
struct PassOutputJobArgs {
  PageGeometry* geometry;
  const NozzleUseRecord* nozzleUse;
  const HeadNumberValue* headNumbers;
};

struct PassOutputPageArgs {
  uint16_t inkCount;
  uint8_t layerCount;
  uint8_t startWithMark;
  const uint8_t* inkCodes;
  PageGeometry* geometry;
};

// Pass output internal 0 (emit the ready pass).
struct PassEmitResult {
  int32_t passesEmitted;
  int32_t fed;
};

enum PassOutputCall : uint32_t {
  kPassEmit = 0,
  kPassFlush = 4,
  kPassRelease = 6,
  kPassFeedWithMark = 7,
};

// Weave masks (9): the call after StartJob that builds the masks.
inline constexpr uint32_t kMasksBuild = 1;

} // namespace weave
