// The CMYK 16-bit vector runs in four SSE4.1 lanes (this source alone is built for SSE4.1).
#include "Sse41Lanes.h"
#include "Sep16Runs.h"

namespace halftone::seprun {

const Sep8RunTable kCmyk16RunsSse41 = Sep16RunsOf<simd::Sse41, Cmyk16Grid>();

} // namespace halftone::seprun
