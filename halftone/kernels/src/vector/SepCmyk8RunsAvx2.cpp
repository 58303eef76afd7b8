// The CMYK 8-bit vector runs in eight AVX2 lanes (this source alone is built for AVX2).
#include "Avx2Lanes.h"
#include "SepCmyk8Runs.h"

namespace halftone::seprun {

const Cmyk8RunTable kCmyk8RunsAvx2 = Cmyk8RunsOf<simd::Avx2>();

} // namespace halftone::seprun
