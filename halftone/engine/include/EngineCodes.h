#pragma once
// Result codes of the halftone engine. Engine codes are decimal; their leading digits name the
// unit that failed.
#include <cstdint>

namespace halftone {

inline constexpr int32_t kEngineOk = 0;

// Memory pool.
inline constexpr int32_t kPoolMissing = 300001;
inline constexpr int32_t kPoolBlockNotFound = 300002;

} // namespace halftone
