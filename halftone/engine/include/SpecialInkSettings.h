#pragma once
// The special-ink settings a job carries: the mode, the limits and the two curves that the
// host sets before the job starts, read by the separation stage of ink code 16.
#include <cstdint>

#include "EnginePool.h"

namespace halftone {

inline constexpr int32_t kSpecialLimitsGiven = 1; // flag bit 0
inline constexpr int32_t kSpecialCurvesGiven = 2; // flag bit 1

struct SpecialInkSettings {
  int32_t mode; // -1 none, 0, 1, 2
  int32_t flags;
  int32_t specialInkIndex;
  int32_t limitA[32];
  int32_t limitB256[32];
  int32_t maxA256;
  int32_t maxB256;
  int32_t productA; // min(maxA256 x count, 0xFF00000)
  int32_t productB;
  int32_t count;
  int32_t curveX[4];
  int32_t curveY[4];
  int32_t curveMaxY;
  int32_t* curve1; // 256 entries
  int32_t* curve2;
};

// The record of VEX_SetValue kind 4112.
struct SpecialInkLimitsRecord {
  int32_t a[32];
  int32_t b[32];
  int32_t maxA;
  int32_t maxB;
  int32_t count;
};

// The record of VEX_SetValue kind 4128; the table is {u8 rows, u16 256, u8 2, u8 12} and rows of
// 256 u16.
struct SpecialInkCurvesRecord {
  int32_t pointCount;
  int32_t x[4];
  int32_t y[4];
  int32_t row1;
  int32_t row2;
  const uint8_t* table;
};

void ResetSpecialInkSettings(SpecialInkSettings& s);
// 1 accepted (and stored), 0 refused (nothing stored).
int32_t SetSpecialInkLimits(SpecialInkSettings& s, const SpecialInkLimitsRecord& r);
int32_t SetSpecialInkCurves(SpecialInkSettings& s, const SpecialInkCurvesRecord& r, EnginePool* pool);
// `count` u16 values of row `row`, `step` bytes apart, from the 5-byte table header on; null
// when the row lies beyond `rowCount` or memory runs out.
int32_t* ExtractTableColumn(const uint8_t* table, int32_t rowCount, int32_t count, int32_t step, int32_t row,
                            EnginePool* pool);

} // namespace halftone
