#pragma once
// Engine module 9: the weave masks. Turns the mask patterns of the weave resource into ready
// bit rows once per job, answers lookups on them and composes the job's work buffers row by row.
// Mask rows are bytes in raster order, the first dot in the most significant bits.
#include <cstdint>

#include "EngineRecord.h"
#include "PassRaster.h"

namespace weave {

enum MasksCall : uint32_t {
  kMasksQuery = kInternalCall | 0,
  kMasksBuildPatterns = kInternalCall | 1,
  kMasksSetWorkRows = kInternalCall | 2,
  kMasksFillWorkBuffer = kInternalCall | 3,
  kMasksFillWorkRow = kInternalCall | 4,
};

enum MaskQueryId : uint32_t {
  kMaskQueryBuffers = 0,
  kMaskQueryWidest = 1,
  kMaskQueryMostRows = 2,
  kMaskQueryDotInfo = 3,
  kMaskQueryGroup0Count = 4,
};

struct MaskBuffer {
  int16_t width;      // bytes
  int32_t rows;
  uint8_t* data;      // rows x width (storage for rows rounded up to even)
  int16_t* duty;      // per row, out of 256, or null
  uint8_t* extra;     // per row, or null
};

struct MaskBufferList {
  uint16_t count;
  MaskBuffer* buffers;
};

struct MaskQueryRequest {
  uint32_t id;
  const void* record;
};

// Query 0's record: source 0 a pattern group, 1 the work buffers.
struct MaskListSelector {
  uint8_t source;
  uint8_t group;
};

struct MaskDotInfo {
  int16_t duty;
  uint8_t extra;
  uint16_t buffer;
  int32_t row;
};

enum MaskOperation : uint8_t {
  kMaskLeave = 0,
  kMaskAllSet = 1,
  kMaskAllClear = 2,
  kMaskCopy = 3,
  kMaskAnd = 4,
};

struct WorkOperation {
  uint8_t operation;
  PatternRef a;
  PatternRef b;
};
static_assert(sizeof(WorkOperation) == 36);

struct WorkBufferFill {
  uint16_t buffer;
  const WorkOperation* operations; // one per row
};

struct WorkRowFill {
  uint16_t buffer;
  int32_t row;
  uint8_t operation;
  PatternRef a;
  PatternRef b;
};

uint32_t WeaveMasksEntry(uint32_t call, EngineRecord* engine, void* in, void* out);

} // namespace weave
