#include "ErrorDiffusionKernels.h"

#include <algorithm>
#include <cstddef>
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

static_assert(kDotError % 32 == 0, "a dot's shares are exact shifts");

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
HALFTONE_INLINE void Spread(int32_t h, int32_t dot, Carry& c, int32_t* line, int32_t x) {
  constexpr SpreadShape shape = kSpreadShapes[Family].shapes[Shape];
  const int32_t after = h - (kDotError & dot);
  const Shares s{after >> 2, after >> 3, after >> 4, after >> 5};
  // The next pixel waits only for the first share: take it from h and the decision side by
  // side. A dot is a multiple of 32, so each shift of it is exact.
  constexpr int32_t w1 = shape.current[0];
  c.current1 += Share<w1>(Shares{h >> 2, h >> 3, h >> 4, h >> 5}) - ((w1 * (kDotError >> 5)) & dot);
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (AddCurrent<static_cast<int32_t>(I) + 2, shape.current[I + 1]>(s, c, line, x), ...);
  }(std::make_index_sequence<shape.currentCount - 1>{});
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
  int32_t shapeClass;
  int32_t screen[3];  // 2-bit: the level's thresholds for the screen code
  uint32_t screened;  // 2-bit: all ones unless the level is 0, which only diffuses
};

template <int OutputBits, int DotClass>
void FillLevelEntries(const int32_t* table, const int32_t* thresholds, LevelEntry* entries) {
  for (int32_t level = 0; level < kLevelCount8; ++level) {
    LevelEntry& e = entries[level];
    const int32_t* t = table + level * (OutputBits == 2 ? kThresholdsPerLevel2Bit : kThresholdsPerLevel1Bit);
    e.amount = t[OutputBits == 2 ? DotClass : 0];
    e.input = e.amount < kMinAmount ? 0 : 4 * e.amount;
    const int32_t entry = (e.input + 32) >> 6;
    e.decision[0] = thresholds[entry];
    e.decision[1] = thresholds[entry + kScreenTableOffset];
    e.shapeClass = ShapeClassOf(e.input);
    for (int32_t j = 0; j < 3; ++j) e.screen[j] = OutputBits == 2 ? t[j] : 0;
    e.screened = level != 0 ? ~0u : 0u;
  }
}

// The span is walked in chunks: the cells of a chunk's pixels are laid out first and their
// codes packed after, so that the walk itself carries nothing but the errors.
constexpr int32_t kChunk = 512;

struct Walk {
  const uint8_t* levels;
  const uint8_t* attributes;
  int32_t* line;
  const LevelEntry* entries; // 256 per table, table 1 after table 0
  const uint16_t* cells; // indexed by pixel, valid for the current chunk
  uint8_t* codes;        // the same
  Carry carry;
};

template <bool HasAttributes>
HALFTONE_INLINE const LevelEntry& EntryAt(const LevelEntry* entries, const uint8_t* levels, const uint8_t* attributes,
                                          int32_t x) {
  const uint32_t table = HasAttributes ? (attributes[x] >> 6) & 1u : 0u;
  return entries[(table << 8) | levels[x]];
}

// Pixels from x on while their level keeps the shape class; returns the first pixel not done.
template <int OutputBits, int DotClass, int Family, bool HasAttributes, int Class>
HALFTONE_NOINLINE int32_t DiffuseRun(Walk& w, int32_t x, int32_t end) {
  constexpr uint32_t kOwnCode = DotClass + 1;
  Carry c = w.carry;
  int32_t* const line = w.line;
  const uint8_t* const levels = w.levels;
  const uint8_t* const attributes = w.attributes;
  const LevelEntry* const entries = w.entries;
  const uint16_t* const cells = w.cells;
  uint8_t* const codes = w.codes;
  do {
    const LevelEntry& e = EntryAt<HasAttributes>(entries, levels, attributes, x);
    line[x - 3] = c.nextMinus2;
    c.nextMinus2 = c.nextMinus1;
    c.nextMinus1 = c.next0;
    c.next0 = c.nextPlus1;
    c.nextPlus1 = 0;
    int32_t h = c.current1 + e.input;
    c.current1 = c.current2;
    c.current2 = line[x + 2];

    const uint32_t cell = cells[x];
    // dot: all ones for a dot, 0 otherwise.
    int32_t dot;
    uint32_t code;
    if constexpr (OutputBits == 1) {
      dot = Below(e.decision[Fires(cell, e.amount)], h);
      code = static_cast<uint32_t>(dot) & 1u;
    } else {
      const uint32_t q = (Fires(cell, e.screen[0]) + Fires(cell, e.screen[1]) + Fires(cell, e.screen[2])) & e.screened;
      const int32_t byScreen = -static_cast<int32_t>(q > kOwnCode);
      dot = byScreen | Below(e.decision[q == kOwnCode ? 1 : 0], h);
      code = (byScreen != 0 ? q : kOwnCode) & static_cast<uint32_t>(dot);
    }
    codes[x] = static_cast<uint8_t>(code);
    // Two copies of the spread, one per decision: on flat patches the decisions follow the
    // screen closely enough to be predicted, which takes them off the path to the next pixel.
    if (dot != 0) {
      Spread<Family, ShapeWithDot(Class)>(h, -1, c, line, x);
    } else {
      Spread<Family, ShapeWithoutDot(Class)>(h, 0, c, line, x);
    }
    ++x;
  } while (x < end && EntryAt<HasAttributes>(entries, levels, attributes, x).shapeClass == Class);
  w.carry = c;
  return x;
}

template <int OutputBits, int DotClass, int Family, bool HasAttributes>
void DiffuseChunk(Walk& w, int32_t x, int32_t end) {
  while (x < end) {
    switch (EntryAt<HasAttributes>(w.entries, w.levels, w.attributes, x).shapeClass) {
    case kClassZ: x = DiffuseRun<OutputBits, DotClass, Family, HasAttributes, kClassZ>(w, x, end); break;
    case kClassD: x = DiffuseRun<OutputBits, DotClass, Family, HasAttributes, kClassD>(w, x, end); break;
    case kClassLight3: x = DiffuseRun<OutputBits, DotClass, Family, HasAttributes, kClassLight3>(w, x, end); break;
    case kClassLight2: x = DiffuseRun<OutputBits, DotClass, Family, HasAttributes, kClassLight2>(w, x, end); break;
    case kClassLight1: x = DiffuseRun<OutputBits, DotClass, Family, HasAttributes, kClassLight1>(w, x, end); break;
    case kClassDark3: x = DiffuseRun<OutputBits, DotClass, Family, HasAttributes, kClassDark3>(w, x, end); break;
    case kClassDark2: x = DiffuseRun<OutputBits, DotClass, Family, HasAttributes, kClassDark2>(w, x, end); break;
    default: x = DiffuseRun<OutputBits, DotClass, Family, HasAttributes, kClassDark1>(w, x, end); break;
    }
  }
}

template <int OutputBits, int DotClass, int Family, bool HasAttributes>
void DiffuseSpan(Walk& w, uint8_t* out, ScreenTiling& tiling, int32_t x0, int32_t end) {
  constexpr int32_t g = 8 / OutputBits;
  uint16_t cells[kChunk];
  uint8_t codes[kChunk];
  w.carry = Carry{w.line[x0], w.line[x0 + 1], 0, 0, 0, 0};
  // The tiling was placed at x0 rounded down to a whole byte; move it to x0's group of four.
  if (x0 % g >= 4) tiling.Advance();
  // Chunks end on multiples of kChunk, so that no byte is shared by two chunks.
  for (int32_t start = x0; start < end;) {
    const int32_t stop = std::min(end, (start / kChunk + 1) * kChunk);
    const int32_t base = start / kChunk * kChunk;
    for (int32_t x = start; x < stop; ++x) {
      cells[x - base] = tiling.Group()[x & 3];
      if ((x & 3) == 3) tiling.Advance();
    }
    w.cells = cells - base;
    w.codes = codes - base;
    DiffuseChunk<OutputBits, DotClass, Family, HasAttributes>(w, start, stop);
    for (int32_t i = start / g; i * g < stop; ++i) {
      uint32_t byte = 0;
      for (int32_t x = i * g; x < (i + 1) * g; ++x) {
        byte = (byte << OutputBits) | (x >= start && x < stop ? w.codes[x] : 0u);
      }
      out[i] = static_cast<uint8_t>(byte);
    }
    start = stop;
  }
  // The last three next-line sums; the one for the pixel after the span is dropped.
  w.line[end - 3] = w.carry.nextMinus2;
  w.line[end - 2] = w.carry.nextMinus1;
  w.line[end - 1] = w.carry.next0;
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
  Walk w{levels, attributes, errorLine, entries, nullptr, nullptr, {}};
  FillLevelEntries<OutputBits, DotClass>(tables[0], thresholds, entries);
  if (attributes != nullptr) {
    FillLevelEntries<OutputBits, DotClass>(tables[1], thresholds, entries + kLevelCount8);
    DiffuseSpan<OutputBits, DotClass, Family, true>(w, out, tiling, x0, x0 + n);
  } else {
    DiffuseSpan<OutputBits, DotClass, Family, false>(w, out, tiling, x0, x0 + n);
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
