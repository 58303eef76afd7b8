#include "DenseLutWords.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

namespace halftone {

namespace {

constexpr size_t kLargePage = size_t{2} << 20;

} // namespace

DenseLutWords::DenseLutWords(size_t count) {
  if (count == 0 || count > SIZE_MAX / sizeof(uint32_t) - kLargePage) {
    return;
  }
  const size_t bytes = count * sizeof(uint32_t);
  void* memory = nullptr;
  size_t held = bytes;
  if (bytes >= kLargePage) {
    held = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    memory = std::aligned_alloc(kLargePage, held);
    // Advice only: without large pages the table works the same, in small ones.
    if (memory != nullptr) {
      madvise(memory, held, MADV_HUGEPAGE);
    }
  } else {
    memory = std::malloc(bytes);
  }
  if (memory == nullptr) {
    return;
  }
  std::memset(memory, 0, held);
  words_.reset(static_cast<uint32_t*>(memory));
}

void DenseLutWords::Release::operator()(uint32_t* words) const { std::free(words); }

} // namespace halftone
