// The RGB 8-bit vector runs in four SSE4.1 lanes (this source alone is built for SSE4.1).
#include "Sse41Lanes.h"
#include "Sep8Runs.h"

namespace halftone::seprun {

const Sep8RunTable kRgb8RunsSse41 = Sep8RunsOf<simd::Sse41, Rgb3Grid>();

} // namespace halftone::seprun
