// The uniform screening runs in SSE4.1 (this source alone is built for SSE4.1).
#include "ScreenSse41Lanes.h"
#include "ScreenUniformRuns.h"

namespace halftone::screenrun {

const UniformRuns kUniformRunsSse41 = UniformCodes<ScreenSse41>::Table();

} // namespace halftone::screenrun
