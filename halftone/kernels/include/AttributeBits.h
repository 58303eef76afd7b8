#pragma once
// The bits of a pixel's attribute byte that the separation kernels read.
#include <cstdint>

namespace halftone {

inline constexpr uint8_t ATTR_CLASS_MASK = 0x03;  // masked value 1: attribute class 1, else class 0
inline constexpr uint8_t ATTR_AUX_BIT = 0x04;     // the pixel takes its inks from the user colour table
inline constexpr uint8_t ATTR_BLANK_GUARD = 0x14; // any of these keeps the blank ink from being forced to 0

} // namespace halftone
