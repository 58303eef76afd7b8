#pragma once
// Plain model of the per-line random seeding: one line number in, four state words out.
#include <cstdint>

namespace halftone::reference {

// Writes the four generator words of `line` into `state` and returns word 3, the seed of the
// line's sequence. Everything wraps in unsigned 32-bit arithmetic.
uint32_t SeedLineRandom(uint32_t state[4], uint32_t line);

} // namespace halftone::reference
