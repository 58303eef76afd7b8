#pragma once
// One body per member kind of the CMYK 8-bit separation families, over the ink count N and the
// blank-ink rule, and the threshold step of the policy Threshold. Each is instantiated into the
// dispatch tables; nothing tests N at run time.
#include <cstdint>

#include "LutPacking.h"
#include "PreparedLut.h"
#include "SeparationCall.h"
#include "SeparationLookup.h"
#include "ThresholdResample.h"

namespace halftone::sepcmyk8 {

inline constexpr int32_t kHalvingFactor = 0x20001; // one output column from two input pixels

// The designated ink of the blank-ink rule, or -1; an index the band cannot hold counts as -1.
template <int N, bool Blank>
inline int BlankInk(const BandBuffer* band) {
  if constexpr (Blank) {
    return band->ink10Index >= 0 && band->ink10Index < N ? band->ink10Index : -1;
  } else {
    return -1;
  }
}

// Both input rows are one row and the factor is even: one four-sample lookup per output pixel
// pair of band row 0, the input read once per pixel.
template <int N, bool Blank, class Threshold = NoThreshold>
void SeparateSingleRow(const PreparedLut* const* luts, const uint32_t*, BandBuffer* band, uint32_t seed,
                       int32_t pixelOffset, int32_t elementSize, int32_t factor, const uint8_t*** rows,
                       const uint8_t* const* attributeRows, int32_t intentOffset, int32_t firstPixel,
                       int32_t endPixel) {
  OutputRows<N, 1> out;
  if (!out.Fetch(band)) {
    return;
  }
  const bool fits = RecordSpan(band, int64_t{factor} * firstPixel, int64_t{factor} * endPixel);
  InputCursor<4> in(*rows, attributeRows, pixelOffset, elementSize, intentOffset);
  if (firstPixel > 0) {
    in.Advance(firstPixel);
  }
  if (fits && factor > 0) { // a pixel is read on its first pair, so without pairs nothing is read
    const int blankInk = BlankInk<N, Blank>(band);
    Threshold resample(luts);
    const uint32_t* curve = luts[0]->preTable;
    const uint32_t* nodes[2] = {luts[0]->denseLut, luts[1]->denseLut};
    const int32_t stride = band->stride;
    uint32_t s = seed;
    uint32_t lastJitter = s >> 26;
    for (int32_t x = firstPixel; x < endPixel; ++x) {
      uint32_t base[4];
      uint32_t any = 0;
      uint64_t key = 0;
      for (int c = 0; c < 4; ++c) {
        const uint8_t value = in.channel[c][in.highByte];
        any |= value;
        key |= uint64_t{value} << (16 * c);
        base[c] = curve[value];
      }
      const uint8_t attribute = *in.attribute[0];
      in.AdvanceBytes(in.pixelBytes, in.attributeBytes);
      const bool blank = blankInk >= 0 && any == 0 && (attribute & kBlankStopBits) == 0;
      const int lutClass = ClassOf(attribute);
      const uint32_t* table = nodes[lutClass];
      for (int32_t i = 0; i < factor; i += 2) {
        const int32_t p = factor * x + i;
        uint32_t jitter;
        if (p & 2) {
          jitter = lastJitter ^ 32u;
        } else {
          jitter = s >> 26;
          lastJitter = jitter;
        }
        const uint32_t grid[4] = {base[0] + jitter, base[1] + jitter, base[2] + jitter, base[3] + jitter};
        uint32_t lanes[InkLayout<N>::kLanes];
        LookupLanes<N, 4>(table, grid, (s >> 21) & 3u, lanes);
        resample.template Smooth<N>(table, grid, jitter, key, lutClass, [] { return true; }, lanes); // one pixel
        const bool pairFits = p + 1 < stride;
        for (int m = 0; m < N; ++m) {
          const uint8_t value = blank && m == blankInk ? 0 : InkOf(lanes, m);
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
// shares one four-sample lookup at its average, any other gets a two-sample lookup per pixel.
// Aux: pixels with the auxiliary bit take their user colour table entry instead.
template <int N, bool Blank, bool Aux, class Threshold = NoThreshold>
void SeparateTwoRow(const PreparedLut* const* luts, const uint32_t* auxTable, BandBuffer* band, uint32_t seed,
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
  InputCursor<8> in(*rows, attributeRows, pixelOffset, elementSize, intentOffset);
  if (firstPixel > 0) {
    in.Advance(firstPixel);
  }
  if (fits) {
    const int blankInk = BlankInk<N, Blank>(band);
    Threshold resample(luts);
    const uint32_t* curve = luts[0]->preTable;
    const uint32_t* nodes[2] = {luts[0]->denseLut, luts[1]->denseLut};
    const int32_t stride = band->stride;
    const int32_t last = static_cast<int32_t>(end);
    const int32_t unit = factor == 1 ? 2 : 1;
    const ptrdiff_t unitBytes = unit * in.pixelBytes;
    const ptrdiff_t unitAttributeBytes = unit * in.attributeBytes;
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
      // Pixels in the order (A, x), (A, x'), (B, x), (B, x').
      const uint64_t pixel[4] = {PixelLanes(in.channel, in.highByte), PixelLanes(in.channel, next + in.highByte),
                                 PixelLanes(in.channel + 4, in.highByte),
                                 PixelLanes(in.channel + 4, next + in.highByte)};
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
        const uint32_t roundIn = (s >> 23) & 3u;
        const uint32_t jitter = t >> 1;
        const uint64_t mean = BlockMean(pixel, roundIn);
        const uint32_t grid[4] = {curve[LaneValue(mean, 0)] + jitter, curve[LaneValue(mean, 1)] + jitter,
                                  curve[LaneValue(mean, 2)] + jitter, curve[LaneValue(mean, 3)] + jitter};
        uint32_t lanes[kLanes];
        const int lutClass = ClassOf(attribute[0]);
        LookupLanes<N, 4>(nodes[lutClass], grid, (s >> 21) & 3u, lanes);
        const auto uniform = [&] { return pixel[0] == pixel[1] && pixel[0] == pixel[2] && pixel[0] == pixel[3]; };
        resample.template Smooth<N>(nodes[lutClass], grid, jitter, mean, lutClass, uniform, lanes);
        const bool blank = blankInk >= 0 && mean == 0 && (attribute[0] & kBlankStopBits) == 0;
        for (int m = 0; m < N; ++m) {
          const uint8_t ink = blank && m == blankInk ? 0 : InkOf(lanes, m);
          StorePair(out.plane[0][m], p, ink, ink, pairFits);
          StorePair(out.plane[1][m], p, ink, ink, pairFits);
        }
      } else {
        resample.Edge();
        // A block that is not shared is likely followed by another: start fetching the nodes
        // the next step's own lookups of (A, x) and (B, x) will read (only inputs it reads).
        if (p + 2 < last) {
          const uint32_t nextT = ((p + 2) & 2) ? lastDrawn ^ 64u : NextState(s) >> 25;
          for (int r = 0; r < 2; ++r) {
            const uint64_t nextPixel = PixelLanes(in.channel + 4 * r, in.highByte);
            const uint32_t grid[4] = {curve[LaneValue(nextPixel, 0)] + nextT, curve[LaneValue(nextPixel, 1)] + nextT,
                                      curve[LaneValue(nextPixel, 2)] + nextT, curve[LaneValue(nextPixel, 3)] + nextT};
            const uint32_t* table = nodes[ClassOf(in.attribute[r][0])];
            __builtin_prefetch(table + static_cast<size_t>(NodeIndex(grid, 0)) * InkLayout<N>::kWords);
            __builtin_prefetch(table + static_cast<size_t>(NodeIndex(grid, 128)) * InkLayout<N>::kWords);
          }
        }
        const uint32_t rounding = (s >> 22) & 1u;
        uint32_t lanes[4][kLanes];
        for (int i = 0; i < 4; ++i) {
          if ((i & 1) && !straddle) { // a single-pixel step repeats (A, x) and (B, x)
            for (int k = 0; k < kLanes; ++k) {
              lanes[i][k] = lanes[i - 1][k];
            }
            continue;
          }
          if (Aux && (attribute[i] & kAuxBit)) {
            EntryLanes<N>(auxTable + static_cast<size_t>(LaneValue(pixel[i], 3)) * InkLayout<N>::kWords, lanes[i]);
          } else {
            const uint32_t grid[4] = {curve[LaneValue(pixel[i], 0)] + t, curve[LaneValue(pixel[i], 1)] + t,
                                      curve[LaneValue(pixel[i], 2)] + t, curve[LaneValue(pixel[i], 3)] + t};
            LookupLanes<N, 2>(nodes[ClassOf(attribute[i])], grid, rounding, lanes[i]);
          }
        }
        bool blank[4] = {false, false, false, false};
        if (blankInk >= 0) {
          for (int i = 0; i < 4; ++i) {
            blank[i] = pixel[i] == 0 && (attribute[i] & kBlankStopBits) == 0;
          }
        }
        for (int m = 0; m < N; ++m) {
          uint8_t ink[4];
          for (int i = 0; i < 4; ++i) {
            ink[i] = blank[i] && m == blankInk ? 0 : InkOf(lanes[i], m);
          }
          StorePair(out.plane[0][m], p, ink[0], ink[1], pairFits);
          StorePair(out.plane[1][m], p, ink[2], ink[3], pairFits);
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
// of a row merged by their mean, or through the pair curves when the band asks for it.
template <int N, class Threshold = NoThreshold>
void SeparateScaled(const PreparedLut* const* luts, const uint32_t*, BandBuffer* band, uint32_t seed,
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
  InputCursor<8> in(*rows, attributeRows, pixelOffset, elementSize, intentOffset);
  if (firstPixel > 0) {
    in.Advance(firstPixel);
  }
  if (fits) {
    const bool pairMean = band->halfWidthEdge != 0;
    Threshold resample(luts);
    const uint32_t* curve = luts[0]->preTable;
    const uint32_t* nodes[2] = {luts[0]->denseLut, luts[1]->denseLut};
    // The curves are i32 in the record and read as the u32 tables the pair lookup takes.
    const uint32_t* pairCurve[2] = {reinterpret_cast<const uint32_t*>(luts[0]->doubleGammaCurve),
                                    reinterpret_cast<const uint32_t*>(luts[1]->doubleGammaCurve)};
    const uint32_t* pairInverse[2] = {reinterpret_cast<const uint32_t*>(luts[0]->inverseDoubleGammaCurve),
                                      reinterpret_cast<const uint32_t*>(luts[1]->inverseDoubleGammaCurve)};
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
      const uint64_t pixel[4] = {PixelLanes(in.channel, in.highByte), PixelLanes(in.channel, next + in.highByte),
                                 PixelLanes(in.channel + 4, in.highByte),
                                 PixelLanes(in.channel + 4, next + in.highByte)};
      const uint8_t attribute[4] = {in.attribute[0][0], in.attribute[0][nextAttribute], in.attribute[1][0],
                                    in.attribute[1][nextAttribute]};
      bool shared = BlockIsClose(pixel);
      const int class1 = ClassOf(attribute[0]) + ClassOf(attribute[1]) + ClassOf(attribute[2]) + ClassOf(attribute[3]);
      shared = shared && (class1 == 0 || class1 == 4);
      in.AdvanceBytes(2 * next, 2 * nextAttribute);
      if (shared) {
        const uint32_t roundIn = (s >> 23) & 3u;
        const uint32_t jitter = t >> 1;
        const uint64_t mean = BlockMean(pixel, roundIn);
        const uint32_t grid[4] = {curve[LaneValue(mean, 0)] + jitter, curve[LaneValue(mean, 1)] + jitter,
                                  curve[LaneValue(mean, 2)] + jitter, curve[LaneValue(mean, 3)] + jitter};
        uint32_t lanes[kLanes];
        const int lutClass = ClassOf(attribute[0]);
        LookupLanes<N, 4>(nodes[lutClass], grid, (s >> 21) & 3u, lanes);
        const auto uniform = [&] { return pixel[0] == pixel[1] && pixel[0] == pixel[2] && pixel[0] == pixel[3]; };
        resample.template Smooth<N>(nodes[lutClass], grid, jitter, mean, lutClass, uniform, lanes);
        for (int m = 0; m < N; ++m) {
          out.plane[0][m][p] = InkOf(lanes, m);
          out.plane[1][m][p] = InkOf(lanes, m);
        }
      } else {
        resample.Edge();
        // As in the two-row walk: fetch ahead the nodes of the next column's four pixels.
        if (p + 1 < end) {
          const uint32_t nextT = ((p + 1) & 1) ? lastDrawn ^ 64u : NextState(s) >> 25;
          for (int i = 0; i < 4; ++i) {
            const ptrdiff_t offset = (i & 1) ? next : 0;
            const uint64_t nextPixel = PixelLanes(in.channel + 4 * (i / 2), offset + in.highByte);
            const uint32_t grid[4] = {curve[LaneValue(nextPixel, 0)] + nextT, curve[LaneValue(nextPixel, 1)] + nextT,
                                      curve[LaneValue(nextPixel, 2)] + nextT, curve[LaneValue(nextPixel, 3)] + nextT};
            const uint32_t* table = nodes[ClassOf(in.attribute[i / 2][(i & 1) ? nextAttribute : 0])];
            __builtin_prefetch(table + static_cast<size_t>(NodeIndex(grid, 0)) * InkLayout<N>::kWords);
            __builtin_prefetch(table + static_cast<size_t>(NodeIndex(grid, 128)) * InkLayout<N>::kWords);
          }
        }
        const uint32_t rounding = (s >> 22) & 1u;
        uint32_t lanes[4][kLanes];
        for (int i = 0; i < 4; ++i) {
          const uint32_t grid[4] = {curve[LaneValue(pixel[i], 0)] + t, curve[LaneValue(pixel[i], 1)] + t,
                                    curve[LaneValue(pixel[i], 2)] + t, curve[LaneValue(pixel[i], 3)] + t};
          LookupLanes<N, 2>(nodes[ClassOf(attribute[i])], grid, rounding, lanes[i]);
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

} // namespace halftone::sepcmyk8
