#pragma once
// The colour chain of one conversion (class): the container's grid LUT or grey curve, checked
// against the ink set, adjusted by the job's colour adjustment and duty scale, and turned into
// the prepared LUT the separation kernels and package writers read.
#include <cstdint>

#include "EnginePool.h"
#include "EngineRecords.h"
#include "EngineResources.h"
#include "InkSet.h"
#include "PreparedLut.h"

namespace halftone {

// What the per-class builder knows of a conversion.
struct ColorConversion {
  int32_t separationKind;       // the separation stage's kind: 1 RGB, 2 CMYK, 4 grey
  int32_t denseGridCount;       // the LUT set's grid value for the stage (carried)
  int32_t channelTreatmentCode; // the class's W-print value
  int32_t adjustable;           // 1: color_adj / abwp_adj apply in full
};

// What the chains read of the separation stage.
struct ChainStageRecord {
  int32_t kind;
  int32_t elementSize; // 1 or 2
  int32_t wantsRamp;   // 1: the toning chain carries its 64-entry ramp
};

inline constexpr int32_t kDoubleGammaPerClass = 64; // 32 inks at 0, then 32 at 255

// InverseDoubleGammaCurve of (g0, g255), from the module's shared tables (SharedTableCache):
// every chain of every instance on a page asks for the same few pairs, and each curve costs
// thousands of divisions. `pool` holds the curve for as long as the instance lives; 1 where no
// curve exists.
int32_t SharedInverseDoubleGammaCurve(int32_t out[kInverseDoubleGammaCurveSize], int32_t g0, int32_t g255,
                                      EnginePool* pool);

// The prepared LUT, the caller's own record held by `pool`, or null. The chain behind it is built
// once for every caller of the same inputs whose container's bytes are a shared table
// (SharedTableCache), and its tables are never written. `doubleGammaTable` holds, per class c,
// the inks' double gammas at 0 (c x 64 + k) and at 255 (c x 64 + 32 + k); it is read only for
// 16-bit chains of 8-bit containers. Codes 720001-720005, 720010, 720011 are recorded where they apply;
// every other refusal returns null without a code (the caller reports 710032).
PreparedLut* BuildColorChain(const LutSet* set, int32_t inputDimension, const ColorConversion& conversion,
                             const ChainStageRecord* stage, const EngineHalftoneRecord* halftone,
                             const EngineOptionRecord* option, int32_t elementSize, int32_t classIndex,
                             const InkSet* inkSet, EnginePool* pool, const int32_t* doubleGammaTable);

} // namespace halftone
