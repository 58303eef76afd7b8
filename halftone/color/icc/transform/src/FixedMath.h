#pragma once
// Double to integer conversions that stay defined out of range.
#include <cmath>
#include <cstdint>

namespace icc {

inline int32_t SaturateToI32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

} // namespace icc
