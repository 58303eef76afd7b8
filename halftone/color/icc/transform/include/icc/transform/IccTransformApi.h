#pragma once
// Linking one to five profiles into a transform and running it through a context: the caller's
// operations (open, create, context, lines, deletes) and the records they hand back.
#include <cstdint>

#include "icc/IccCodes.h"
#include "icc/IccProfile.h"
#include "icc/IccStages.h"
#include "icc/transform/PipelineSampling.h"
#include "icc/transform/StageEvaluation.h"
#include "icc/transform/TransformEngine.h"

namespace icc {

// Stage kinds.
inline constexpr int32_t kIccStageSampled = 0;
inline constexpr int32_t kIccStageMatrixShaper = 1;
inline constexpr int32_t kIccStageGray = 2;
inline constexpr int32_t kIccStageDirect = 3;

struct IccTransformStage {
  int32_t kind;
  // kind 0
  InputTableSet tables; // empty for a uniform grid
  SampledClut clut;
  MaxInkNode maxInk; // black-channel data for option 0x2
  // kinds 1-3
  IccStageList records;
};

struct IccTransform {
  int32_t stageCount;
  int32_t inputSpace, outputSpace;
  IccTransformOptions options;
  int32_t samplingLevel;
  IccTransformStage* stage;
  // Set by the CMYK-to-CMYK combination; the caller deletes them.
  IccTransform *auxSaturation, *auxAbsolute, *auxLinkAbsolute;
  StagePlan absolutePlan, linkAbsolutePlan; // prepared while a context exists
  // Options 0x200 and 0x400; the caller frees them with IccFreeAuxTable.
  IccCurveSet *inputCurves, *outputCurves;
  int32_t majorVersion;
};

struct IccContext {
  int32_t stageCount;
  IccTransform* directTransform; // level 3: no engine
  IccTransform* transform;
  TransformEngine* engine;
  void* tableBlock; // owned by the context: matrix-shaper and gray stage tables
  IccLineFormat format;
  IccTransform* planOwner;
};

int32_t IccLinkProfiles(IccProfileEntry* entries, int32_t count, int32_t level, const IccTransformOptions* options,
                        IccTransform** out);
int32_t IccCheckTransformFlags(IccTransformOptions* options);
int32_t IccCreateTransform(IccProfileEntry* entries, int32_t count, int32_t level,
                           IccTransformOptions* options, IccTransform** out);
int32_t IccCombineCmykTransforms(int32_t combineMode, IccTransform* auxSaturation, IccTransform* auxAbsolute,
                                 IccTransform* auxLinkAbsolute, IccTransform* main, uint32_t bits);
int32_t IccDeleteTransform(IccTransform* transform);
int32_t IccFreeAuxTable(IccCurveSet* set);
int32_t IccCreateContext(IccTransform* transform, const IccLineFormat* format, int32_t flags, IccContext** out);
int32_t IccTransformLines(IccContext* context, int32_t lines, const void* input, void* output);
int32_t IccDeleteContext(IccContext* context);

} // namespace icc
