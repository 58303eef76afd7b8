#include "EnginePool.h"

#include <cstddef>
#include <limits>
#include <new>
#include <vector>

#include "EngineCodes.h"

namespace halftone {

struct PoolHeldTables {
  std::vector<std::shared_ptr<const void>> tables;
};

EnginePool* CreatePool(EngineAllocFunc alloc, EngineFreeFunc free, void* context) {
  if (alloc == nullptr || free == nullptr || context == nullptr) return nullptr;
  auto* pool = static_cast<EnginePool*>(alloc(static_cast<int32_t>(sizeof(EnginePool)), 1, context));
  if (pool == nullptr) return nullptr;
  pool->first = nullptr;
  pool->held = nullptr;
  pool->last = nullptr;
  pool->alloc = alloc;
  pool->free = free;
  pool->context = context;
  return pool;
}

void* PoolAlloc(EnginePool* pool, uint32_t size) {
  if (pool == nullptr) return nullptr;
  if (size > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) - kPoolBlockHeaderSize) return nullptr;
  auto* raw = static_cast<unsigned char*>(pool->alloc(static_cast<int32_t>(size + kPoolBlockHeaderSize), 1, pool));
  if (raw == nullptr) return nullptr;
  auto* block = reinterpret_cast<EnginePoolBlock*>(raw);
  block->next = nullptr;
  block->data = raw + kPoolBlockHeaderSize;
  block->size = size;
  (pool->last != nullptr ? pool->last->next : pool->first) = block;
  pool->last = block;
  return block->data;
}

int32_t PoolFree(EnginePool* pool, void* pointer) {
  if (pointer == nullptr) return kEngineOk;
  if (pool == nullptr) return kPoolMissing;
  EnginePoolBlock* before = nullptr;
  for (EnginePoolBlock** link = &pool->first; *link != nullptr; before = *link, link = &(*link)->next) {
    EnginePoolBlock* block = *link;
    if (block->data == pointer) {
      *link = block->next;
      if (pool->last == block) pool->last = before;
      pool->free(block);
      return kEngineOk;
    }
  }
  return kPoolBlockNotFound;
}

int32_t DestroyPool(EnginePool* pool) {
  if (pool == nullptr) return kPoolMissing;
  EnginePoolBlock* block = pool->first;
  while (block != nullptr) {
    EnginePoolBlock* next = block->next;
    pool->free(block);
    block = next;
  }
  delete pool->held;
  pool->free(pool);
  return kEngineOk;
}

bool PoolHoldTable(EnginePool* pool, std::shared_ptr<const void> table) {
  if (pool == nullptr || table == nullptr) return false;
  try {
    if (pool->held == nullptr) pool->held = new PoolHeldTables;
    pool->held->tables.push_back(std::move(table));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

} // namespace halftone
