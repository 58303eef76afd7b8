// The RGB 16-bit vector runs in four SSE4.1 lanes (this source alone is built for SSE4.1).
#include "Sse41Lanes.h"
#include "Sep16Runs.h"

namespace halftone::seprun {

const Sep8RunTable kRgb16RunsSse41 = Sep16RunsOf<simd::Sse41, Rgb16Grid>();

} // namespace halftone::seprun
