#pragma once
// Small matrices and level tables for the kernel tests.
#include <cstdint>
#include <functional>
#include <vector>

#include "LevelThresholdTable.h"
#include "ScreenMatrix.h"

namespace halftone::testing {

// A layout-0 matrix: each stored row holds its width cells, then stride - width continuation
// cells taken from the row rowShift rows further down. rank(r, c) gives the cell's rank; offset
// is added to every cell.
struct MatrixFixture {
  std::vector<uint16_t> cells;
  ScreenMatrix matrix{};

  MatrixFixture(int32_t width, int32_t height, int32_t columnShift, int32_t rowShift, int32_t stride,
                const std::function<uint16_t(int32_t, int32_t)>& rank, uint16_t offset = 0)
      : cells(static_cast<size_t>(height * stride)) {
    for (int32_t r = 0; r < height; ++r) {
      for (int32_t c = 0; c < stride; ++c) {
        const int32_t row = c < width ? r : (r + rowShift) % height;
        const int32_t col = c < width ? c : c - width;
        cells[static_cast<size_t>(r * stride + c)] = static_cast<uint16_t>(rank(row, col) + offset);
      }
    }
    matrix = {width, height, columnShift, rowShift, cells.data(), stride, kMatrixLayoutRows};
  }
};

// An 8-bit level table (256 levels) with `per` thresholds per level, all zero, and its 16-bit
// twin (65536 levels) in which level L × 256 holds what level L holds.
struct TablePair {
  int32_t per;
  std::vector<int32_t> t8;
  std::vector<int32_t> t16;

  explicit TablePair(int32_t perLevel)
      : per(perLevel), t8(static_cast<size_t>(kLevelCount8 * perLevel)),
        t16(static_cast<size_t>(kLevelCount16 * perLevel)) {}

  void Set(int32_t level, std::initializer_list<int32_t> thresholds) {
    int32_t j = 0;
    for (int32_t t : thresholds) {
      t8[static_cast<size_t>(level * per + j)] = t;
      t16[static_cast<size_t>(level * 256 * per + j)] = t;
      ++j;
    }
  }
};

} // namespace halftone::testing
