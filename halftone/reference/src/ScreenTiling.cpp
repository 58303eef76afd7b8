#include "halftone_reference/ScreenTiling.h"

namespace halftone::reference {

TilingCursor PlaceTiling(const Matrix& matrix, const Origin& origin, int32_t xa, int32_t y) {
  const int32_t w = matrix.width;
  const int32_t h = matrix.height;
  TilingCursor cursor;
  cursor.col = (origin.x + xa + ((origin.y + y) / h) * matrix.columnShift) % w;
  const int32_t row = (((origin.x + xa) / w) * matrix.rowShift + origin.y + y) % h;
  cursor.base = row * matrix.stride;
  return cursor;
}

uint16_t TilingCell(const Matrix& matrix, const TilingCursor& cursor, int32_t k) {
  return matrix.cells[cursor.base + cursor.col + k];
}

void AdvanceTiling(const Matrix& matrix, TilingCursor& cursor) {
  cursor.col += 4;
  if (cursor.col >= matrix.width) {
    cursor.col -= matrix.width;
    cursor.base += matrix.rowShift * matrix.stride;
    if (cursor.base >= matrix.height * matrix.stride) {
      cursor.base -= matrix.height * matrix.stride;
    }
  }
}

bool ThresholdFires(uint16_t cell, int32_t threshold) {
  const uint32_t difference = static_cast<uint32_t>(static_cast<int32_t>(cell) - threshold);
  return (difference & 0x1000u) != 0;
}

int32_t FiringThresholds(uint16_t cell, const int32_t* thresholds, int32_t count) {
  int32_t firing = 0;
  for (int32_t j = 0; j < count; ++j) {
    if (ThresholdFires(cell, thresholds[j])) {
      ++firing;
    }
  }
  return firing;
}

} // namespace halftone::reference
