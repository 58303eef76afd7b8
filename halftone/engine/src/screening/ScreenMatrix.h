#pragma once
// The threshold matrix of one ink and the offset of its tiling, read by the screening and the
// error-diffusion kernels alike.
#include <cstdint>

namespace halftone {

struct ScreenMatrix {
  int32_t width;       // cells per matrix row (W)
  int32_t height;      // rows (H)
  int32_t columnShift; // columns each further vertical repetition of the tile is shifted by
  int32_t rowShift;    // rows each further horizontal repetition of the tile is shifted by
  // Row-major; stored row r holds its W cells, then stride - W continuation cells: the first
  // cells of row (r + rowShift) mod H. A cell's low 12 bits are its rank (0..4095); 8192 may be
  // added to every cell.
  const uint16_t* cells;
  int32_t stride; // at least W + 3
  int32_t layout; // 0 = rows with continuation cells (the kernels read only this), 1 = row pairs
};

struct MatrixOrigin {
  int32_t x; // added to the pixel position before tiling
  int32_t y; // added to the line number before tiling
};

inline constexpr int32_t kMatrixLayoutRows = 0;
inline constexpr int32_t kMatrixLayoutRowPairs = 1;

} // namespace halftone
