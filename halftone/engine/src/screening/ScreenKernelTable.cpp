#include "ScreenKernels.h"

namespace halftone {

namespace {

// A row for a bit_per_color key; the low four bits of the key give the output bits.
template <int Key, bool Mono>
constexpr ScreenKernelTableRow kScreenRow{Key, &ScreenSpan<(Key & 15), uint8_t, Mono>,
                                          &ScreenSpan<(Key & 15), uint16_t, Mono>};
constexpr ScreenKernelTableRow kScreenEnd{-1, nullptr, nullptr};

constexpr int32_t kMonoKindGray = 4;
constexpr int32_t kMonoKindInk = 6;

} // namespace

const ScreenKernelTableRow kScreenKernelTable[kScreenKernelTableRows] = {
    kScreenRow<1, false>, kScreenRow<2, false>, kScreenRow<34, false>, kScreenEnd};
const ScreenKernelTableRow kScreenKernelTableMono[kScreenKernelTableRows] = {
    kScreenRow<1, true>, kScreenRow<2, true>, kScreenRow<34, true>, kScreenEnd};

ScreenKernelPair* SelectScreenKernels(int32_t separationKind, int32_t levelSampleSize, int32_t bitPerColor,
                                      EnginePool* pool) {
  const ScreenKernelTableRow* row =
      (separationKind == kMonoKindGray || separationKind == kMonoKindInk) ? kScreenKernelTableMono : kScreenKernelTable;
  while (row->key != -1 && row->key != bitPerColor) ++row;
  if (row->key == -1) return nullptr;
  ScreenKernel kernel8 = levelSampleSize == 1 ? row->kernel8 : nullptr;
  ScreenKernel kernel16 = levelSampleSize == 2 ? row->kernel16 : nullptr;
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
