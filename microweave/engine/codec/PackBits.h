#pragma once
// PackBits with a run parameter r: runs of at least |r| bytes become repeat packets; a literal
// packet starts with |r| bytes when r > 0, or with the run at hand when r < 0.
#include <cstddef>
#include <cstdint>

namespace weave {

// The output needs at most size + ceil(size / 127) bytes for |r| >= 2, twice the size for
// |r| = 1. Returns the bytes written. `runParameter` must not be 0 (that is a plain copy).
size_t PackBitsEncode(const uint8_t* input, size_t size, int32_t runParameter, uint8_t* output);

// The largest output PackBitsEncode can write for `size` bytes.
size_t PackBitsBound(size_t size, int32_t runParameter);

} // namespace weave
