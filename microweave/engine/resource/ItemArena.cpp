/*
 * Each allocation is pushed onto the front of a linked list behind a small header, and ArenaFree
 * pops them all, newest first, leaving an empty chain.
 */
#include "ItemArena.h"

#include <cstddef>

#include "EngineMemory.h"

namespace weave {

// The alignment pads the header, so the bytes after it suit any ordinary type.
struct alignas(std::max_align_t) ArenaBlock {
  ArenaBlock* next;
};

void* ArenaAlloc(const SystemRecord& system, ItemArena& arena, size_t size) {
  // Guards the sum below from wrapping round to a tiny block.
  if (size > SIZE_MAX - sizeof(ArenaBlock)) return nullptr;
  auto* block = static_cast<ArenaBlock*>(AllocZeroed(system, 1, sizeof(ArenaBlock) + size));
  if (block == nullptr) return nullptr;
  block->next = arena.head;
  arena.head = block;
  return block + 1;
}

void ArenaFree(const SystemRecord& system, ItemArena& arena) {
  while (arena.head != nullptr) {
    // The link must be read before its block is freed.
    ArenaBlock* next = arena.head->next;
    system.memory.free(arena.head);
    arena.head = next;
  }
}

} // namespace weave
