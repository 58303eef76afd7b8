#pragma once
// The special-ink (ink code 16) settings of a job as the separation kernel set copies them and
// the special-ink separation kernels read them (passed in the kernels' auxTable argument).
#include <cstdint>

namespace halftone {

inline constexpr int32_t kSpecialInkPlanes = 32;

// specialMode values: which planes receive ink values.
inline constexpr int32_t kSpecialModeNone = -1;
inline constexpr int32_t kSpecialModeOnlySpecial = 0;
inline constexpr int32_t kSpecialModeAllButSpecial = 1;
inline constexpr int32_t kSpecialModeAll = 2;
// specialFlags bits.
inline constexpr int32_t kSpecialFlagBudget = 1;     // the special ink takes what the others leave
inline constexpr int32_t kSpecialFlagDarkCurves = 2; // dark colours scale every ink

struct SpecialInkSettings {
  int32_t specialMode;  // -1 none, 0, 1, 2
  int32_t specialFlags; // kSpecialFlagBudget | kSpecialFlagDarkCurves
  int32_t specialPlane; // plane of ink code 16
  int32_t inkWeight[kSpecialInkPlanes]; // weight of a plane's position in the budget sum (<= 32768)
  int32_t inkLimit[kSpecialInkPlanes];  // cap of a plane's weighted position (x 256)
  int32_t totalLimit;                   // the budget (x 256)
  int32_t totalFloor;                   // the least remainder (x 256)
  int32_t specialMax;                   // upper clamp of the scaled remainder
  int32_t specialMin;                   // lower clamp of the scaled remainder
  int32_t specialGain;                  // 0..16
  int32_t curvePoints[8];               // two groups of three values and a 0; not read by the kernels
  int32_t curveLevel;                   // dark curves apply to colours whose largest channel is at most this
  const int32_t* curveInks;             // 256 factors (4096 = 1) for every ink but the special one
  const int32_t* curveSpecial;          // 256 factors for the special ink
};

} // namespace halftone
