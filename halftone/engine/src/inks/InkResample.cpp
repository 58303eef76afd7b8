// Mappings between an ink's base and current curves: resampled dot amounts and position tables.
#include "InkCurveMath.h"
#include "InkCurves.h"

namespace halftone {

using namespace inkcurve;

// Each target is turned into a position on the curve, the tone table maps that position to
// another, and the curve gives the volume there. Positions are 16-bit fixed point for either
// length, which lets a position from an n-point curve index the 256-entry table.
int32_t ComposeThroughToneTable(uint32_t* out, const uint32_t* targets, const uint32_t* curve, int32_t n,
                                const uint32_t* toneTable) {
  if (out == nullptr || targets == nullptr || curve == nullptr || toneTable == nullptr || n < 1 ||
      n > kCurvePointsMax)
    return 1;
  const int32_t s = ShiftFor(n).s;
  int32_t b = 0;
  for (int32_t i = 0; i < n; ++i) {
    b = InvertCurve(curve, n, targets[i], b);
    out[i] = EvaluateCurve(curve, n, static_cast<int32_t>(EvaluateCurve(toneTable, 256, b)));
    // The cell of this result is where the next search starts, so rising targets cost one pass
    // over the curve in total.
    b >>= s;
  }
  return 0;
}

// The output must not share memory with the table's amounts: a later level can read rows at lower
// indices, which would already be overwritten.
int32_t ResampleSmlByVolume(int32_t* out, const SmlTable& table, const uint32_t* targets, const uint32_t* curve) {
  const int32_t n = table.levels, K = table.kinds;
  if (out == nullptr || table.amounts == nullptr || targets == nullptr || curve == nullptr || n < 1 ||
      n > kCurvePointsMax || K < 0 || K > kSmlKindsMax)
    return 1;
  const CurveShift sh = ShiftFor(n);
  const int32_t* a = table.amounts;
  int32_t b = 0;
  for (int32_t i = 0; i < n; ++i) {
    int32_t d = InvertCurve(curve, n, targets[i], b);
    b = d >> sh.s;
    // Amounts are not extrapolated. A target past the curve's end takes the last level's row,
    // while the unclamped cell stays in b as a hint that InvertCurve limits itself.
    if (b >= n - 1) d = (n - 1) << sh.s;
    const int32_t c = d >> sh.s;
    const int64_t f = d & static_cast<int32_t>(sh.mask);
    // All kinds share one position, so the mix of dots moves between two neighbouring levels
    // together: halfway between amounts 10 and 20 the result is 15.
    for (int32_t k = 0; k < K; ++k) {
      const int64_t lo = a[int64_t{c} * K + k];
      out[int64_t{i} * K + k] =
          c < n - 1 ? static_cast<int32_t>((sh.half + ((int64_t{1} << sh.s) - f) * lo + f * a[int64_t{c + 1} * K + k]) >> sh.s)
                    : a[int64_t{n - 1} * K + k];
    }
  }
  return 0;
}

int32_t ResampleSmlForInk(int32_t* out, const InkCurveSet* set, const SmlTable* tables, int32_t inkCode,
                          const InkSet* inkSet) {
  if (out == nullptr || set == nullptr || tables == nullptr) return 1;
  const int32_t ink = FindInkIndexPrimary(inkSet, inkCode);
  if (ink < 0 || ink >= kMaxInks) return 1;
  const uint32_t* current = CurveOfState(*set, ink, set->current[ink]);
  // Targets and base curve hold the set's points; the table must not ask for more.
  if (current == nullptr || set->curves[ink][kCurveBase] == nullptr || tables[ink].levels > set->points) return 1;
  // The current curve supplies the wanted volumes and the base curve describes what the table
  // delivers, so each output level borrows the amounts of the level whose base volume matches.
  return ResampleSmlByVolume(out, tables[ink], current, set->curves[ink][kCurveBase]);
}

void InvertTo256(int32_t out[256], const uint32_t* targets, const uint32_t* curve, int32_t n) {
  if (out == nullptr || targets == nullptr || curve == nullptr || n < 1 || n > kCurvePointsMax) return;
  const int32_t s = ShiftFor(n).s;
  // With 1024 points the step is 4, so the last target read is number 1020.
  const int32_t step = n / 256;
  int32_t b = 0;
  for (int32_t i = 0; i < 256; ++i) {
    b = InvertCurve(curve, n, targets[i * step], b);
    out[i] = b;
    b >>= s;
    // With 256 points, a result in cell 255 or beyond is stored as 255 << 8 = 65280, which
    // discards any extrapolated part.
    if (b > 254) out[i] = 255 << s;
  }
}

int32_t BuildInkPositionTable(int32_t out[256], const SmlTable* tables, const InkCurveSet* set, int32_t inkCode,
                              const InkSet* inkSet) {
  if (out == nullptr || tables == nullptr || set == nullptr) return 1;
  const int32_t ink = FindInkIndexPrimary(inkSet, inkCode);
  if (ink < 0 || ink >= kMaxInks) return 1;
  const uint32_t* current = CurveOfState(*set, ink, set->current[ink]);
  const int32_t levels = tables[ink].levels;
  if (current == nullptr || set->curves[ink][kCurveBase] == nullptr || levels < 1 || levels > set->points) return 1;
  // If the current curve still equals a strictly rising base curve of 256 levels, entry i is
  // simply i x 256.
  InvertTo256(out, current, set->curves[ink][kCurveBase], levels);
  return 0;
}

} // namespace halftone
