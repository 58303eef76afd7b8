#pragma once
// The remainder of a row, column or shift that may lie before the start of its period.
#include <cstdint>

namespace weave {

// `value` mod `modulus` in 0 .. modulus - 1; the modulus is positive.
inline int32_t PositiveRemainder(int64_t value, int64_t modulus) {
  const int64_t r = value % modulus;
  return static_cast<int32_t>(r < 0 ? r + modulus : r);
}

} // namespace weave
