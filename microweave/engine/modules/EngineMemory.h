#pragma once
// Allocation through the job's memory functions. Every block comes back zero-filled, and sizes
// are checked for overflow before anything is asked of the caller's allocator.
#include <cstddef>
#include <cstdint>
#include <limits>

#include "EngineRecord.h"

namespace weave {

inline void* AllocZeroed(const SystemRecord& system, size_t count, size_t size) {
  if (count == 0 || size == 0) return nullptr;
  if (count > std::numeric_limits<size_t>::max() / size) return nullptr;
  void* block = system.memory.malloc(count * size);
  if (block != nullptr) system.memory.memset(block, 0, count * size);
  return block;
}

template <typename T>
T* NewZeroed(const SystemRecord& system, size_t count = 1) {
  return static_cast<T*>(AllocZeroed(system, count, sizeof(T)));
}

inline void FreeBlock(const SystemRecord& system, void* block) {
  if (block != nullptr) system.memory.free(block);
}

} // namespace weave
