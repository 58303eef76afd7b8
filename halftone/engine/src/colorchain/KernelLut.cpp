// BuildKernelLut: the dense LUT the separation kernels read, one tetrahedral interpolation per
// dense grid point, with the blank rule and the neutral-axis rows of "egry".
#include <algorithm>
#include <limits>

#include "KernelLut.h"
#include "LutPacking.h"

namespace halftone {
namespace {

constexpr uint64_t kMaxPoolBlock = std::numeric_limits<int32_t>::max() - kPoolBlockHeaderSize;

struct Build {
  const KernelLutContext& ctx;
  int32_t elementSize;
  const int32_t* c;
  const int32_t* v;
  const int32_t* t;
  int32_t n;
  int32_t words;
};

void PackPoint(const Build& b, uint32_t* out, const int32_t values[]) {
  if (b.elementSize == 2) {
    PackLutWords16(out, values, b.ctx.outputCount);
  } else {
    PackLutBytes(out, values, b.ctx.outputCount);
  }
}

void InterpolateAt(const Build& b, const uint32_t* level, int32_t values[]) {
  const int32_t g = b.ctx.sourceGridCount, outs = b.ctx.outputCount;
  if (b.ctx.dimension == 3) {
    if (b.elementSize == 2) {
      Interp3D16(values, level, static_cast<const uint16_t*>(b.ctx.sourceLut), g, outs, b.t);
    } else {
      Interp3D8(values, level, b.c, b.v, static_cast<const uint8_t*>(b.ctx.sourceLut), g, outs, b.t);
    }
  } else if (b.elementSize == 2) {
    Interp4D16(values, level, static_cast<const uint16_t*>(b.ctx.sourceLut), g, outs, b.t, b.ctx.inkCodes);
  } else {
    Interp4D8(values, level, b.c, b.v, static_cast<const uint8_t*>(b.ctx.sourceLut), g, outs, b.t, b.ctx.inkCodes);
  }
}

void ApplyBlank(int32_t values[], int32_t blankFlag, int32_t blankInk, int32_t count) {
  if (blankFlag == 1 && blankInk >= 0 && blankInk < count) values[blankInk] = 0;
}

// One neutral row at dense position p, or false when p lies outside the keys.
bool NeutralRow(const Build& b, const NeutralAxisSource& src, int64_t p, int32_t values[]) {
  int32_t r = 0;
  while (r < src.rows && src.keys[r] < p) ++r;
  if (r == src.rows) return false;
  const int32_t* row1 = src.values + static_cast<int64_t>(r) * src.channels;
  if (src.keys[r] == p) {
    std::copy(row1, row1 + src.channels, values);
    return true;
  }
  if (r == 0) return false;
  const int32_t* row0 = row1 - src.channels;
  const int64_t k0 = src.keys[r - 1], k1 = src.keys[r];
  for (int32_t i = 0; i < src.channels; ++i) {
    if (b.elementSize == 2) {
      values[i] = static_cast<int32_t>(((p - k0) * row1[i] + (k1 - p) * row0[i]) / (k1 - k0));
    } else {
      const uint64_t m = static_cast<uint64_t>(((p - k0) * b.c[row1[i]] + (k1 - p) * b.c[row0[i]]) << 7) /
                         static_cast<uint64_t>(k1 - k0);
      const uint32_t e = static_cast<uint32_t>(std::min<uint64_t>(m >> 7, 0xFFFF));
      const uint32_t lo = static_cast<uint32_t>(b.v[e >> 8]), hi = static_cast<uint32_t>(b.v[(e >> 8) + 1]);
      values[i] = static_cast<int32_t>((lo + (((hi - lo) * (e & 0xFF)) >> 8) + 16) >> 5);
    }
  }
  return true;
}

// Keys strictly rising within full scale and values C can index (8-bit) or u16 can hold.
bool NeutralSourceUsable(const Build& b, const NeutralAxisSource& src) {
  if (src.rows < 1 || src.rows > kMaxNeutralRows || src.values == nullptr) return false;
  if (src.channels != b.ctx.outputCount) return false;
  if (b.elementSize != 2 && b.ctx.neutralAxisMode == 2) return false;
  const int32_t full = b.elementSize == 2 ? kFullScale16 : kFullScale8;
  for (int32_t r = 0; r < src.rows; ++r) {
    if (src.keys[r] < 0 || src.keys[r] > full || (r > 0 && src.keys[r] <= src.keys[r - 1])) return false;
  }
  const int64_t count = static_cast<int64_t>(src.rows) * src.channels;
  for (int64_t i = 0; i < count; ++i) {
    if (src.values[i] < 0 || src.values[i] > full) return false;
  }
  return true;
}

bool WriteNeutralAxis(const Build& b, const NeutralAxisSource& src, const int32_t* positions, uint32_t* lut,
                      uint32_t* buffer) {
  if (!NeutralSourceUsable(b, src)) return false;
  const int64_t n = b.n;
  const int64_t diagonalStep = (n * n + n + 1) * b.words;
  for (int32_t i = 0; i < b.n; ++i) {
    int32_t values[kMaxLutOutputs];
    if (!NeutralRow(b, src, positions[i], values)) return false;
    if (i == b.n - 1) ApplyBlank(values, src.blankFlag, src.blankInk, src.channels);
    PackPoint(b, lut + i * diagonalStep, values);
    PackPoint(b, buffer + static_cast<int64_t>(i) * b.words, values);
  }
  return true;
}

bool ContextUsable(const KernelLutContext& ctx) {
  return ctx.sourceLut != nullptr && ctx.sourceGridCount >= 2 && ctx.sourceGridCount <= kMaxSourceGrid &&
         ctx.outputCount >= 1 && ctx.outputCount <= kMaxLutOutputs && (ctx.dimension == 3 || ctx.dimension == 4);
}

// Dense positions the pre-table and the interpolators can use: strictly rising within full scale
// (before the 4-D grid scale).
bool DensePositionsUsable(const int32_t* p, int32_t n, int32_t elementSize) {
  const int32_t full = elementSize == 2 ? kFullScale16 : kFullScale8;
  if (n < 2) return false;
  for (int32_t i = 0; i < n; ++i) {
    if (p[i] < 0 || p[i] > full || (i > 0 && p[i] <= p[i - 1])) return false;
  }
  return true;
}

} // namespace

uint32_t* BuildKernelLut(const KernelLutContext* context, const NeutralAxisSource* neutral, int32_t elementSize,
                         const int32_t* c, const int32_t* v, const int32_t* t, int32_t n, int32_t outPositions[],
                         const int32_t* givenPositions, EnginePool* pool, uint32_t* neutralOutput) {
  if (context == nullptr || c == nullptr || v == nullptr || t == nullptr || outPositions == nullptr) return nullptr;
  if (!ContextUsable(*context)) return nullptr;
  const int32_t d = context->dimension;
  if (DefaultGridPositions(outPositions, n, givenPositions, d, elementSize) != 0) return nullptr;
  if (!DensePositionsUsable(outPositions, n, elementSize)) return nullptr;
  const Build b{*context, elementSize, c, v, t, n,
                elementSize == 2 ? (context->outputCount + 1) / 2 : (context->outputCount + 3) / 4};
  uint64_t points = 1;
  for (int32_t i = 0; i < d; ++i) points *= static_cast<uint64_t>(n);
  const uint64_t bytes = points * static_cast<uint64_t>(b.words) * 4;
  if (bytes > kMaxPoolBlock) return nullptr;
  auto* lut = static_cast<uint32_t*>(PoolAlloc(pool, static_cast<uint32_t>(bytes)));
  if (lut == nullptr) return nullptr;

  // The 4-D grid scale moves the positions the points are taken at (past full scale for s > 1024).
  uint32_t at[256];
  for (int32_t i = 0; i < n; ++i) {
    const int64_t p = outPositions[i];
    at[i] = static_cast<uint32_t>(d == 4 && context->gridScale != kGridScaleOne ? (context->gridScale * p + 512) >> 10 : p);
  }
  const int32_t last = n - 1;
  uint32_t* out = lut;
  int32_t values[kMaxLutOutputs];
  const int32_t lCount = d == 4 ? n : 1;
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      for (int32_t k = 0; k < n; ++k) {
        for (int32_t l = 0; l < lCount; ++l) {
          const uint32_t level[4] = {at[i], at[j], at[k], at[l]};
          InterpolateAt(b, level, values);
          const bool blankPoint = d == 3 ? (i == last && j == last && k == last) : (i == 0 && j == 0 && k == 0 && l == 0);
          if (blankPoint) ApplyBlank(values, context->blankFlag, context->blankInk, context->outputCount);
          PackPoint(b, out, values);
          out += b.words;
        }
      }
    }
  }
  if (d == 3 && neutral != nullptr && neutralOutput != nullptr &&
      !WriteNeutralAxis(b, *neutral, outPositions, lut, neutralOutput)) {
    PoolFree(pool, lut);
    return nullptr;
  }
  return lut;
}

} // namespace halftone
