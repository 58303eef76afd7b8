#pragma once
// Every block an item owns hangs in one chain through the job's allocator, so that freeing an
// item is one walk however deeply its record nests.
#include <cstddef>
#include <cstdint>

#include "EngineRecord.h"

namespace weave {

struct ArenaBlock;

struct ItemArena {
  ArenaBlock* head;
};

// A zero-filled block of `size` bytes in the arena, or null when the allocator refuses.
void* ArenaAlloc(const SystemRecord& system, ItemArena& arena, size_t size);
void ArenaFree(const SystemRecord& system, ItemArena& arena);

} // namespace weave
