#pragma once
// One body per member kind of the RGB 8-bit separation families, over the ink count N and the
// family (plain, with the threshold substitution of planes 0 and 2, or with the special ink). Each is instantiated
// into the dispatch tables; nothing tests N or the family at run time. The walks share the
// 4-channel walks' output rows, span rule, closeness test (colours in 16-bit lanes) and frames
// (SeparationSteps.h); the lookups here are the three-channel ones.
#include <cstdint>

#include "KernelIsa.h"
#include "LutPacking.h"
#include "PreparedLut.h"
#include "Rgb3Input.h"
#include "SepRgb8Lookup.h"
#include "SepRgb8Special.h"
#include "SeparationCall.h"
#include "SeparationLookup.h"
#include "SeparationRunCall.h"
#include "SeparationSteps.h"

namespace halftone::seprgb8 {

enum class Rgb8Family { Plain, Thresh, Special };

using rgb3::PositionsOf;
using rgb3::Rgb3Cursor;
using sepcmyk8::AuxLanes;
using sepcmyk8::BlockMean;
using sepcmyk8::BlockStep;
using sepcmyk8::ClassOf;
using sepcmyk8::CursorAfterRun;
using sepcmyk8::CursorAt;
using sepcmyk8::EntryLanes;
using sepcmyk8::InkOf;
using sepcmyk8::kAuxBit;
using sepcmyk8::MergeColumn;
using sepcmyk8::PairCurves;
using sepcmyk8::RepeatsColumn;
using sepcmyk8::RunFromWalk;
using sepcmyk8::ScaledSteps;
using sepcmyk8::SingleRowPace;
using sepcmyk8::SingleRowSteps;
using sepcmyk8::StepJitter;
using sepcmyk8::StoreColumn;
using sepcmyk8::StorePair;
using sepcmyk8::TwoRowPace;
using sepcmyk8::TwoRowSteps;
using sepcmyk8::WalkOutput;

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

  // A node's values through the rules depend on nothing but its words (its number and class),
  // the call's settings and the largest channel of the colour looked up: a flat patch meets the
  // same few nodes again and again, and takes their packed values from here. Keyed by node number
  // (18 bits), class and largest channel; all ones is no key.
  static constexpr int kCacheEntries = 64;
  static constexpr int kCacheWords = 4; // the largest node of the family (12 inks) has 3
  mutable uint32_t cacheKey[kCacheEntries];
  mutable uint32_t cacheWords[kCacheEntries][kCacheWords]; // a vector run's lanes fill it too

  FamilyState(const PreparedLut* const* l, const uint32_t* aux)
      : luts(l), settings(reinterpret_cast<const SpecialInkSettings*>(aux)), mode(settings->mode),
        special(settings->specialInkIndex) {
    for (auto& key : cacheKey) {
      key = ~0u;
    }
  }

  // The packed values of node `node` of class cls through the settings' rules.
  template <int N>
  SEP8_INLINE const uint32_t* SpecialWords(uint32_t node, int cls, uint32_t largest) const {
    const uint32_t key = node | static_cast<uint32_t>(cls) << 18 | largest << 19;
    const uint32_t slot = (key * 0x9E3779B1u) >> 26;
    if (cacheKey[slot] != key) {
      int32_t values[N];
      const uint32_t* words = luts[cls]->denseLut + static_cast<size_t>(node) * InkLayout<N>::kWords;
      SpecialValues<N>(words, *luts[cls], *settings, SpecialPlaneOf<N>(*settings), largest, values);
      // PackLutBytes' order, inline: the values are bytes.
      static constexpr int kByteShift[4] = {0, 16, 8, 24};
      uint32_t* packed = cacheWords[slot];
      for (int w = 0; w < InkLayout<N>::kWords; ++w) {
        packed[w] = 0;
      }
      for (int m = 0; m < N; ++m) {
        packed[m / 4] |= static_cast<uint32_t>(values[m]) << kByteShift[m % 4];
      }
      cacheKey[slot] = key;
    }
    return cacheWords[slot];
  }

  // The dark-colour factors by largest channel, made once per run rather than per node.
  uint32_t inkFactor[256];
  uint32_t specialFactor[256];

  // The rules as a vector run takes them: the settings as plain values, the factors and the cache.
  template <int N>
  void RunRules(seprun::NodeRules& rules) {
    static_assert(N <= seprun::kMaxRunInks);
    rules.on = 1;
    rules.limits = (settings->flags & kSpecialLimitsGiven) != 0 ? 1 : 0;
    for (int i = 0; i < N; ++i) {
      rules.limitA[i] = static_cast<uint32_t>(settings->limitA[i]);
      rules.limitB[i] = static_cast<uint32_t>(settings->limitB256[i]);
    }
    rules.budget = static_cast<uint32_t>(settings->maxA256);
    rules.least = static_cast<uint32_t>(settings->maxB256);
    rules.clampHigh = static_cast<uint32_t>(settings->productA);
    rules.clampLow = static_cast<uint32_t>(settings->productB);
    rules.gain = static_cast<uint32_t>(settings->count);
    // Only a largest channel of 0 to 255 reaches the rule: a negative level takes none of them.
    rules.curves = (settings->flags & kSpecialCurvesGiven) != 0 && settings->curveMaxY >= 0 ? 1 : 0;
    rules.curveLevel = static_cast<uint32_t>(settings->curveMaxY);
    if (rules.curves != 0) {
      const uint32_t level = rules.curveLevel;
      for (uint32_t largest = 0; largest < 256; ++largest) {
        inkFactor[largest] = 0;
        specialFactor[largest] = 0;
        if (level != 0 && largest <= level) {
          const uint32_t w = (largest * 255u + (level >> 1)) / level;
          inkFactor[largest] = static_cast<uint32_t>(settings->curve1[w]);
          specialFactor[largest] = static_cast<uint32_t>(settings->curve2[w]);
        }
      }
    }
    rules.inkFactor = inkFactor;
    rules.specialFactor = specialFactor;
    rules.cacheKey = cacheKey;
    rules.cacheWords = cacheWords;
  }

  template <int N>
  SEP8_INLINE void PairLanes(const uint32_t* nodes, int cls, const rgb3::Positions& at, uint64_t colour, uint32_t d,
                 uint32_t rounding, uint32_t lanes[InkLayout<N>::kLanes]) const {
    if (settings->flags == 0) {
      TwoNodeLanes<N>(nodes, at, d, rounding, lanes);
      return;
    }
    const uint32_t largest = LargestChannel(colour);
    AverageNodeLanes<N>(SpecialWords<N>(NodeIndex3(at, d), cls, largest), SpecialWords<N>(NodeIndex3(at, d + 128u), cls, largest),
                        rounding, lanes);
  }

  template <int N>
  SEP8_INLINE void SingleLanes(const uint32_t* node, int cls, uint64_t colour,
                               uint32_t lanes[InkLayout<N>::kLanes]) const {
    if (settings->flags == 0) {
      EntryLanes<N>(node, lanes);
      return;
    }
    // The values are bytes (the inverse curve is checked to end at most at 255 x 32), so the
    // packed words hold them unchanged.
    const uint32_t number = static_cast<uint32_t>((node - luts[cls]->denseLut) / InkLayout<N>::kWords);
    EntryLanes<N>(SpecialWords<N>(number, cls, LargestChannel(colour)), lanes);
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

// Hands the run the family's own choices.
template <int N, Rgb8Family F, int Walk>
bool FamilyRun(FamilyState<F>& family, seprun::Run& run) {
  if constexpr (F == Rgb8Family::Special) {
    if (family.settings->flags != 0) {
      family.template RunRules<N>(run.rules);
    }
    run.specialMode = family.mode;
    run.specialPlane = family.special;
  } else if constexpr (F == Rgb8Family::Thresh) {
    run.smooth = family.template Hook<N, Walk>();
  }
  return true;
}

// Plane m of the pair's two columns: the special-ink family's mode picks which planes get the
// values, which get 0 and (an unknown mode) which are not written.
template <int N, Rgb8Family F>
SEP8_INLINE void StoreInks(const FamilyState<F>& family, uint8_t* const plane[N], int32_t p, const uint32_t* first,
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
template <int N, Rgb8Family F, KernelIsa Isa = KernelIsa::Scalar>
void SeparateRgbSingleRow(const PreparedLut* const* luts, const uint32_t* aux, BandBuffer* band, uint32_t seed,
                          int32_t pixelOffset, int32_t elementSize, int32_t factor, const uint8_t*** rows,
                          const uint8_t* const* attributeRows, int32_t intentOffset, int32_t firstPixel,
                          int32_t endPixel) {
  if constexpr (F == Rgb8Family::Thresh) {
    if (ThresholdsIdle(luts)) {
      SeparateRgbSingleRow<N, Rgb8Family::Plain, Isa>(luts, aux, band, seed, pixelOffset, elementSize, factor, rows,
                                                      attributeRows, intentOffset, firstPixel, endPixel);
      return;
    }
  }
  WalkOutput<N, 1> out;
  if (!FamilyCanRun<N, F>(aux) || !out.Open(band, int64_t{factor} * firstPixel, int64_t{factor} * endPixel)) {
    return;
  }
  auto in = CursorAt<Rgb3Cursor<1>>(*rows, attributeRows, pixelOffset, elementSize, intentOffset, firstPixel);
  if (out.fits && factor > 0) { // a pixel is read on its first pair, so without pairs nothing is read
    const uint32_t* curve = luts[0]->preTable;
    const uint32_t* nodes[2] = {luts[0]->denseLut, luts[1]->denseLut};
    FamilyState<F> family = MakeFamilyState<F>(luts, aux);
    struct Pixel {
      uint64_t colour;
      rgb3::Positions at;
      int cls;
    };
    const auto read = [&](uint8_t attribute) SEP8_STEP {
      const uint64_t colour = in.Colour(0, 0);
      return Pixel{colour, PositionsOf(curve, colour), ClassOf(attribute)};
    };
    const auto pair = [&](const Pixel& pixel, int32_t p, uint32_t s, uint32_t jitter, bool pairFits) SEP8_STEP {
      const int cls = pixel.cls;
      uint32_t lanes[InkLayout<N>::kLanes];
      if constexpr (F == Rgb8Family::Special) {
        family.template PairLanes<N>(nodes[cls], cls, pixel.at, pixel.colour, jitter, (s >> 22) & 1u, lanes);
      } else {
        TwoNodeLanes<N>(nodes[cls], pixel.at, jitter, (s >> 22) & 1u, lanes);
      }
      if constexpr (F == Rgb8Family::Thresh) {
        family.template Substitute<N>(lanes, cls, pixel.at, nodes[cls], family.Matches(pixel.colour, cls));
        family.colour = pixel.colour;
        family.colourClass = cls;
      }
      StoreInks<N, F>(family, out.plane[0], p, lanes, lanes, pairFits);
    };
    int32_t x = firstPixel;
    uint32_t s = seed;
    uint32_t drawn = seed >> 25;
    if constexpr (seprun::kHasRuns<Isa>) {
      constexpr int32_t kLanes = seprun::RunLanes(Isa);
      const int32_t pace = SingleRowPace(factor);
      const int32_t chunks = pace < 0 ? 0 : (endPixel - firstPixel) * pace / kLanes;
      seprun::Run run = RunFromWalk<3, 1>(in, out, luts, nullptr, factor * firstPixel, s, drawn);
      if (chunks > 0 && FamilyRun<N, F, ThresholdState::kSingleRowWalk>(family, run)) {
        run.pace = pace;
        seprun::Rgb8Runs<Isa>(N).singleRow(run, chunks);
        CursorAfterRun<3, 1>(in, run);
        x += chunks * kLanes / pace;
        s = run.state.s;
        drawn = run.state.last;
      }
    }
    SingleRowSteps<25>(in, out, factor, x, endPixel, band->stride, s, drawn, read, pair);
  }
  in.StoreBack(*rows);
}

// Two rows (or one, with an odd factor) in steps of two output columns: a smooth 2x2 block
// shares one two-node lookup at its mean, any other gets one node per pixel at the full jitter.
// Aux: pixels with the auxiliary bit take the user colour table entry of their channel 2.
template <int N, Rgb8Family F, bool Aux, KernelIsa Isa = KernelIsa::Scalar>
void SeparateRgbTwoRow(const PreparedLut* const* luts, const uint32_t* auxTable, BandBuffer* band, uint32_t seed,
                       int32_t pixelOffset, int32_t elementSize, int32_t factor, const uint8_t*** rows,
                       const uint8_t* const* attributeRows, int32_t intentOffset, int32_t firstPixel,
                       int32_t endPixel) {
  if constexpr (F == Rgb8Family::Thresh) {
    if (ThresholdsIdle(luts)) {
      SeparateRgbTwoRow<N, Rgb8Family::Plain, Aux, Isa>(luts, auxTable, band, seed, pixelOffset, elementSize, factor,
                                                        rows, attributeRows, intentOffset, firstPixel, endPixel);
      return;
    }
  }
  constexpr int kLanes = InkLayout<N>::kLanes;
  WalkOutput<N, 2> out;
  const int64_t start = int64_t{factor} * firstPixel;
  if (!FamilyCanRun<N, F>(auxTable) || !out.Open(band, start, int64_t{factor} * endPixel)) {
    return;
  }
  auto in = CursorAt<Rgb3Cursor<2>>(*rows, attributeRows, pixelOffset, elementSize, intentOffset, firstPixel);
  if (out.fits) {
    const uint32_t* curve = luts[0]->preTable;
    const uint32_t* nodes[2] = {luts[0]->denseLut, luts[1]->denseLut};
    FamilyState<F> family = MakeFamilyState<F>(luts, auxTable);
    const auto body = [&](const BlockStep& step, const StepJitter<25>&) SEP8_STEP {
      const uint64_t* pixel = step.pixel;
      const uint32_t t = step.t;
      if (step.shared) {
        const uint64_t mean = BlockMean(pixel, (step.s >> 23) & 3u);
        const rgb3::Positions at = PositionsOf(curve, mean);
        const int cls = ClassOf(step.attribute[0]);
        uint32_t lanes[kLanes];
        if constexpr (F == Rgb8Family::Special) {
          family.template PairLanes<N>(nodes[cls], cls, at, mean, t, (step.s >> 22) & 1u, lanes);
        } else {
          TwoNodeLanes<N>(nodes[cls], at, t, (step.s >> 22) & 1u, lanes);
        }
        if constexpr (F == Rgb8Family::Thresh) {
          family.template Substitute<N>(lanes, cls, at, nodes[cls], family.uniform && family.Matches(mean, cls));
          family.colour = pixel[0];
          family.colourClass = cls;
          family.uniform = pixel[0] == pixel[1] && pixel[0] == pixel[2] && pixel[0] == pixel[3];
        }
        StoreInks<N, F>(family, out.plane[0], step.p, lanes, lanes, step.pairFits);
        StoreInks<N, F>(family, out.plane[1], step.p, lanes, lanes, step.pairFits);
        return;
      }
      if constexpr (F == Rgb8Family::Thresh) {
        family.Forget();
      }
      uint32_t lanes[4][kLanes];
      for (int i = 0; i < 4; ++i) {
        if (RepeatsColumn(lanes, i, step.straddle)) { // a one-pixel block repeats its column
          continue;
        }
        if (Aux && (step.attribute[i] & kAuxBit)) {
          AuxLanes<N>(auxTable, sepcmyk8::LaneValue(pixel[i], 2), lanes[i]);
          continue;
        }
        const int cls = ClassOf(step.attribute[i]);
        const uint32_t* node = SingleNode<N>(nodes[cls], PositionsOf(curve, pixel[i]), 2 * t);
        if constexpr (F == Rgb8Family::Special) {
          family.template SingleLanes<N>(node, cls, pixel[i], lanes[i]);
        } else {
          EntryLanes<N>(node, lanes[i]);
        }
      }
      StoreInks<N, F>(family, out.plane[0], step.p, lanes[0], lanes[1], step.pairFits);
      StoreInks<N, F>(family, out.plane[1], step.p, lanes[2], lanes[3], step.pairFits);
    };
    const int32_t last = static_cast<int32_t>(int64_t{factor} * endPixel);
    int32_t p = static_cast<int32_t>(start);
    uint32_t s = seed;
    uint32_t drawn = seed >> 25;
    if constexpr (seprun::kHasRuns<Isa>) {
      constexpr int32_t kLanes = seprun::RunLanes(Isa);
      const int32_t pace = TwoRowPace(factor);
      const int32_t chunks = pace < 0 ? 0 : (last - p) / (2 * kLanes);
      seprun::Run run = RunFromWalk<3, 2>(in, out, luts, auxTable, p, s, drawn);
      if (chunks > 0 && FamilyRun<N, F, ThresholdState::kTwoRowWalk>(family, run)) {
        run.pace = pace;
        run.aux = Aux ? 1 : 0;
        seprun::Rgb8Runs<Isa>(N).twoRow(run, chunks);
        CursorAfterRun<3, 2>(in, run);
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
// of a row merged by their truncated mean, or through the pair curves when the band asks.
template <int N, Rgb8Family F, KernelIsa Isa = KernelIsa::Scalar>
void SeparateRgbScaled(const PreparedLut* const* luts, const uint32_t*, BandBuffer* band, uint32_t seed,
                       int32_t pixelOffset, int32_t elementSize, int32_t factor, const uint8_t*** rows,
                       const uint8_t* const* attributeRows, int32_t intentOffset, int32_t firstPixel,
                       int32_t endPixel) {
  if constexpr (F == Rgb8Family::Thresh) {
    if (ThresholdsIdle(luts)) {
      SeparateRgbScaled<N, Rgb8Family::Plain, Isa>(luts, nullptr, band, seed, pixelOffset, elementSize, factor, rows,
                                                   attributeRows, intentOffset, firstPixel, endPixel);
      return;
    }
  }
  WalkOutput<N, 2> out;
  if (!out.OpenScaled(band, factor, firstPixel, endPixel)) {
    return;
  }
  auto in = CursorAt<Rgb3Cursor<2>>(*rows, attributeRows, pixelOffset, elementSize, intentOffset, firstPixel);
  if (out.fits) {
    const uint32_t* curve = luts[0]->preTable;
    const uint32_t* nodes[2] = {luts[0]->denseLut, luts[1]->denseLut};
    const PairCurves pairs(luts);
    const bool pairMean = band->halfWidthEdge != 0;
    FamilyState<F> family(luts); // the special-ink family has no Scaled member
    const auto body = [&](const BlockStep& step, const StepJitter<25>&) SEP8_STEP {
      const uint64_t* pixel = step.pixel;
      if (step.shared) {
        const uint64_t mean = BlockMean(pixel, (step.s >> 23) & 3u);
        const rgb3::Positions at = PositionsOf(curve, mean);
        const int cls = ClassOf(step.attribute[0]);
        uint32_t lanes[InkLayout<N>::kLanes];
        TwoNodeLanes<N>(nodes[cls], at, step.t, (step.s >> 22) & 1u, lanes);
        if constexpr (F == Rgb8Family::Thresh) {
          family.template Substitute<N>(lanes, cls, at, nodes[cls], family.uniform && family.Matches(mean, cls));
          family.colour = mean;
          family.colourClass = cls;
          family.uniform = pixel[0] == pixel[1] && pixel[0] == pixel[2] && pixel[0] == pixel[3];
        }
        StoreColumn(out, step.p, lanes);
        return;
      }
      if constexpr (F == Rgb8Family::Thresh) {
        family.Forget();
      }
      uint32_t lanes[4][InkLayout<N>::kLanes];
      for (int i = 0; i < 4; ++i) {
        const int cls = ClassOf(step.attribute[i]);
        EntryLanes<N>(SingleNode<N>(nodes[cls], PositionsOf(curve, pixel[i]), 2 * step.t), lanes[i]);
      }
      MergeColumn(out, step.p, lanes, step.attribute, pairMean, pairs);
    };
    int32_t p = firstPixel / 2;
    uint32_t s = seed;
    uint32_t drawn = seed >> 25;
    if constexpr (seprun::kHasRuns<Isa>) {
      constexpr int32_t kLanes = seprun::RunLanes(Isa);
      const int32_t chunks = (endPixel / 2 - p) / kLanes;
      seprun::Run run = RunFromWalk<3, 2>(in, out, luts, nullptr, p, s, drawn);
      if (chunks > 0 && FamilyRun<N, F, ThresholdState::kScaledWalk>(family, run)) {
        run.pace = 0;
        run.pairMean = pairMean ? 1 : 0;
        seprun::Rgb8Runs<Isa>(N).scaled(run, chunks);
        CursorAfterRun<3, 2>(in, run);
        p = run.state.p;
        s = run.state.s;
        drawn = run.state.last;
      }
    }
    ScaledSteps(in, out, p, endPixel / 2, s, drawn, body);
  }
  in.StoreBack(*rows);
}

} // namespace halftone::seprgb8
