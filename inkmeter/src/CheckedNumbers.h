#pragma once
// Conversions of computed values to the integer results. A value that is not finite or does not
// fit (zero divisors or extreme tables in the resource) is refused, never converted at random.
#include <cstdint>

#include "Except.h"

namespace sorvel {

inline int32_t CheckedInt32(double value) {
  if (!(value >= -2147483648.0 && value < 2147483648.0)) throw InvalidResource(msg::kResultOutOfRange, value);
  return static_cast<int32_t>(value);
}

inline int32_t CheckedInt32(int64_t value) {
  if (value < INT32_MIN || value > INT32_MAX) throw InvalidResource(msg::kResultOutOfRange, value);
  return static_cast<int32_t>(value);
}

inline int64_t CheckedInt64(double value) {
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
    throw InvalidResource(msg::kResultOutOfRange, value);
  return static_cast<int64_t>(value);
}

} // namespace sorvel
