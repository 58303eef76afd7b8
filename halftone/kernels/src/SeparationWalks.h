#pragma once
// One body per member kind of the CMYK 8-bit separation families, over the ink count N and the
// blank-ink rule, and the threshold step of the policy Threshold. Each is instantiated into the
// dispatch tables; nothing tests N at run time. The frames of the walks are shared with the RGB
// walks (SeparationSteps.h); the lookups here are the four-channel ones.
#include <cstdint>

#include "LutPacking.h"
#include "PreparedLut.h"
#include "KernelIsa.h"
#include "SeparationCall.h"
#include "SeparationLookup.h"
#include "SeparationRunCall.h"
#include "SeparationSteps.h"
#include "ThresholdResample.h"

namespace halftone::sepcmyk8 {

// The designated ink of the blank-ink rule, or -1; an index the band cannot hold counts as -1.
template <int N, bool Blank>
inline int BlankInk(const BandBuffer* band) {
  if constexpr (Blank) {
    return band->ink10Index >= 0 && band->ink10Index < N ? band->ink10Index : -1;
  } else {
    return -1;
  }
}

// The four grid positions of a colour through the pre-table, each moved by the jitter.
SEP8_INLINE void GridOf(const uint32_t* curve, uint64_t colour, uint32_t jitter, uint32_t grid[4]) {
  for (int c = 0; c < 4; ++c) {
    grid[c] = curve[LaneValue(colour, c)] + jitter;
  }
}

// The four-sample lookup of a block one lookup serves: at its mean with half the step's jitter,
// then the threshold step. Gives the mean.
template <int N, class Threshold>
SEP8_INLINE uint64_t MeanLanes(const BlockStep& step, const uint32_t* curve, const uint32_t* const* nodes,
                          Threshold& resample, uint32_t lanes[InkLayout<N>::kLanes]) {
  const uint64_t* pixel = step.pixel;
  const uint32_t jitter = step.t >> 1;
  const uint64_t mean = BlockMean(pixel, (step.s >> 23) & 3u);
  uint32_t grid[4];
  GridOf(curve, mean, jitter, grid);
  const int lutClass = ClassOf(step.attribute[0]);
  LookupLanes<N, 4>(nodes[lutClass], grid, (step.s >> 21) & 3u, lanes);
  const auto uniform = [&] { return pixel[0] == pixel[1] && pixel[0] == pixel[2] && pixel[0] == pixel[3]; };
  resample.template Smooth<N>(nodes[lutClass], grid, jitter, mean, lutClass, uniform, lanes);
  return mean;
}

// Both input rows are one row and the factor is even: one four-sample lookup per output pixel
// pair of band row 0, the input read once per pixel. Isa: the vector run that makes the walk's
// whole chunks first.
template <int N, bool Blank, class Threshold = NoThreshold, KernelIsa Isa = KernelIsa::Scalar>
void SeparateSingleRow(const PreparedLut* const* luts, const uint32_t*, BandBuffer* band, uint32_t seed,
                       int32_t pixelOffset, int32_t elementSize, int32_t factor, const uint8_t*** rows,
                       const uint8_t* const* attributeRows, int32_t intentOffset, int32_t firstPixel,
                       int32_t endPixel) {
  WalkOutput<N, 1> out;
  if (!out.Open(band, int64_t{factor} * firstPixel, int64_t{factor} * endPixel)) {
    return;
  }
  auto in = CursorAt<InputCursor<4>>(*rows, attributeRows, pixelOffset, elementSize, intentOffset, firstPixel);
  if (out.fits && factor > 0) { // a pixel is read on its first pair, so without pairs nothing is read
    const int blankInk = BlankInk<N, Blank>(band);
    Threshold resample(luts);
    const uint32_t* curve = luts[0]->preTable;
    const uint32_t* nodes[2] = {luts[0]->denseLut, luts[1]->denseLut};
    struct Pixel {
      uint32_t base[4];
      uint64_t key;
      bool blank;
      int lutClass;
      const uint32_t* table;
    };
    const auto read = [&](uint8_t attribute) SEP8_STEP {
      Pixel pixel{};
      uint32_t any = 0;
      for (int c = 0; c < 4; ++c) {
        const uint8_t value = in.channel[c][in.highByte];
        any |= value;
        pixel.key |= uint64_t{value} << (16 * c);
        pixel.base[c] = curve[value];
      }
      pixel.blank = blankInk >= 0 && any == 0 && (attribute & kBlankStopBits) == 0;
      pixel.lutClass = ClassOf(attribute);
      pixel.table = nodes[pixel.lutClass];
      return pixel;
    };
    const auto pair = [&](const Pixel& pixel, int32_t p, uint32_t s, uint32_t jitter, bool pairFits) SEP8_STEP {
      const uint32_t* table = pixel.table;
      const uint32_t grid[4] = {pixel.base[0] + jitter, pixel.base[1] + jitter, pixel.base[2] + jitter,
                                pixel.base[3] + jitter};
      uint32_t lanes[InkLayout<N>::kLanes];
      LookupLanes<N, 4>(table, grid, (s >> 21) & 3u, lanes);
      resample.template Smooth<N>(table, grid, jitter, pixel.key, pixel.lutClass, [] { return true; }, lanes);
      for (int m = 0; m < N; ++m) {
        const uint8_t value = pixel.blank && m == blankInk ? 0 : InkOf(lanes, m);
        StorePair(out.plane[0][m], p, value, value, pairFits);
      }
    };
    int32_t x = firstPixel;
    uint32_t s = seed;
    uint32_t drawn = seed >> 26;
    if constexpr (seprun::kHasRuns<Isa>) {
      constexpr int32_t kLanes = seprun::RunLanes(Isa);
      const int32_t pace = SingleRowPace(factor);
      const int32_t chunks = pace < 0 ? 0 : (endPixel - firstPixel) * pace / kLanes;
      if (chunks > 0) {
        // The run draws the jitter of the two-row walks (s >> 25) and halves it as this walk does.
        seprun::Run run = RunFromWalk<4, 1>(in, out, luts, nullptr, factor * firstPixel, s, seed >> 25);
        run.pace = pace;
        run.blankInk = blankInk;
        run.smooth = resample.template Hook<N>();
        seprun::Cmyk8Runs<Isa>(N).singleRow(run, chunks);
        CursorAfterRun<4, 1>(in, run);
        x += chunks * kLanes / pace;
        s = run.state.s;
        drawn = run.state.last >> 1;
      }
    }
    SingleRowSteps<26>(in, out, factor, x, endPixel, band->stride, s, drawn, read, pair);
  }
  in.StoreBack(*rows);
}

// Two rows (or one, with an odd factor) in steps of two output columns: a smooth 2x2 block
// shares one four-sample lookup at its average, any other gets a two-sample lookup per pixel.
// Aux: pixels with the auxiliary bit take their user colour table entry instead.
template <int N, bool Blank, bool Aux, class Threshold = NoThreshold, KernelIsa Isa = KernelIsa::Scalar>
void SeparateTwoRow(const PreparedLut* const* luts, const uint32_t* auxTable, BandBuffer* band, uint32_t seed,
                    int32_t pixelOffset, int32_t elementSize, int32_t factor, const uint8_t*** rows,
                    const uint8_t* const* attributeRows, int32_t intentOffset, int32_t firstPixel,
                    int32_t endPixel) {
  constexpr int kLanes = InkLayout<N>::kLanes;
  WalkOutput<N, 2> out;
  const int64_t end = int64_t{factor} * endPixel;
  if (!out.Open(band, int64_t{factor} * firstPixel, end)) {
    return;
  }
  auto in = CursorAt<InputCursor<8>>(*rows, attributeRows, pixelOffset, elementSize, intentOffset, firstPixel);
  if (out.fits) {
    const int blankInk = BlankInk<N, Blank>(band);
    Threshold resample(luts);
    const uint32_t* curve = luts[0]->preTable;
    const uint32_t* nodes[2] = {luts[0]->denseLut, luts[1]->denseLut};
    const int32_t last = static_cast<int32_t>(end);
    const auto body = [&](const BlockStep& step, const StepJitter<25>& jitters) SEP8_STEP {
      const int32_t p = step.p;
      const uint32_t s = step.s;
      const uint64_t* pixel = step.pixel;
      const uint8_t* attribute = step.attribute;
      if (step.shared) {
        uint32_t lanes[kLanes];
        const uint64_t mean = MeanLanes<N>(step, curve, nodes, resample, lanes);
        const bool blank = blankInk >= 0 && mean == 0 && (attribute[0] & kBlankStopBits) == 0;
        for (int m = 0; m < N; ++m) {
          const uint8_t ink = blank && m == blankInk ? 0 : InkOf(lanes, m);
          StorePair(out.plane[0][m], p, ink, ink, step.pairFits);
          StorePair(out.plane[1][m], p, ink, ink, step.pairFits);
        }
        return;
      }
      resample.Edge();
      // A block that is not shared is likely followed by another: start fetching the nodes the
      // next step's own lookups of (A, x) and (B, x) will read (only inputs it reads).
      if (p + 2 < last) {
        const uint32_t nextT = jitters.Peek(((p + 2) & 2) != 0, s);
        for (int r = 0; r < 2; ++r) {
          uint32_t grid[4];
          GridOf(curve, in.Colour(r, 0), nextT, grid);
          const uint32_t* table = nodes[ClassOf(in.attribute[r][0])];
          __builtin_prefetch(table + static_cast<size_t>(NodeIndex(grid, 0)) * InkLayout<N>::kWords);
          __builtin_prefetch(table + static_cast<size_t>(NodeIndex(grid, 128)) * InkLayout<N>::kWords);
        }
      }
      const uint32_t rounding = (s >> 22) & 1u;
      uint32_t lanes[4][kLanes];
      for (int i = 0; i < 4; ++i) {
        if (RepeatsColumn(lanes, i, step.straddle)) { // a single-pixel step repeats (A, x) and (B, x)
          continue;
        }
        if (Aux && (attribute[i] & kAuxBit)) {
          AuxLanes<N>(auxTable, LaneValue(pixel[i], 3), lanes[i]);
        } else {
          uint32_t grid[4];
          GridOf(curve, pixel[i], step.t, grid);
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
        StorePair(out.plane[0][m], p, ink[0], ink[1], step.pairFits);
        StorePair(out.plane[1][m], p, ink[2], ink[3], step.pairFits);
      }
    };
    int32_t p = static_cast<int32_t>(int64_t{factor} * firstPixel);
    uint32_t s = seed;
    uint32_t drawn = seed >> 25;
    if constexpr (seprun::kHasRuns<Isa>) {
      constexpr int32_t kLanes = seprun::RunLanes(Isa);
      const int32_t pace = TwoRowPace(factor);
      const int32_t chunks = pace < 0 ? 0 : (last - p) / (2 * kLanes);
      if (chunks > 0) {
        seprun::Run run = RunFromWalk<4, 2>(in, out, luts, auxTable, p, s, drawn);
        run.pace = pace;
        run.blankInk = blankInk;
        run.aux = Aux ? 1 : 0;
        run.smooth = resample.template Hook<N>();
        seprun::Cmyk8Runs<Isa>(N).twoRow(run, chunks);
        CursorAfterRun<4, 2>(in, run);
        p = run.state.p;
        s = run.state.s;
        drawn = run.state.last;
      }
    }
    TwoRowSteps<Aux>(in, out, factor, p, last, band->stride, s, drawn, body);
  }
  in.StoreBack(*rows);
}

// The factor 0x20001: one output column of both band rows from two input pixels, the two values
// of a row merged by their mean, or through the pair curves when the band asks for it.
template <int N, class Threshold = NoThreshold, KernelIsa Isa = KernelIsa::Scalar>
void SeparateScaled(const PreparedLut* const* luts, const uint32_t*, BandBuffer* band, uint32_t seed,
                    int32_t pixelOffset, int32_t elementSize, int32_t factor, const uint8_t*** rows,
                    const uint8_t* const* attributeRows, int32_t intentOffset, int32_t firstPixel,
                    int32_t endPixel) {
  constexpr int kLanes = InkLayout<N>::kLanes;
  WalkOutput<N, 2> out;
  if (!out.OpenScaled(band, factor, firstPixel, endPixel)) {
    return;
  }
  auto in = CursorAt<InputCursor<8>>(*rows, attributeRows, pixelOffset, elementSize, intentOffset, firstPixel);
  if (out.fits) {
    const int32_t end = endPixel / 2;
    const bool pairMean = band->halfWidthEdge != 0;
    Threshold resample(luts);
    const uint32_t* curve = luts[0]->preTable;
    const uint32_t* nodes[2] = {luts[0]->denseLut, luts[1]->denseLut};
    const PairCurves pairs(luts);
    const auto body = [&](const BlockStep& step, const StepJitter<25>& jitters) SEP8_STEP {
      if (step.shared) {
        uint32_t lanes[kLanes];
        MeanLanes<N>(step, curve, nodes, resample, lanes);
        StoreColumn(out, step.p, lanes);
        return;
      }
      resample.Edge();
      // As in the two-row walk: fetch ahead the nodes of the next column's four pixels.
      if (step.p + 1 < end) {
        const uint32_t nextT = jitters.Peek(((step.p + 1) & 1) != 0, step.s);
        for (int i = 0; i < 4; ++i) {
          const ptrdiff_t offset = (i & 1) ? in.pixelBytes : 0;
          uint32_t grid[4];
          GridOf(curve, in.Colour(i / 2, offset), nextT, grid);
          const uint32_t* table = nodes[ClassOf(in.attribute[i / 2][(i & 1) ? in.attributeBytes : 0])];
          __builtin_prefetch(table + static_cast<size_t>(NodeIndex(grid, 0)) * InkLayout<N>::kWords);
          __builtin_prefetch(table + static_cast<size_t>(NodeIndex(grid, 128)) * InkLayout<N>::kWords);
        }
      }
      const uint32_t rounding = (step.s >> 22) & 1u;
      uint32_t lanes[4][kLanes];
      for (int i = 0; i < 4; ++i) {
        uint32_t grid[4];
        GridOf(curve, step.pixel[i], step.t, grid);
        LookupLanes<N, 2>(nodes[ClassOf(step.attribute[i])], grid, rounding, lanes[i]);
      }
      MergeColumn(out, step.p, lanes, step.attribute, pairMean, pairs);
    };
    int32_t p = firstPixel / 2;
    uint32_t s = seed;
    uint32_t drawn = seed >> 25;
    if constexpr (seprun::kHasRuns<Isa>) {
      constexpr int32_t kLanes = seprun::RunLanes(Isa);
      const int32_t chunks = (end - p) / kLanes;
      if (chunks > 0) {
        seprun::Run run = RunFromWalk<4, 2>(in, out, luts, nullptr, p, s, drawn);
        run.pace = 0;
        run.pairMean = pairMean ? 1 : 0;
        run.smooth = resample.template Hook<N>();
        seprun::Cmyk8Runs<Isa>(N).scaled(run, chunks);
        CursorAfterRun<4, 2>(in, run);
        p = run.state.p;
        s = run.state.s;
        drawn = run.state.last;
      }
    }
    ScaledSteps(in, out, p, end, s, drawn, body);
  }
  in.StoreBack(*rows);
}

} // namespace halftone::sepcmyk8
