#pragma once
// One body per member kind of the separation families with 16-bit ink planes, over the ink
// count N and the input family In (Cmyk16Input, Rgb16Input): the two families walk their pixels
// alike and differ only in the node numbers and the lookup shapes In names. Each body is
// instantiated into the dispatch tables; nothing tests N or the family at run time.
#include <cstdint>

#include "KernelIsa.h"
#include "PreparedLut.h"
#include "SeparationCall.h"
#include "SeparationRunCall.h"
#include "SeparationRuns.h"
#include "Separation16Input.h"

namespace halftone::sep16 {

inline constexpr int32_t kHalvingFactor = 0x20001; // one output column from two input pixels

using sepcmyk8::RecordSpan;

// The jitter word of a step: a fresh base from the state where `toggle` is clear, else the held
// base with its top bit flipped.
SEP16_INLINE uint32_t StepJitter(bool toggle, uint32_t x, uint32_t& held) {
  if (toggle) {
    return held ^ 0x8000u;
  }
  held = (x >> 16) & 0xFFFEu;
  return held;
}

template <class In>
SEP16_INLINE void Positions(const uint32_t* curve, const uint32_t v[In::kChannels], uint32_t g[In::kChannels]) {
  for (int c = 0; c < In::kChannels; ++c) {
    g[c] = CurvePosition(curve, v[c]);
  }
}

inline bool Close(uint32_t a, uint32_t b) { return a - b + kCloseness <= 2 * kCloseness; }

// The block (0, 0), (0, 1), (1, 0), (1, 1) is smooth when (0, 0) is close to (1, 1) and (0, 1) to
// (0, 0) and to (1, 0) in every channel, and all four intent values are of one class.
template <class In>
SEP16_INLINE bool BlockIsFlat(const uint32_t v[4][In::kChannels], const uint32_t t[4]) {
  bool close = true;
  for (int c = 0; c < In::kChannels; ++c) {
    close = close && Close(v[0][c], v[3][c]) && Close(v[1][c], v[0][c]) && Close(v[1][c], v[2][c]);
  }
  const int class1 = ClassOf(t[0]) + ClassOf(t[1]) + ClassOf(t[2]) + ClassOf(t[3]);
  return close && (class1 == 0 || class1 == 4);
}

template <class In>
SEP16_INLINE void BlockMean(const uint32_t v[4][In::kChannels], uint32_t rounding, uint32_t mean[In::kChannels]) {
  for (int c = 0; c < In::kChannels; ++c) {
    mean[c] = (v[0][c] + v[1][c] + v[2][c] + v[3][c] + rounding) >> 2;
  }
}

template <int N, int Rows>
SEP16_INLINE void StoreInks(const OutputRows16<N, Rows>& out, int r, int32_t p, const uint32_t* first, const uint32_t* second,
                      bool pairFits) {
  for (int m = 0; m < N; ++m) {
    StorePair16(out.plane[r][m], p, InkOf(first, m), InkOf(second, m), pairFits);
  }
}

// The walk's cursor, rows and tables as its vector run takes them, at column p with generator
// state x and held jitter base `held`.
template <class In, int N, int Rows, bool Wide>
seprun::Run RunFromWalk16(const Cursor16<In::kChannels, Rows, Wide>& in, const OutputRows16<N, Rows>& out,
                          const PreparedLut* const* luts, const uint32_t* auxTable, int32_t p, uint32_t x,
                          uint32_t held) {
  seprun::Run run{};
  for (int r = 0; r < Rows; ++r) {
    for (int c = 0; c < In::kChannels; ++c) {
      run.in.channel[In::kChannels * r + c] = in.channel[In::kChannels * r + c];
    }
    run.in.attribute[r] = in.intent[r];
    run.out.intent16[r] = out.intent[r];
    for (int m = 0; m < N; ++m) {
      run.out.plane16[r][m] = out.plane[r][m];
    }
  }
  // Packed: a row's four channels are the consecutive samples of each pixel.
  constexpr ptrdiff_t kSampleBytes = Wide ? 2 : 1;
  bool packed = In::kChannels == 4 && in.pixelBytes == 4 * kSampleBytes;
  for (int r = 0; r < Rows; ++r) {
    for (int c = 1; c < In::kChannels; ++c) {
      packed = packed && in.channel[In::kChannels * r + c] == in.channel[In::kChannels * r] + c * kSampleBytes;
    }
  }
  run.in.packed = packed ? 1 : 0;
  run.in.pixelBytes = in.pixelBytes;
  run.in.attributeBytes = in.intentBytes;
  run.in.wide = Wide ? 1 : 0;
  run.in.normalizeMask = in.normalizeMask;
  run.tables.curve = luts[0]->preTable;
  run.tables.nodes[0] = luts[0]->denseLut;
  run.tables.nodes[1] = luts[1]->denseLut;
  run.tables.aux = auxTable;
  run.state = {x, held, p};
  run.blankInk = -1;
  run.specialMode = 2;
  return run;
}

template <class In, int Rows, bool Wide>
void CursorAfterRun16(Cursor16<In::kChannels, Rows, Wide>& in, const seprun::Run& run) {
  for (int e = 0; e < In::kChannels * Rows; ++e) {
    in.channel[e] = run.in.channel[e];
  }
  for (int r = 0; r < Rows; ++r) {
    in.intent[r] = run.in.attribute[r];
  }
}

template <KernelIsa Isa, class In>
const seprun::Sep8RunRow& Runs16(int n) {
  if constexpr (In::kChannels == 4) {
    return seprun::Cmyk16Runs<Isa>(n);
  } else {
    return seprun::Rgb16Runs<Isa>(n);
  }
}

// Both input rows are one row and the factor is even: one smooth lookup per output pixel pair
// of band row 0, the input read once per pixel.
template <int N, class In, bool Wide, KernelIsa Isa>
void SingleRowWalk(const PreparedLut* const* luts, BandBuffer* band, const OutputRows16<N, 1>& out, uint32_t seed,
                   int32_t pixelOffset, int32_t factor, const uint8_t*** rows, const uint8_t* const* intentRows,
                   int32_t intentOffset, int32_t firstPixel, int32_t endPixel) {
  const bool fits = RecordSpan(band, int64_t{factor} * firstPixel, int64_t{factor} * endPixel);
  Cursor16<In::kChannels, 1, Wide> in(*rows, intentRows, pixelOffset, intentOffset, band->imageNormalize == 1);
  if (firstPixel > 0) {
    in.Advance(firstPixel);
  }
  if (fits && factor > 0) { // a pixel is read on its first pair, so without pairs nothing is read
    const uint32_t* curve = luts[0]->preTable;
    const uint32_t* nodes[2] = {luts[0]->denseLut, luts[1]->denseLut};
    const int32_t stride = band->stride;
    uint32_t x = seed;
    uint32_t held = (seed >> 16) & 0xFFFEu;
    int32_t q = firstPixel;
    if constexpr (seprun::kHasRuns<Isa>) {
      constexpr int32_t kLanes = seprun::RunLanes(Isa);
      const int32_t pace = sepcmyk8::SingleRowPace(factor);
      const int32_t chunks = pace < 0 ? 0 : (endPixel - firstPixel) * pace / kLanes;
      if (chunks > 0) {
        seprun::Run run = RunFromWalk16<In>(in, out, luts, nullptr, factor * firstPixel, x, held);
        run.pace = pace;
        Runs16<Isa, In>(N).singleRow(run, chunks);
        CursorAfterRun16<In>(in, run);
        q += chunks * kLanes / pace;
        x = run.state.s;
        held = run.state.last;
      }
    }
    for (; q < endPixel; ++q) {
      uint32_t v[In::kChannels];
      in.Read(0, 0, v);
      const uint32_t t = in.Intent(0, 0);
      in.Advance(1);
      uint32_t g[In::kChannels];
      Positions<In>(curve, v, g);
      const uint32_t* table = nodes[ClassOf(t)];
      for (int32_t k = 0; k < factor; k += 2) {
        const int32_t p = factor * q + k;
        const uint32_t j = StepJitter((p & 2) != 0, x, held) >> In::kSmoothJitterShift;
        uint32_t inks[kWords<N>];
        Lookup<N, In, In::kSmoothSamples>(table, g, j, In::SmoothRounding(x), inks);
        // An odd factor (never dispatched here) would reach column p + 1 = stride.
        const bool pairFits = p + 1 < stride;
        StoreInks<N, 1>(out, 0, p, inks, inks, pairFits);
        if (out.intent[0] != nullptr) {
          StorePair16(out.intent[0], p, t, t, pairFits);
        }
        x = NextState(x);
      }
    }
  }
  in.StoreBack(*rows);
}

// Two rows (or one, with an odd factor) in blocks of two output columns of both band rows: a
// smooth block shares one smooth lookup at its mean, any other gets an edge lookup per sample.
// Aux: samples whose intent value has the user colour bit take their user colour table entry.
template <int N, class In, bool Aux, bool Wide, KernelIsa Isa>
void TwoRowWalk(const PreparedLut* const* luts, const uint32_t* auxTable, BandBuffer* band,
                const OutputRows16<N, 2>& out, uint32_t seed, int32_t pixelOffset, int32_t factor,
                const uint8_t*** rows, const uint8_t* const* intentRows, int32_t intentOffset, int32_t firstPixel,
                int32_t endPixel) {
  constexpr int C = In::kChannels;
  const int64_t start = int64_t{factor} * firstPixel;
  const int64_t end = int64_t{factor} * endPixel;
  const bool fits = RecordSpan(band, start, end);
  Cursor16<C, 2, Wide> in(*rows, intentRows, pixelOffset, intentOffset, band->imageNormalize == 1);
  if (firstPixel > 0) {
    in.Advance(firstPixel);
  }
  if (fits) {
    const uint32_t* curve = luts[0]->preTable;
    const uint32_t* nodes[2] = {luts[0]->denseLut, luts[1]->denseLut};
    const int32_t stride = band->stride;
    const int32_t last = static_cast<int32_t>(end) - 1;
    const int32_t unit = factor == 1 ? 2 : 1;
    int32_t owed = factor;
    uint32_t x = seed;
    uint32_t held = (seed >> 16) & 0xFFFEu;
    int32_t p = static_cast<int32_t>(start);
    if constexpr (seprun::kHasRuns<Isa>) {
      constexpr int32_t kLanes = seprun::RunLanes(Isa);
      const int32_t pace = sepcmyk8::TwoRowPace(factor);
      const int32_t chunks = pace < 0 ? 0 : static_cast<int32_t>((end - start) / (2 * kLanes));
      if (chunks > 0) {
        seprun::Run run = RunFromWalk16<In>(in, out, luts, auxTable, p, x, held);
        run.pace = pace;
        run.aux = Aux ? 1 : 0;
        Runs16<Isa, In>(N).twoRow(run, chunks);
        CursorAfterRun16<In>(in, run);
        p = run.state.p;
        x = run.state.s;
        held = run.state.last;
      }
    }
    for (; p <= last; p += 2) {
      const uint32_t jitter = StepJitter((p & 2) != 0, x, held);
      // A straddling block takes column p + 1 from the next input pixel.
      const bool straddle = owed < 2 && p != last;
      const ptrdiff_t next = straddle ? 1 : 0;
      uint32_t v[4][C];
      in.Read(0, 0, v[0]);
      in.Read(0, next, v[1]);
      in.Read(1, 0, v[2]);
      in.Read(1, next, v[3]);
      const uint32_t t[4] = {in.Intent(0, 0), in.Intent(0, next), in.Intent(1, 0), in.Intent(1, next)};
      bool flat = BlockIsFlat<In>(v, t);
      if constexpr (Aux) {
        flat = flat && ((t[0] | t[1] | t[2] | t[3]) & ATTR_AUX_BIT) == 0;
      }
      owed -= 2;
      if (owed <= 0) {
        in.Advance(unit);
        owed += unit * factor;
      }
      const bool pairFits = p + 1 < stride;
      if (flat) {
        uint32_t mean[C];
        BlockMean<In>(v, (x >> 23) & 3u, mean);
        uint32_t g[C];
        Positions<In>(curve, mean, g);
        uint32_t inks[kWords<N>];
        Lookup<N, In, In::kSmoothSamples>(nodes[ClassOf(t[0])], g, jitter >> In::kSmoothJitterShift,
                                          In::SmoothRounding(x), inks);
        StoreInks<N, 2>(out, 0, p, inks, inks, pairFits);
        StoreInks<N, 2>(out, 1, p, inks, inks, pairFits);
      } else {
        const uint32_t j = jitter >> In::kEdgeJitterShift;
        const uint32_t rounding = In::EdgeRounding(x);
        uint32_t inks[4][kWords<N>];
        const uint32_t* sample[4];
        for (int i = 0; i < 4; ++i) {
          if ((i & 1) && !straddle) { // a one-pixel block repeats (r, 0)
            sample[i] = sample[i - 1];
            continue;
          }
          if (Aux && (t[i] & ATTR_AUX_BIT)) {
            sample[i] = UserColour<N>(auxTable, v[i][In::kAuxChannel], inks[i]);
            continue;
          }
          uint32_t g[C];
          Positions<In>(curve, v[i], g);
          Lookup<N, In, In::kEdgeSamples>(nodes[ClassOf(t[i])], g, j, rounding, inks[i]);
          sample[i] = inks[i];
        }
        StoreInks<N, 2>(out, 0, p, sample[0], sample[1], pairFits);
        StoreInks<N, 2>(out, 1, p, sample[2], sample[3], pairFits);
      }
      if (out.intent[0] != nullptr) {
        StorePair16(out.intent[0], p, t[0], t[1], pairFits);
        StorePair16(out.intent[1], p, t[2], t[3], pairFits);
      }
      x = NextState(x);
    }
  }
  in.StoreBack(*rows);
}

// The factor 0x20001: one output column of both band rows from two input pixels of each row,
// a row's two edge lookups merged by their truncated mean.
template <int N, class In, bool Wide, KernelIsa Isa>
void ScaledWalk(const PreparedLut* const* luts, BandBuffer* band, const OutputRows16<N, 2>& out, uint32_t seed,
                int32_t pixelOffset, const uint8_t*** rows, const uint8_t* const* intentRows, int32_t intentOffset,
                int32_t firstPixel, int32_t endPixel) {
  constexpr int C = In::kChannels;
  const int32_t start = firstPixel / 2;
  const int32_t end = endPixel / 2;
  const bool fits = RecordSpan(band, start, end);
  Cursor16<C, 2, Wide> in(*rows, intentRows, pixelOffset, intentOffset, band->imageNormalize == 1);
  if (firstPixel > 0) {
    in.Advance(firstPixel);
  }
  if (fits) {
    const uint32_t* curve = luts[0]->preTable;
    const uint32_t* nodes[2] = {luts[0]->denseLut, luts[1]->denseLut};
    uint32_t x = seed;
    uint32_t held = (seed >> 16) & 0xFFFEu;
    int32_t o = start;
    if constexpr (seprun::kHasRuns<Isa>) {
      constexpr int32_t kLanes = seprun::RunLanes(Isa);
      const int32_t chunks = (end - start) / kLanes;
      if (chunks > 0) {
        seprun::Run run = RunFromWalk16<In>(in, out, luts, nullptr, o, x, held);
        run.pace = 0;
        Runs16<Isa, In>(N).scaled(run, chunks);
        CursorAfterRun16<In>(in, run);
        o = run.state.p;
        x = run.state.s;
        held = run.state.last;
      }
    }
    for (; o < end; ++o) {
      const uint32_t jitter = StepJitter((o & 1) != 0, x, held);
      uint32_t v[4][C];
      in.Read(0, 0, v[0]);
      in.Read(0, 1, v[1]);
      in.Read(1, 0, v[2]);
      in.Read(1, 1, v[3]);
      const uint32_t t[4] = {in.Intent(0, 0), in.Intent(0, 1), in.Intent(1, 0), in.Intent(1, 1)};
      in.Advance(2);
      if (BlockIsFlat<In>(v, t)) {
        uint32_t mean[C];
        BlockMean<In>(v, (x >> 23) & 3u, mean);
        uint32_t g[C];
        Positions<In>(curve, mean, g);
        uint32_t inks[kWords<N>];
        Lookup<N, In, In::kSmoothSamples>(nodes[ClassOf(t[0])], g, jitter >> In::kSmoothJitterShift,
                                          In::SmoothRounding(x), inks);
        for (int m = 0; m < N; ++m) {
          out.plane[0][m][o] = InkOf(inks, m);
          out.plane[1][m][o] = InkOf(inks, m);
        }
      } else {
        const uint32_t j = jitter >> In::kEdgeJitterShift;
        const uint32_t rounding = In::EdgeRounding(x);
        uint32_t inks[4][kWords<N>];
        for (int i = 0; i < 4; ++i) {
          uint32_t g[C];
          Positions<In>(curve, v[i], g);
          Lookup<N, In, In::kEdgeSamples>(nodes[ClassOf(t[i])], g, j, rounding, inks[i]);
        }
        for (int r = 0; r < 2; ++r) {
          uint32_t mean[kWords<N>];
          for (int w = 0; w < kWords<N>; ++w) {
            mean[w] = Gather(((Spread(inks[2 * r][w]) + Spread(inks[2 * r + 1][w])) >> 1) & kHalfMask);
          }
          for (int m = 0; m < N; ++m) {
            out.plane[r][m][o] = InkOf(mean, m);
          }
        }
      }
      if (out.intent[0] != nullptr) {
        out.intent[0][o] = static_cast<uint16_t>(t[0]);
        out.intent[1][o] = static_cast<uint16_t>(t[2]);
      }
      x = NextState(x);
    }
  }
  in.StoreBack(*rows);
}

// The table members: fetch the plane rows, then run the walk for the call's sample size. A
// band without the N 16-bit plane rows is left untouched.
template <int N, class In, KernelIsa Isa = KernelIsa::Scalar>
void SeparateSingleRow16(const PreparedLut* const* luts, const uint32_t*, BandBuffer* band, uint32_t seed,
                         int32_t pixelOffset, int32_t elementSize, int32_t factor, const uint8_t*** rows,
                         const uint8_t* const* intentRows, int32_t intentOffset, int32_t firstPixel,
                         int32_t endPixel) {
  OutputRows16<N, 1> out;
  if (!out.Fetch(band)) {
    return;
  }
  if (elementSize == 2) {
    SingleRowWalk<N, In, true, Isa>(luts, band, out, seed, pixelOffset, factor, rows, intentRows, intentOffset,
                                    firstPixel, endPixel);
  } else {
    SingleRowWalk<N, In, false, Isa>(luts, band, out, seed, pixelOffset, factor, rows, intentRows, intentOffset,
                                     firstPixel, endPixel);
  }
}

template <int N, class In, bool Aux, KernelIsa Isa = KernelIsa::Scalar>
void SeparateTwoRow16(const PreparedLut* const* luts, const uint32_t* auxTable, BandBuffer* band, uint32_t seed,
                      int32_t pixelOffset, int32_t elementSize, int32_t factor, const uint8_t*** rows,
                      const uint8_t* const* intentRows, int32_t intentOffset, int32_t firstPixel, int32_t endPixel) {
  OutputRows16<N, 2> out;
  if (!out.Fetch(band)) {
    return;
  }
  if (elementSize == 2) {
    TwoRowWalk<N, In, Aux, true, Isa>(luts, auxTable, band, out, seed, pixelOffset, factor, rows, intentRows,
                                      intentOffset, firstPixel, endPixel);
  } else {
    TwoRowWalk<N, In, Aux, false, Isa>(luts, auxTable, band, out, seed, pixelOffset, factor, rows, intentRows,
                                       intentOffset, firstPixel, endPixel);
  }
}

template <int N, class In, KernelIsa Isa = KernelIsa::Scalar>
void SeparateScaled16(const PreparedLut* const* luts, const uint32_t*, BandBuffer* band, uint32_t seed,
                      int32_t pixelOffset, int32_t elementSize, int32_t factor, const uint8_t*** rows,
                      const uint8_t* const* intentRows, int32_t intentOffset, int32_t firstPixel, int32_t endPixel) {
  // Only the engine's one ratio, on even ends, keeps the pixels read in step with the span.
  if (factor != kHalvingFactor || (firstPixel & 1) != 0 || (endPixel & 1) != 0) {
    return;
  }
  OutputRows16<N, 2> out;
  if (!out.Fetch(band)) {
    return;
  }
  if (elementSize == 2) {
    ScaledWalk<N, In, true, Isa>(luts, band, out, seed, pixelOffset, rows, intentRows, intentOffset, firstPixel,
                                 endPixel);
  } else {
    ScaledWalk<N, In, false, Isa>(luts, band, out, seed, pixelOffset, rows, intentRows, intentOffset, firstPixel,
                                  endPixel);
  }
}

} // namespace halftone::sep16
