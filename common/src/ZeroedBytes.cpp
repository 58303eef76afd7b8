#include "common/ZeroedBytes.h"

#include <sys/mman.h>

namespace common {

namespace {

constexpr uintptr_t kLargePage = uintptr_t{2} << 20;

} // namespace

Bytes AllocateZeroedWhole(size_t bytes) {
  Bytes block = AllocateZeroed(bytes);
  if (block != nullptr && bytes >= 2 * kLargePage) {
    // Advice only, over the large pages that lie wholly inside the block.
    const auto at = reinterpret_cast<uintptr_t>(block.get());
    const uintptr_t start = (at + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (at + bytes) & ~(kLargePage - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  }
  return block;
}

} // namespace common
