#pragma once
// Profile numbers are big-endian; these convert between file order and host order. Plain
// functions: nothing is bound at run time, so halftone threads can share them freely.
#include <bit>
#include <cstdint>
#include <cstring>

namespace icc {

inline uint16_t IccFromBig16(uint16_t v) {
  if constexpr (std::endian::native == std::endian::little) return static_cast<uint16_t>(v >> 8 | v << 8);
  return v;
}
inline uint32_t IccFromBig32(uint32_t v) {
  if constexpr (std::endian::native == std::endian::little)
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
  return v;
}
inline uint64_t IccFromBig64(uint64_t v) {
  if constexpr (std::endian::native != std::endian::little) return v;
  return static_cast<uint64_t>(IccFromBig32(static_cast<uint32_t>(v))) << 32 | IccFromBig32(static_cast<uint32_t>(v >> 32));
}
inline uint16_t IccToBig16(uint16_t v) { return IccFromBig16(v); }
inline uint32_t IccToBig32(uint32_t v) { return IccFromBig32(v); }
inline uint64_t IccToBig64(uint64_t v) { return IccFromBig64(v); }

// Big-endian numbers at a byte pointer (no alignment needed).
inline uint16_t IccLoadBig16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t IccLoadBig32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
inline uint64_t IccLoadBig64(const uint8_t* p) {
  return static_cast<uint64_t>(IccLoadBig32(p)) << 32 | IccLoadBig32(p + 4);
}

} // namespace icc
