// Double-gamma curves, channel treatments, grid sizes and the duty scale of the colour chain.
#include "ColorChainCurves.h"

#include <algorithm>

namespace halftone {
namespace {

// Does the colour chain's curve arithmetic in 64-bit integers, with linear values up to 65280 and
// levels in 1/32 steps up to 8160. DoubleGammaCurve divides by a term that moves from g0 at level
// 0 to g255 at level 255, and InverseDoubleGammaCurve searches the same formula for the level. The
// other functions turn codes into settings or scale one value; no state is kept.
constexpr int64_t kLinearFull = 65280;
constexpr int64_t kLevelFull = 8160; // 255 x 32
constexpr int64_t kProduct = kLinearFull * kLevelFull;

} // namespace

int32_t DoubleGammaCurve(int32_t out[256], int32_t g0, int32_t g255) {
  if (out == nullptr || g0 < 1 || g255 < 1) return 1;
  for (int64_t i = 0; i < 256; ++i) {
    const int64_t x = kLevelFull - 32 * i;
    // 64-bit: the product overflows 32 bits once |g0 - g255| passes 3225.
    const int64_t d = g255 * kLevelFull / 100 + ((g0 - g255) * x / 100) * x / kLevelFull;
    if (d <= 0) return 1;
    // Neutral gammas give d = 8160, so i = 128 becomes 4096 x 65280 / 8160 = 32768. With g255 =
    // 50, i = 255 would reach 130560 and is cut to 65535.
    out[i] = static_cast<int32_t>(std::min<int64_t>(32 * i * kLinearFull / d, 65535));
  }
  return 0;
}

int32_t InverseDoubleGammaCurve(int32_t out[257], int32_t g0, int32_t g255) {
  if (out == nullptr || g0 < 1 || g255 < 1) return 1;
  const int64_t e = static_cast<int64_t>(g255) * kLevelFull / 100;
  if (e <= 0) return 1;
  // The curve's value at full level caps the targets, or the search would run past 8160: g255 =
  // 200 gives 32640.
  const int64_t m = kProduct / e;
  int64_t d = 0, c = 0;
  for (int64_t k = 0; k < 256; ++k) {
    const int64_t target = std::min<int64_t>(m, kLinearFull * k / 255);
    // Targets never fall, so d carries on from the last k instead of restarting. Neutral gammas
    // give c = 8 x d, so k = 1 (target 256) stops at d = 32.
    while (c < target) {
      ++d;
      if (d * kLinearFull > kProduct) return 1;
      const int64_t rest = kLevelFull - d;
      const int64_t denominator = e + ((g0 - g255) * rest / 100) * rest / kLevelFull;
      if (denominator <= 0) return 1;
      c = d * kLinearFull / denominator;
    }
    out[k] = static_cast<int32_t>(d);
  }
  // Repeats the last entry so that interpolation from index 255 can read its upper neighbour.
  out[256] = out[255];
  return 0;
}

ChannelTreatment ChannelTreatmentFor(int32_t code) {
  switch (code) {
  case 1:
  case 2: return {1, 0};
  case 3: return {0, 1};
  case 4: return {2, 0};
  case 5: return {2, 1};
  default: return {0, 0};
  }
}

int32_t GetBandLutCount(int32_t stageKind) {
  switch (stageKind) {
  case 1: return 64;
  case 2: return 32;
  case 4: return 256;
  default: return 0;
  }
}

int32_t DutyScaleValue(int32_t value, int32_t scale, int32_t full) {
  // Scale 1024 is one and 512 rounds to nearest: scale 512 of 255 gives 131072 >> 10 = 128.
  const int64_t scaled = (static_cast<int64_t>(scale) * value + 512) >> 10;
  return static_cast<int32_t>(std::clamp<int64_t>(scaled, 0, full));
}

} // namespace halftone
