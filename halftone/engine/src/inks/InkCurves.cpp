// Ink volume curves: the curve set, the volume mix, evaluation and inversion, and the duty scale.
#include "InkCurves.h"

#include <algorithm>
#include <climits>

#include "InkCurveMath.h"

namespace halftone {

using namespace inkcurve;

// State 2 (A) is stored at index 1 and state 3 (B) at index 2. State 0, which marks an unused
// slot, yields null, so callers here pass current or next as it stands and test only the result.
uint32_t* CurveOfState(const InkCurveSet& set, int32_t ink, int32_t state) {
  if (ink < 0 || ink >= kMaxInks || (state != kCurveStateA && state != kCurveStateB)) return nullptr;
  return set.curves[ink][state - 1];
}

uint32_t* AllocCurveSet(InkCurveSet* set, int32_t inks, int32_t points, EnginePool* pool) {
  if (set == nullptr || inks < 1 || inks > kMaxInks || points < 1 || points > kCurvePointsMax) return nullptr;
  const uint32_t size = static_cast<uint32_t>(inks) * static_cast<uint32_t>(points) * 3 * sizeof(uint32_t);
  auto* block = static_cast<uint32_t*>(PoolAlloc(pool, size));
  if (block == nullptr) return nullptr;
  // The three curves of an ink lie side by side: with 256 points, curve B of ink 1 starts at value
  // (1 x 3 + 2) x 256 = 1280 of the block.
  for (int32_t i = 0; i < inks; ++i)
    for (int32_t c = 0; c < 3; ++c) set->curves[i][c] = block + (int64_t{i} * 3 + c) * points;
  set->block = block;
  set->points = points;
  return block;
}

int32_t MixVolumeCurve(uint32_t* out, const SmlTable& table, const int32_t weights[kSmlKindsMax]) {
  if (out == nullptr || table.amounts == nullptr || table.kinds < 0 || table.kinds > kSmlKindsMax) return 1;
  const int32_t K = table.kinds;
  for (int32_t i = 0; i < table.levels; ++i) {
    uint32_t sum = 0;
    // Dropping the low eight bits of a 16.16 weight turns 1.0 into 256, which the final shift by 8
    // cancels. At unit weights, amounts 10 and 20 of dot sizes 3 and 5 sum to 256 x 130 = 33280,
    // so the level's volume is 130.
    for (int32_t k = 0; k < K; ++k)
      sum += (static_cast<uint32_t>(weights[k]) >> 8) * static_cast<uint32_t>(table.amounts[int64_t{i} * K + k]) *
             static_cast<uint32_t>(table.dotSizes[k]);
    out[i] = (sum + 128) >> 8;
  }
  return 0;
}

InkCurveSet* BuildInkCurveSet(const SmlTable* tables, const InkSet* inkSet, EnginePool* pool) {
  if (tables == nullptr || inkSet == nullptr || inkSet->inkList == nullptr) return nullptr;
  const int32_t inks = inkSet->inkList->count;
  if (inks < 1 || inks > kMaxInks) return nullptr;
  auto* set = static_cast<InkCurveSet*>(PoolAlloc(pool, sizeof(InkCurveSet)));
  if (set == nullptr) return nullptr;
  const int32_t points = tables[0].levels;
  if (AllocCurveSet(set, inks, points, pool) == nullptr) {
    PoolFree(pool, set);
    return nullptr;
  }
  bool valid = true;
  for (int32_t i = 0; i < inks && valid; ++i) {
    // Each curve holds `points` values: a table of another length would be written past it.
    if (tables[i].levels != points || MixVolumeCurve(set->curves[i][0], tables[i], kUnitWeights) != 0) {
      valid = false;
      break;
    }
    // Curve A starts as the base curve: the same mix of the same table.
    const uint32_t* base = set->curves[i][0];
    std::copy(base, base + points, set->curves[i][1]);
    // InvertCurve relies on values that do not fall. The upper limit keeps 255 times a base value
    // below 2^30, so the low-byte product in ApplyInkScale fits 32 bits.
    for (int32_t j = 0; j < points && valid; ++j)
      valid = base[j] <= kCurveValueMax && (j == 0 || base[j] >= base[j - 1]);
  }
  if (!valid) {
    set->invalid = 1;
    PoolFree(pool, set->block);
    PoolFree(pool, set);
    return nullptr;
  }
  for (int32_t i = 0; i < kMaxInks; ++i) {
    const bool built = i < inks;
    set->current[i] = set->next[i] = built ? kCurveStateA : 0;
    set->scale[i] = kInkScaleOne;
  }
  set->inBandRunStates = 0;
  return set;
}

uint32_t EvaluateCurve(const uint32_t* v, int32_t n, int32_t x) {
  if (v == nullptr || n < 1 || n > kCurvePointsMax) return 0;
  const CurveShift sh = ShiftFor(n);
  const int32_t c = x >> sh.s;
  if (c < 0) return 0;
  const uint32_t f = static_cast<uint32_t>(x) & sh.mask;
  // With 256 points the cell is the high byte of x. For x = 0x0280 between values 100 and 110, c
  // is 2 and f is 128, giving 105. The difference is unsigned, so a falling pair would wrap.
  if (c < n - 1) return v[c] + ((sh.half + f * (v[c + 1] - v[c])) >> sh.s);
  // slope8 is eight times the rise per point, which keeps three fraction bits: at slope8 = 20,
  // four whole points past the end add 80 >> 3 = 10.
  const uint32_t slope8 = CurveSlope8(v, n);
  return ((static_cast<uint32_t>(c - (n - 1)) * slope8) >> 3) + ((f * slope8) >> (sh.s + 3)) + v[n - 1];
}

int32_t InvertCurve(const uint32_t* v, int32_t n, uint32_t t, int32_t hint) {
  if (v == nullptr || n < 1 || n > kCurvePointsMax) return 0;
  const CurveShift sh = ShiftFor(n);
  int32_t d = hint < 0 ? 0 : (hint > n - 1 ? n - 1 : hint);
  if (d == 0 && t <= v[0]) return 0;
  // Extrapolation needs a hint already at the last cell; a search that climbs there from a lower
  // hint stops at the last point instead.
  if (d == n - 1 && t >= v[n - 1]) {
    const uint32_t slope8 = CurveSlope8(v, n);
    // A flat curve never reaches a higher target: its last point is the answer.
    if (slope8 == 0) return (n - 1) << sh.s;
    const uint64_t u = uint64_t{t - v[n - 1]} << 3;
    const uint64_t p = ((u / slope8 + static_cast<uint64_t>(n - 1)) << sh.s) + (((u % slope8) << sh.s) / slope8);
    return p > INT32_MAX ? INT32_MAX : static_cast<int32_t>(p);
  }
  // Both walks end where v[d - 1] < t <= v[d], so a target on a flat stretch resolves to the first
  // point of that stretch.
  if (t > v[d]) {
    while (t > v[d]) {
      if (d == n - 1) return (n - 1) << sh.s;
      ++d;
    }
  } else {
    while (d > 0 && t <= v[d - 1]) --d;
    if (d == 0) return 0;
  }
  const uint32_t diff = v[d] - v[d - 1] == 0 ? 1 : v[d] - v[d - 1];
  // The fraction is measured back from the upper point. With 256 points, v[2] = 100, v[3] = 110
  // and t = 105, this is 768 - 128 = 640, the 0x0280 that EvaluateCurve maps to 105.
  return static_cast<int32_t>((int64_t{d} << sh.s) - static_cast<int64_t>((uint64_t{v[d] - t} << sh.s) / diff));
}

int32_t ApplyInkScale(InkCurveSet* set, const SmlTable* tables, const int32_t scale[kMaxInks], const InkSet* inkSet) {
  if (set == nullptr || tables == nullptr || scale == nullptr || inkSet == nullptr || inkSet->inkList == nullptr)
    return 1;
  const int32_t inks = inkSet->inkList->count;
  if (inks < 1 || inks > kMaxInks) return 1;
  for (int32_t i = 0; i < inks; ++i) {
    const uint32_t* v = CurveOfState(*set, i, set->current[i]);
    uint32_t* out = CurveOfState(*set, i, set->next[i]);
    if (v == nullptr || out == nullptr) return 1;
    const uint32_t c = static_cast<uint32_t>(scale[i]);
    // Splitting the scale at its low byte avoids a 64-bit product: 1536 is 6 x 256, so 100 becomes
    // (600 + 2) >> 2 = 150. Each output depends only on the same index, so current and next may be
    // one curve; repeated calls then compound.
    for (int32_t j = 0; j < set->points; ++j) out[j] = ((((c & 0xFF) * v[j]) >> 8) + (c >> 8) * v[j] + 2) >> 2;
    set->current[i] = set->next[i];
    set->scale[i] = scale[i];
    // Current now equals next, which is not the A and B pair of the band runs, so
    // EnterBandRunCurveStates has to set the states again.
    set->inBandRunStates = 0;
  }
  return 0;
}

} // namespace halftone
