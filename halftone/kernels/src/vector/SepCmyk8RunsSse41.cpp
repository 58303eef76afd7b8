// The CMYK 8-bit vector runs in four SSE4.1 lanes (this source alone is built for SSE4.1).
#include "SepCmyk8Runs.h"
#include "Sse41Lanes.h"

namespace halftone::seprun {

const Cmyk8RunTable kCmyk8RunsSse41 = Cmyk8RunsOf<simd::Sse41>();

} // namespace halftone::seprun
