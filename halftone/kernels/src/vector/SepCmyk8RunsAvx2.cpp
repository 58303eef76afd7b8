// The CMYK 8-bit vector runs in eight AVX2 lanes (this source alone is built for AVX2).
#include "Avx2Lanes.h"
#include "Sep8Runs.h"

namespace halftone::seprun {

const Sep8RunTable kCmyk8RunsAvx2 = Sep8RunsOf<simd::Avx2, Cmyk4Grid>();

} // namespace halftone::seprun
