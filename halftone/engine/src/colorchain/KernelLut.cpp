// BuildKernelLut: the dense LUT the separation kernels read, one tetrahedral interpolation per
// dense grid point, with the blank rule and the neutral-axis rows of "egry".
#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "DenseLutWords.h"
#include "KernelLut.h"
#include "LutPacking.h"
#include "PreparedLut.h"
#include "SharedTableCache.h"

namespace halftone {
namespace {

// Builds the dense LUT by interpolating the source at each dense grid point and packing the
// outputs into 32-bit words. PrepareBuild checks the inputs and settles positions and size,
// FillKernelLut writes the points, and WriteNeutralAxis then replaces the 3-D diagonal with the
// neutral rows. BuildKernelLut puts the result in the caller's pool, while ShareKernelLut looks it
// up in the process-wide table cache under a key of the build's inputs and has the pool hold it.
// Both return null when a check, an allocation or the neutral step fails.
constexpr uint64_t kMaxPoolBlock = std::numeric_limits<int32_t>::max() - kPoolBlockHeaderSize;

// The inputs of one build, passed to each helper. ctx is a reference, so the context must outlive
// it. c and v are the forward and inverse double-gamma curves, used on the 8-bit paths; n is the
// dense count per axis and words the 32-bit words per point.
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
  // 8-bit sources are interpolated with the curves c and v, while 16-bit ones are taken without
  // them. The 4-D forms also need the ink codes.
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
  // blankInk may be negative or beyond the outputs when the ink set has no such channel; the range
  // test then leaves the values alone.
  if (blankFlag == 1 && blankInk >= 0 && blankInk < count) values[blankInk] = 0;
}

// One neutral row at dense position p, or false when p lies outside the keys.
bool NeutralRow(const Build& b, const NeutralAxisSource& src, int64_t p, int32_t values[]) {
  int32_t r = 0;
  while (r < src.rows && src.keys[r] < p) ++r;
  // r is the first row whose key is not below p. Past the last key, as before the first one, there
  // is no extrapolation: the row is refused.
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
      // Weights are the distances to the opposite keys, and the division rounds down. Strictly
      // rising keys keep the divisor above zero.
      values[i] = static_cast<int32_t>(((p - k0) * row1[i] + (k1 - p) * row0[i]) / (k1 - k0));
    } else {
      // 8-bit rows are mixed as linear values from c, with 7 extra bits during the division. With
      // neutral curves, values 100 and 200 halfway between their keys give (25600 + 51200) / 2 =
      // 38400.
      const uint64_t m = static_cast<uint64_t>(((p - k0) * b.c[row1[i]] + (k1 - p) * b.c[row0[i]]) << 7) /
                         static_cast<uint64_t>(k1 - k0);
      // The cap keeps (e >> 8) + 1 at 256 or less, the last entry of v.
      const uint32_t e = static_cast<uint32_t>(std::min<uint64_t>(m >> 7, 0xFFFF));
      const uint32_t lo = static_cast<uint32_t>(b.v[e >> 8]), hi = static_cast<uint32_t>(b.v[(e >> 8) + 1]);
      // v counts in 1/32 levels, so adding 16 before the shift by 5 rounds to nearest: e = 38400
      // gives index 150, v = 4800, and (4800 + 16) >> 5 = 150. The unsigned difference relies on v
      // never falling.
      values[i] = static_cast<int32_t>((lo + (((hi - lo) * (e & 0xFF)) >> 8) + 16) >> 5);
    }
  }
  return true;
}

// Keys strictly rising within full scale and values C can index (8-bit) or u16 can hold.
bool NeutralSourceUsable(const Build& b, const NeutralAxisSource& src) {
  if (src.rows < 1 || src.rows > kMaxNeutralRows || src.values == nullptr) return false;
  // PackPoint takes the context's output count, so rows with another channel count would be packed
  // wrongly.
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
  // Words from one diagonal point to the next, one step on all three axes: n = 64 with one word
  // per point gives 4096 + 64 + 1 = 4161.
  const int64_t diagonalStep = (n * n + n + 1) * b.words;
  for (int32_t i = 0; i < b.n; ++i) {
    int32_t values[kMaxLutOutputs];
    // Each dense position has to lie within the keys; a single one outside fails the whole build,
    // even though earlier points are already overwritten.
    if (!NeutralRow(b, src, positions[i], values)) return false;
    // The diagonal's last point replaces the one FillKernelLut had blanked, so the rule is applied
    // again here, with the neutral source's own flag and ink.
    if (i == b.n - 1) ApplyBlank(values, src.blankFlag, src.blankInk, src.channels);
    PackPoint(b, lut + i * diagonalStep, values);
    // The same packed row also goes to the caller's buffer, which needs room for n x words
    // entries.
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
    // A repeated position would give two dense points the same level and leave a step of zero
    // width between them.
    if (p[i] < 0 || p[i] > full || (i > 0 && p[i] <= p[i - 1])) return false;
  }
  return true;
}

} // namespace

namespace {

// The checks a build makes before it interpolates, and the dense positions; false: no LUT.
bool PrepareBuild(const KernelLutContext* context, int32_t elementSize, const int32_t* c, const int32_t* v,
                  const int32_t* t, int32_t n, int32_t outPositions[], const int32_t* givenPositions,
                  uint64_t& bytes) {
  if (context == nullptr || c == nullptr || v == nullptr || t == nullptr || outPositions == nullptr) return false;
  if (!ContextUsable(*context)) return false;
  const int32_t d = context->dimension;
  // outPositions is filled before the later checks, so it may have been written even when no LUT
  // results.
  if (DefaultGridPositions(outPositions, n, givenPositions, d, elementSize) != 0) return false;
  if (!DensePositionsUsable(outPositions, n, elementSize)) return false;
  // Rounds up to whole words, two 16-bit or four 8-bit outputs to a word: 5 outputs take 3 words
  // or 2.
  const int32_t words = elementSize == 2 ? (context->outputCount + 1) / 2 : (context->outputCount + 3) / 4;
  uint64_t points = 1;
  for (int32_t i = 0; i < d; ++i) points *= static_cast<uint64_t>(n);
  // A 4-D build with n = 32 and one word per point has 1048576 points and takes 4194304 bytes. The
  // limit below lets BuildKernelLut narrow this size to 32 bits.
  bytes = points * static_cast<uint64_t>(words) * 4;
  return bytes <= kMaxPoolBlock;
}

// Every dense point into `lut` (zeroed, of the size PrepareBuild gave), then the neutral rows;
// false when the neutral-axis step fails.
bool FillKernelLut(const KernelLutContext& context, const NeutralAxisSource* neutral, int32_t elementSize,
                   const int32_t* c, const int32_t* v, const int32_t* t, int32_t n, const int32_t* positions,
                   uint32_t* lut, uint32_t* neutralOutput) {
  const int32_t d = context.dimension;
  const Build b{context, elementSize, c, v, t, n,
                elementSize == 2 ? (context.outputCount + 1) / 2 : (context.outputCount + 3) / 4};
  // The 4-D grid scale moves the positions the points are taken at (past full scale for s > 1024).
  uint32_t at[256];
  for (int32_t i = 0; i < n; ++i) {
    const int64_t p = positions[i];
    const bool scaled = d == 4 && context.gridScale != kGridScaleOne;
    // Rounded to nearest with 1024 as one: a scale of 1100 moves position 255 to (280500 + 512) >>
    // 10 = 274.
    at[i] = static_cast<uint32_t>(scaled ? (context.gridScale * p + 512) >> 10 : p);
  }
  const int32_t last = n - 1;
  uint32_t* out = lut;
  int32_t values[kMaxLutOutputs];
  // A 3-D build passes once through the innermost loop, so one loop nest serves both dimensions.
  const int32_t lCount = d == 4 ? n : 1;
  // The last axis runs fastest and out only moves forward, so 3-D point (i, j, k) lies at ((i x n
  // + j) x n + k) x words. WriteNeutralAxis depends on this order.
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      for (int32_t k = 0; k < n; ++k) {
        for (int32_t l = 0; l < lCount; ++l) {
          const uint32_t level[4] = {at[i], at[j], at[k], at[l]};
          InterpolateAt(b, level, values);
          // The blank rule acts on the paper-white corner alone: every level at the top for 3-D
          // input, every level at zero for 4-D.
          const bool blankPoint = d == 3 ? (i == last && j == last && k == last) : (i == 0 && j == 0 && k == 0 && l == 0);
          if (blankPoint) ApplyBlank(values, context.blankFlag, context.blankInk, context.outputCount);
          PackPoint(b, out, values);
          out += b.words;
        }
      }
    }
  }
  // Runs last because it overwrites interpolated points. Without rows, without an output buffer or
  // in 4-D the step is skipped and counts as success.
  return !(d == 3 && neutral != nullptr && neutralOutput != nullptr &&
           !WriteNeutralAxis(b, *neutral, positions, lut, neutralOutput));
}

// A kernel LUT built once for every instance whose inputs are the same bytes.
struct SharedKernelLut {
  DenseLutWords words;
  std::vector<uint32_t> neutralRows; // what the neutral step writes beside the LUT; empty without it
};

// Every input FillKernelLut reads, c, v and t as the colour chain's full tables.
void KernelLutKey(TableKey& key, const KernelLutContext& ctx, const NeutralAxisSource* neutral, int32_t elementSize,
                         const int32_t* c, const int32_t* v, const int32_t* t, int32_t n, const int32_t* positions) {
  // A new input to FillKernelLut has to be added here too, or builds that differ in it would
  // receive the same table.
  key.Add(elementSize).Add(n).Add(ctx.sourceGridCount).Add(ctx.sourceGridPositions).Add(ctx.outputCount);
  key.Add(ctx.dimension).Add(ctx.gamma).Add(ctx.blankFlag).Add(ctx.blankInk).Add(ctx.gridScale).Add(ctx.inkCodes);
  key.Add(ctx.neutralAxisMode);
  int64_t sourceValues = ctx.outputCount;
  for (int32_t i = 0; i < ctx.dimension; ++i) sourceValues *= ctx.sourceGridCount;
  // The byte count follows from outputs, grid and dimension; 16-bit sources take two bytes per
  // value.
  key.AddSource(SharedTableCache::Process(), ctx.sourceLut,
                static_cast<size_t>(sourceValues) * (elementSize == 2 ? 2 : 1));
  // These lengths are fixed, so c, v and t must point to tables of full size even where a build
  // reads less of them.
  key.AddArray(c, kDoubleGammaCurveSize).AddArray(v, kInverseDoubleGammaCurveSize).AddArray(t, kGridTableSize);
  key.AddArray(positions, n);
  // Whether rows exist is part of the key, since a build without them leaves the diagonal
  // interpolated.
  key.Add(neutral != nullptr);
  if (neutral != nullptr) {
    key.Add(neutral->rows).AddArray(neutral->keys, neutral->rows).Add(neutral->channels).Add(neutral->gamma);
    key.Add(neutral->blankFlag).Add(neutral->blankInk);
    key.AddArray(neutral->values, int64_t{neutral->rows} * neutral->channels);
  }
}

} // namespace

uint32_t* BuildKernelLut(const KernelLutContext* context, const NeutralAxisSource* neutral, int32_t elementSize,
                         const int32_t* c, const int32_t* v, const int32_t* t, int32_t n, int32_t outPositions[],
                         const int32_t* givenPositions, EnginePool* pool, uint32_t* neutralOutput) {
  uint64_t bytes = 0;
  if (!PrepareBuild(context, elementSize, c, v, t, n, outPositions, givenPositions, bytes)) return nullptr;
  // The LUT belongs to the caller's pool; if the fill fails it is given back at once, so no
  // half-written LUT is returned.
  auto* lut = static_cast<uint32_t*>(PoolAlloc(pool, static_cast<uint32_t>(bytes)));
  if (lut == nullptr) return nullptr;
  if (!FillKernelLut(*context, neutral, elementSize, c, v, t, n, outPositions, lut, neutralOutput)) {
    PoolFree(pool, lut);
    return nullptr;
  }
  return lut;
}

const uint32_t* ShareKernelLut(const KernelLutContext* context, const NeutralAxisSource* neutral, int32_t elementSize,
                               const int32_t* c, const int32_t* v, const int32_t* t, int32_t n,
                               int32_t outPositions[], const int32_t* givenPositions, EnginePool* pool,
                               uint32_t* neutralOutput) {
  uint64_t bytes = 0;
  // A pool is required even though the LUT is not allocated in it, because the pool's hold keeps
  // the shared table alive.
  if (pool == nullptr || !PrepareBuild(context, elementSize, c, v, t, n, outPositions, givenPositions, bytes))
    return nullptr;
  const KernelLutContext& ctx = *context;
  // The neutral rows take part only where the build writes them; rows it would refuse fail here,
  // before their values are read into the key.
  const NeutralAxisSource* rows = ctx.dimension == 3 && neutralOutput != nullptr ? neutral : nullptr;
  const int32_t words = elementSize == 2 ? (ctx.outputCount + 1) / 2 : (ctx.outputCount + 3) / 4;
  if (rows != nullptr && !NeutralSourceUsable(Build{ctx, elementSize, c, v, t, n, words}, *rows)) return nullptr;
  TableKey key("kernel LUT");
  KernelLutKey(key, ctx, rows, elementSize, c, v, t, n, outPositions);
  const int32_t* positions = outPositions;
  // The builder captures its inputs by reference, so it is valid only during this call.
  SharedTableCache::Table found = SharedTableCache::Process().Find(key, [&]() -> SharedTableCache::Table {
    // Owned by a unique_ptr until complete, so each early return below frees the unfinished table.
    auto table = std::make_unique<SharedKernelLut>();
    table->words = DenseLutWords(static_cast<size_t>(bytes / 4));
    if (table->words.words() == nullptr) return nullptr;
    // Sized before the fill because WriteNeutralAxis writes n x words entries straight into it.
    if (rows != nullptr) table->neutralRows.assign(static_cast<size_t>(n) * words, 0);
    if (!FillKernelLut(ctx, rows, elementSize, c, v, t, n, positions, table->words.words(),
                       rows != nullptr ? table->neutralRows.data() : nullptr))
      return nullptr;
    return std::shared_ptr<const SharedKernelLut>(table.release());
  });
  if (found == nullptr || !PoolHoldTable(pool, found)) return nullptr;
  const auto* table = static_cast<const SharedKernelLut*>(found.get());
  // Copied from the table rather than written by the build, because a caller that gets an existing
  // table never runs FillKernelLut but still needs its neutral rows.
  if (rows != nullptr) std::copy(table->neutralRows.begin(), table->neutralRows.end(), neutralOutput);
  // The pointer is const and points into the shared table: callers must not write to it or free
  // it, and it stays valid while the table is held.
  return table->words.words();
}

} // namespace halftone
