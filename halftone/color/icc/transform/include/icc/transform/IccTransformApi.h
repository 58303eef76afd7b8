#pragma once
// Linking profiles into a transform and running it through a context. This build links one
// device-link (or abstract) profile whose side is a LUT tag into one sampled CLUT stage.
#include <cstdint>

#include "icc/IccCodes.h"
#include "icc/IccProfile.h"
#include "icc/transform/PipelineSampling.h"
#include "icc/transform/TransformEngine.h"

namespace icc {

inline constexpr int32_t kIccStageSampled = 0;

struct IccTransformStage {
  int32_t kind;
  InputTableSet tables; // empty for a uniform grid
  SampledClut clut;
};

struct IccTransform {
  int32_t stageCount;
  int32_t inputSpace, outputSpace;
  IccTransformOptions options;
  int32_t samplingLevel;
  IccTransformStage* stage;
  IccTransform *auxSaturation, *auxAbsolute, *auxLinkAbsolute;
  int32_t majorVersion;
};

struct IccContext {
  IccTransform* transform;
  TransformEngine* engine;
  IccLineFormat format;
};

int32_t IccLinkProfiles(IccProfileEntry* entries, int32_t count, int32_t level, const IccTransformOptions* options,
                        IccTransform** out);
int32_t IccCreateTransform(IccProfileEntry* entries, int32_t count, int32_t level,
                           const IccTransformOptions* options, IccTransform** out);
int32_t IccDeleteTransform(IccTransform* transform);
int32_t IccCreateContext(IccTransform* transform, const IccLineFormat* format, int32_t flags, IccContext** out);
int32_t IccTransformLines(IccContext* context, int32_t lines, const void* input, void* output);
int32_t IccDeleteContext(IccContext* context);

} // namespace icc
