// AdjustChain8/16 and ApplyColorAdjust: the 3-D source LUT rebuilt through the tone curves and
// the saturation step by tetrahedral interpolation of the old LUT, and the neutral-axis rows
// moved along the R curve.
#include <algorithm>
#include <cstring>
#include <limits>

#include "ColorAdjust.h"
#include "ColorAdjustCheck.h"

namespace halftone {
namespace {

// Control enters through ApplyColorAdjust, which checks the settings and picks a chain by element
// size. A chain checks the grid first, because the cell search and the divisions by cell width
// rely on rising positions. It then builds one curve set in a pool block, resamples the old LUT
// into a new block, and overwrites the same set with curves for the neutral rows. The context
// already points at the new LUT when the neutral keys are checked, so a return of 1 does not mean
// that the context is unchanged.
constexpr uint64_t kMaxPoolBlock = std::numeric_limits<int32_t>::max() - kPoolBlockHeaderSize;

// Grid positions the cell search relies on: strictly rising from 0 to full scale.
bool GridUsable(const KernelLutContext& ctx, int32_t full) {
  // The count is bounded before p[g - 1] is read.
  const int32_t g = ctx.sourceGridCount;
  if (ctx.sourceLut == nullptr || g < 2 || g > kMaxSourceGrid || ctx.outputCount < 1 ||
      ctx.outputCount > kMaxLutOutputs)
    return false;
  const int32_t* p = ctx.sourceGridPositions;
  if (p[0] != 0 || p[g - 1] != full) return false;
  // Two equal positions would make a cell of width 0, and Interpolate divides by cell widths.
  for (int32_t i = 1; i < g; ++i)
    if (p[i] <= p[i - 1]) return false;
  return true;
}

// The lower cell index along an axis for a coordinate within full scale.
int32_t CellBelow(const int32_t* p, int32_t g, int32_t x) {
  // The result stays in 0..g-2, so result + 1 is a valid index too. A coordinate on a grid
  // position belongs to the cell below it: with positions 0, 128, 255, x = 128 gives cell 0 and x
  // = 255 gives cell 1.
  int32_t u = 1;
  while (u < g - 1 && p[u] < x) ++u;
  return u - 1;
}

// Saturation of one grid colour (all three components in place).
void Saturate(int64_t rgb[3], int64_t s, int64_t full) {
  int64_t& r = rgb[0];
  int64_t& g = rgb[1];
  int64_t& b = rgb[2];
  if (b < r && b < g) {
    // When blue is the smallest component the gain is only 80 percent of s. For s = 50, u is 140,
    // and (200, 150, 100) becomes (240, 170, 100).
    const int64_t u = s * 80 / 100 + 100;
    r = b + u * (r - b) / 100;
    g = b + u * (g - b) / 100;
  } else {
    // Blue is not below both others here, so the smaller of r and g is the minimum. It stays fixed
    // while the other two move away from it or towards it.
    const int axis = r <= g ? 0 : 1;
    const int64_t m = rgb[axis];
    for (int a = 0; a < 3; ++a)
      if (a != axis) rgb[a] = m + (s + 100) * (rgb[a] - m) / 100;
  }
  // Only the top needs a limit: with s in -50..50 the factors are positive, so nothing falls below
  // the unchanged minimum. The curves are indexed with these values next.
  for (int a = 0; a < 3; ++a) rgb[a] = std::min(rgb[a], full);
}

// Borrows both LUT blocks. They must be distinct, since a point may read the old LUT anywhere in
// the grid.
template <typename T> struct Rebuild {
  const KernelLutContext& ctx;
  const T* old;
  T* out;
  int32_t g;
  int32_t n;

  // The third axis runs fastest and the outputs of one point lie together: g = 17, n = 4 and {0,
  // 1, 2} give (17 + 2) * 4 = 76.
  int64_t Index(const int32_t at[3]) const { return ((int64_t{at[0]} * g + at[1]) * g + at[2]) * n; }

  // Tetrahedral interpolation of the old LUT at (x0, x1, x2).
  void Interpolate(const int64_t x[3], T* dst) const {
    const int32_t* p = ctx.sourceGridPositions;
    int32_t lower[3];
    int64_t f[3];
    for (int a = 0; a < 3; ++a) lower[a] = CellBelow(p, g, static_cast<int32_t>(x[a]));
    const int64_t w = p[lower[0] + 1] - p[lower[0]];
    f[0] = x[0] - p[lower[0]];
    // Offsets on the other axes are rescaled to the width of the first axis's cell, so that the
    // three can be compared. An offset of 8 in a cell 32 wide becomes 4 when w is 16.
    for (int a = 1; a < 3; ++a) f[a] = (x[a] - p[lower[a]]) * w / (p[lower[a] + 1] - p[lower[a]]);
    int order[3] = {0, 1, 2};
    // The largest offset comes first and selects the tetrahedron. The order of ties does not
    // affect the result, because the corner between two equal offsets gets weight 0.
    std::stable_sort(order, order + 3, [&](int l, int r) { return f[l] > f[r]; });
    int32_t corner[3] = {lower[0], lower[1], lower[2]};
    const T* c0 = old + Index(corner);
    corner[order[0]] += 1;
    const T* c1 = old + Index(corner);
    corner[order[1]] += 1;
    const T* c2 = old + Index(corner);
    corner[order[2]] += 1;
    const T* c3 = old + Index(corner);
    const int64_t f1 = f[order[0]], f2 = f[order[1]], f3 = f[order[2]];
    for (int32_t k = 0; k < n; ++k) {
      // The weights are never negative and add up to w, so the result stays between the corner
      // values and fits T. With w = 16 and offsets 12, 8, 4 each corner weighs 4, and 0, 40, 80,
      // 120 give 60.
      const int64_t v = ((w - f1) * c0[k] + (f1 - f2) * c1[k] + (f2 - f3) * c2[k] + f3 * c3[k]) / w;
      dst[k] = static_cast<T>(v);
    }
  }
};

// The curve of channel `a` read at a grid value.
struct CurveReader8 {
  const AdjustCurves8& c;
  int64_t operator()(int a, int64_t x) const { return c.channel[a][x]; }
};
struct CurveReader16 {
  const AdjustCurves16& c;
  int64_t operator()(int a, int64_t x) const { return ReadCurve16(c.channel[a], static_cast<int32_t>(x)); }
};

// On failure the context is untouched, because both error returns come before the swap at the end.
template <typename T, typename Reader>
int32_t RebuildLut(KernelLutContext* ctx, const Reader& read, int32_t saturation, int32_t full, EnginePool* pool) {
  const int32_t g = ctx->sourceGridCount, n = ctx->outputCount;
  const uint64_t points = uint64_t(g) * g * g;
  const uint64_t bytes = points * uint64_t(n) * sizeof(T);
  // Must come before the size is narrowed to 32 bits for PoolAlloc.
  if (bytes > kMaxPoolBlock) return 1;
  T* out = static_cast<T*>(PoolAlloc(pool, static_cast<uint32_t>(bytes)));
  if (out == nullptr) return 1;
  const Rebuild<T> rb{*ctx, static_cast<const T*>(ctx->sourceLut), out, g, n};
  const int32_t* p = ctx->sourceGridPositions;
  for (int32_t i = 0; i < g; ++i)
    for (int32_t j = 0; j < g; ++j)
      for (int32_t k = 0; k < g; ++k) {
        const int32_t at[3] = {i, j, k};
        T* dst = out + rb.Index(at);
        // Both ends of the grid diagonal keep their old output, even where a strength or
        // brightness moves the ends of the curves.
        const bool corner = (i == 0 && j == 0 && k == 0) || (i == g - 1 && j == g - 1 && k == g - 1);
        if (corner) {
          std::memcpy(dst, rb.old + rb.Index(at), sizeof(T) * static_cast<size_t>(n));
          continue;
        }
        int64_t rgb[3] = {p[i], p[j], p[k]};
        if (saturation != 0 && (rgb[1] != rgb[0] || rgb[2] != rgb[0])) Saturate(rgb, saturation, full);
        const int64_t x[3] = {read(0, rgb[0]), read(1, rgb[1]), read(2, rgb[2])};
        rb.Interpolate(x, dst);
      }
  // Each point reads the old block, so it can go only after the last one.
  PoolFree(pool, const_cast<void*>(ctx->sourceLut));
  ctx->sourceLut = out;
  return 0;
}

// Each row but the first and the last takes the old rows' values at x = curve(key).
template <typename Reader> void MoveNeutralRows(NeutralAxisSource* neutral, const Reader& read) {
  const int32_t rows = neutral->rows, ch = neutral->channels;
  if (rows < 3 || ch < 1 || neutral->values == nullptr) return;
  // These limits protect the fixed-size copy below.
  if (rows > kMaxNeutralRows || ch > kMaxLutOutputs) return;
  int32_t old[kMaxNeutralRows * kMaxLutOutputs];
  // Moved rows must interpolate between original values, not between rows already rewritten.
  std::copy(neutral->values, neutral->values + int64_t{rows} * ch, old);
  const int32_t* keys = neutral->keys;
  for (int32_t r = 1; r < rows - 1; ++r) {
    const int64_t x = read(0, keys[r]);
    int32_t* dst = neutral->values + int64_t{r} * ch;
    // Handling both ends here also guarantees that the key search below stops, since x is then
    // less than the last key.
    if (x <= keys[0] || x >= keys[rows - 1]) {
      const int32_t* src = old + (x <= keys[0] ? 0 : int64_t{rows - 1} * ch);
      std::copy(src, src + ch, dst);
      continue;
    }
    int32_t j = 1;
    while (keys[j] < x) ++j;
    const int64_t l0 = keys[j - 1], l1 = keys[j];
    const int32_t* a = old + int64_t{j - 1} * ch;
    const int32_t* b = old + int64_t{j} * ch;
    // Keys 64 and 128 with values 100 and 200 give (100 * 48 + 200 * 16) / 64 = 125 at x = 80.
    for (int32_t k = 0; k < ch; ++k) dst[k] = static_cast<int32_t>((a[k] * (l1 - x) + b[k] * (x - l0)) / (l1 - l0));
  }
}

// Curve sets come from the pool and go back to it when the adjustment ends.
template <typename Curves> struct PoolCurves {
  EnginePool* pool;
  Curves* curves;
  // A failed allocation leaves curves null, which the chains test before use. The 16-bit set takes
  // 4 * 4081 * 4 = 65,296 bytes.
  explicit PoolCurves(EnginePool* p) : pool(p), curves(static_cast<Curves*>(PoolAlloc(p, sizeof(Curves)))) {}
  // A copy would return the same block to the pool twice.
  PoolCurves(const PoolCurves&) = delete;
  PoolCurves& operator=(const PoolCurves&) = delete;
  ~PoolCurves() { PoolFree(pool, curves); }
};

bool NeutralKeysRising(const NeutralAxisSource& neutral) {
  for (int32_t r = 1; r < neutral.rows; ++r)
    if (neutral.keys[r] <= neutral.keys[r - 1]) return false;
  return neutral.rows >= 1 && neutral.rows <= kMaxNeutralRows;
}

} // namespace

int32_t AdjustChain8(KernelLutContext* context, NeutralAxisSource* neutral, const ColorAdjust& adjust,
                     EnginePool* pool) {
  if (context == nullptr) return 1;
  if (context->dimension != 3) return 0;
  if (!GridUsable(*context, kFullScale8)) return 1;
  const PoolCurves<AdjustCurves8> held(pool);
  if (held.curves == nullptr) return 1;
  AdjustCurves8* curves = held.curves;
  BuildAdjustCurves8(*curves, adjust, context->gamma, true);
  if (RebuildLut<uint8_t>(context, CurveReader8{*curves}, adjust.saturation, kFullScale8, pool) != 0) return 1;
  if (neutral != nullptr) {
    if (!NeutralKeysRising(*neutral)) return 1;
    // Keys index the curve directly, and CurveReader8 does no range check of its own.
    for (int32_t r = 0; r < neutral->rows; ++r)
      if (neutral->keys[r] < 0 || neutral->keys[r] > kFullScale8) return 1;
    // Reuses the block with the neutral source's own gamma and no strengths, so it must follow the
    // LUT rebuild.
    BuildAdjustCurves8(*curves, adjust, neutral->gamma, false);
    MoveNeutralRows(neutral, CurveReader8{*curves});
  }
  return 0;
}

// Takes the same steps as AdjustChain8 with 16-bit elements and curves, so a change to one usually
// belongs in both.
int32_t AdjustChain16(KernelLutContext* context, NeutralAxisSource* neutral, const ColorAdjust& adjust,
                      EnginePool* pool) {
  if (context == nullptr) return 1;
  if (context->dimension != 3) return 0;
  if (!GridUsable(*context, kFullScale16)) return 1;
  const PoolCurves<AdjustCurves16> held(pool);
  if (held.curves == nullptr) return 1;
  AdjustCurves16* curves = held.curves;
  BuildAdjustCurves16(*curves, adjust, context->gamma, true);
  if (RebuildLut<uint16_t>(context, CurveReader16{*curves}, adjust.saturation, kFullScale16, pool) != 0) return 1;
  if (neutral != nullptr) {
    if (!NeutralKeysRising(*neutral)) return 1;
    for (int32_t r = 0; r < neutral->rows; ++r)
      if (neutral->keys[r] < 0 || neutral->keys[r] > kFullScale16) return 1;
    BuildAdjustCurves16(*curves, adjust, neutral->gamma, false);
    MoveNeutralRows(neutral, CurveReader16{*curves});
  }
  return 0;
}

int32_t ApplyColorAdjust(KernelLutContext* context, NeutralAxisSource* neutral, const EngineHalftoneRecord* halftone,
                         const ColorAdjust& adjust, int32_t elementSize, const ColorConversion& conversion,
                         EnginePool* pool) {
  if (context == nullptr || halftone == nullptr) return 1;
  // Checked before the settings are reduced, so a bad value fails even for a conversion that would
  // ignore it.
  if (ValidateColorAdjust(adjust, halftone->output_type == 0) != 0) return 1;
  ColorAdjust a = adjust;
  if (conversion.adjustable != 1) a = ColorAdjust{adjust.gamma, 0, 0, 0, 0, 0, 0};
  if (elementSize == 1) return AdjustChain8(context, neutral, a, pool);
  if (elementSize == 2) return AdjustChain16(context, neutral, a, pool);
  return 1;
}

} // namespace halftone
