#include "ResourceCache.h"

#include <limits>
#include <memory>
#include <vector>

#include "EngineCodes.h"
#include "ResourceBlock.h"
#include "SharedTableCache.h"

namespace halftone {

ResourceCache* CreateResourceCache(decltype(EngineCallbackSet::readResource) read,
                                   decltype(EngineCallbackSet::releaseResource) release, void* context,
                                   decltype(EngineCallbackSet::memcpyFn) memcpyFn, EnginePool* pool) {
  if (!read || !release || !context || !memcpyFn || !pool) return nullptr;
  auto* cache = static_cast<ResourceCache*>(PoolAlloc(pool, sizeof(ResourceCache)));
  if (cache == nullptr) return nullptr;
  cache->work = static_cast<blockcodec::BlockDecoderState*>(PoolAlloc(pool, sizeof(blockcodec::BlockDecoderState)));
  if (cache->work == nullptr) {
    PoolFree(pool, cache);
    return nullptr;
  }
  cache->head = nullptr;
  cache->read = read;
  cache->release = release;
  cache->context = context;
  cache->memcpyFn = memcpyFn;
  cache->pool = pool;
  return cache;
}

namespace {

// Every instance of a page reads the same resources: the copy of each one's bytes is made once,
// a shared table held by the pools of the instances that read it (as a decoded block is), and
// offered as a source that tables built from the bytes name by identity.
ResourceBytes ShareResourceCopy(ResourceBytes raw, ResourceCache* cache) {
  TableKey key("resource copy");
  key.Add(cache->memcpyFn).AddBytes(raw.data, raw.size);
  SharedTableCache& shared = SharedTableCache::Process();
  const SharedTableCache::Table copy = shared.Find(key.Bytes(), [&]() -> SharedTableCache::Table {
    auto bytes = std::make_shared<std::vector<uint8_t>>(size_t{raw.size} + kResourceSlack);
    cache->memcpyFn(bytes->data(), raw.data, static_cast<int32_t>(raw.size));
    return std::shared_ptr<const std::vector<uint8_t>>(std::move(bytes));
  });
  if (copy == nullptr || !PoolHoldTable(cache->pool, copy)) return {};
  const std::vector<uint8_t>& bytes = *static_cast<const std::vector<uint8_t>*>(copy.get());
  shared.ShareBytes(copy, bytes.data(), bytes.size());
  return ResourceBytes{bytes.data(), raw.size};
}

} // namespace

ResourceBytes GetResource(ResourceCache* cache, int32_t id, int32_t kind) {
  if (cache == nullptr) return {};
  for (ResourceCacheEntry* e = cache->head; e != nullptr; e = e->next)
    if (e->id == id) return e->bytes;
  uint32_t size = 0;
  const uint8_t* raw = cache->read(cache->context, &size, static_cast<uint32_t>(id), static_cast<uint32_t>(kind));
  if (raw == nullptr) return {};
  ResourceBytes bytes;
  if (DecodeResourceBlock(cache->work, ResourceBytes{raw, size}, &bytes, cache->pool) != 0) {
    cache->release(cache->context, raw);
    return {};
  }
  if (bytes.data == raw) {
    // The callback's buffer is never kept: copy it, with zero slack behind it.
    if (uint64_t{size} + kResourceSlack > std::numeric_limits<int32_t>::max() - kPoolBlockHeaderSize) {
      cache->release(cache->context, raw);
      return {};
    }
    bytes = ShareResourceCopy(ResourceBytes{raw, size}, cache);
    if (bytes.data == nullptr) {
      cache->release(cache->context, raw);
      return {};
    }
  }
  cache->release(cache->context, raw);
  auto* entry = static_cast<ResourceCacheEntry*>(PoolAlloc(cache->pool, sizeof(ResourceCacheEntry)));
  if (entry == nullptr) return {};
  *entry = ResourceCacheEntry{cache->head, id, bytes};
  cache->head = entry;
  return bytes;
}

int32_t DestroyResourceCache(ResourceCache* cache) {
  if (cache == nullptr) return kCloseNoCache;
  if (cache->work == nullptr || cache->pool == nullptr) return kCloseNoWorkArea;
  EnginePool* pool = cache->pool;
  ResourceCacheEntry* e = cache->head;
  while (e != nullptr) {
    ResourceCacheEntry* next = e->next;
    // The bytes are a shared table the pool holds: only the entry is the pool's own.
    const int32_t code = PoolFree(pool, e);
    if (code != 0) return code;
    e = next;
  }
  cache->head = nullptr;
  int32_t code = PoolFree(pool, cache->work);
  if (code == 0) code = PoolFree(pool, cache);
  return code;
}

} // namespace halftone
