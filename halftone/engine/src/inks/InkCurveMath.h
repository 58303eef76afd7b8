#pragma once
// Shared pieces of the curve arithmetic: the fixed-point split of a position and the end slope.
#include <cstdint>

#include "JobTables.h"

namespace halftone::inkcurve {

inline constexpr int32_t kCurvePointsMax = 65536; // positions keep 16 bits
inline constexpr int32_t kUnitWeights[kSmlKindsMax] = {0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000};

struct CurveShift {
  int32_t s;     // fraction bits
  uint32_t mask; // 2^s - 1
  uint32_t half; // 2^(s - 1), 0 without fraction bits
};

// s = 16 - bit length of n - 1.
inline CurveShift ShiftFor(int32_t n) {
  int32_t b = 0;
  while (b < 31 && (int64_t{1} << b) < n) ++b;
  const int32_t s = 16 - b;
  return CurveShift{s, (1u << s) - 1, s > 0 ? 1u << (s - 1) : 0u};
}

// Eight times the slope of the curve's rising part, from the points 2, 4 and 8 before its
// trailing run of equal values. Indexes before the curve read its first point, so a curve that
// rises only within its first points (or not at all) gets a small or zero slope.
inline uint32_t CurveSlope8(const uint32_t* v, int32_t n) {
  int32_t q = n - 1;
  while (q > 0 && v[q - 1] == v[q]) --q;
  auto at = [&](int32_t back) { return v[q - back < 0 ? 0 : q - back]; };
  return (39 * at(0) - 6 * at(4) - 32 * at(2) - at(8)) / 12;
}

} // namespace halftone::inkcurve
