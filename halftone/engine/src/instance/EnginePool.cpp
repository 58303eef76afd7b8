/*
 * Keeps memory taken through caller-given alloc and free functions in one linked list of blocks,
 * so that DestroyPool can release whatever PoolFree has not. PoolAlloc puts a header in front of
 * each block's data, and PoolAllocRecord carves small records out of larger blocks made the same
 * way, which go back only as a whole. PoolHoldTable lets the pool keep references to shared tables
 * until it is destroyed. OwnedPool binds creation and destruction to the life of an object.
 * Nothing here locks, so one pool must not be used from two threads at once.
 */
#include "EnginePool.h"

#include <array>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include "EngineCodes.h"

namespace halftone {

// An instance holds about five shared tables: they fit in place, and only more grow a vector.
struct PoolHeldTables {
  std::array<std::shared_ptr<const void>, 8> first;
  size_t count = 0;
  std::vector<std::shared_ptr<const void>> more;
};

namespace {

constexpr uint32_t kRecordAlign = 16;
// Records start this far into their block, so that no record's address is a block's data
// address: PoolFree, and the lookups of a block's size, never take a record for a block.
constexpr uint32_t kRecordsBlockLead = kRecordAlign;
static_assert(kPoolRecordMax == kPoolRecordsBlockSize - kRecordsBlockLead);

} // namespace

EnginePool* CreatePool(EngineAllocFunc alloc, EngineFreeFunc free, void* context) {
  if (alloc == nullptr || free == nullptr || context == nullptr) return nullptr;
  // The pool struct itself comes from alloc and no constructor runs, so each field has to be set
  // below; a new field needs its line here too.
  auto* pool = static_cast<EnginePool*>(alloc(static_cast<int32_t>(sizeof(EnginePool)), 1, context));
  if (pool == nullptr) return nullptr;
  pool->first = nullptr;
  pool->held = nullptr;
  pool->last = nullptr;
  pool->recordNext = nullptr;
  pool->recordLeft = 0;
  pool->spareNext = nullptr;
  pool->spareLeft = 0;
  pool->alloc = alloc;
  pool->free = free;
  pool->context = context;
  return pool;
}

void* PoolAlloc(EnginePool* pool, uint32_t size) {
  if (pool == nullptr) return nullptr;
  // The size and its header must fit the int32_t count that alloc takes, and the sum must not
  // wrap.
  if (size > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) - kPoolBlockHeaderSize) return nullptr;
  // alloc gets the pool as its context here, while CreatePool passed the caller's context, so an
  // alloc that reads its context must handle both.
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

void* PoolAllocRecord(EnginePool* pool, uint32_t size) {
  if (pool == nullptr) return nullptr;
  if (size > kPoolRecordMax) return PoolAlloc(pool, size);
  // Sizes round up to the next multiple of 16: 20 becomes 32, and 0 becomes 16 so that two empty
  // records never share an address.
  const uint32_t rounded = size == 0 ? kRecordAlign : (size + kRecordAlign - 1) / kRecordAlign * kRecordAlign;
  auto carve = [rounded](uint8_t*& next, uint32_t& left) {
    void* record = next;
    next += rounded;
    left -= rounded;
    return record;
  };
  if (pool->recordNext != nullptr && pool->recordLeft >= rounded) return carve(pool->recordNext, pool->recordLeft);
  if (pool->spareNext != nullptr && pool->spareLeft >= rounded) return carve(pool->spareNext, pool->spareLeft);
  auto* block = static_cast<uint8_t*>(PoolAlloc(pool, kPoolRecordsBlockSize));
  if (block == nullptr) return nullptr;
  // The larger rest of the two blocks before stays at hand for the records that fit it.
  if (pool->recordNext != nullptr && pool->recordLeft > pool->spareLeft) {
    pool->spareNext = pool->recordNext;
    pool->spareLeft = pool->recordLeft;
  }
  pool->recordNext = block + kRecordsBlockLead;
  pool->recordLeft = kPoolRecordsBlockSize - kRecordsBlockLead;
  return carve(pool->recordNext, pool->recordLeft);
}

int32_t PoolFree(EnginePool* pool, void* pointer) {
  if (pointer == nullptr) return kEngineOk;
  if (pool == nullptr) return kPoolMissing;
  EnginePoolBlock* before = nullptr;
  // link points at the pointer that leads to the block, so unlinking the first block needs no case
  // of its own; before trails one block behind to become the new last.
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
    // next is read before the free, as the header goes with the block.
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
    PoolHeldTables& held = *pool->held;
    if (held.count < held.first.size())
      held.first[held.count++] = std::move(table);
    else
      held.more.push_back(std::move(table));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

namespace {
void* HeapAlloc(int32_t count, int32_t size, void*) {
  if (count < 0 || size < 1) return nullptr;
  return std::calloc(static_cast<size_t>(count == 0 ? 1 : count), static_cast<size_t>(size));
}
} // namespace

OwnedPool::OwnedPool() : OwnedPool(HeapAlloc, std::free) {}

// The context is only asked to be non-null: the owner stands for it.
OwnedPool::OwnedPool(EngineAllocFunc alloc, EngineFreeFunc free) : pool_(CreatePool(alloc, free, this)) {}

OwnedPool::~OwnedPool() {
  if (pool_ != nullptr) DestroyPool(pool_);
}

} // namespace halftone
