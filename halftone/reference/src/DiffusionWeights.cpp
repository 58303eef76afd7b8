#include <cstddef>

#include "halftone_reference/DiffusionWeights.h"

#include <span>

namespace halftone::reference {
namespace {

struct Breakpoint {
  int32_t x;
  int32_t y;
};

constexpr Breakpoint kTable0[] = {{0, 255},   {1, 0},     {16, 16},   {126, 159}, {127, 160}, {160, 203},
                                  {192, 245}, {200, 255}, {224, 199}, {245, 214}, {254, 239}, {255, 0}};
constexpr Breakpoint kTable1[] = {{0, -255},   {1, -255},  {16, -255}, {126, -255}, {127, -255}, {160, -255},
                                  {192, -127}, {200, -95}, {224, 0},   {245, 0},    {254, 0},    {255, 0}};
constexpr Breakpoint kTable2[] = {{0, 255}, {1, 0}, {126, 125}, {127, 127}, {245, 214}, {254, 239}, {255, 0}};

// Rounds v / d half away from zero; d is positive.
int32_t RoundedQuotient(int32_t v, int32_t d) {
  return (v > 0 ? v + d / 2 : v - d / 2) / d;
}

int32_t Interpolate(std::span<const Breakpoint> points, int32_t i) {
  // The first segment whose upper end is at or past i; i = 0 falls into the first one.
  size_t upper = 1;
  while (points[upper].x < i) {
    ++upper;
  }
  const Breakpoint lo = points[upper - 1];
  const Breakpoint hi = points[upper];
  const int32_t v = lo.y * (hi.x - i) + hi.y * (i - lo.x);
  return RoundedQuotient(v, hi.x - lo.x) * 64;
}

} // namespace

DiffusionThresholds InitErrorDiffusionWeights() {
  DiffusionThresholds tables{};
  const std::span<const Breakpoint> sources[3] = {kTable0, kTable1, kTable2};
  for (int32_t t = 0; t < 3; ++t) {
    for (int32_t i = 0; i < kDiffusionTableSize; ++i) {
      tables[t * kDiffusionTableSize + i] = Interpolate(sources[t], i);
    }
  }
  return tables;
}

} // namespace halftone::reference
