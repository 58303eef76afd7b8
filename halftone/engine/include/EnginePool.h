#pragma once
// The engine's memory pool: every engine object comes from it and goes with it. Blocks come
// from the caller's allocation callback, which returns zeroed memory; destroying the pool frees
// every block at once, and with them the references to the shared tables its objects point at.
#include <cstdint>
#include <memory>

namespace halftone {

// count × size zeroed bytes, or null. The third argument is a context that callbacks ignore.
using EngineAllocFunc = void* (*)(int32_t count, int32_t size, void* context);
// Frees what EngineAllocFunc gave; a null pointer is ignored.
using EngineFreeFunc = void (*)(void* pointer);

struct EnginePoolBlock {
  EnginePoolBlock* next;
  void* data; // kPoolBlockHeaderSize bytes after the header's start
  uint32_t size;
};

struct PoolHeldTables;

struct EnginePool {
  EnginePoolBlock* first;
  EngineAllocFunc alloc;
  EngineFreeFunc free;
  void* context;
  PoolHeldTables* held; // the shared tables the pool's objects point at; null until one is held
  EnginePoolBlock* last; // the block PoolAlloc appends after (null: none)
};

inline constexpr uint32_t kPoolBlockHeaderSize = 32;
static_assert(sizeof(EnginePoolBlock) <= kPoolBlockHeaderSize);

// Null when an argument is null or the header cannot be allocated.
EnginePool* CreatePool(EngineAllocFunc alloc, EngineFreeFunc free, void* context);
// Zeroed block of size bytes appended to the pool, or null.
void* PoolAlloc(EnginePool* pool, uint32_t size);
// 0 (also for a null pointer), kPoolMissing, or kPoolBlockNotFound when the block is not the pool's.
int32_t PoolFree(EnginePool* pool, void* pointer);
// Frees every block and releases every held table, then the header: 0 or kPoolMissing.
int32_t DestroyPool(EnginePool* pool);
// Keeps a reference to a shared table until the pool is destroyed: false when the pool is null,
// the table is null or there is no memory.
bool PoolHoldTable(EnginePool* pool, std::shared_ptr<const void> table);

} // namespace halftone
