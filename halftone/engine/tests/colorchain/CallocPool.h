#pragma once
// An engine pool over calloc and free, for tests that build tables without an engine instance.
#include <cstdint>
#include <cstdlib>

#include "EnginePool.h"

namespace halftone {

struct CallocPool {
  CallocPool() : pool(CreatePool(ZeroAlloc, std::free, this)) {}
  ~CallocPool() { DestroyPool(pool); }
  CallocPool(const CallocPool&) = delete;
  CallocPool& operator=(const CallocPool&) = delete;

  static void* ZeroAlloc(int32_t count, int32_t size, void*) {
    return std::calloc(static_cast<size_t>(count), static_cast<size_t>(size));
  }

  EnginePool* pool;
};

} // namespace halftone
