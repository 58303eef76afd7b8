#pragma once
// Which pass image each cell of the high-resolution grid belongs to. A resolution pair selects a
// cell of kx x phases by ky phases; the pass numbers of its cells are shared by the splitter and
// by the merge of pass planes back into one raster.
#include <cstdint>

namespace pipeline {

inline constexpr int32_t kPassResolutionCount = 10;
inline constexpr int32_t kMaxPassPhases = 4;
inline constexpr int32_t kMaxPasses = kMaxPassPhases * kMaxPassPhases;

// 1..10 for an exact (x, y) pair of the table, 0 when none matches.
int32_t FindResolutionIndex(int32_t xres, int32_t yres);

struct PassFactors {
  int32_t kx = 1;
  int32_t ky = 1;
};

// The cell of a resolution index at 2 or 1 bits per colour; 1 x 1 for an index without an entry.
PassFactors PassFactors2Bit(int32_t index);
PassFactors PassFactors1Bit(int32_t index);

// The pass of the cell (x phase, y phase); 0 for an index without an entry or a phase outside.
int32_t PassOrder2Bit(int32_t index, int32_t xPhase, int32_t yPhase);
int32_t PassOrder1Bit(int32_t index, int32_t xPhase, int32_t yPhase);

// The pass of cell (x, y) of a kx x ky cell, -1 when the grid has no pass table.
int32_t PassOfCell(int32_t kx, int32_t ky, int32_t x, int32_t y);

} // namespace pipeline
