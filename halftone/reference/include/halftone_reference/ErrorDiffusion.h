#pragma once
// Plain error diffusion of one row span, one pixel at a time, with the decision threshold
// modulated by the ink's tiled screen matrix.
#include <cstdint>

#include "halftone_reference/ScreenRecords.h"
#include "halftone_reference/SpreadShapes.h"

namespace halftone::reference {

inline constexpr int32_t kDotError = 16320; // one dot in error units

// Which member of the error-diffusion family.
struct DiffusionVariant {
  int32_t outputBits = 1; // 1 or 2
  int32_t dotClass = 0;   // 2-bit members: 0, 1 or 2; 1-bit members: 0
  ShapeSet shapes = ShapeSet::kEqualOther;
};

// Diffuses pixels [x0, x0 + n) of line y (8-bit planes only) into `out`. `errorLine` points at
// pixel 0 of the ink's current error line: it holds the error carried into this row and is left
// holding what the span passes on to the next one. `thresholds` are the decision tables.
void DiffuseSpan(const DiffusionVariant& variant, uint8_t* out, const uint8_t* levels, const uint8_t* attributes,
                 int32_t* errorLine, const LevelTables& tables, const Matrix& matrix, const Origin& origin,
                 const int32_t* thresholds, int32_t x0, int32_t n, int32_t y);

} // namespace halftone::reference
