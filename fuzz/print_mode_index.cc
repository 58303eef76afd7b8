// The print-mode index table and the selection table on arbitrary bytes: parse, look a row up
// under conditions taken from the input, and open the bytes as a selection table.
#include <cstdint>

#include "EngineHarness.h"
#include "ModeIndexTable.h"
#include "ResourceCache.h"
#include "SelectionTable.h"

using namespace halftone;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  enginefuzz::Input input{data, size};
  const EngineCallbackSet cb = enginefuzz::Callbacks(&input);
  EnginePool* pool = CreatePool(cb.alloc, cb.free, reinterpret_cast<void*>(cb.memsetFn));
  ResourceCache* cache = CreateResourceCache(cb.readResource, cb.releaseResource, cb.context, cb.memcpyFn, pool);
  const ResourceBytes text = GetResource(cache, 0, kKindModeTable);
  const ModeTextCallbacks callbacks{cb.strcmpFn, cb.strcpyFn, cb.atoiFn, cb.strlenFn};
  if (ModeIndexTable* table = ParseModeTable(text, pool, callbacks)) {
    const int32_t pick = size > 0 ? data[size - 1] : 0;
    EngineHalftoneRecord h{pick & 1, 0, (pick >> 1) & 7, 0, 3, 720, 720, 2, 0, 1, 1};
    if (table->count > 0) {
      const ModeRow& r = table->rows[pick % table->count];
      h = EngineHalftoneRecord{1, r.mediaId, r.docTypeC, r.subType, r.halftoneIndex, r.hRes, r.vRes, r.outBit, 0, 1, 1};
    }
    LookupModeRow(table, h, pool, callbacks);
  }
  if (SelectionTable* t = LoadSelectionTable(text, cb.strncmpFn, pool)) {
    SelectionBlock block{};
    InkSet* inks = GetInkSet(3, 2, 0, pool);
    for (int32_t key = 0; key < 4; ++key)
      if (SelectionTableLookup(t, key, 2, "MW720", "0", cb.strncmpFn, block)) {
        SelectionLevelValues values{};
        SelectionLevels(values, block, 4, 2, 1 + (key & 1), inks);
      }
  }
  DestroyPool(pool);
  return 0;
}
