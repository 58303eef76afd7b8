/*
 * Checks and stores the limits and the curves of the special-ink settings, each as a whole, and
 * marks in flags what was stored, which job start compares with the mode. Limits are kept scaled
 * by 256, with capped products; curves are two rows copied out of a byte table into pool memory.
 * ResetSpecialInkSettings puts back the unset state, with both flags cleared.
 */
#include "SpecialInkSettings.h"

#include <algorithm>
#include <iterator>

namespace halftone {
namespace {
constexpr uint32_t kMaxLimitA = 0x8000;
constexpr uint32_t kMaxLimitB = 0xFF000;
constexpr int64_t kProductCap = 0xFF00000;
constexpr int32_t kMaxCount = 16;
constexpr int32_t kCurvePoints = 3;
constexpr int32_t kCurveEntries = 256;
constexpr int32_t kCurveTableHeader = 5;
} // namespace

void ResetSpecialInkSettings(SpecialInkSettings& s) {
  s.mode = -1;
  s.flags = 0;
  s.specialInkIndex = -1;
  std::fill(std::begin(s.limitA), std::end(s.limitA), -1);
  std::fill(std::begin(s.limitB256), std::end(s.limitB256), -1);
  s.maxA256 = -1;
  s.maxB256 = -1;
  s.productA = 0;
  s.productB = 0;
  s.count = -1;
  std::fill(std::begin(s.curveX), std::end(s.curveX), -1);
  std::fill(std::begin(s.curveY), std::end(s.curveY), -1);
  s.curveMaxY = -1;
  s.curve1 = nullptr;
  s.curve2 = nullptr;
}

int32_t SetSpecialInkLimits(SpecialInkSettings& s, const SpecialInkLimitsRecord& r) {
  // Everything is checked before anything is stored, so a refused record leaves no half-set limits.
  for (int i = 0; i < 32; ++i)
    if (static_cast<uint32_t>(r.a[i]) > kMaxLimitA || static_cast<uint32_t>(r.b[i]) > kMaxLimitB) return 0;
  // The unsigned casts refuse negative values with the same comparison, as -1 becomes the largest
  // uint32_t.
  if (static_cast<uint32_t>(r.maxA) > kMaxLimitB || static_cast<uint32_t>(r.maxB) > kMaxLimitB) return 0;
  if (static_cast<uint32_t>(r.count) > kMaxCount || r.maxA < r.maxB) return 0;
  for (int i = 0; i < 32; ++i) {
    s.limitA[i] = r.a[i];
    s.limitB256[i] = r.b[i] * 256;
  }
  s.maxA256 = r.maxA * 256;
  s.maxB256 = r.maxB * 256;
  s.count = r.count;
  // The product needs 64 bits: 0xFF000 scaled by 256 is 0xFF00000, and 16 times that passes
  // int32_t. With a count of 2 it is cut back to 0xFF00000.
  s.productA = static_cast<int32_t>(std::min<int64_t>(int64_t{s.maxA256} * r.count, kProductCap));
  s.productB = static_cast<int32_t>(std::min<int64_t>(int64_t{s.maxB256} * r.count, kProductCap));
  s.flags |= kSpecialLimitsGiven;
  return 1;
}

int32_t* ExtractTableColumn(const uint8_t* table, int32_t rowCount, int32_t count, int32_t step, int32_t row,
                            EnginePool* pool) {
  if (table == nullptr || count < 1 || step < 1 || row < 0 || row >= rowCount) return nullptr;
  auto* out = static_cast<int32_t*>(PoolAlloc(pool, static_cast<uint32_t>(count) * sizeof(int32_t)));
  if (out == nullptr) return nullptr;
  // Rows follow the 5 header bytes one after another: with 256 entries of 2 bytes, row 2 starts at
  // 5 + 2 * 512 = 1029.
  const uint8_t* p = table + kCurveTableHeader + static_cast<size_t>(row) * static_cast<size_t>(count) * static_cast<size_t>(step);
  for (int32_t i = 0; i < count; ++i, p += step) out[i] = p[0] | p[1] << 8;
  return out;
}

int32_t SetSpecialInkCurves(SpecialInkSettings& s, const SpecialInkCurvesRecord& r, EnginePool* pool) {
  if (r.pointCount != kCurvePoints) return 0;
  for (int i = 0; i < kCurvePoints; ++i)
    if (static_cast<uint32_t>(r.x[i]) > 255 || static_cast<uint32_t>(r.y[i]) > 255) return 0;
  const uint8_t* t = r.table;
  if (t == nullptr || t[0] == 0) return 0;
  const int32_t rows = t[0];
  // The header holds the row count, then the entry count with its low byte first (0 and 1 give
  // 256), then the required bytes 2 and 12.
  if ((t[1] | t[2] << 8) != kCurveEntries || t[3] != 2 || t[4] != 12) return 0;
  int32_t* curve1 = ExtractTableColumn(t, rows, kCurveEntries, 2, r.row1, pool);
  int32_t* curve2 = curve1 ? ExtractTableColumn(t, rows, kCurveEntries, 2, r.row2, pool) : nullptr;
  // Both curves or none: curve1 goes back if the second fails, and is null here if the first did,
  // which PoolFree accepts.
  if (curve2 == nullptr) {
    PoolFree(pool, curve1);
    return 0;
  }
  int32_t maxY = 0;
  for (int i = 0; i < kCurvePoints; ++i) {
    s.curveX[i] = r.x[i];
    s.curveY[i] = r.y[i];
    maxY = std::max(maxY, r.y[i]);
  }
  s.curveX[3] = 0;
  s.curveY[3] = 0;
  s.curveMaxY = maxY;
  s.curve1 = curve1;
  s.curve2 = curve2;
  s.flags |= kSpecialCurvesGiven;
  return 1;
}

} // namespace halftone
