/*
 * Finds the screening kernel for a separation kind, level sample size and bitPerColor by walking a
 * table up to its end row, and returns it in a pool record.
 */
#include "ScreenKernels.h"

namespace halftone {

namespace {

constexpr int32_t kMonoKindGray = 4;
constexpr int32_t kMonoKindInk = 6;

} // namespace

ScreenKernelPair* SelectScreenKernels(int32_t separationKind, int32_t levelSampleSize, int32_t bitPerColor,
                                      EnginePool* pool) {
  const ScreenKernelTableRow* row =
      ScreenKernelTableIn(DetectedKernelIsa(), separationKind == kMonoKindGray || separationKind == kMonoKindInk);
  while (row->key != -1 && row->key != bitPerColor) ++row;
  // A bitPerColor of -1 also stops at the end row and gives null.
  if (row->key == -1) return nullptr;
  ScreenKernel kernel8 = levelSampleSize == 1 ? row->kernel8 : nullptr;
  ScreenKernel kernel16 = levelSampleSize == 2 ? row->kernel16 : nullptr;
  // Sizes other than 1 and 2 end here, before any pool memory is requested.
  if (kernel8 == nullptr && kernel16 == nullptr) return nullptr;
  auto* pair = PoolAllocRecord<ScreenKernelPair>(pool);
  if (pair == nullptr) return nullptr;
  pair->separationKind = separationKind;
  pair->levelSampleSize = levelSampleSize;
  pair->kernel8 = kernel8;
  pair->kernel16 = kernel16;
  return pair;
}

} // namespace halftone
