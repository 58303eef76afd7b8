#include "ErrorDiffusionKernels.h"

#include <cstddef>
#include <utility>

#include "ScreenKernels.h"
#include "ScreenTiling.h"

namespace halftone {

namespace {

// The per-pixel steps must fold into the walk so that the running values stay in registers.
#if defined(__GNUC__)
#define HALFTONE_INLINE inline __attribute__((always_inline))
#else
#define HALFTONE_INLINE inline
#endif

constexpr int32_t kHalfDot = 8192;
constexpr int32_t kDenseLimit = 576;
constexpr int32_t kMinority3Limit = 320;
constexpr int32_t kMinority2Limit = 128;
constexpr int32_t kScreenTableOffset = 256;

// The current-line errors of x+1 and x+2 ride along in registers; every other share goes
// straight to the error line. A cell of the span becomes the next line's cell (set to 0) once
// its current error has been taken up, two pixels ahead of the walk.
struct Carry {
  int32_t current1;
  int32_t current2;
};

struct Shares {
  int32_t w8, w4, w2, w1;
};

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
HALFTONE_INLINE void AddNext(const Shares& s, int32_t* line, int32_t x) {
  line[x + Dx] += Share<W>(s);
}

template <int Family, int Shape>
HALFTONE_INLINE void Spread(int32_t h, Carry& c, int32_t* line, int32_t x) {
  constexpr SpreadShape shape = kSpreadShapes[Family].shapes[Shape];
  const Shares s{h >> 2, h >> 3, h >> 4, h >> 5};
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (AddCurrent<static_cast<int32_t>(I) + 1, shape.current[I]>(s, c, line, x), ...);
  }(std::make_index_sequence<shape.currentCount>{});
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (AddNext<shape.nextFirstDx + static_cast<int32_t>(I), shape.next[I]>(s, line, x), ...);
  }(std::make_index_sequence<shape.nextCount>{});
}

template <int Family>
HALFTONE_INLINE void SpreadByShape(int32_t shape, int32_t h, Carry& c, int32_t* line, int32_t x) {
  switch (shape) {
  case kShapeZ: Spread<Family, kShapeZ>(h, c, line, x); break;
  case kShapeD: Spread<Family, kShapeD>(h, c, line, x); break;
  case kShapeM: Spread<Family, kShapeM>(h, c, line, x); break;
  case kShapeM3: Spread<Family, kShapeM3>(h, c, line, x); break;
  case kShapeM2: Spread<Family, kShapeM2>(h, c, line, x); break;
  default: Spread<Family, kShapeM1>(h, c, line, x); break;
  }
}

HALFTONE_INLINE int32_t ChooseShape(int32_t b, bool dot) {
  const int32_t c = b < kHalfDot ? b : kDotError - b;
  if (c == 0) return kShapeZ;
  if (c > kDenseLimit) return kShapeD;
  const bool minority = dot != (b >= kHalfDot);
  if (!minority) return kShapeM;
  if (c > kMinority3Limit) return kShapeM3;
  if (c > kMinority2Limit) return kShapeM2;
  return kShapeM1;
}

// Pixel x: takes the carried error, decides, spreads; returns the pixel's dot code.
template <int OutputBits, int DotClass, int Family, bool HasAttributes>
HALFTONE_INLINE uint32_t DiffusePixel(const uint8_t* levels, const uint8_t* attributes, const int32_t* const table[2],
                                      const int32_t* thresholds, uint32_t cell, Carry& c, int32_t* line, int32_t x,
                                      int32_t end) {
  int32_t h = c.current1;
  c.current1 = c.current2;
  c.current2 = line[x + 2];
  if (x + 2 < end) line[x + 2] = 0;

  const uint32_t level = levels[x];
  const int32_t* t = table[HasAttributes ? (attributes[x] >> 6) & 1 : 0];
  bool dot;
  uint32_t code;
  int32_t b;
  if constexpr (OutputBits == 1) {
    const int32_t a = t[level];
    b = a < kMinAmount ? 0 : 4 * a;
    h += b;
    const int32_t entry = ((b + 32) >> 6) + kScreenTableOffset * static_cast<int32_t>(Fires(cell, a));
    dot = thresholds[entry] < h;
    code = dot ? 1u : 0u;
  } else {
    t += level * kThresholdsPerLevel2Bit;
    const int32_t a = t[DotClass];
    b = a < kMinAmount ? 0 : 4 * a;
    h += b;
    const int32_t entry = (b + 32) >> 6;
    constexpr uint32_t kOwnCode = DotClass + 1;
    if (level == 0) {
      dot = thresholds[entry] < h;
      code = dot ? kOwnCode : 0u;
    } else {
      const uint32_t q = Fires(cell, t[0]) + Fires(cell, t[1]) + Fires(cell, t[2]);
      if (q > kOwnCode) {
        dot = true;
        code = q;
      } else {
        dot = thresholds[entry + (q == kOwnCode ? kScreenTableOffset : 0)] < h;
        code = dot ? kOwnCode : 0u;
      }
    }
  }
  if (dot) h -= kDotError;
  SpreadByShape<Family>(ChooseShape(b, dot), h, c, line, x);
  return code;
}

template <int OutputBits, int DotClass, int Family, bool HasAttributes>
void DiffuseRun(uint8_t* out, const uint8_t* levels, const uint8_t* attributes, int32_t* line,
                const int32_t* const table[2], ScreenTiling& tiling, const int32_t* thresholds, int32_t x0,
                int32_t end) {
  constexpr int32_t g = 8 / OutputBits;
  Carry c{line[x0], line[x0 + 1]};
  // Cells x0-3 .. x0+n-1 end up holding only this span's next-line shares; those after the
  // span keep their contents.
  for (int32_t x = x0 - 3; x < x0 + 2 && x < end; ++x) line[x] = 0;
  // The tiling was placed at x0 rounded down to a whole byte; move it to x0's group of four.
  if (x0 % g >= 4) tiling.Advance();
  const uint16_t* cells = tiling.Group();
  uint32_t byte = 0;
  int32_t afterSpan = 0;
  for (int32_t x = x0; x < end; ++x) {
    // The last pixel's next-line share to the cell after the span is dropped.
    if (x == end - 1) afterSpan = line[end];
    const uint32_t code = DiffusePixel<OutputBits, DotClass, Family, HasAttributes>(
        levels, attributes, table, thresholds, cells[x & 3], c, line, x, end);
    byte = (byte << OutputBits) | code;
    if ((x & 3) == 3) {
      tiling.Advance();
      cells = tiling.Group();
      if ((x + 1) % g == 0) {
        out[x / g] = static_cast<uint8_t>(byte);
        byte = 0;
      }
    }
  }
  if (end > x0) line[end] = afterSpan;
  if (end % g != 0) out[end / g] = static_cast<uint8_t>(byte << (OutputBits * (g - end % g)));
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
  const int32_t* const table[2] = {tables[0], tables[1]};
  if (attributes != nullptr) {
    DiffuseRun<OutputBits, DotClass, Family, true>(out, levels, attributes, errorLine, table, tiling, thresholds, x0,
                                                     x0 + n);
  } else {
    DiffuseRun<OutputBits, DotClass, Family, false>(out, levels, attributes, errorLine, table, tiling, thresholds,
                                                      x0, x0 + n);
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
