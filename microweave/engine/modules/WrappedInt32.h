#pragma once
// Page geometry fields derived from the resource's unchecked offsets keep 32 bits and wrap as
// two's complement: an offset at the edge of the range gives a defined value, not an overflow.
#include <cstdint>

namespace weave {

inline int32_t WrappedNegate(int32_t value) { return static_cast<int32_t>(0u - static_cast<uint32_t>(value)); }

inline int32_t WrappedSum(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

} // namespace weave
