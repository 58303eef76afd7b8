#include "ResourceCache.h"

#include <limits>

#include "EngineCodes.h"
#include "ResourceBlock.h"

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
  const bool shared = bytes.data != raw;
  if (!shared) {
    // The callback's buffer is never kept: copy it, with zero slack behind it.
    if (uint64_t{size} + kResourceSlack > std::numeric_limits<int32_t>::max() - kPoolBlockHeaderSize) {
      cache->release(cache->context, raw);
      return {};
    }
    auto* copy = static_cast<uint8_t*>(PoolAlloc(cache->pool, size + kResourceSlack));
    if (copy == nullptr) {
      cache->release(cache->context, raw);
      return {};
    }
    cache->memcpyFn(copy, raw, static_cast<int32_t>(size));
    bytes = ResourceBytes{copy, size};
  }
  cache->release(cache->context, raw);
  auto* entry = static_cast<ResourceCacheEntry*>(PoolAlloc(cache->pool, sizeof(ResourceCacheEntry)));
  if (entry == nullptr) {
    if (!shared) PoolFree(cache->pool, const_cast<uint8_t*>(bytes.data));
    return {};
  }
  *entry = ResourceCacheEntry{cache->head, id, bytes, shared};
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
    int32_t code = e->shared ? 0 : PoolFree(pool, const_cast<uint8_t*>(e->bytes.data));
    if (code == 0) code = PoolFree(pool, e);
    if (code != 0) return code;
    e = next;
  }
  cache->head = nullptr;
  int32_t code = PoolFree(pool, cache->work);
  if (code == 0) code = PoolFree(pool, cache);
  return code;
}

} // namespace halftone
