#pragma once
// The dot-size entries of one table number, one per attribute class: the class's 32 dot-size
// tables, their ink curve set and, for the monochrome intents, a copy of the tables' shapes for
// ink input. The job start builds them from the print mode's ink tables and LUT sets, the job
// setting and the job's calibration and duty values.
#include <cstdint>

#include "BandStages.h"
#include "EngineCallbackSet.h"
#include "EngineInstance.h"
#include "EngineRecords.h"
#include "InkSet.h"
#include "ModeResourceSet.h"

namespace halftone {

inline constexpr int32_t kDotSizeArgs = 810000;
inline constexpr int32_t kDotSizeInkTable = 810001;
inline constexpr int32_t kDotSizeBuild = 810002;
inline constexpr int32_t kDotSizeShapes = 810003;
inline constexpr int32_t kDotSizeCurves = 810004;
inline constexpr int32_t kDotSizeAdjust = 810005;
inline constexpr int32_t kDotSizeEntryMemory = 810006;
inline constexpr int32_t kDotSizeLutSet = 810007;
inline constexpr int32_t kDotSizeExtend = 810008;

// Everything the entries of one table number are built from.
struct DotSizeSetInputs {
  const ModeResourceSet* resources;
  int32_t table; // 0 or 1: the first or second ink tables
  int32_t classCount;
  int32_t dutyKind;
  int32_t outputKind;
  const EngineHalftoneRecord* halftone;
  const EngineOptionRecord* option;
  const EngineJobValues* jobValues;
  const EngineCallbackSet* callbacks;
  const VEX_CPR_JOB_SETTING* setting;
  const InkSet* inkSet;
};

// out[c] for every class: 0 or the recorded code. Every instance of a page builds the same entries
// from the same inputs, so they come from one shared set where every input can be keyed; the
// instance's pool then only holds that set (and, for the monochrome intents, the shape copies the
// band path writes). Otherwise they are built in `pool`.
int32_t BuildDotSizeEntries(DotSizeEntry** out, const DotSizeSetInputs& in, EnginePool* pool);
// The same, always built in `pool`.
int32_t BuildPlainDotSizeEntries(DotSizeEntry** out, const DotSizeSetInputs& in, EnginePool* pool);

} // namespace halftone
