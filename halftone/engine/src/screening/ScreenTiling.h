#pragma once
// Where a span's cells lie in the tiled matrix. The tiling is placed once per call at the span
// start rounded down to a whole output byte, then moves by additions only: four pixels per
// step, a wrap at the matrix's right edge continuing rowShift rows further down.
#include <cstdint>

#include "LevelThresholdTable.h"
#include "ScreenMatrix.h"

namespace halftone {

struct ScreenTiling {
  const uint16_t* cells;
  int32_t col;     // 0 .. width-1
  int32_t base;    // first cell of the current matrix row
  int32_t width;
  int32_t rowStep; // (rowShift mod H) × stride
  int32_t size;    // H × stride

  const uint16_t* Group() const { return cells + base + col; }

  void Advance() {
    col += 4;
    // One wrap for any matrix at least four cells wide; narrower ones wrap again.
    while (col >= width) {
      col -= width;
      base += rowStep;
      if (base >= size) base -= size;
    }
  }
};

// False for a matrix the kernels cannot read (no cells, empty, or rows without their three
// continuation cells). Shifts are taken modulo the matrix size.
inline bool PlaceTiling(const ScreenMatrix& m, const MatrixOrigin& origin, int32_t xa, int32_t y, ScreenTiling& t) {
  const int64_t w = m.width;
  const int64_t h = m.height;
  if (m.cells == nullptr || w < 1 || h < 1 || int64_t{m.stride} < w + 3 || h * m.stride > INT32_MAX) return false;
  const int64_t px = int64_t{origin.x} + xa;
  const int64_t line = int64_t{origin.y} + y;
  int64_t col = (px + (line / h) * m.columnShift) % w;
  if (col < 0) col += w;
  int64_t row = ((px / w) * m.rowShift + line) % h;
  if (row < 0) row += h;
  int64_t shift = m.rowShift % h;
  if (shift < 0) shift += h;
  t.cells = m.cells;
  t.col = static_cast<int32_t>(col);
  t.base = static_cast<int32_t>(row * m.stride);
  t.width = static_cast<int32_t>(w);
  t.rowStep = static_cast<int32_t>(shift * m.stride);
  t.size = static_cast<int32_t>(h * m.stride);
  return true;
}

// Per-pixel helpers of both kernel families.

// Which of an ink's two level tables a pixel's attribute selects.
inline uint32_t TableOf(uint32_t attribute) { return (attribute & kTableSelectAttributeBit) != 0 ? 1u : 0u; }

// Bit 12 of the 32-bit difference: with ranks 0..4095 (8192 added or not) and thresholds
// 0..4096 this is rank < threshold.
inline uint32_t Fires(uint32_t cell, int32_t threshold) { return ((cell - static_cast<uint32_t>(threshold)) >> 12) & 1u; }

} // namespace halftone
