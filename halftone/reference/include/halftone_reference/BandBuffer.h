#pragma once
// The band's plane rows as the kernels see them: every row is `stride` samples long, and a
// kernel may read only inside it.
#include <cstdint>

namespace halftone::reference {

// Samples per row: always past the width, (width + 8) / 8 x 8 for 8-bit samples and
// (width + 4) / 4 x 4 for 16-bit samples.
int32_t BandStride(int32_t width, int32_t sampleSize);

} // namespace halftone::reference
