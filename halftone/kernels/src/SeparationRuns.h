#pragma once
// What a separation walk hands its vector run: a stretch of whole chunks of steps (one step per
// vector lane) that the run makes exactly as the walk's own steps would, before the walk takes
// the rest. Plain records and declarations only: the vector sources, built for their instruction
// sets, share no inline code with the scalar ones.
#include <array>
#include <cstddef>
#include <cstdint>

#include "KernelIsa.h"

namespace halftone::seprun {

inline constexpr int kMaxRunInks = 16;

// The walk's cursor at the run's first input pixel; the run moves it past the pixels it reads.
struct RunInput {
  const uint8_t* channel[8]; // Channels per input row, row 0 first
  const uint8_t* attribute[2];
  ptrdiff_t pixelBytes;
  ptrdiff_t attributeBytes;
  int32_t highByte; // 1: 16-bit samples, the value is the high byte
  int32_t packed;   // 1: a row's four channels are the bytes of one 32-bit word per pixel
  // The walks with 16-bit planes: 16-bit samples and intent values (else bytes), and the mask
  // that normalises a 16-bit sample (all ones: v - (v >> 8)).
  int32_t wide;
  uint32_t normalizeMask;
};

struct RunOutput {
  uint8_t* plane[2][kMaxRunInks];
  uint8_t* attribute[2]; // null without an attribute plane
  uint16_t* plane16[2][kMaxRunInks]; // the walks with 16-bit planes
  uint16_t* intent16[2];             // null without an intent plane
};

struct RunTables {
  const uint32_t* curve;
  const uint32_t* nodes[2];
  const uint32_t* aux;
  const uint32_t* pairCurve[2];
  const uint32_t* pairInverse[2];
  uint32_t limit[2][2]; // threshold families: [class][ink 0, ink 2]
};

// The generator state and last drawn jitter of the run's first step, and its first output column;
// after the run, those of the step that follows it.
struct RunState {
  uint32_t s;
  uint32_t last;
  int32_t p;
};

// The threshold families' step, which carries state from step to step: the walk's own, called
// for a chunk in which a smooth lookup meets a threshold (the others only forget what it kept).
struct SmoothSteps {
  int32_t count;
  uint32_t smooth;  // bit k: step k took one lookup for its block (else its pixels were looked up apart)
  uint32_t uniform; // bit k: step k's block is one colour
  uint32_t grid[4][8];
  uint32_t jitter[8];
  uint32_t colour[8];   // the lookup's channel values, channel c in byte c
  uint32_t recorded[8]; // the colour the RGB step records for the next (a block's mean or first pixel)
  uint32_t lutClass[8];
  uint32_t lane0[8]; // inks 0 and 1, then 2 and 3: the step rewrites them
  uint32_t lane1[8];
};

struct SmoothHook {
  void* state;
  void (*apply)(void* state, const uint32_t* const nodes[2], SmoothSteps& steps);
  void (*forget)(void* state); // what a chunk without a smooth lookup, or (CMYK) without a trigger, does
  bool everyChunk;             // the step keeps state from every smooth lookup, triggered or not
};

// The special-ink family's rules, which carry each node's values through the settings, as plain
// values the runs work out across their lanes: `on` is 0 for the other families and for settings
// without rules. The cache is the walk's (key and packed words of the nodes met last, by slot).
struct NodeRules {
  int32_t on;
  int32_t limits;    // the budget rule: limitA / limitB each plane's weight and cap, the rest
  int32_t curves;    // the dark-colour rule, for largest channels up to curveLevel
  uint32_t limitA[kMaxRunInks];
  uint32_t limitB[kMaxRunInks];
  uint32_t budget;   // the settings' maxA256
  uint32_t least;    // maxB256
  uint32_t clampHigh;
  uint32_t clampLow;
  uint32_t gain;
  uint32_t curveLevel;
  const uint32_t* inkFactor;     // by largest channel: every other ink's factor
  const uint32_t* specialFactor; // and the special ink's
  uint32_t* cacheKey;
  uint32_t (*cacheWords)[4];
};

// The family's choices are the run's data, not its code: a run per ink count and walk kind serves
// every family, as they differ only in steps that a chunk either takes or not.
struct Run {
  RunInput in;
  RunOutput out;
  RunTables tables;
  RunState state;
  int32_t pace;      // 0: two input pixels per step; 1, 2, 4: steps per input pixel
  int32_t blankInk;  // -1: none (and every family without the blank-ink rule)
  int32_t aux;       // 1: the auxiliary members (pixels with the auxiliary bit take their entry)
  int32_t pairMean;
  int32_t specialMode;  // the special-ink family's SpecialInkSettings::mode; 2 (every plane) for the others
  int32_t specialPlane;
  SmoothHook smooth; // the threshold families; apply is null for the others
  NodeRules rules;
};

// A run of `chunks` chunks, each of as many steps as the set has lanes.
using RunFunction = void (*)(Run& run, int32_t chunks);

// The 8-bit runs of one ink count and input.
struct Sep8RunRow {
  RunFunction singleRow;
  RunFunction twoRow;
  RunFunction scaled;
};

// Rows for 1 and 4 to 16 inks.
inline constexpr int32_t kSep8RunRows = 14;
constexpr int Sep8RunInkCount(int row) { return row == 0 ? 1 : row + 3; }
constexpr int Sep8RunRowOfInks(int n) { return n == 1 ? 0 : n - 3; }

using Sep8RunTable = std::array<Sep8RunRow, kSep8RunRows>;
extern const Sep8RunTable kCmyk8RunsSse41; // rows 4 to 16 only
extern const Sep8RunTable kCmyk8RunsAvx2;
extern const Sep8RunTable kRgb8RunsSse41;
extern const Sep8RunTable kRgb8RunsAvx2;

// Steps per chunk of a set.
constexpr int32_t RunLanes(KernelIsa isa) { return isa == KernelIsa::Avx2 ? 8 : isa == KernelIsa::Sse41 ? 4 : 0; }

// Whether this build holds vector runs at all (the 32-bit tree does not).
#if defined(HALFTONE_VECTOR_KERNELS)
inline constexpr bool kVectorRunsBuilt = true;
#else
inline constexpr bool kVectorRunsBuilt = false;
#endif

template <KernelIsa Isa>
inline constexpr bool kHasRuns = kVectorRunsBuilt && Isa != KernelIsa::Scalar;

// The runs with 16-bit ink planes, by ink count as the 8-bit ones.
extern const Sep8RunTable kCmyk16RunsSse41;
extern const Sep8RunTable kCmyk16RunsAvx2;
extern const Sep8RunTable kRgb16RunsSse41;
extern const Sep8RunTable kRgb16RunsAvx2;

template <KernelIsa Isa>
const Sep8RunRow& Cmyk16Runs(int n) {
  static_assert(kHasRuns<Isa>);
  return (Isa == KernelIsa::Avx2 ? kCmyk16RunsAvx2 : kCmyk16RunsSse41)[Sep8RunRowOfInks(n)];
}

template <KernelIsa Isa>
const Sep8RunRow& Rgb16Runs(int n) {
  static_assert(kHasRuns<Isa>);
  return (Isa == KernelIsa::Avx2 ? kRgb16RunsAvx2 : kRgb16RunsSse41)[Sep8RunRowOfInks(n)];
}

template <KernelIsa Isa>
const Sep8RunRow& Cmyk8Runs(int n) {
  static_assert(kHasRuns<Isa>);
  return (Isa == KernelIsa::Avx2 ? kCmyk8RunsAvx2 : kCmyk8RunsSse41)[Sep8RunRowOfInks(n)];
}

template <KernelIsa Isa>
const Sep8RunRow& Rgb8Runs(int n) {
  static_assert(kHasRuns<Isa>);
  return (Isa == KernelIsa::Avx2 ? kRgb8RunsAvx2 : kRgb8RunsSse41)[Sep8RunRowOfInks(n)];
}

} // namespace halftone::seprun
