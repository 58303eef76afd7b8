#include "ErrorDiffusionKernels.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "ScreenKernels.h"
#include "ScreenTiling.h"

namespace halftone {

namespace {

// The per-pixel steps must fold into the walk so that the running values stay in registers.
// A run of one shape class is its own function, so that its values get registers of their own.
#if defined(__GNUC__)
#define HALFTONE_INLINE inline __attribute__((always_inline))
#define HALFTONE_NOINLINE __attribute__((noinline))
#else
#define HALFTONE_INLINE inline
#define HALFTONE_NOINLINE
#endif

constexpr int32_t kHalfDot = 8192;
constexpr int32_t kDenseLimit = 576;
constexpr int32_t kMinority3Limit = 320;
constexpr int32_t kMinority2Limit = 128;
constexpr int32_t kScreenTableOffset = 256;
constexpr int32_t kDiffusionEntries = 512; // tables 0 and 1

// The walk's running values: the current-line errors of x+1 and x+2 and the next-line sums of
// x-2 .. x+1. Only shares at a distance of 3 or more go straight to the error line, and the
// oldest next-line sum is stored as the walk moves on.
struct Carry {
  int32_t current1;
  int32_t current2;
  int32_t nextMinus2;
  int32_t nextMinus1;
  int32_t next0;
  int32_t nextPlus1;
};

struct Shares {
  int32_t w8, w4, w2, w1;
};

// All ones when threshold < h, else 0, without a branch.
HALFTONE_INLINE int32_t Below(int32_t threshold, int32_t h) {
  return static_cast<int32_t>((int64_t{threshold} - h) >> 63);
}


template <int32_t W>
HALFTONE_INLINE int32_t Share(const Shares& s) {
  int32_t v = 0;
  if constexpr ((W & 8) != 0) v += s.w8;
  if constexpr ((W & 4) != 0) v += s.w4;
  if constexpr ((W & 2) != 0) v += s.w2;
  if constexpr ((W & 1) != 0) v += s.w1;
  return v;
}

template <int32_t Dx, int32_t W>
HALFTONE_INLINE void AddCurrent(const Shares& s, Carry& c, int32_t* line, int32_t x) {
  if constexpr (Dx == 1) {
    c.current1 += Share<W>(s);
  } else if constexpr (Dx == 2) {
    c.current2 += Share<W>(s);
  } else {
    line[x + Dx] += Share<W>(s);
  }
}

template <int32_t Dx, int32_t W>
HALFTONE_INLINE void AddNext(const Shares& s, Carry& c, int32_t* line, int32_t x) {
  if constexpr (Dx == 1) {
    c.nextPlus1 += Share<W>(s);
  } else if constexpr (Dx == 0) {
    c.next0 += Share<W>(s);
  } else if constexpr (Dx == -1) {
    c.nextMinus1 += Share<W>(s);
  } else if constexpr (Dx == -2) {
    c.nextMinus2 += Share<W>(s);
  } else {
    line[x + Dx] += Share<W>(s);
  }
}

template <int Family, int Shape>
HALFTONE_INLINE void Spread(int32_t h, Carry& c, int32_t* line, int32_t x) {
  constexpr SpreadShape shape = kSpreadShapes[Family].shapes[Shape];
  const Shares s{h >> 2, h >> 3, h >> 4, h >> 5};
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (AddCurrent<static_cast<int32_t>(I) + 1, shape.current[I]>(s, c, line, x), ...);
  }(std::make_index_sequence<shape.currentCount>{});
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (AddNext<shape.nextFirstDx + static_cast<int32_t>(I), shape.next[I]>(s, c, line, x), ...);
  }(std::make_index_sequence<shape.nextCount>{});
}

// Which shapes a level's amount leads to: one for all pixels (zero and dense amounts), or one
// for a pixel with a dot and one for a pixel without (light and dark amounts, where the
// minority pixels spread wider).
enum ShapeClass : int32_t { kClassZ, kClassD, kClassLight3, kClassLight2, kClassLight1, kClassDark3, kClassDark2,
                            kClassDark1 };

constexpr int32_t ShapeClassOf(int32_t b) {
  const int32_t c = b < kHalfDot ? b : kDotError - b;
  if (c == 0) return kClassZ;
  if (c > kDenseLimit) return kClassD;
  const int32_t minority = c > kMinority3Limit ? 0 : c > kMinority2Limit ? 1 : 2;
  return (b < kHalfDot ? kClassLight3 : kClassDark3) + minority;
}

constexpr int32_t ShapeWithDot(int32_t cls) {
  constexpr int32_t shapes[] = {kShapeZ, kShapeD, kShapeM3, kShapeM2, kShapeM1, kShapeM, kShapeM, kShapeM};
  return shapes[cls];
}

constexpr int32_t ShapeWithoutDot(int32_t cls) {
  constexpr int32_t shapes[] = {kShapeZ, kShapeD, kShapeM, kShapeM, kShapeM, kShapeM3, kShapeM2, kShapeM1};
  return shapes[cls];
}

// What a level of a table gives every pixel, worked out once per call.
struct LevelEntry {
  int32_t amount;     // A
  int32_t input;      // B
  int32_t decision[2]; // the decision thresholds: table 0, and table 1 where the screen says so
  int32_t screen[3];  // 2-bit: the level's thresholds for the screen code
  uint32_t screened;  // 2-bit: all ones unless the level is 0, which only diffuses
};

template <int OutputBits, int DotClass>
void FillLevelEntries(const int32_t* table, const int32_t* thresholds, LevelEntry* entries) {
  for (int32_t level = 0; level < kLevelCount8; ++level) {
    LevelEntry& e = entries[level];
    const int32_t* t = table + level * (OutputBits == 2 ? kThresholdsPerLevel2Bit : kThresholdsPerLevel1Bit);
    e.amount = t[OutputBits == 2 ? DotClass : 0];
    e.input = e.amount < kMinAmount ? 0 : static_cast<int32_t>(4u * static_cast<uint32_t>(e.amount));
    // Amounts lie in 0..4080; for any other value the reads still stay inside the thresholds.
    const int64_t entry = (int64_t{e.input} + 32) >> 6;
    e.decision[0] = thresholds[std::clamp<int64_t>(entry, 0, kDiffusionEntries - 1)];
    e.decision[1] = thresholds[std::clamp<int64_t>(entry + kScreenTableOffset, 0, kDiffusionEntries - 1)];
    for (int32_t j = 0; j < 3; ++j) e.screen[j] = OutputBits == 2 ? t[j] : 0;
    e.screened = level != 0 ? ~0u : 0u;
  }
}

template <bool HasAttributes>
HALFTONE_INLINE const LevelEntry& EntryAt(const LevelEntry* entries, const uint8_t* levels, const uint8_t* attributes,
                                          int32_t x) {
  const uint32_t table = HasAttributes ? TableOf(attributes[x]) : 0u;
  return entries[(table << 8) | levels[x]];
}

// The span is walked in chunks. Everything about a pixel that does not hang on the error (its
// input, its decision threshold as the screen picks it, a dot the screen places, its shape
// class) is laid out for the whole chunk first, so that the walk only carries the error.
constexpr int32_t kChunk = 512;

struct Chunk {
  int32_t input[kChunk];
  int32_t threshold[kChunk];
  int32_t forced[kChunk];    // 2-bit: all ones where the screen places the dot
  uint8_t codeIfDot[kChunk]; // 2-bit: the code a dot gets
  uint8_t codes[kChunk];
};

template <int OutputBits, int DotClass, bool HasAttributes>
HALFTONE_INLINE void LayOutPixel(Chunk& chunk, const LevelEntry& e, uint32_t cell, int32_t i) {
  constexpr uint32_t kOwnCode = DotClass + 1;
  chunk.input[i] = e.input;
  if constexpr (OutputBits == 1) {
    chunk.threshold[i] = e.decision[Fires(cell, e.amount)];
  } else {
    // Level 0 only diffuses; otherwise the screen code q places the dots above this class and
    // picks the threshold table for this class's own dots.
    const uint32_t q = (Fires(cell, e.screen[0]) + Fires(cell, e.screen[1]) + Fires(cell, e.screen[2])) & e.screened;
    chunk.threshold[i] = e.decision[q == kOwnCode ? 1 : 0];
    chunk.forced[i] = q > kOwnCode ? -1 : 0;
    chunk.codeIfDot[i] = static_cast<uint8_t>(q > kOwnCode ? q : kOwnCode);
  }
}

template <int OutputBits, int DotClass, bool HasAttributes>
void LayOutChunk(Chunk& chunk, const LevelEntry* entries, const uint8_t* levels, const uint8_t* attributes,
                 ScreenTiling& tiling, int32_t start, int32_t stop, int32_t base) {
  int32_t x = start;
  for (; x < stop && (x & 3) != 0; ++x) {
    LayOutPixel<OutputBits, DotClass, HasAttributes>(chunk, EntryAt<HasAttributes>(entries, levels, attributes, x),
                                                     tiling.Group()[x & 3], x - base);
    if ((x & 3) == 3) tiling.Advance();
  }
  for (; x + 4 <= stop; x += 4) {
    const uint16_t* cells = tiling.Group();
    for (int32_t k = 0; k < 4; ++k) {
      LayOutPixel<OutputBits, DotClass, HasAttributes>(
          chunk, EntryAt<HasAttributes>(entries, levels, attributes, x + k), cells[k], x + k - base);
    }
    tiling.Advance();
  }
  for (; x < stop; ++x) {
    LayOutPixel<OutputBits, DotClass, HasAttributes>(chunk, EntryAt<HasAttributes>(entries, levels, attributes, x),
                                                     tiling.Group()[x & 3], x - base);
  }
}

// Pixels from i on while they keep the shape class; returns the first pixel not done. All
// indexes are from the chunk's base; line points at the base's cell.
template <int OutputBits, int Family, int Class>
HALFTONE_NOINLINE int32_t DiffuseRun(Chunk& chunk, int32_t* line, Carry& carry, int32_t i, int32_t end) {
  Carry c = carry;
  do {
    line[i - 3] = c.nextMinus2;
    c.nextMinus2 = c.nextMinus1;
    c.nextMinus1 = c.next0;
    c.next0 = c.nextPlus1;
    c.nextPlus1 = 0;
    const int32_t h = c.current1 + chunk.input[i];
    c.current1 = c.current2;
    c.current2 = line[i + 2];
    // dot: all ones for a dot, 0 otherwise.
    int32_t dot = Below(chunk.threshold[i], h);
    if constexpr (OutputBits == 1) {
      chunk.codes[i] = static_cast<uint8_t>(dot & 1);
    } else {
      dot |= chunk.forced[i];
      chunk.codes[i] = static_cast<uint8_t>(chunk.codeIfDot[i] & dot);
    }
    // Two copies of the spread, one per decision: on flat patches the decisions follow the
    // screen closely enough to be predicted, which takes them off the path to the next pixel.
    if (dot != 0) {
      Spread<Family, ShapeWithDot(Class)>(h - kDotError, c, line, i);
    } else {
      Spread<Family, ShapeWithoutDot(Class)>(h, c, line, i);
    }
    ++i;
  } while (i < end && ShapeClassOf(chunk.input[i]) == Class);
  carry = c;
  return i;
}

template <int OutputBits, int Family>
void DiffuseChunk(Chunk& chunk, int32_t* line, Carry& carry, int32_t i, int32_t end) {
  while (i < end) {
    switch (ShapeClassOf(chunk.input[i])) {
    case kClassZ: i = DiffuseRun<OutputBits, Family, kClassZ>(chunk, line, carry, i, end); break;
    case kClassD: i = DiffuseRun<OutputBits, Family, kClassD>(chunk, line, carry, i, end); break;
    case kClassLight3: i = DiffuseRun<OutputBits, Family, kClassLight3>(chunk, line, carry, i, end); break;
    case kClassLight2: i = DiffuseRun<OutputBits, Family, kClassLight2>(chunk, line, carry, i, end); break;
    case kClassLight1: i = DiffuseRun<OutputBits, Family, kClassLight1>(chunk, line, carry, i, end); break;
    case kClassDark3: i = DiffuseRun<OutputBits, Family, kClassDark3>(chunk, line, carry, i, end); break;
    case kClassDark2: i = DiffuseRun<OutputBits, Family, kClassDark2>(chunk, line, carry, i, end); break;
    default: i = DiffuseRun<OutputBits, Family, kClassDark1>(chunk, line, carry, i, end); break;
    }
  }
}

// Output byte i of a chunk's codes (one code per byte, from pixel i × g on), most significant
// pixel first.
template <int OutputBits>
HALFTONE_INLINE uint8_t PackCodes(const uint8_t* codes) {
  // The codes as one little-endian word, code k in byte k.
  using Word = std::conditional_t<OutputBits == 1, uint64_t, uint32_t>;
  Word v;
  std::memcpy(&v, codes, sizeof v);
  if constexpr (std::endian::native == std::endian::big) {
    Word swapped = 0;
    for (size_t k = 0; k < sizeof v; ++k) swapped |= ((v >> (8 * k)) & 0xFF) << (8 * (sizeof v - 1 - k));
    v = swapped;
  }
  if constexpr (OutputBits == 1) {
    return static_cast<uint8_t>((v * 0x8040201008040201ull) >> 56); // byte k to bit 7 - k
  } else {
    return static_cast<uint8_t>((v * 0x40100401u) >> 24); // byte k to bits 7-2k, 6-2k
  }
}

template <int OutputBits, int DotClass, int Family, bool HasAttributes>
void DiffuseSpan(uint8_t* out, const uint8_t* levels, const uint8_t* attributes, int32_t* line,
                 const LevelEntry* entries, ScreenTiling& tiling, int32_t x0, int32_t end) {
  constexpr int32_t g = 8 / OutputBits;
  Chunk chunk;
  Carry carry{line[x0], line[x0 + 1], 0, 0, 0, 0};
  // The tiling was placed at x0 rounded down to a whole byte; move it to x0's group of four.
  if (x0 % g >= 4) tiling.Advance();
  // Chunks end on multiples of kChunk, so that no byte is shared by two chunks.
  for (int32_t start = x0; start < end;) {
    const int32_t stop = std::min(end, (start / kChunk + 1) * kChunk);
    const int32_t base = start / kChunk * kChunk;
    LayOutChunk<OutputBits, DotClass, HasAttributes>(chunk, entries, levels, attributes, tiling, start, stop, base);
    DiffuseChunk<OutputBits, Family>(chunk, line + base, carry, start - base, stop - base);
    // Codes outside the span count as 0; the merge puts the first byte's earlier pixels back.
    for (int32_t x = base; x < start; ++x) chunk.codes[x - base] = 0;
    const int32_t tail = (stop + g - 1) / g * g;
    for (int32_t x = stop; x < tail; ++x) chunk.codes[x - base] = 0;
    for (int32_t i = start / g; i * g < stop; ++i) out[i] = PackCodes<OutputBits>(chunk.codes + (i * g - base));
    start = stop;
  }
  // The last three next-line sums; the one for the pixel after the span is dropped.
  line[end - 3] = carry.nextMinus2;
  line[end - 2] = carry.nextMinus1;
  line[end - 1] = carry.next0;
}

} // namespace

template <int OutputBits, int DotClass, int Family>
void ErrorDiffuseSpan(uint8_t* out, int32_t reserved, const uint8_t* levels, const uint8_t* attributes,
                      int32_t* errorLine, LevelThresholdPair tables, const ScreenMatrix* matrix,
                      const MatrixOrigin* origin, const int32_t* thresholds, int32_t x0, int32_t n, int32_t y) {
  if (out == nullptr || levels == nullptr || errorLine == nullptr || tables == nullptr || matrix == nullptr ||
      origin == nullptr || thresholds == nullptr || x0 < 0 || n < 0 || n > INT32_MAX - x0 - 8) {
    return;
  }
  constexpr int32_t g = 8 / OutputBits;
  ScreenTiling tiling;
  if (!PlaceTiling(*matrix, *origin, x0 - x0 % g, y, tiling)) return;
  const uint8_t saved = x0 % g != 0 ? out[x0 / g] : 0;
  LevelEntry entries[2 * kLevelCount8];
  FillLevelEntries<OutputBits, DotClass>(tables[0], thresholds, entries);
  if (attributes != nullptr) {
    FillLevelEntries<OutputBits, DotClass>(tables[1], thresholds, entries + kLevelCount8);
    DiffuseSpan<OutputBits, DotClass, Family, true>(out, levels, attributes, errorLine, entries, tiling, x0, x0 + n);
  } else {
    DiffuseSpan<OutputBits, DotClass, Family, false>(out, levels, attributes, errorLine, entries, tiling, x0, x0 + n);
  }
  if constexpr (OutputBits == 2) {
    MergeEdgeBytes2(out, reserved, saved, x0, n);
  } else {
    MergeEdgeBytes1(out, reserved, saved, x0, n);
  }
}

#define HALFTONE_INSTANTIATE_ED(bits, cls, family)                                                              \
  template void ErrorDiffuseSpan<bits, cls, family>(uint8_t*, int32_t, const uint8_t*, const uint8_t*, int32_t*, \
                                                    LevelThresholdPair, const ScreenMatrix*, const MatrixOrigin*, \
                                                    const int32_t*, int32_t, int32_t, int32_t);
#define HALFTONE_INSTANTIATE_ED_CLASS(bits, cls)   \
  HALFTONE_INSTANTIATE_ED(bits, cls, kSpreadEqualT6) \
  HALFTONE_INSTANTIATE_ED(bits, cls, kSpreadEqual)   \
  HALFTONE_INSTANTIATE_ED(bits, cls, kSpreadWide2)   \
  HALFTONE_INSTANTIATE_ED(bits, cls, kSpreadWide4)   \
  HALFTONE_INSTANTIATE_ED(bits, cls, kSpreadTall2)
HALFTONE_INSTANTIATE_ED_CLASS(1, 0)
HALFTONE_INSTANTIATE_ED_CLASS(2, 0)
HALFTONE_INSTANTIATE_ED_CLASS(2, 1)
HALFTONE_INSTANTIATE_ED_CLASS(2, 2)
#undef HALFTONE_INSTANTIATE_ED_CLASS
#undef HALFTONE_INSTANTIATE_ED

} // namespace halftone
