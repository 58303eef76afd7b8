#include "ErrorDiffusionKernels.h"

#include <cstddef>
#include <utility>

#include "ScreenKernels.h"
#include "ScreenTiling.h"

namespace halftone {

namespace {

constexpr int32_t kHalfDot = 8192;
constexpr int32_t kDenseLimit = 576;
constexpr int32_t kMinority3Limit = 320;
constexpr int32_t kMinority2Limit = 128;
constexpr int32_t kScreenTableOffset = 256;

// The walk's running values: the current-line errors of x+1 and x+2, and the next-line sums
// of x-2 .. x+1. Only shares at a distance of 3 or more go straight to the error line.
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

template <int32_t W>
inline int32_t Share(const Shares& s) {
  int32_t v = 0;
  if constexpr ((W & 8) != 0) v += s.w8;
  if constexpr ((W & 4) != 0) v += s.w4;
  if constexpr ((W & 2) != 0) v += s.w2;
  if constexpr ((W & 1) != 0) v += s.w1;
  return v;
}

template <int32_t Dx, int32_t W>
inline void AddCurrent(const Shares& s, Carry& c, int32_t* line, int32_t x) {
  if constexpr (Dx == 1) {
    c.current1 += Share<W>(s);
  } else if constexpr (Dx == 2) {
    c.current2 += Share<W>(s);
  } else {
    line[x + Dx] += Share<W>(s);
  }
}

template <int32_t Dx, int32_t W>
inline void AddNext(const Shares& s, Carry& c, int32_t* line, int32_t x) {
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
inline void Spread(int32_t h, Carry& c, int32_t* line, int32_t x) {
  constexpr SpreadShape shape = kSpreadShapes[Family].shapes[Shape];
  const Shares s{h >> 2, h >> 3, h >> 4, h >> 5};
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (AddCurrent<static_cast<int32_t>(I) + 1, shape.current[I]>(s, c, line, x), ...);
  }(std::make_index_sequence<shape.currentCount>{});
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (AddNext<shape.nextFirstDx + static_cast<int32_t>(I), shape.next[I]>(s, c, line, x), ...);
  }(std::make_index_sequence<shape.nextCount>{});
}

template <int Family>
inline void SpreadByShape(int32_t shape, int32_t h, Carry& c, int32_t* line, int32_t x) {
  switch (shape) {
  case kShapeZ: Spread<Family, kShapeZ>(h, c, line, x); break;
  case kShapeD: Spread<Family, kShapeD>(h, c, line, x); break;
  case kShapeM: Spread<Family, kShapeM>(h, c, line, x); break;
  case kShapeM3: Spread<Family, kShapeM3>(h, c, line, x); break;
  case kShapeM2: Spread<Family, kShapeM2>(h, c, line, x); break;
  default: Spread<Family, kShapeM1>(h, c, line, x); break;
  }
}

inline int32_t ChooseShape(int32_t b, bool dot) {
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
inline uint32_t DiffusePixel(const uint8_t* levels, const uint8_t* attributes, const int32_t* const table[2],
                             const int32_t* thresholds, uint32_t cell, Carry& c, int32_t* line, int32_t x) {
  // Store the oldest next-line sum, then move the window one pixel on.
  line[x - 3] = c.nextMinus2;
  c.nextMinus2 = c.nextMinus1;
  c.nextMinus1 = c.next0;
  c.next0 = c.nextPlus1;
  c.nextPlus1 = 0;
  int32_t h = c.current1;
  c.current1 = c.current2;
  c.current2 = line[x + 2];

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
void DiffuseBytes(uint8_t* out, const uint8_t* levels, const uint8_t* attributes, int32_t* line,
                  const int32_t* const table[2], ScreenTiling& tiling, const int32_t* thresholds, int32_t x0,
                  int32_t end) {
  constexpr int32_t g = 8 / OutputBits;
  Carry c{line[x0], line[x0 + 1], 0, 0, 0, 0};
  const int32_t first = x0 / g;
  const int32_t last = (end + g - 1) / g; // exclusive
  for (int32_t i = first; i < last; ++i) {
    uint32_t byte = 0;
    for (int32_t gx = i * g; gx < (i + 1) * g; gx += 4) {
      const uint16_t* cells = tiling.Group();
      if (gx >= x0 && gx + 4 <= end) {
        for (int32_t k = 0; k < 4; ++k) {
          const uint32_t code = DiffusePixel<OutputBits, DotClass, Family, HasAttributes>(
              levels, attributes, table, thresholds, cells[k], c, line, gx + k);
          byte = (byte << OutputBits) | code;
        }
      } else {
        for (int32_t k = 0; k < 4; ++k) {
          const int32_t x = gx + k;
          uint32_t code = 0;
          if (x >= x0 && x < end) {
            code = DiffusePixel<OutputBits, DotClass, Family, HasAttributes>(levels, attributes, table, thresholds,
                                                                              cells[k], c, line, x);
          }
          byte = (byte << OutputBits) | code;
        }
      }
      tiling.Advance();
    }
    out[i] = static_cast<uint8_t>(byte);
  }
  // The last three next-line sums; the one for the pixel after the span is dropped.
  line[end - 3] = c.nextMinus2;
  line[end - 2] = c.nextMinus1;
  line[end - 1] = c.next0;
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
    DiffuseBytes<OutputBits, DotClass, Family, true>(out, levels, attributes, errorLine, table, tiling, thresholds, x0,
                                                     x0 + n);
  } else {
    DiffuseBytes<OutputBits, DotClass, Family, false>(out, levels, attributes, errorLine, table, tiling, thresholds,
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
