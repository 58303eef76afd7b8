#pragma once
// The band path's job builders, as the job start runs them.
#include "JobStart.h"

namespace halftone {

inline constexpr JobBuilders kBandPathJobBuilders = kLandedJobBuilders;

} // namespace halftone
