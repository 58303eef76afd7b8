#include "ErrorDiffusionState.h"

#include <cstddef>
#include <cstdint>

namespace halftone {

namespace {

// x is a table entry and y its threshold before scaling. x must rise strictly from 0 to 255,
// because Interpolate divides by the gap between neighbours.
struct Breakpoint {
  int32_t x;
  int32_t y;
};

constexpr Breakpoint kDecisionTable0[] = {{0, 255},   {1, 0},     {16, 16},   {126, 159}, {127, 160}, {160, 203},
                                          {192, 245}, {200, 255}, {224, 199}, {245, 214}, {254, 239}, {255, 0}};
constexpr Breakpoint kDecisionTable1[] = {{0, -255},   {1, -255},  {16, -255}, {126, -255}, {127, -255}, {160, -255},
                                          {192, -127}, {200, -95}, {224, 0},   {245, 0},    {254, 0},    {255, 0}};
constexpr Breakpoint kDecisionTable2[] = {{0, 255}, {1, 0}, {126, 125}, {127, 127}, {245, 214}, {254, 239}, {255, 0}};

// 255 × 64 is 16320, one whole dot in the kernels' error units.
constexpr int32_t kWeightScale = 64;

template <size_t N>
void Interpolate(const Breakpoint (&points)[N], int32_t* table) {
  size_t segment = 0; // points[segment], points[segment + 1]
  for (int32_t i = 0; i < kDiffusionTableSize; ++i) {
    while (segment + 2 < N && points[segment + 1].x < i) ++segment;
    const Breakpoint lo = points[segment];
    const Breakpoint hi = points[segment + 1];
    const int32_t v = lo.y * (hi.x - i) + hi.y * (i - lo.x);
    const int32_t d = hi.x - lo.x;
    // Half the divisor is added away from zero, so either sign rounds to nearest: entry 17 of
    // table 0 has v = 1903 and d = 110, giving 1958 / 110 = 17, stored as 1088.
    const int32_t rounded = (v > 0 ? v + d / 2 : v - d / 2) / d;
    table[i] = rounded * kWeightScale;
  }
}

constexpr uint32_t kSignStep = 69069u;
constexpr uint32_t kSignIncrement = 62003u;
constexpr uint32_t kSeedPerInkCode = 1031u;

} // namespace

ErrorLinePair* CreateSignVectors(ErrorDiffusionState* state, const BandBuffer* band, LineRandomState* generator,
                                 int32_t inkCode, EnginePool* pool) {
  if (band == nullptr || generator == nullptr || pool == nullptr || band->stride < 1) return nullptr;
  // Sized in 64 bits so that a huge stride is refused below instead of wrapping.
  const int64_t entries = int64_t{band->stride} + kErrorLineSpare;
  const int64_t bytes = entries * static_cast<int64_t>(sizeof(int32_t));
  if (bytes > INT32_MAX) return nullptr;
  auto* pair = PoolAllocRecord<ErrorLinePair>(pool);
  if (pair == nullptr) return nullptr;
  for (int32_t*& line : pair->lines) {
    // A block of its own: the kernels index it from their spare entries on, unchecked.
    line = static_cast<int32_t*>(PoolAlloc(pool, static_cast<uint32_t>(bytes)));
    if (line == nullptr) return nullptr;
  }
  pair->entryCount = static_cast<int32_t>(entries);
  pair->currentIndex = 0;
  pair->previousScreenLines = 1;
  pair->seedOffset = inkCode;
  // Reads entryCount, currentIndex and seedOffset, so these must be set first.
  FillRandomSigns(pair, generator, 0);
  if (state != nullptr) state->lines = pair;
  return pair;
}

void FillRandomSigns(ErrorLinePair* pair, LineRandomState* generator, uint32_t line) {
  if (pair == nullptr || generator == nullptr) return;
  int32_t* entries = pair->lines[pair->currentIndex & 1];
  if (entries == nullptr) return;
  uint32_t word = SeedLineRandom(generator, line + static_cast<uint32_t>(pair->seedOffset) * kSeedPerInkCode);
  for (int32_t i = 0; i < pair->entryCount; ++i) {
    const int32_t bit = i % 32;
    // The seed word itself serves entries 0 to 31; entry 32 is the first to use a stepped word.
    if (i > 0 && bit == 0) word = word * kSignStep + kSignIncrement;
    entries[i] = ((word >> bit) & 1u) != 0 ? kRandomSign : -kRandomSign;
  }
}

void InitErrorDiffusionWeights(ErrorDiffusionState* state) {
  if (state == nullptr) return;
  Interpolate(kDecisionTable0, state->tables[0]);
  Interpolate(kDecisionTable1, state->tables[1]);
  Interpolate(kDecisionTable2, state->tables[2]);
}

} // namespace halftone
