#include <cstdlib>
#include <cstring>

#include "icc/IccStream.h"

namespace icc {
namespace {
constexpr uint64_t kLead = 8;      // the block's own base address
constexpr uint64_t kLimit = 0xFFFFFFFFu; // totals must fit in 32 bits
} // namespace

void* IccAlloc(uint64_t count, uint64_t size) {
  // The total is formed in 64 bits, so a product past 32 bits is refused instead of wrapping.
  if (size != 0 && count > (kLimit - kLead) / size) return nullptr;
  const uint64_t total = count * size + kLead;
  auto* base = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(total)));
  if (base == nullptr) return nullptr;
  const auto address = reinterpret_cast<uintptr_t>(base);
  std::memcpy(base, &address, sizeof address);
  return base + kLead;
}

void IccFree(void* pointer) {
  if (pointer == nullptr) return;
  uintptr_t address;
  std::memcpy(&address, static_cast<uint8_t*>(pointer) - kLead, sizeof address);
  std::free(reinterpret_cast<void*>(address));
}

void* IccAllocBlock(uint64_t size) {
  if (size > kLimit) return nullptr;
  return std::calloc(1, size == 0 ? 1 : static_cast<size_t>(size));
}

void* IccFreeBlock(void* block) {
  std::free(block);
  return nullptr;
}

void DescribeClutStrides(int32_t type, const GridDescriptor& grid, ClutStrides* out) {
  if (out == nullptr) return;
  *out = ClutStrides{};
  out->grid = grid;
  int inputs, outputs;
  switch (type) {
  case 0: inputs = 3; outputs = 3; break;
  case 1: inputs = 4; outputs = 4; break;
  case 2: inputs = 4; outputs = 3; break;
  case 3: inputs = 3; outputs = 4; break;
  default: return;
  }
  const int32_t g = grid.gridSize;
  int32_t stride = outputs;
  for (int d = inputs - 1; d >= 0; --d) {
    out->strides[d] = stride;
    stride *= g;
  }
  for (int corner = 0; corner < (1 << inputs); ++corner) {
    int32_t offset = 0;
    for (int d = 0; d < inputs; ++d)
      if (corner >> d & 1) offset += out->strides[d];
    out->cornerOffsets[corner] = offset;
  }
}

} // namespace icc
