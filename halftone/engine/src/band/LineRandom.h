#pragma once
// Per-line seeding of the engine's random sequences: the same line always gives the same
// words, so a band halftoned twice, or by another thread, gives the same dots.
#include <cstdint>

namespace halftone {

struct LineRandomState {
  uint32_t words[4];
};
static_assert(sizeof(LineRandomState) == 16);

// Rewrites all four words for the line and returns word 3.
uint32_t SeedLineRandom(LineRandomState* state, uint32_t line);

} // namespace halftone
