#pragma once
// The records both kernel families read, in their plainest form. They mirror the engine's
// matrix, origin and level-table records field for field so a test can fill both from one set
// of values.
#include <cstdint>

namespace halftone::reference {

// A threshold matrix stored row by row, each row followed by (stride - width) continuation
// cells: the first cells of row (r + rowShift) mod height.
struct Matrix {
  int32_t width = 0;
  int32_t height = 0;
  int32_t columnShift = 0; // column shift of each further vertical repetition
  int32_t rowShift = 0;    // row shift of each further horizontal repetition
  const uint16_t* cells = nullptr;
  int32_t stride = 0;
  int32_t layout = 0; // 0: rows with continuation cells
};

// Tiling offset of one ink, added to the pixel position and the line number.
struct Origin {
  int32_t x = 0;
  int32_t y = 0;
};

// An ink's two level tables: table[1] serves pixels whose attribute has bit 6 set. Each level
// holds one threshold (1-bit output) or three cumulative thresholds T0 >= T1 >= T2 (2-bit output).
struct LevelTables {
  const int32_t* table[2] = {nullptr, nullptr};
};

} // namespace halftone::reference
