#pragma once
// One halftone engine: its pool (owner of every engine object), its copies of the caller's
// records and the job values the host sets before the job starts.
#include <cstdint>

#include "EngineCallbackSet.h"
#include "EnginePool.h"
#include "EngineRecords.h"
#include "InkSet.h"
#include "SpecialInkSettings.h"

namespace halftone {

inline constexpr int kClassesMax = 2;

// Kind 1280's record: a per-class user ink table.
struct EngineDataRecord {
  int32_t size;        // bytes
  int32_t elementSize; // 1 or 2
  const void* data;
};

struct EngineJobValues {
  int32_t* dutyBlocks;          // class count x 32
  EngineDataRecord* dataRecords; // class count
  int32_t* wprintValues;         // class count; only class 0 is set
  SpecialInkSettings special;
  int32_t thresholds[kClassesMax][32];
  int32_t blankMode;
  int32_t halfWidthEdge;
  int32_t halfWidthBlackEdge;
};

struct EngineInstance {
  EnginePool* pool;
  InkSet* inkSet; // set by the job start
  void* bandStages;
  void* kind4Output;
  void* slutOutput;
  void* hostHalftone;
  void* bandProcessing; // a zeroed placeholder until the job start replaces it
  EngineImageRecord image;
  EngineHalftoneRecord halftone;
  EngineOptionRecord option; // its blocks point into pool copies
  EngineCallbackSet callbacks;
  int32_t outputKind;
  int32_t classCount;
  EngineJobValues jobValues;
};

// VEX_SetValue kinds.
inline constexpr int32_t VEX_CALIB_MDF = 768;
inline constexpr int32_t VEX_CALIB_OTHER_MDF_1 = 769;
inline constexpr int32_t VEX_LUT_ADJUST_W_PRINT_OUTPUT = 1024;
inline constexpr int32_t VEX_LUT_ADJUST_W_PRINT_CALC_W = 1025;
inline constexpr int32_t VEX_LUT_ADJUST_W_PRINT_REDUCTION_INK = 1026;
inline constexpr int32_t kSetUserInkTable = 1280;
inline constexpr int32_t kSetSpecialMode = 4096;
inline constexpr int32_t kSetSpecialLimits = 4112;
inline constexpr int32_t kSetSpecialCurves = 4128;
inline constexpr int32_t kSetInkThresholds = 4352;
inline constexpr int32_t kSetBlankMode = 4608;
inline constexpr int32_t kSetHalfWidthEdge = 4864;
inline constexpr int32_t kSetHalfWidthBlackEdge = 5120;

inline constexpr int32_t kDutyScaleMin = 128;
inline constexpr int32_t kDutyScaleMax = 8192;
inline constexpr int32_t kDutyScaleOne = 1024;

// 0: a valid DUTY_FACTOR_MODE block or null; 1: signature or trailing -1 wrong; 2: scale out of range.
int32_t CheckDutyFactorModeBlock(const int32_t* block);
int32_t VEX_GetDefaultValue(EngineOptionRecord* option);
// Creates an instance in a pool of its own; a failure leaves nothing allocated. `scratch` is
// filled, copied into the instance and no longer used.
int32_t VEX_CreateInstanceEx(EngineInstance** out, const EngineImageRecord* image,
                             const EngineHalftoneRecord* halftone, const EngineOptionRecord* option,
                             const EngineCallbackSet* callbacks, int32_t outputKind, int32_t classCount,
                             EngineJobValues* scratch);
// Destroys the instance's pool (and with it the instance): 0 or kPoolMissing.
int32_t VEX_DeleteInstance(EngineInstance* instance);
// Kinds as above; a refused value leaves the instance as it was.
int32_t VEX_SetValue(EngineInstance* instance, int32_t kind, const void* values);

} // namespace halftone
