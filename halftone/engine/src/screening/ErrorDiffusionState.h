#pragma once
// One ink's error-diffusion object: its two error lines, its threshold tables and its kernel.
#include <cstdint>

#include "BandBuffer.h"
#include "EnginePool.h"
#include "ErrorDiffusionKernels.h"
#include "LineRandom.h"

namespace halftone {

// An error line has band stride + 60 entries; pixel 0 is entry 30, so the kernels may spill 15
// cells past either end of a span without a test.
inline constexpr int32_t kErrorLineMargin = 30;
inline constexpr int32_t kErrorLineSpare = 2 * kErrorLineMargin;
inline constexpr int32_t kRandomSign = 16;

struct ErrorLinePair {
  int32_t* lines[2];
  int32_t entryCount;
  int32_t currentIndex;        // 0 or 1
  int32_t previousScreenLines; // 1 at creation
  int32_t seedOffset;          // the ink's code
};

inline constexpr int32_t kDiffusionTableSize = 256;

struct ErrorDiffusionState {
  int32_t separationKind;
  int32_t levelSampleSize;
  ErrorLinePair* lines;
  // Tables 0 and 1 are the kernels' decision thresholds (entries 0..511 as one array); all
  // three are filled by InitErrorDiffusionWeights.
  int32_t tables[3][kDiffusionTableSize];
  ErrorDiffusionKernel kernel;
  int32_t lastLine; // -1 at creation
};

// Both lines (stride + 60 entries each), current index 0, previous count 1, seed offset the ink
// code, and the current line seeded for line 0. Stored in the state when one is given. Null for
// a missing band, generator or pool, a stride below 1, or no memory.
ErrorLinePair* CreateSignVectors(ErrorDiffusionState* state, const BandBuffer* band, LineRandomState* generator,
                                 int32_t inkCode, EnginePool* pool);

// Fills every entry of the current line with +16 or -16, from the bits of
// SeedLineRandom(generator, line + seed offset × 1031), least significant first (1 gives +16);
// after 32 entries the next word is w × 69069 + 62003.
void FillRandomSigns(ErrorLinePair* pair, LineRandomState* generator, uint32_t line);

// The three tables, by piecewise-linear interpolation between fixed breakpoints, × 64.
void InitErrorDiffusionWeights(ErrorDiffusionState* state);

} // namespace halftone
