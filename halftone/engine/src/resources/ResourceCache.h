#pragma once
// The cache in front of the engine's resource-read callback: each id is read once per parse of a
// print-mode resource set (a job start's own, or the one parse instances share) and its decoded
// bytes (or a copy of them) taken from the tables the module's instances share, which the pool
// holds; every later request for the id (whatever kind it names) answers the same bytes. The
// cache keeps each resource's length, so parsers can bound every read.
#include <cstdint>

#include "EngineCallbackSet.h"
#include "EnginePool.h"
#include "ResourceBytes.h"
#include "common/BlockCodec.h"

namespace halftone {

struct ResourceCacheEntry {
  ResourceCacheEntry* next;
  int32_t id;
  ResourceBytes bytes;
};

struct ResourceCache {
  ResourceCacheEntry* head;
  blockcodec::BlockDecoderState* work; // decoder work area
  decltype(EngineCallbackSet::readResource) read;
  decltype(EngineCallbackSet::releaseResource) release;
  void* context;
  decltype(EngineCallbackSet::memcpyFn) memcpyFn;
  EnginePool* pool;
};

// Resource kinds, the kind argument of GetResource.
enum ResourceKind : int32_t {
  kKindModeTable = 0,
  kKindLutContainer = 1,
  kKindLutList = 2,
  kKindInkTable = 3,
  kKindInkList = 4,
  kKindCorrectionTable = 5,
  kKindCorrectionList = 6,
  kKindSelectionTable = 7,
  kKindDitherItem = 8,
  kKindDitherMatrix = 9,
  kKindDitherList = 10,
  kKindVinfo = 11,
  kKindVinfoList = 12,
};

// Null when an argument is null or memory runs out.
ResourceCache* CreateResourceCache(decltype(EngineCallbackSet::readResource) read,
                                   decltype(EngineCallbackSet::releaseResource) release, void* context,
                                   decltype(EngineCallbackSet::memcpyFn) memcpyFn, EnginePool* pool);
// The resource's bytes (with kResourceSlack zero bytes behind them) or empty bytes when the
// callback has nothing or the block does not decode. A cache hit always succeeds.
ResourceBytes GetResource(ResourceCache* cache, int32_t id, int32_t kind);
// Frees every entry, its bytes, the work area and the cache: 0, kCloseNoWorkArea, kCloseNoCache.
int32_t DestroyResourceCache(ResourceCache* cache);

} // namespace halftone
