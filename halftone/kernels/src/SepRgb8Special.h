#pragma once
// The special-ink values of one node: every ink carried to its position on the linear axis,
// the special ink's position replaced by what the budget leaves (flag bit 0), dark colours scaled
// by the two curves (flag bit 1), and every position carried back to an ink value. Of the job's
// settings: limitA / limitB256 are each plane's weight and cap in the budget sum, maxA256 the
// budget, maxB256 the least remainder, productA / productB the clamps, count the gain, curveMaxY
// the dark level, curve1 the factors of every other ink and curve2 those of the special ink.
#include <algorithm>
#include <cstdint>

#include "PreparedLut.h"
#include "SepRgb8Dispatch.h"
#include "SeparationLookup.h"
#include "SpecialInkSettings.h"

namespace halftone::seprgb8 {

// A position past the last whole entry would read past the inverse curve; 65280 reads its last
// entry (entry 256 repeats entry 255), as any position up to 65535 would.
inline constexpr uint32_t kLastInversePosition = 255 * 256;

inline uint32_t ScaleQ12(uint32_t position, uint32_t factor) { return (position * factor + 2048u) >> 12; }

// The special ink's plane, or -1 when the settings name none the band holds (nothing written).
template <int N>
inline int SpecialPlaneOf(const SpecialInkSettings& settings) {
  return settings.specialInkIndex >= 0 && settings.specialInkIndex < N ? settings.specialInkIndex : -1;
}

template <int N>
inline void SpecialValues(const uint32_t* node, const PreparedLut& lut, const SpecialInkSettings& settings,
                          int special, uint32_t largestChannel, int32_t values[N]) {
  const uint32_t* toPosition = reinterpret_cast<const uint32_t*>(lut.doubleGammaCurve);
  const uint32_t* toInk = reinterpret_cast<const uint32_t*>(lut.inverseDoubleGammaCurve);
  static constexpr int kByteShift[4] = {0, 16, 8, 24};
  uint32_t position[N];
  for (int i = 0; i < N; ++i) {
    position[i] = toPosition[(node[i / 4] >> kByteShift[i % 4]) & 0xFFu];
  }
  if (settings.flags & kSpecialLimitsGiven) {
    uint32_t sum = 0;
    for (int i = 0; i < N; ++i) {
      sum += std::min(position[i] * static_cast<uint32_t>(settings.limitA[i]),
                      static_cast<uint32_t>(settings.limitB256[i]));
    }
    const uint32_t limit = static_cast<uint32_t>(settings.maxA256);
    const uint32_t floor = static_cast<uint32_t>(settings.maxB256);
    const uint32_t rest = sum < limit - floor ? limit - sum : floor;
    uint32_t t = rest * static_cast<uint32_t>(settings.count);
    if (t > static_cast<uint32_t>(settings.productA)) {
      t = static_cast<uint32_t>(settings.productA);
    } else if (t < static_cast<uint32_t>(settings.productB)) {
      t = static_cast<uint32_t>(settings.productB);
    }
    position[special] = (t + 2048u) >> 12;
  }
  if ((settings.flags & kSpecialCurvesGiven) && static_cast<int32_t>(largestChannel) <= settings.curveMaxY) {
    uint32_t inkFactor = 0;
    uint32_t specialFactor = 0;
    if (settings.curveMaxY != 0) {
      const uint32_t level = static_cast<uint32_t>(settings.curveMaxY);
      const uint32_t w = (largestChannel * 255u + (level >> 1)) / level;
      inkFactor = static_cast<uint32_t>(settings.curve1[w]);
      specialFactor = static_cast<uint32_t>(settings.curve2[w]);
    }
    for (int i = 0; i < N; ++i) {
      position[i] = ScaleQ12(position[i], i == special ? specialFactor : inkFactor);
    }
  }
  for (int i = 0; i < N; ++i) {
    const uint32_t p = std::min(position[i], kLastInversePosition);
    const uint32_t q = p >> 8;
    const uint32_t u = p & 0xFFu;
    values[i] = static_cast<int32_t>((toInk[q] + (((toInk[q + 1] - toInk[q]) * u) >> 8) + 16) >> 5);
  }
}

// Which value plane m receives under the settings' mode; false: the plane is not written.
inline bool SpecialPlaneValue(int32_t mode, int m, int special, uint8_t ink, uint8_t& value) {
  switch (mode) {
  case kSpecialModeOnlySpecial:
    value = m == special ? ink : 0;
    return true;
  case kSpecialModeAllButSpecial:
    value = m == special ? 0 : ink;
    return true;
  case kSpecialModeAll:
    value = ink;
    return true;
  default:
    return false;
  }
}

} // namespace halftone::seprgb8
