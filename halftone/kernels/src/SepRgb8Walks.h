#pragma once
// One body per member kind of the RGB 8-bit separation families, over the ink count N and the
// family (plain, with the threshold substitution of planes 0 and 2, or with the special ink). Each is instantiated
// into the dispatch tables; nothing tests N or the family at run time. The walks share the
// 4-channel walks' output rows, span rule and closeness test (colours in 16-bit lanes).
#include <cstdint>

#include "LutPacking.h"
#include "PreparedLut.h"
#include "Rgb3Input.h"
#include "SepRgb8Lookup.h"
#include "SepRgb8Special.h"
#include "SeparationCall.h"
#include "SeparationLookup.h"

namespace halftone::seprgb8 {

enum class Rgb8Family { Plain, Thresh, Special };

using rgb3::PositionsOf;
using rgb3::Rgb3Cursor;
using sepcmyk8::BlockIsClose;
using sepcmyk8::BlockMean;
using sepcmyk8::ClassOf;
using sepcmyk8::EntryLanes;
using sepcmyk8::InkOf;
using sepcmyk8::kAuxBit;
using sepcmyk8::NextState;
using sepcmyk8::OutputRows;
using sepcmyk8::RecordSpan;
using sepcmyk8::StorePair;

inline constexpr int32_t kHalvingFactor = 0x20001; // one output column from two input pixels

// Keeps threshold state only where the family has it.
template <Rgb8Family F>
struct FamilyState {
  explicit FamilyState(const PreparedLut* const*) {}
};
template <>
struct FamilyState<Rgb8Family::Thresh> : ThresholdState {
  using ThresholdState::ThresholdState;
};

// The special-ink family reads its settings from the auxiliary argument; its lookups carry the
// node values through the settings' rules when any flag is set, its writes follow the mode.
template <>
struct FamilyState<Rgb8Family::Special> {
  const PreparedLut* const* luts;
  const SpecialInkSettings* settings;

  int32_t mode;
  int special; // checked against N before the walk starts

  FamilyState(const PreparedLut* const* l, const uint32_t* aux)
      : luts(l), settings(reinterpret_cast<const SpecialInkSettings*>(aux)), mode(settings->mode),
        special(settings->specialInkIndex) {}

  template <int N>
  void PairLanes(const uint32_t* nodes, int cls, const rgb3::Positions& at, uint64_t colour, uint32_t d,
                 uint32_t rounding, uint32_t lanes[InkLayout<N>::kLanes]) const {
    if (settings->flags == 0) {
      TwoNodeLanes<N>(nodes, at, d, rounding, lanes);
      return;
    }
    constexpr int kWords = InkLayout<N>::kWords;
    const uint32_t largest = LargestChannel(colour);
    const int special = SpecialPlaneOf<N>(*settings);
    int32_t values[2][N];
    uint32_t words[2][kWords];
    for (int k = 0; k < 2; ++k) {
      const uint32_t* node = nodes + static_cast<size_t>(NodeIndex3(at, d + 128u * k)) * kWords;
      SpecialValues<N>(node, *luts[cls], *settings, special, largest, values[k]);
      PackLutBytes(words[k], values[k], N);
    }
    AverageNodeLanes<N>(words[0], words[1], rounding, lanes);
  }

  template <int N>
  void SingleLanes(const uint32_t* node, int cls, uint64_t colour, uint32_t lanes[InkLayout<N>::kLanes]) const {
    if (settings->flags == 0) {
      EntryLanes<N>(node, lanes);
      return;
    }
    int32_t values[N];
    SpecialValues<N>(node, *luts[cls], *settings, SpecialPlaneOf<N>(*settings), LargestChannel(colour), values);
    for (int k = 0; k < InkLayout<N>::kLanes; ++k) {
      const uint32_t high = 2 * k + 1 < N ? static_cast<uint32_t>(values[2 * k + 1]) : 0u;
      lanes[k] = static_cast<uint32_t>(values[2 * k]) | high << 16;
    }
  }

  static uint32_t LargestChannel(uint64_t colour) {
    return std::max({sepcmyk8::LaneValue(colour, 0), sepcmyk8::LaneValue(colour, 1), sepcmyk8::LaneValue(colour, 2)});
  }
};

template <Rgb8Family F>
FamilyState<F> MakeFamilyState(const PreparedLut* const* luts, const uint32_t* aux) {
  if constexpr (F == Rgb8Family::Special) {
    return FamilyState<F>(luts, aux);
  } else {
    return FamilyState<F>(luts);
  }
}

// False when the call cannot run: a special-ink call whose settings name no plane of the band.
template <int N, Rgb8Family F>
bool FamilyCanRun(const uint32_t* aux) {
  if constexpr (F == Rgb8Family::Special) {
    return SpecialPlaneOf<N>(*reinterpret_cast<const SpecialInkSettings*>(aux)) >= 0;
  } else {
    (void)aux;
    return true;
  }
}

// Plane m of the pair's two columns: the special-ink family's mode picks which planes get the
// values, which get 0 and (an unknown mode) which are not written.
template <int N, Rgb8Family F>
inline void StoreInks(const FamilyState<F>& family, uint8_t* const plane[N], int32_t p, const uint32_t* first,
                      const uint32_t* second, bool pairFits) {
  for (int m = 0; m < N; ++m) {
    uint8_t a = InkOf(first, m);
    uint8_t b = InkOf(second, m);
    if constexpr (F == Rgb8Family::Special) {
      if (family.mode != kSpecialModeAll &&
          (!SpecialPlaneValue(family.mode, m, family.special, a, a) ||
           !SpecialPlaneValue(family.mode, m, family.special, b, b))) {
        continue;
      }
    }
    StorePair(plane[m], p, a, b, pairFits);
  }
}

// With every limit of planes 0 and 2 at 0 no substitution can happen: the threshold members then
// run the plain walk, which writes the same bytes.
inline bool ThresholdsIdle(const PreparedLut* const* luts) {
  return luts[0]->inkThresholds[0] == 0 && luts[0]->inkThresholds[2] == 0 && luts[1]->inkThresholds[0] == 0 &&
         luts[1]->inkThresholds[2] == 0;
}

// Both input rows are one row and the factor is even: one two-node lookup per output pixel pair
// of band row 0, the input read once per pixel.
template <int N, Rgb8Family F>
void SeparateRgbSingleRow(const PreparedLut* const* luts, const uint32_t* aux, BandBuffer* band, uint32_t seed,
                          int32_t pixelOffset, int32_t elementSize, int32_t factor, const uint8_t*** rows,
                          const uint8_t* const* attributeRows, int32_t intentOffset, int32_t firstPixel,
                          int32_t endPixel) {
  if constexpr (F == Rgb8Family::Thresh) {
    if (ThresholdsIdle(luts)) {
      SeparateRgbSingleRow<N, Rgb8Family::Plain>(luts, aux, band, seed, pixelOffset, elementSize, factor, rows,
                                                 attributeRows, intentOffset, firstPixel, endPixel);
      return;
    }
  }
  OutputRows<N, 1> out;
  if (!FamilyCanRun<N, F>(aux) || !out.Fetch(band)) {
    return;
  }
  const bool fits = RecordSpan(band, int64_t{factor} * firstPixel, int64_t{factor} * endPixel);
  Rgb3Cursor<1> in(*rows, attributeRows, pixelOffset, elementSize, intentOffset);
  if (firstPixel > 0) {
    in.Advance(firstPixel);
  }
  if (fits && factor > 0) { // a pixel is read on its first pair, so without pairs nothing is read
    const uint32_t* curve = luts[0]->preTable;
    const uint32_t* nodes[2] = {luts[0]->denseLut, luts[1]->denseLut};
    const int32_t stride = band->stride;
    FamilyState<F> family = MakeFamilyState<F>(luts, aux);
    uint32_t s = seed;
    uint32_t lastJitter = s >> 25;
    for (int32_t x = firstPixel; x < endPixel; ++x) {
      const uint64_t colour = in.Colour(0, 0);
      const uint8_t attribute = *in.attribute[0];
      in.AdvanceBytes(in.pixelBytes, in.attributeBytes);
      const rgb3::Positions at = PositionsOf(curve, colour);
      const int cls = ClassOf(attribute);
      for (int32_t i = 0; i < factor; i += 2) {
        const int32_t p = factor * x + i;
        uint32_t jitter;
        if (p & 2) {
          jitter = lastJitter ^ 64u;
        } else {
          jitter = s >> 25;
          lastJitter = jitter;
        }
        uint32_t lanes[InkLayout<N>::kLanes];
        if constexpr (F == Rgb8Family::Special) {
          family.template PairLanes<N>(nodes[cls], cls, at, colour, jitter, (s >> 22) & 1u, lanes);
        } else {
          TwoNodeLanes<N>(nodes[cls], at, jitter, (s >> 22) & 1u, lanes);
        }
        if constexpr (F == Rgb8Family::Thresh) {
          family.template Substitute<N>(lanes, cls, at, nodes[cls], family.Matches(colour, cls));
          family.colour = colour;
          family.colourClass = cls;
        }
        const bool pairFits = p + 1 < stride;
        StoreInks<N, F>(family, out.plane[0], p, lanes, lanes, pairFits);
        if (out.attribute[0] != nullptr) {
          StorePair(out.attribute[0], p, attribute, attribute, pairFits);
        }
        s = NextState(s);
      }
    }
  }
  in.StoreBack(*rows);
}

// Two rows (or one, with an odd factor) in steps of two output columns: a smooth 2x2 block
// shares one two-node lookup at its mean, any other gets one node per pixel at the full jitter.
// Aux: pixels with the auxiliary bit take the user colour table entry of their channel 2.
template <int N, Rgb8Family F, bool Aux>
void SeparateRgbTwoRow(const PreparedLut* const* luts, const uint32_t* auxTable, BandBuffer* band, uint32_t seed,
                       int32_t pixelOffset, int32_t elementSize, int32_t factor, const uint8_t*** rows,
                       const uint8_t* const* attributeRows, int32_t intentOffset, int32_t firstPixel,
                       int32_t endPixel) {
  if constexpr (F == Rgb8Family::Thresh) {
    if (ThresholdsIdle(luts)) {
      SeparateRgbTwoRow<N, Rgb8Family::Plain, Aux>(luts, auxTable, band, seed, pixelOffset, elementSize, factor, rows,
                                                   attributeRows, intentOffset, firstPixel, endPixel);
      return;
    }
  }
  constexpr int kLanes = InkLayout<N>::kLanes;
  OutputRows<N, 2> out;
  if (!FamilyCanRun<N, F>(auxTable) || !out.Fetch(band)) {
    return;
  }
  const int64_t start = int64_t{factor} * firstPixel;
  const int64_t end = int64_t{factor} * endPixel;
  const bool fits = RecordSpan(band, start, end);
  Rgb3Cursor<2> in(*rows, attributeRows, pixelOffset, elementSize, intentOffset);
  if (firstPixel > 0) {
    in.Advance(firstPixel);
  }
  if (fits) {
    const uint32_t* curve = luts[0]->preTable;
    const uint32_t* nodes[2] = {luts[0]->denseLut, luts[1]->denseLut};
    const int32_t stride = band->stride;
    const int32_t last = static_cast<int32_t>(end);
    const int32_t unit = factor == 1 ? 2 : 1;
    const ptrdiff_t unitBytes = unit * in.pixelBytes;
    const ptrdiff_t unitAttributeBytes = unit * in.attributeBytes;
    FamilyState<F> family = MakeFamilyState<F>(luts, auxTable);
    int32_t owed = factor;
    uint32_t s = seed;
    uint32_t lastDrawn = s >> 25;
    for (int32_t p = static_cast<int32_t>(start); p < last; p += 2) {
      uint32_t t;
      if (p & 2) {
        t = lastDrawn ^ 64u;
      } else {
        t = s >> 25;
        lastDrawn = t;
      }
      // A straddling step takes column p + 1 from the next input pixel.
      const bool straddle = owed < 2 && p != last - 1;
      const ptrdiff_t next = straddle ? in.pixelBytes : 0;
      const ptrdiff_t nextAttribute = straddle ? in.attributeBytes : 0;
      // Samples in the order row 0 (col, col + 1), row 1 (col, col + 1).
      const uint64_t pixel[4] = {in.Colour(0, 0), in.Colour(0, next), in.Colour(1, 0), in.Colour(1, next)};
      const uint8_t attribute[4] = {in.attribute[0][0], in.attribute[0][nextAttribute], in.attribute[1][0],
                                    in.attribute[1][nextAttribute]};
      bool shared = BlockIsClose(pixel);
      const int class1 = ClassOf(attribute[0]) + ClassOf(attribute[1]) + ClassOf(attribute[2]) + ClassOf(attribute[3]);
      shared = shared && (class1 == 0 || class1 == 4);
      if constexpr (Aux) {
        shared = shared && ((attribute[0] | attribute[1] | attribute[2] | attribute[3]) & kAuxBit) == 0;
      }
      owed -= 2;
      if (owed <= 0) {
        in.AdvanceBytes(unitBytes, unitAttributeBytes);
        owed += unit * factor;
      }
      const bool pairFits = p + 1 < stride;
      if (shared) {
        const uint64_t mean = BlockMean(pixel, (s >> 23) & 3u);
        const rgb3::Positions at = PositionsOf(curve, mean);
        const int cls = ClassOf(attribute[0]);
        uint32_t lanes[kLanes];
        if constexpr (F == Rgb8Family::Special) {
          family.template PairLanes<N>(nodes[cls], cls, at, mean, t, (s >> 22) & 1u, lanes);
        } else {
          TwoNodeLanes<N>(nodes[cls], at, t, (s >> 22) & 1u, lanes);
        }
        if constexpr (F == Rgb8Family::Thresh) {
          family.template Substitute<N>(lanes, cls, at, nodes[cls], family.uniform && family.Matches(mean, cls));
          family.colour = pixel[0];
          family.colourClass = cls;
          family.uniform = pixel[0] == pixel[1] && pixel[0] == pixel[2] && pixel[0] == pixel[3];
        }
        StoreInks<N, F>(family, out.plane[0], p, lanes, lanes, pairFits);
        StoreInks<N, F>(family, out.plane[1], p, lanes, lanes, pairFits);
      } else {
        if constexpr (F == Rgb8Family::Thresh) {
          family.Forget();
        }
        const uint32_t j = 2 * t;
        uint32_t lanes[4][kLanes];
        for (int i = 0; i < 4; ++i) {
          if ((i & 1) && !straddle) { // a one-pixel block repeats its column
            for (int k = 0; k < kLanes; ++k) {
              lanes[i][k] = lanes[i - 1][k];
            }
            continue;
          }
          if (Aux && (attribute[i] & kAuxBit)) {
            EntryLanes<N>(auxTable + static_cast<size_t>(sepcmyk8::LaneValue(pixel[i], 2)) * InkLayout<N>::kWords,
                          lanes[i]);
          } else {
            const int cls = ClassOf(attribute[i]);
            const uint32_t* node = SingleNode<N>(nodes[cls], PositionsOf(curve, pixel[i]), j);
            if constexpr (F == Rgb8Family::Special) {
              family.template SingleLanes<N>(node, cls, pixel[i], lanes[i]);
            } else {
              EntryLanes<N>(node, lanes[i]);
            }
          }
        }
        StoreInks<N, F>(family, out.plane[0], p, lanes[0], lanes[1], pairFits);
        StoreInks<N, F>(family, out.plane[1], p, lanes[2], lanes[3], pairFits);
      }
      if (out.attribute[0] != nullptr) {
        StorePair(out.attribute[0], p, attribute[0], attribute[1], pairFits);
        StorePair(out.attribute[1], p, attribute[2], attribute[3], pairFits);
      }
      s = NextState(s);
    }
  }
  in.StoreBack(*rows);
}

// The factor 0x20001: one output column of both band rows from two input pixels, the two values
// of a row merged by their truncated mean, or through the pair curves when the band asks.
template <int N, Rgb8Family F>
void SeparateRgbScaled(const PreparedLut* const* luts, const uint32_t*, BandBuffer* band, uint32_t seed,
                       int32_t pixelOffset, int32_t elementSize, int32_t factor, const uint8_t*** rows,
                       const uint8_t* const* attributeRows, int32_t intentOffset, int32_t firstPixel,
                       int32_t endPixel) {
  if constexpr (F == Rgb8Family::Thresh) {
    if (ThresholdsIdle(luts)) {
      SeparateRgbScaled<N, Rgb8Family::Plain>(luts, nullptr, band, seed, pixelOffset, elementSize, factor, rows,
                                              attributeRows, intentOffset, firstPixel, endPixel);
      return;
    }
  }
  constexpr int kLanes = InkLayout<N>::kLanes;
  // Only the engine's one ratio, on even ends, keeps the pixels read in step with the span.
  if (factor != kHalvingFactor || (firstPixel & 1) != 0 || (endPixel & 1) != 0) {
    return;
  }
  OutputRows<N, 2> out;
  if (!out.Fetch(band)) {
    return;
  }
  const int32_t start = firstPixel / 2;
  const int32_t end = endPixel / 2;
  const bool fits = RecordSpan(band, start, end);
  Rgb3Cursor<2> in(*rows, attributeRows, pixelOffset, elementSize, intentOffset);
  if (firstPixel > 0) {
    in.Advance(firstPixel);
  }
  if (fits) {
    const bool pairMean = band->halfWidthEdge != 0;
    const uint32_t* curve = luts[0]->preTable;
    const uint32_t* nodes[2] = {luts[0]->denseLut, luts[1]->denseLut};
    // The curves are i32 in the record and read as the u32 tables the pair lookup takes.
    const uint32_t* pairCurve[2] = {reinterpret_cast<const uint32_t*>(luts[0]->doubleGammaCurve),
                                    reinterpret_cast<const uint32_t*>(luts[1]->doubleGammaCurve)};
    const uint32_t* pairInverse[2] = {reinterpret_cast<const uint32_t*>(luts[0]->inverseDoubleGammaCurve),
                                      reinterpret_cast<const uint32_t*>(luts[1]->inverseDoubleGammaCurve)};
    FamilyState<F> family(luts); // the special-ink family has no Scaled member
    uint32_t s = seed;
    uint32_t lastDrawn = s >> 25;
    for (int32_t p = start; p < end; ++p) {
      uint32_t t;
      if (p & 1) {
        t = lastDrawn ^ 64u;
      } else {
        t = s >> 25;
        lastDrawn = t;
      }
      const ptrdiff_t next = in.pixelBytes;
      const ptrdiff_t nextAttribute = in.attributeBytes;
      const uint64_t pixel[4] = {in.Colour(0, 0), in.Colour(0, next), in.Colour(1, 0), in.Colour(1, next)};
      const uint8_t attribute[4] = {in.attribute[0][0], in.attribute[0][nextAttribute], in.attribute[1][0],
                                    in.attribute[1][nextAttribute]};
      bool shared = BlockIsClose(pixel);
      const int class1 = ClassOf(attribute[0]) + ClassOf(attribute[1]) + ClassOf(attribute[2]) + ClassOf(attribute[3]);
      shared = shared && (class1 == 0 || class1 == 4);
      in.AdvanceBytes(2 * next, 2 * nextAttribute);
      if (shared) {
        const uint64_t mean = BlockMean(pixel, (s >> 23) & 3u);
        const rgb3::Positions at = PositionsOf(curve, mean);
        const int cls = ClassOf(attribute[0]);
        uint32_t lanes[kLanes];
        TwoNodeLanes<N>(nodes[cls], at, t, (s >> 22) & 1u, lanes);
        if constexpr (F == Rgb8Family::Thresh) {
          family.template Substitute<N>(lanes, cls, at, nodes[cls], family.uniform && family.Matches(mean, cls));
          family.colour = mean;
          family.colourClass = cls;
          family.uniform = pixel[0] == pixel[1] && pixel[0] == pixel[2] && pixel[0] == pixel[3];
        }
        for (int m = 0; m < N; ++m) {
          out.plane[0][m][p] = InkOf(lanes, m);
          out.plane[1][m][p] = InkOf(lanes, m);
        }
      } else {
        if constexpr (F == Rgb8Family::Thresh) {
          family.Forget();
        }
        const uint32_t j = 2 * t;
        uint32_t lanes[4][kLanes];
        for (int i = 0; i < 4; ++i) {
          EntryLanes<N>(SingleNode<N>(nodes[ClassOf(attribute[i])], PositionsOf(curve, pixel[i]), j), lanes[i]);
        }
        for (int r = 0; r < 2; ++r) {
          const uint32_t* first = lanes[2 * r];
          const uint32_t* second = lanes[2 * r + 1];
          if (!pairMean) {
            for (int m = 0; m < N; ++m) {
              out.plane[r][m][p] = static_cast<uint8_t>((InkOf(first, m) + InkOf(second, m)) >> 1);
            }
          } else {
            const int firstClass = ClassOf(attribute[2 * r]);
            const uint32_t* const tables[2] = {pairCurve[firstClass], pairCurve[ClassOf(attribute[2 * r + 1])]};
            for (int m = 0; m < N; ++m) {
              const uint32_t pair[2] = {InkOf(first, m), InkOf(second, m)};
              out.plane[r][m][p] = static_cast<uint8_t>(InterpolatePairLookup(pair, tables, pairInverse[firstClass]));
            }
          }
        }
      }
      if (out.attribute[0] != nullptr) {
        out.attribute[0][p] = attribute[0];
        out.attribute[1][p] = attribute[2];
      }
      s = NextState(s);
    }
  }
  in.StoreBack(*rows);
}

} // namespace halftone::seprgb8
