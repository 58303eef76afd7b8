#pragma once
// The white ink of the sample printer's halftone resources, for the writers of the other sample
// resources (the weave resource's white nozzle row, the white modes' values) without the engine.
#include <cstdint>

namespace testkit {

// Jobs of output_type kSampleWhiteInkSet (the engine's ink set C M Y K and one more ink, whose
// output code kSampleWhiteInk the white jobs print white with) on media_type kSampleWhiteMedia
// select the white-ink rows of the sample mode table.
inline constexpr int32_t kSampleWhiteInkSet = 24;
inline constexpr uint8_t kSampleWhiteInk = 17;
inline constexpr int32_t kSampleWhiteMedia = 3;

} // namespace testkit
