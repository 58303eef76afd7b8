/*
 * Derives four words from the line number with wrapping 32-bit arithmetic; word 3 comes last
 * because it mixes bits of the others.
 */
#include "LineRandom.h"

namespace halftone {

uint32_t SeedLineRandom(LineRandomState* state, uint32_t line) {
  const uint32_t q3 = line / 3;
  const uint32_t q9 = line / 9;
  uint32_t* w = state->words;
  w[2] = (line + 1) * 977509087u;
  const uint32_t k = line + q3 + 1;
  w[0] = k * 0xC02BB292u;
  w[1] = k * 406269333u;
  w[3] = ((q3 + q9 + 1) * 0xD8417564u | (w[0] >> 31)) ^ ((w[2] >> 31) | (w[1] << 1));
  return w[3];
}

} // namespace halftone
