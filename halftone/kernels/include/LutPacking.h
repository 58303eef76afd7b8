#pragma once
// The packed forms of ink values the dense LUTs and the user colour table use, and the pair
// mean through the double-gamma curves.
#include <cstdint>

namespace halftone {

// Clears (count + 3) / 4 words and puts value k at bit 0, 16, 8 or 24 of word k / 4 for
// k mod 4 = 0, 1, 2, 3 (so a word is two lanes of two inks under mask 0x00FF00FF). Values must
// be 0..255; they are not masked. Returns the words written.
int32_t PackLutBytes(uint32_t out[], const int32_t values[], int32_t count);

// Value k at bit 0 or 16 of word k / 2; returns (count + 1) / 2.
int32_t PackLutWords16(uint32_t out[], const int32_t values[], int32_t count);

// The mean of two ink values taken on the linear axis: positions tables[0][idx[0]] and
// tables[1][idx[1]] are averaged (24 bits kept) and mapped back through the non-decreasing table
// values (ink value x 32), interpolated and rounded. -1 when any pointer is null.
int32_t InterpolatePairLookup(const uint32_t idx[2], const uint32_t* const tables[2], const uint32_t values[]);

} // namespace halftone
