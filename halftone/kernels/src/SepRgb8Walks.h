#pragma once
// One body per member kind of the RGB 8-bit separation families, over the ink count N and the
// family (plain, or with the threshold substitution of planes 0 and 2). Each is instantiated
// into the dispatch tables; nothing tests N or the family at run time. The walks share the
// 4-channel walks' output rows, span rule and closeness test (colours in 16-bit lanes).
#include <cstdint>

#include "LutPacking.h"
#include "PreparedLut.h"
#include "Rgb3Input.h"
#include "SepRgb8Lookup.h"
#include "SeparationCall.h"
#include "SeparationLookup.h"

namespace halftone::seprgb8 {

enum class Rgb8Family { Plain, Thresh };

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

// Both input rows are one row and the factor is even: one two-node lookup per output pixel pair
// of band row 0, the input read once per pixel.
template <int N, Rgb8Family F>
void SeparateRgbSingleRow(const PreparedLut* const* luts, const uint32_t*, BandBuffer* band, uint32_t seed,
                          int32_t pixelOffset, int32_t elementSize, int32_t factor, const uint8_t*** rows,
                          const uint8_t* const* attributeRows, int32_t intentOffset, int32_t firstPixel,
                          int32_t endPixel) {
  OutputRows<N, 1> out;
  if (!out.Fetch(band)) {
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
    FamilyState<F> family(luts);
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
        TwoNodeLanes<N>(nodes[cls], at, jitter, (s >> 22) & 1u, lanes);
        if constexpr (F == Rgb8Family::Thresh) {
          family.template Substitute<N>(lanes, cls, at, nodes[cls], family.Matches(colour, cls));
          family.colour = colour;
          family.colourClass = cls;
        }
        const bool pairFits = p + 1 < stride;
        for (int m = 0; m < N; ++m) {
          const uint8_t value = InkOf(lanes, m);
          StorePair(out.plane[0][m], p, value, value, pairFits);
        }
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
  constexpr int kLanes = InkLayout<N>::kLanes;
  OutputRows<N, 2> out;
  if (!out.Fetch(band)) {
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
    FamilyState<F> family(luts);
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
        TwoNodeLanes<N>(nodes[cls], at, t, (s >> 22) & 1u, lanes);
        if constexpr (F == Rgb8Family::Thresh) {
          family.template Substitute<N>(lanes, cls, at, nodes[cls], family.uniform && family.Matches(mean, cls));
          family.colour = pixel[0];
          family.colourClass = cls;
          family.uniform = pixel[0] == pixel[1] && pixel[0] == pixel[2] && pixel[0] == pixel[3];
        }
        for (int m = 0; m < N; ++m) {
          const uint8_t ink = InkOf(lanes, m);
          StorePair(out.plane[0][m], p, ink, ink, pairFits);
          StorePair(out.plane[1][m], p, ink, ink, pairFits);
        }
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
            EntryLanes<N>(SingleNode<N>(nodes[ClassOf(attribute[i])], PositionsOf(curve, pixel[i]), j), lanes[i]);
          }
        }
        for (int m = 0; m < N; ++m) {
          StorePair(out.plane[0][m], p, InkOf(lanes[0], m), InkOf(lanes[1], m), pairFits);
          StorePair(out.plane[1][m], p, InkOf(lanes[2], m), InkOf(lanes[3], m), pairFits);
        }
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
    FamilyState<F> family(luts);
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
