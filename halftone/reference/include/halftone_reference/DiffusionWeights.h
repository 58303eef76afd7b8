#pragma once
// The error-diffusion decision tables, interpolated from their breakpoints.
#include <array>
#include <cstdint>

namespace halftone::reference {

inline constexpr int32_t kDiffusionTableSize = 256;

// Three tables of 256 entries one after the other, in error units (one dot = 16320): the
// kernels read table 0 off the screen and table 1 on it; table 2 is built but not read by them.
using DiffusionThresholds = std::array<int32_t, 3 * kDiffusionTableSize>;

DiffusionThresholds InitErrorDiffusionWeights();

} // namespace halftone::reference
