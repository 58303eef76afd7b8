#pragma once
// ORs n bytes of src into dst, eight at a time: planes and canvases lie at any alignment.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace common {

inline void OrBytes(uint8_t* dst, const uint8_t* src, size_t n) {
  size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    uint64_t a, b;
    std::memcpy(&a, dst + k, sizeof a);
    std::memcpy(&b, src + k, sizeof b);
    a |= b;
    std::memcpy(dst + k, &a, sizeof a);
  }
  for (; k < n; ++k) dst[k] = static_cast<uint8_t>(dst[k] | src[k]);
}

} // namespace common
