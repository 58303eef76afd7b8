#pragma once
// The instruction sets the separation kernels come in. Every family is built once per set from
// the same template; the dispatch tables the engine reads hold the members of the best set the
// processor runs, chosen once when the library loads. Scalar members run everywhere (they are
// the only ones of the 32-bit tree); the vector members write the same bytes.
#include <cstdint>

namespace halftone {

enum class KernelIsa : int32_t { Scalar = 0, Sse41 = 1, Avx2 = 2 };

inline constexpr int32_t kKernelIsaCount = 3;

// True when this build holds the set's members and the processor runs them.
bool KernelIsaRuns(KernelIsa isa);

// The best set that runs here: the one the exported dispatch tables hold.
KernelIsa DetectedKernelIsa();

const char* KernelIsaName(KernelIsa isa);

} // namespace halftone
