// The CMYK 16-bit vector runs in eight AVX2 lanes (this source alone is built for AVX2).
#include "Avx2Lanes.h"
#include "Sep16Runs.h"

namespace halftone::seprun {

const Sep8RunTable kCmyk16RunsAvx2 = Sep16RunsOf<simd::Avx2, Cmyk16Grid>();

} // namespace halftone::seprun
