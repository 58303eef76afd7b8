#pragma once
// The kernel chosen for an engine's line: by method, sample depths and channel counts. The choice
// depends only on fields fixed at creation, so each kernel is a straight loop for one combination.
#include "icc/transform/TransformEngine.h"

namespace icc {

struct KernelSelection {
  KernelFunction function; // null when code is negative
  const char* name;        // the member's name, "" when none
  int32_t code;
};

// The member TransformLine would run, or the family's code.
KernelSelection SelectKernel(const TransformEngine& engine);

int32_t DispatchTrilinearKernel(TransformEngine* engine, const void* input, void* output);
int32_t DispatchTetrahedralKernel(TransformEngine* engine, const void* input, void* output);
int32_t DispatchNearestKernel(TransformEngine* engine, const void* input, void* output);
int32_t DispatchShaperKernel(TransformEngine* engine, const void* input, void* output);

} // namespace icc
