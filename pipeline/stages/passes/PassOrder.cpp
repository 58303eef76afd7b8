/*
 * Finds the pass number of a grid cell from two constant tables. FindResolutionIndex turns a
 * resolution pair into an index, the factor functions turn that into a cell size for the bit
 * depth, and PassOfCell reads the pass number. PassOrder1Bit and PassOrder2Bit chain the last two
 * steps and report 0 where PassOfCell reports -1.
 */
#include "PassOrder.h"

#include <array>
#include <cstddef>

namespace pipeline {

namespace {

struct Resolution {
  int32_t x, y;
  PassFactors twoBit, oneBit;
};

// A row's position plus one is its index. In the first eight rows twoBit brings both resolutions
// down to 300, as 900 / 3 and 1200 / 4; {1, 1} means no split.
constexpr std::array<Resolution, kPassResolutionCount> kResolutions{{
    {300, 600, {1, 2}, {1, 1}},
    {300, 1200, {1, 4}, {1, 1}},
    {600, 600, {2, 2}, {1, 1}},
    {600, 1200, {2, 4}, {1, 1}},
    {900, 600, {3, 2}, {1, 1}},
    {900, 1200, {3, 4}, {1, 1}},
    {1200, 600, {4, 2}, {1, 1}},
    {1200, 1200, {4, 4}, {2, 4}},
    {1800, 1200, {1, 1}, {3, 4}},
    {2400, 1200, {1, 1}, {4, 4}},
}};

// Pass numbers per cell, rows by y phase, listed by x phase.
struct CellTable {
  int32_t kx, ky;
  int32_t pass[kMaxPassPhases][kMaxPassPhases];
};

// Each table must hold every number from 0 to kx x ky - 1 once, or InterleavePasses refuses the
// grid.
constexpr std::array<CellTable, 8> kCells{{
    {1, 2, {{0}, {1}}},
    {1, 4, {{0}, {2}, {1}, {3}}},
    {2, 2, {{0, 1}, {3, 2}}},
    {2, 4, {{0, 2}, {4, 6}, {1, 3}, {5, 7}}},
    {3, 2, {{0, 2, 4}, {1, 3, 5}}},
    {3, 4, {{0, 2, 4}, {6, 8, 10}, {1, 3, 5}, {7, 9, 11}}},
    {4, 2, {{0, 1, 4, 5}, {3, 2, 7, 6}}},
    {4, 4, {{0, 2, 4, 6}, {8, 10, 12, 14}, {1, 3, 5, 7}, {9, 11, 13, 15}}},
}};

int32_t OrderOf(PassFactors f, int32_t x, int32_t y) {
  const int32_t pass = PassOfCell(f.kx, f.ky, x, y);
  return pass < 0 ? 0 : pass;
}

} // namespace

int32_t FindResolutionIndex(int32_t xres, int32_t yres) {
  for (std::size_t i = 0; i < kResolutions.size(); ++i)
    if (kResolutions[i].x == xres && kResolutions[i].y == yres) return static_cast<int32_t>(i) + 1;
  return 0;
}

PassFactors PassFactors2Bit(int32_t index) {
  return index >= 1 && index <= kPassResolutionCount ? kResolutions[static_cast<std::size_t>(index - 1)].twoBit
                                                     : PassFactors{};
}

PassFactors PassFactors1Bit(int32_t index) {
  return index >= 1 && index <= kPassResolutionCount ? kResolutions[static_cast<std::size_t>(index - 1)].oneBit
                                                     : PassFactors{};
}

int32_t PassOfCell(int32_t kx, int32_t ky, int32_t x, int32_t y) {
  // Entries outside a smaller cell are zero and would pass for pass 0, so the phase is checked
  // first. Cell (0, 1) of the 2 x 2 grid is pass 3.
  if (x < 0 || y < 0 || x >= kx || y >= ky) return -1;
  for (const CellTable& cell : kCells)
    if (cell.kx == kx && cell.ky == ky) return cell.pass[y][x];
  // The 1 x 1 grid has no table row; its single cell is pass 0.
  return kx == 1 && ky == 1 ? 0 : -1;
}

int32_t PassOrder2Bit(int32_t index, int32_t xPhase, int32_t yPhase) {
  return OrderOf(PassFactors2Bit(index), xPhase, yPhase);
}

int32_t PassOrder1Bit(int32_t index, int32_t xPhase, int32_t yPhase) {
  return OrderOf(PassFactors1Bit(index), xPhase, yPhase);
}

} // namespace pipeline
