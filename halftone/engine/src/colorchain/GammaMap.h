#pragma once
// Integer logarithms and the gamma map of the colour adjustment (no floating point in the map).
#include <cstdint>

namespace halftone {

// Sum over the prime factors of a (with multiplicity) of round(5000 ln p) for the 97 primes up
// to 509; larger prime factors add nothing. IntegerLog(1) = 0; a < 1 gives 0.
int32_t IntegerLog(int32_t a);

// About 255 x (a / 255)^(r / 1000) for a in 0..255, r in thousandths; 0 and 255 map to themselves.
int32_t GammaMap(int32_t a, int32_t r);

} // namespace halftone
