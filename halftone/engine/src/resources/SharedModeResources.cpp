#include "SharedModeResources.h"

#include <utility>
#include <vector>

#include "ResourceErrorNotes.h"
#include "SharedTableCache.h"

namespace halftone {
namespace {

// Every conversion and every halftone worker of a page starts an engine instance, and each job
// start would read and parse the same print-mode resource set: the mode table row, its LUT sets,
// ink tables, correction data, dither sets and selection table. The set is parsed once per
// resource identity (the reader's word for every byte it answers), halftone record fields the
// parse reads and callbacks, into a pool of its own, and shared: nothing writes a record after
// the parse (the job's builders read them through const accessors and copy what they keep), so
// an instance's set is a view of them, held by its pool until the instance goes.
struct SharedModeResources {
  explicit SharedModeResources(const EngineCallbackSet& cb) : pool(cb.alloc, cb.free) {}
  std::shared_ptr<const void> identity; // keeps the address the key names from standing for other bytes
  OwnedPool pool;                       // the records and the holds on the resource bytes they point into
  ModeResourceSet* set = nullptr;       // in pool, its resource cache closed
  InkSet* inks = nullptr;               // the job's ink set, in pool
  std::vector<int32_t> codes;           // recorded by the parse that succeeded
};

// The halftone record's fields the mode table lookup, the ink set and the loaders read.
struct ParsedHalftoneFields {
  int32_t output_type, media_type, intent_type, cm_sub_type, ht_type, h_resolution, v_resolution, bit_per_color;
};

ParsedHalftoneFields FieldsOf(const EngineHalftoneRecord& h) {
  return {h.output_type, h.media_type,   h.intent_type,  h.cm_sub_type,
          h.ht_type,     h.h_resolution, h.v_resolution, h.bit_per_color};
}

SharedTableCache::Table ParseShared(const EngineHalftoneRecord& h, const EngineCallbackSet& cb,
                                    std::shared_ptr<const void> identity) {
  auto shared = std::make_shared<SharedModeResources>(cb);
  shared->identity = std::move(identity);
  if (shared->pool.Get() == nullptr) return nullptr;
  ResourceErrorNotes notes;
  shared->set = ParseResourceSet(&shared->inks, h, cb, shared->pool.Get());
  if (shared->set == nullptr) return nullptr;
  // The cache read through this instance's reader: nothing reads through it after the parse.
  if (DestroyResourceCache(shared->set->cache) == 0) shared->set->cache = nullptr;
  shared->set->sharedRecords = 1;
  shared->codes = notes.Take();
  SharedTableCache::Table table = std::shared_ptr<const SharedModeResources>(std::move(shared));
  // Tables built from the records (dot-size sets, dither tables, colour chains) name them by identity.
  SharedTableCache::Process().SharePoolBlocks(table, static_cast<const SharedModeResources*>(table.get())->pool.Get());
  return table;
}

} // namespace

ModeResourceSet* OpenSharedResourceSet(InkSet** inkSet, const EngineHalftoneRecord& h, const EngineCallbackSet& cb,
                                       EnginePool* pool, std::shared_ptr<const void> identity) {
  if (inkSet != nullptr) *inkSet = nullptr;
  if (pool == nullptr) return nullptr;
  // Every callback takes part but the reader's context: the identity stands for what it reads.
  EngineCallbackSet entries = cb;
  entries.context = nullptr;
  TableKey key("mode resource set");
  key.Add(identity.get()).Add(FieldsOf(h)).Add(entries);
  // One pointer in the builder, so that the function holding it needs no memory of its own.
  struct Parse {
    const EngineHalftoneRecord& h;
    const EngineCallbackSet& cb;
    const std::shared_ptr<const void>& identity;
    bool done = false;
  } parse{h, cb, identity};
  const SharedTableCache::Table table = SharedTableCache::Process().Find(key.Bytes(), [at = &parse] {
    at->done = true;
    return ParseShared(at->h, at->cb, at->identity);
  });
  if (table == nullptr) return nullptr; // the failed parse recorded its codes here
  const auto& shared = *static_cast<const SharedModeResources*>(table.get());
  if (!parse.done) ReplayResourceErrors(shared.codes);
  if (!PoolHoldTable(pool, table)) return nullptr;
  // The view is the instance's own (its pool closes it); the ink set is the shared one, which
  // nothing writes after the job start: the dither sets point at it too.
  auto* view = static_cast<ModeResourceSet*>(PoolAlloc(pool, sizeof(ModeResourceSet)));
  if (view == nullptr) return nullptr;
  *view = *shared.set;
  view->pool = pool;
  if (inkSet != nullptr) *inkSet = shared.inks;
  return view;
}

} // namespace halftone
