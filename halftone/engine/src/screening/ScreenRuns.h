#pragma once
// What a screening kernel hands its vector run: 32 pixels of one level and one table (a stretch
// of a flat patch), whose output depends only on the matrix cells under them, so the thresholds
// are read once and all 32 cells are compared at once. Plain declarations only: the vector
// sources, built for their instruction sets, share no inline code with the scalar ones.
#include <cstdint>

#include "KernelIsa.h"

namespace halftone::screenrun {

inline constexpr int32_t kRunPixels = 32;
inline constexpr int32_t kRunGroups = 8; // groups of four pixels

// How a threshold fires against a cell: bit 12 of the 32-bit difference cell - T, or (the
// packed codes of long 8-bit spans) of the 13-bit one ((cell mod 8192) + 8192) - (T mod 8192).
enum class Compare { Wide = 0, Low13 = 1 };

// out: the run's output bytes (8 for 2-bit, 4 for 1-bit codes); cells: each group's four cells;
// thresholds: 3 (2-bit: cumulative) or 1 (1-bit).
using UniformRun = void (*)(uint8_t* out, const uint16_t* const cells[kRunGroups], const int32_t thresholds[3]);

// [output bits - 1][compare]
struct UniformRuns {
  UniformRun run[2][2];
};

extern const UniformRuns kUniformRunsSse41;
extern const UniformRuns kUniformRunsAvx2;

#if defined(HALFTONE_VECTOR_KERNELS)
inline constexpr bool kScreenRunsBuilt = true;
#else
inline constexpr bool kScreenRunsBuilt = false;
#endif

template <KernelIsa Isa>
inline constexpr bool kHasScreenRuns = kScreenRunsBuilt && Isa != KernelIsa::Scalar;

template <KernelIsa Isa>
UniformRun UniformRunOf(int outputBits, Compare compare) {
  static_assert(kHasScreenRuns<Isa>);
  const UniformRuns& runs = Isa == KernelIsa::Avx2 ? kUniformRunsAvx2 : kUniformRunsSse41;
  return runs.run[outputBits - 1][static_cast<int>(compare)];
}

} // namespace halftone::screenrun
