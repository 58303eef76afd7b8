#pragma once
// The job's colour adjustment applied to a conversion's 3-D source LUT and its neutral-axis rows:
// per-channel tone curves (brightness, contrast, gamma, strengths), a saturation step, and a
// tetrahedral rebuild of the LUT through the curves.
#include <cstdint>

#include "ColorChain.h"
#include "EnginePool.h"
#include "EngineRecords.h"
#include "KernelLut.h"

namespace halftone {

inline constexpr int32_t kCurve16Last = 4080; // 16-bit curves run 0..4080 (255 x 16)

// Tone curves: base, then R, G, B (256 entries for 8-bit chains, 4081 for 16-bit).
struct AdjustCurves8 {
  int32_t base[256];
  int32_t channel[3][256];
};
struct AdjustCurves16 {
  int32_t base[kCurve16Last + 1];
  int32_t channel[3][kCurve16Last + 1];
};

// The curves of one adjustment: `requestedGamma` is color_adj's gamma (-1: the container's),
// `containerGamma` the gamma the LUT was made for; strengths are added when `withStrengths`.
void BuildAdjustCurves8(AdjustCurves8& out, const ColorAdjust& adjust, int32_t containerGamma, bool withStrengths);
void BuildAdjustCurves16(AdjustCurves16& out, const ColorAdjust& adjust, int32_t containerGamma, bool withStrengths);

// A 16-bit curve read at a 16-bit level x (0..65280; 4080 and above give 65280).
int32_t ReadCurve16(const int32_t* curve, int32_t x);

// The rebuilt 3-D source LUT in a new pool block of the old one's size (the old block is freed
// and the context points at the new one); a 4-D LUT is left as it is. 1 when the context does
// not qualify (grid positions not rising from 0 to full scale) or no memory.
int32_t AdjustChain8(KernelLutContext* context, NeutralAxisSource* neutral, const ColorAdjust& adjust, EnginePool* pool);
int32_t AdjustChain16(KernelLutContext* context, NeutralAxisSource* neutral, const ColorAdjust& adjust,
                      EnginePool* pool);

// Validates color_adj for the halftone record's output type, keeps only its gamma for a
// conversion that is not adjustable, and runs the 8- or 16-bit adjustment. 0 done, 1 failed.
int32_t ApplyColorAdjust(KernelLutContext* context, NeutralAxisSource* neutral, const EngineHalftoneRecord* halftone,
                         const ColorAdjust& adjust, int32_t elementSize, const ColorConversion& conversion,
                         EnginePool* pool);

} // namespace halftone
