// Extension of an ink's levels: amounts whose volume rises linearly to full coverage of the
// ink's largest used dot kind, for 8-bit classes written to 16-bit planes.
#include "DotSizeTables.h"
#include "InkCurveMath.h"
#include "InkCurves.h"

namespace halftone {

using namespace inkcurve;
namespace {

// Takes 64 bits so that an interpolated value is limited before it is narrowed.
int32_t ClampAmount(int64_t v) { return static_cast<int32_t>(v < 0 ? 0 : (v > kSmlFullScale ? kSmlFullScale : v)); }

} // namespace

// For each level i, finds the source level whose volume reaches targets[i] and interpolates every
// kind's amount there. out needs levels x kinds entries and must not be the table's own block, as
// source rows are still read while output rows are written.
int32_t ExtendSmlLevels(int32_t* out, const SmlTable& table, const uint32_t* targets, const uint32_t* volume,
                        int32_t topKind) {
  const int32_t L = table.levels, K = table.kinds;
  if (out == nullptr || table.amounts == nullptr || targets == nullptr || volume == nullptr || L < 1 ||
      L > kCurvePointsMax || K < 1 || K > kSmlKindsMax)
    return 1;
  const int32_t s = ShiftFor(L).s;
  const int32_t* src = table.amounts;
  const int64_t tLast = targets[L - 1], vLast = volume[L - 1];
  int32_t hint = 0;
  for (int32_t i = 0; i < L; ++i) {
    // The shifted result is used as a source level, and also as the hint for the next search.
    const int32_t a = InvertCurve(volume, L, targets[i], hint) >> s;
    hint = a;
    int32_t* row = out + int64_t{i} * K;
    const int64_t t = targets[i];
    // Keeps the read of level a + 1 inside the table.
    if (a < L - 1) {
      const int32_t* lo = src + int64_t{a} * K;
      const int32_t* hi = lo + K;
      const int64_t v0 = volume[a], v1 = volume[a + 1];
      // Equal volumes would divide by zero, so the lower row is taken as it is. Otherwise, for
      // volumes 1000 and 2000, a target of 1500 between amounts 100 and 300 gives 200.
      for (int32_t k = 0; k < K; ++k)
        row[k] = v0 == v1 ? lo[k] : ClampAmount((t - v0) * (hi[k] - lo[k]) / (v1 - v0) + lo[k]);
    } else {
      const int32_t* last = src + int64_t{L - 1} * K;
      for (int32_t k = 0; k < K; ++k) {
        // Past the last volume, the top kind heads for full coverage and the others for none. With
        // a last volume of 8000 and last target of 10000, a target of 9000 takes a top amount of
        // 3000 to 3540 and another kind's 400 to 200.
        const int64_t goal = k == topKind ? kSmlFullScale : 0;
        row[k] = vLast == tLast ? last[k] : ClampAmount((goal - last[k]) * (t - vLast) / (tLast - vLast) + last[k]);
      }
    }
  }
  return 0;
}

int32_t ExtendSmlTables(SmlTable* tables, InkCurveSet* curves, const LutSet* classMode,
                        const VEX_CPR_JOB_SETTING& setting, const InkSet* inkSet, EnginePool* pool) {
  if (tables == nullptr || curves == nullptr || classMode == nullptr || inkSet == nullptr || inkSet->inkList == nullptr)
    return 1;
  if (classMode->mode != 1 || setting.InkElement != 2) return 0;
  const int32_t inks = inkSet->inkList->count;
  if (inks < 1 || inks > kMaxInks) return 1;
  for (int32_t i = 0; i < inks; ++i) {
    SmlTable& table = tables[i];
    // The extension sets both values to 100 itself, so a table is not extended twice.
    if (table.valueA == 100 && table.valueB == 100) continue;
    const int32_t L = table.levels, K = table.kinds;
    uint32_t* base = curves->curves[i][kCurveBase];
    // Holds the linear target volumes while the levels are worked out, and is recomputed from the
    // new amounts at the end.
    uint32_t* curveA = CurveOfState(*curves, i, kCurveStateA);
    if (table.amounts == nullptr || base == nullptr || curveA == nullptr || L < 2 || L != curves->points || K < 1 ||
        K > kSmlKindsMax)
      return 1;
    // The highest kind with a non-zero amount at any level; it stays 0 when all amounts are zero.
    int32_t top = 0;
    for (int64_t j = 0; j < int64_t{L} * K; ++j)
      if (table.amounts[j] != 0 && j % K > top) top = static_cast<int32_t>(j % K);
    // 64-bit: level x size x 4080 passes 32 bits for large dot sizes.
    for (int32_t j = 0; j < L; ++j)
      curveA[j] = static_cast<uint32_t>(int64_t{j} * table.dotSizes[top] * kSmlFullScale / (L - 1));
    auto* amounts = static_cast<int32_t*>(PoolAlloc(pool, static_cast<uint32_t>(L) * static_cast<uint32_t>(K) * 4));
    if (amounts == nullptr || ExtendSmlLevels(amounts, table, curveA, base, top) != 0) {
      PoolFree(pool, amounts);
      return 1;
    }
    // The old amounts are given up only after the new ones are complete, so a failure before this
    // leaves the table as it was.
    if (PoolFree(pool, table.amounts) != 0) {
      PoolFree(pool, amounts);
      return 1;
    }
    table.amounts = amounts;
    table.valueA = table.valueB = 100;
    // Both curves must follow the replaced amounts, or they would still describe the old levels.
    MixVolumeCurve(base, table, kUnitWeights);
    MixVolumeCurve(curveA, table, kUnitWeights);
  }
  return 0;
}

} // namespace halftone
