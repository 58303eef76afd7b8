// The uniform screening runs in AVX2 (this source alone is built for AVX2).
#include "ScreenAvx2Lanes.h"
#include "ScreenUniformRuns.h"

namespace halftone::screenrun {

const UniformRuns kUniformRunsAvx2 = UniformCodes<ScreenAvx2>::Table();

} // namespace halftone::screenrun
