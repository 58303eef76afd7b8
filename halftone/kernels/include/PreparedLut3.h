#pragma once
// The check of a 3-input LUT record before the RGB 8-bit separation kernels read it.
#include <cstdint>

#include "PreparedLut.h"

namespace halftone {

// Accepts (kPreparedLutOk) a 3-input, 8-bit dense LUT of 64 points per axis with ceil(inkCount / 4)
// words per point, every pre-table entry at most 63 x 256, every double-gamma curve entry below
// 65536 and an inverse that never falls, ends at most 8160 and repeats entry 255 in entry 256 (or,
// element size 2, ceil(inkCount / 2) words per point and pre-table entries at most 63 x 65536);
// refuses (kPreparedLutRefused) anything else, a null record or table included, since the
// kernels index the tables unchecked.
int32_t CheckPreparedLut3(const PreparedLut* lut, int32_t inkCount);

} // namespace halftone
