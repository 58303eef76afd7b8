#include "halftone_reference/LineRandom.h"

namespace halftone::reference {

uint32_t SeedLineRandom(uint32_t state[4], uint32_t line) {
  const uint32_t q3 = line / 3;
  const uint32_t q9 = line / 9;
  state[2] = (line + 1u) * 977509087u;
  const uint32_t k = line + q3 + 1u;
  state[0] = k * 0xC02BB292u;
  state[1] = k * 406269333u;
  const uint32_t left = ((q3 + q9 + 1u) * 0xD8417564u) | (state[0] >> 31);
  const uint32_t right = (state[2] >> 31) | (state[1] << 1);
  state[3] = left ^ right;
  return state[3];
}

} // namespace halftone::reference
