#pragma once
// Where a group of four pixels sits in the tiled threshold matrix, placed once per span and then
// moved on by four pixels at a time, exactly as both kernel families walk it.
#include <cstdint>

#include "halftone_reference/ScreenRecords.h"

namespace halftone::reference {

struct TilingCursor {
  int32_t col = 0;  // column of the group's first pixel, below the matrix width
  int32_t base = 0; // index of the first cell of the current matrix row
};

// Places the group that starts at the aligned pixel `xa` of line `y`.
TilingCursor PlaceTiling(const Matrix& matrix, const Origin& origin, int32_t xa, int32_t y);

// Cell of pixel k (0..3) of the cursor's group; k past the row end reads a continuation cell.
uint16_t TilingCell(const Matrix& matrix, const TilingCursor& cursor, int32_t k);

// Moves the cursor to the next group of four pixels.
void AdvanceTiling(const Matrix& matrix, TilingCursor& cursor);

// The threshold test: bit 12 of the two's-complement difference cell - threshold.
bool ThresholdFires(uint16_t cell, int32_t threshold);

// How many of a level's `count` thresholds fire against the cell: the dot code of screening.
int32_t FiringThresholds(uint16_t cell, const int32_t* thresholds, int32_t count);

} // namespace halftone::reference
