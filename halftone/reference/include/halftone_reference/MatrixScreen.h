#pragma once
// Plain matrix screening of one row span: every pixel's level against its tiled matrix cell,
// one pixel at a time, packed most significant bits first and merged into the row's edge bytes.
#include <cstdint>

#include "halftone_reference/ScreenRecords.h"

namespace halftone::reference {

// Which member of the screening family: output bits 1 or 2, level (and attribute) samples of
// 1 or 2 bytes, and whether it is a mono member (no all-zero short cut).
struct ScreenVariant {
  int32_t outputBits = 2;
  int32_t levelBytes = 1;
  bool mono = false;
};

// The 16-bit level tables hold 65,536 rows, but the rows above the top of the 8-bit scale
// (256 x 255) are never filled: such levels read the top row, so full-scale input prints solid.
inline constexpr int32_t kTopLevel16 = 65280;

// Screens pixels [x0, x0 + n) of line y into `out` (the row's packed output). `levels` and
// `attributes` point at pixel 0 of the row; `attributes` may be null (table 0 everywhere).
void ScreenSpan(const ScreenVariant& variant, uint8_t* out, const void* levels, const void* attributes,
                const LevelTables& tables, const Matrix& matrix, const Origin& origin, int32_t x0, int32_t n,
                int32_t y);

} // namespace halftone::reference
