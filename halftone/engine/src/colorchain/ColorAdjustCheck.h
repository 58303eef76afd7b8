#pragma once
// The check of the job's colour adjustment before the colour chain applies it.
#include <cstdint>

#include "EngineRecords.h"

namespace halftone {

// 0 valid; 1 invalid with the code recorded: a value outside -50..50 (2040001), a gamma neither
// -1 nor 50..300 (2040002), saturation or a strength set for monochrome output (2040003).
int32_t ValidateColorAdjust(const ColorAdjust& adjust, bool monochrome);

} // namespace halftone
