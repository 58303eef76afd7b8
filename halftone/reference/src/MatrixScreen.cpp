#include "halftone_reference/MatrixScreen.h"

#include "halftone_reference/EdgeMerge.h"
#include "halftone_reference/ScreenTiling.h"

namespace halftone::reference {
namespace {

int32_t ReadSample(const void* row, int32_t bytes, int32_t x) {
  if (bytes == 2) {
    return static_cast<const uint16_t*>(row)[x];
  }
  return static_cast<const uint8_t*>(row)[x];
}

// The level's row in its table: the 16-bit tables are indexed by the level itself, with the
// unfilled rows above the 8-bit scale's top read as the top row.
int32_t TableRow(int32_t level, int32_t levelBytes) {
  if (levelBytes == 2 && level > kTopLevel16) {
    return kTopLevel16;
  }
  return level;
}

const int32_t* PixelTable(const LevelTables& tables, const void* attributes, int32_t bytes, int32_t x) {
  if (attributes == nullptr) {
    return tables.table[0];
  }
  return tables.table[(ReadSample(attributes, bytes, x) >> 6) & 1];
}

// Dot code of one pixel: the number of the level's thresholds that fire against the cell.
uint8_t PixelCode(const ScreenVariant& variant, const void* levels, const void* attributes, const LevelTables& tables,
                  uint16_t cell, int32_t x) {
  const int32_t level = ReadSample(levels, variant.levelBytes, x);
  const int32_t* table = PixelTable(tables, attributes, variant.levelBytes, x);
  const int32_t perLevel = variant.outputBits == 2 ? 3 : 1;
  const int32_t* thresholds = table + static_cast<int64_t>(TableRow(level, variant.levelBytes)) * perLevel;
  return static_cast<uint8_t>(FiringThresholds(cell, thresholds, perLevel));
}

bool GroupLevelsAllZero(const ScreenVariant& variant, const void* levels, int32_t first) {
  for (int32_t k = 0; k < 4; ++k) {
    if (ReadSample(levels, variant.levelBytes, first + k) != 0) {
      return false;
    }
  }
  return true;
}

// The packed bits of the four pixels starting at `first`, most significant first. A group with
// no pixel inside the span is not read at all: the edge merge overwrites its bits anyway, and
// its pixels may lie past the end of the level plane.
uint8_t ScreenGroup(const ScreenVariant& variant, const void* levels, const void* attributes, const LevelTables& tables,
                    const Matrix& matrix, const TilingCursor& cursor, int32_t first, int32_t x0, int32_t n) {
  const bool touchesSpan = first + 4 > x0 && first < x0 + n;
  if (!touchesSpan) {
    return 0;
  }
  if (!variant.mono && GroupLevelsAllZero(variant, levels, first)) {
    return 0;
  }
  uint8_t bits = 0;
  for (int32_t k = 0; k < 4; ++k) {
    const uint8_t code = PixelCode(variant, levels, attributes, tables, TilingCell(matrix, cursor, k), first + k);
    bits = static_cast<uint8_t>((bits << variant.outputBits) | code);
  }
  return bits;
}

} // namespace

void ScreenSpan(const ScreenVariant& variant, uint8_t* out, const void* levels, const void* attributes,
                const LevelTables& tables, const Matrix& matrix, const Origin& origin, int32_t x0, int32_t n,
                int32_t y) {
  const int32_t g = variant.outputBits == 2 ? 4 : 8;
  const int32_t xa = x0 / g * g;
  const int32_t firstByte = x0 / g;
  const int32_t endByte = (x0 + n + g - 1) / g;
  // Only a span that starts inside a byte merges with what was there before.
  const uint8_t savedFirst = x0 % g != 0 ? out[firstByte] : 0;

  TilingCursor cursor = PlaceTiling(matrix, origin, xa, y);
  for (int32_t i = firstByte; i < endByte; ++i) {
    uint8_t byte = 0;
    for (int32_t group = 0; group < g / 4; ++group) {
      const int32_t first = i * g + group * 4;
      const uint8_t bits = ScreenGroup(variant, levels, attributes, tables, matrix, cursor, first, x0, n);
      byte = static_cast<uint8_t>(byte | (bits << (4 * (g / 4 - 1 - group))));
      AdvanceTiling(matrix, cursor);
    }
    out[i] = byte;
  }

  if (variant.outputBits == 2) {
    MergeEdgeBytes2(out, savedFirst, x0, n);
  } else {
    MergeEdgeBytes1(out, savedFirst, x0, n);
  }
}

} // namespace halftone::reference
