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
  uint8_t* recordNext;   // where PoolAllocRecord carves next (null: no records block yet)
  uint32_t recordLeft;   // bytes left there
  uint8_t* spareNext;    // the rest of an earlier records block, for records that fit it
  uint32_t spareLeft;
};

inline constexpr uint32_t kPoolBlockHeaderSize = 32;
static_assert(sizeof(EnginePoolBlock) <= kPoolBlockHeaderSize);
// A records block stays below the size from which the C library clears memory byte by byte
// (2 KiB): an instance's creation and a job start fill two of them with one class.
inline constexpr uint32_t kPoolRecordsBlockSize = 1920;
inline constexpr uint32_t kPoolRecordMax = kPoolRecordsBlockSize - 16; // what a fresh block takes

// Null when an argument is null or the header cannot be allocated.
EnginePool* CreatePool(EngineAllocFunc alloc, EngineFreeFunc free, void* context);
// Zeroed block of size bytes appended to the pool, or null.
void* PoolAlloc(EnginePool* pool, uint32_t size);
// Zeroed memory for a record that lives as long as the pool: carved from a block of records that
// PoolAlloc made, so that the small records a job start (or an instance's creation) makes cost
// one allocation together and one free at the end, not one each. A record goes where the current
// block has room, else into the larger rest of the blocks before it, else into a new block. Never
// give such a record to PoolFree: it is no block of its own (PoolFree finds none and frees
// nothing). Records above kPoolRecordMax get a block of their own. Null for a null pool or no
// memory.
void* PoolAllocRecord(EnginePool* pool, uint32_t size);
template <typename T> T* PoolAllocRecord(EnginePool* pool) {
  return static_cast<T*>(PoolAllocRecord(pool, static_cast<uint32_t>(sizeof(T))));
}
// 0 (also for a null pointer), kPoolMissing, or kPoolBlockNotFound when the block is not the pool's.
int32_t PoolFree(EnginePool* pool, void* pointer);
// Frees every block and releases every held table, then the header: 0 or kPoolMissing.
int32_t DestroyPool(EnginePool* pool);
// Keeps a reference to a shared table until the pool is destroyed: false when the pool is null,
// the table is null or there is no memory.
bool PoolHoldTable(EnginePool* pool, std::shared_ptr<const void> table);

// The pool of a table shared by several instances rather than of one instance: its blocks come
// from the heap (or the allocator given) and go with the owner. Get() is null when the header
// could not be allocated.
class OwnedPool {
public:
  OwnedPool();
  OwnedPool(EngineAllocFunc alloc, EngineFreeFunc free);
  ~OwnedPool();
  OwnedPool(const OwnedPool&) = delete;
  OwnedPool& operator=(const OwnedPool&) = delete;
  EnginePool* Get() const { return pool_; }

private:
  EnginePool* pool_;
};

} // namespace halftone
