#include "KernelIsa.h"

namespace halftone {

namespace {

// Asked once: the answer cannot change while the process runs.
KernelIsa Detect() {
#if defined(HALFTONE_VECTOR_KERNELS)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) {
    return KernelIsa::Avx2;
  }
  if (__builtin_cpu_supports("sse4.1")) {
    return KernelIsa::Sse41;
  }
#endif
  return KernelIsa::Scalar;
}

} // namespace

KernelIsa DetectedKernelIsa() {
  static const KernelIsa detected = Detect();
  return detected;
}

bool KernelIsaRuns(KernelIsa isa) {
  return static_cast<int32_t>(isa) >= 0 && static_cast<int32_t>(isa) <= static_cast<int32_t>(DetectedKernelIsa());
}

const char* KernelIsaName(KernelIsa isa) {
  switch (isa) {
  case KernelIsa::Scalar:
    return "scalar";
  case KernelIsa::Sse41:
    return "sse4.1";
  case KernelIsa::Avx2:
    return "avx2";
  }
  return "unknown";
}

} // namespace halftone
