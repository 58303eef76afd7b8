#pragma once
// The pieces of the colour chain that stand alone: the double-gamma curve and its inverse (the
// corner curve C and output curve V of the dense LUT build), the channel treatment of a
// conversion, the dense grid size per stage kind, and the duty-factor scale of a LUT value.
#include <cstdint>

namespace halftone {

// C[i] for i = 0..255 from the double gammas at 0 and 255 (percent, 100 = neutral). 1 for a null
// output or gammas below 1 (missing); entries are clamped at 65535 so V is never read past 256.
int32_t DoubleGammaCurve(int32_t out[256], int32_t g0, int32_t g255);

// V[k] for k = 0..256 in 1/32 steps of the input level; 1 for a null output, gammas below 1, or
// when the inversion runs out of range.
int32_t InverseDoubleGammaCurve(int32_t out[257], int32_t g0, int32_t g255);

// How a conversion's stored values are fetched (0 as stored, 1 blank ink 0, 2 only the blank ink)
// and whether the blank rule of the dense LUT applies.
struct ChannelTreatment {
  int32_t fetchType;
  int32_t blankFlag;
};
ChannelTreatment ChannelTreatmentFor(int32_t code);

// The dense grid count a stage kind expects: 64 (kind 1, RGB), 32 (kind 2, CMYK), 256 (kind 4,
// grey), 0 otherwise.
int32_t GetBandLutCount(int32_t stageKind);

// (s x value + 512) >> 10, clamped to `full` (255 or 65280).
int32_t DutyScaleValue(int32_t value, int32_t scale, int32_t full);

} // namespace halftone
