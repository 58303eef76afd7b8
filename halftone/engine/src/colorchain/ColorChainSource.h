#pragma once
// The colour chain's working source: the build context of the dense LUT filled from the
// container's grid LUT or grey curve, and the neutral-axis rows of "egry". Data blocks come from
// the chain's pool and are released by ReleaseChainSource.
#include <cstdint>

#include "ColorChain.h"
#include "KernelLut.h"

namespace halftone {

// The per-ink curves of a 16-bit chain over an 8-bit container, by ink plane (null: none).
struct InkCurves {
  int32_t* byPlane[kMaxInks];
};

struct ChainSource {
  KernelLutContext context;
  NeutralAxisSource neutral;
  bool hasNeutral;
  int32_t elementSize;
  const void* sharedLut; // the shared table context.sourceLut starts as (never written), or null
};

// Fills the context (step 4 of the chain). False on any refusal.
bool FillChainContext(ChainSource& out, const LutSet& set, bool monochrome, int32_t elementSize,
                      int32_t treatmentCode, const InkSet& inkSet, const InkCurves& curves, EnginePool* pool);

// The neutral-axis rows of "egry" (step 5); true with hasNeutral false when there are none.
bool FillNeutralSource(ChainSource& out, const LutSet& set, int32_t elementSize, int32_t treatmentCode,
                       const InkSet& inkSet, const InkCurves& curves, EnginePool* pool);

// A source LUT of the chain's own in the pool in place of a shared one, before it is changed in
// place; false without memory.
bool OwnSourceLut(ChainSource& source, EnginePool* pool);

void ReleaseChainSource(ChainSource& source, EnginePool* pool);

} // namespace halftone
