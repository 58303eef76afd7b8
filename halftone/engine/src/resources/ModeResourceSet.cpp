/*
 * Builds, serves and tears down the resources that one halftone record selects. Opening goes
 * either to the shared loader or to a private parse, which makes the cache, the set, the mode
 * table row and the job's ink set in that order, then loads the records the row names and an
 * optional selection table. The row must be found before the loads, since their list ids come from
 * it. Loaded records are stored in the set at once, so a failure part way closes that same set to
 * give back what was gathered. The getters lend pointers by index; the set keeps ownership.
 */
#include "ModeResourceSet.h"

#include "EngineCodes.h"
#include "ResourceErrorNotes.h"
#include "SharedModeResources.h"

namespace halftone {
namespace {

constexpr int32_t kAnyIndexLimit = 64;

bool IsToningIntent(int32_t intent) { return intent == 7 || intent == 24; }

// A single entry stands for each index from 0 to 63; a longer array is bounded by its own count.
// With count 1, index 5 gives entries[0] and index 64 gives null; with count 3, index 2 gives the
// last entry and index 3 gives null.
template <typename T>
T* ByIndex(T* const* entries, int32_t count, int32_t index) {
  if (count == 1 && index >= 0 && index < kAnyIndexLimit) return entries[0];
  return index >= 0 && index < count ? entries[index] : nullptr;
}

// Frees each distinct entry of an array once (entries shared by several positions are cleared
// first), then the array.
struct LutView {
  LutSetArray* a;
  int32_t count;
  LutSet** entries() { return a->sets; }
};
struct InkView {
  InkTableArray* a;
  int32_t count;
  InkTable** entries() { return a->tables; }
};
struct DitherView {
  DitherSetArray* a;
  int32_t count;
  DitherSet** entries() { return a->sets; }
};

// The view hides whether the array type calls its pointers sets or tables. A null array counts as
// freed, which lets absent optional records pass. The first failing free ends the walk and leaves
// the array itself allocated.
template <typename View, typename Array, typename FreeOne>
int32_t FreeArray(EnginePool* pool, Array* array, FreeOne freeOne) {
  if (array == nullptr) return 0;
  View view{array, array->count};
  for (int32_t i = 0; i < view.count; ++i) {
    auto* entry = view.entries()[i];
    if (entry == nullptr) continue;
    // Clearing must come before the free and cover the later positions, or a shared entry would be
    // freed again. For {A, B, A}, step 0 clears positions 0 and 2 and frees A, step 1 frees B, and
    // step 2 finds null.
    for (int32_t j = i; j < view.count; ++j)
      if (view.entries()[j] == entry) view.entries()[j] = nullptr;
    if (const int32_t code = freeOne(entry); code != 0) return code;
  }
  return PoolFree(pool, array);
}

// Follows the same clear-then-free rule as FreeArray, written out because the table pointers and
// the flags both hang off one record. The record goes last, as the loop and the flags free still
// read through it.
int32_t FreeCorrection(EnginePool* pool, CorrectionData* c) {
  if (c == nullptr) return 0;
  for (int32_t i = 0; i < c->count; ++i) {
    CorrectionTable* t = c->tables[i];
    if (t == nullptr) continue;
    for (int32_t j = i; j < c->count; ++j)
      if (c->tables[j] == t) c->tables[j] = nullptr;
    if (const int32_t code = PoolFree(pool, t); code != 0) return code;
  }
  if (const int32_t code = PoolFree(pool, c->flags); code != 0) return code;
  return PoolFree(pool, c);
}

// The id list is only needed while the sets load and is given back on each path after it was read.
// The sets belong to s from the moment they are assigned, so the checks below can fail without
// freeing them here.
int32_t LoadLuts(ModeResourceSet& s, const EngineHalftoneRecord& h) {
  LutIdList* list = LoadLutIdList(s.cache, s.row->lutListId, s.parse.strncmp);
  if (list == nullptr) return kLoadLutList;
  s.lutSets = LoadLutSets(s.cache, *list, s.parse);
  if (s.lutSets == nullptr) {
    PoolFree(s.pool, list);
    return kLoadLutSets;
  }
  int32_t code = 0;
  // The comparison works both ways: a toning intent without toning sets fails, and so do toning
  // sets under another intent. Intent 7 with toning 0 compares false with true and is refused.
  if ((s.lutSets->toning == 1) != IsToningIntent(h.intent_type)) code = kLoadToningMismatch;
  // Comparing with entry 0 is enough to prove that the modes agree; a lone set has nothing to
  // compare and passes.
  for (int32_t i = 1; i < s.lutSets->count && code == 0; ++i)
    if (s.lutSets->sets[i]->mode != s.lutSets->sets[0]->mode) code = kLoadLutKindMix;
  // PoolFree stands first in the condition so that it runs even when a check has failed; its own
  // failure is reported only if no earlier code is set.
  if (PoolFree(s.pool, list) != 0 && code == 0) code = kLoadLutListFree;
  return code;
}

// The argument which picks both the slot in inkTables and the row of codes, so the first and
// second ink lists fail with distinct codes.
int32_t LoadInk(ModeResourceSet& s, int32_t which, int32_t listId) {
  const int32_t codes[2][3] = {{kLoadInkList, kLoadInkTables, kLoadInkListFree},
                               {kLoadInkList2, kLoadInkTables2, kLoadInkList2Free}};
  IdList* list = LoadInkIdList(s.cache, listId, s.parse.strncmp);
  if (list == nullptr) return codes[which][0];
  s.inkTables[which] = LoadInkTables(s.cache, *list, s.parse.strncmp);
  // Freeing before the result is tested releases the list on success and failure alike. A failed
  // load outranks a failed free.
  const int32_t freed = PoolFree(s.pool, list);
  if (s.inkTables[which] == nullptr) return codes[which][1];
  return freed != 0 ? codes[which][2] : 0;
}

int32_t LoadDithers(ModeResourceSet& s, const InkSet* inkSet) {
  IdList* dithers = LoadDitherIdList(s.cache, s.row->ditherListId, s.parse.strncmp);
  if (dithers == nullptr) return kLoadDitherList;
  IdList* vinfos = LoadVinfoIdList(s.cache, s.row->vinfoListId, s.parse.strncmp);
  if (vinfos == nullptr) {
    PoolFree(s.pool, dithers);
    return kLoadVinfoList;
  }
  // Both lists must stay allocated up to this call; after it each is freed whatever the outcome,
  // and the first code set is the one returned.
  s.ditherSets = LoadDitherSets(s.cache, *dithers, *vinfos, inkSet, s.parse.strncmp);
  int32_t code = s.ditherSets == nullptr ? kLoadDitherSets : 0;
  if (PoolFree(s.pool, dithers) != 0 && code == 0) code = kLoadDitherListFree;
  if (PoolFree(s.pool, vinfos) != 0 && code == 0) code = kLoadVinfoListFree;
  return code;
}

} // namespace

// The set's cache, pool and text callbacks must be filled in beforehand. On failure, whatever was
// already stored stays in the set for CloseResourceSet.
int32_t OpenModeTable(ModeResourceSet* set, const EngineHalftoneRecord& h) {
  if (set == nullptr) return kModeTableNullSet;
  const ResourceBytes text = GetResource(set->cache, 0, kKindModeTable);
  if (text.data == nullptr) return kModeTableMissing;
  set->modeTable = ParseModeTable(text, set->pool, set->text);
  if (set->modeTable == nullptr) return kModeTableParse;
  set->row = LookupModeRow(set->modeTable, h, set->pool, set->text);
  return set->row == nullptr ? kModeTableNoRow : 0;
}

int32_t LoadModeResources(ModeResourceSet* set, const EngineHalftoneRecord& h, const InkSet* inkSet) {
  if (set == nullptr || inkSet == nullptr) return kLoadNullArgument;
  if (set->row == nullptr) return kLoadNoRow;
  ModeResourceSet& s = *set;
  if (const int32_t code = LoadLuts(s, h); code != 0) return code;
  if (const int32_t code = LoadInk(s, 0, s.row->inkTableListId); code != 0) return code;
  // An id of -1 in the row means there is no such resource, so the step is skipped rather than
  // failed.
  if (s.row->secondInkTableListId != -1)
    if (const int32_t code = LoadInk(s, 1, s.row->secondInkTableListId); code != 0) return code;
  // One id other than -1 is enough to need correction data; both are passed on, so the loader sees
  // which one is absent.
  if (s.row->inkId != -1 || s.row->correctExeId != -1) {
    CorrectionLoadStep failed = CorrectionLoadStep::kNone;
    s.correction = LoadCorrectionData(s.cache, s.row->inkId, s.row->correctExeId, s.parse.strncmp, &failed);
    // The load builds its entry list in place, so nothing is freed after it (no free step).
    if (s.correction == nullptr)
      return failed == CorrectionLoadStep::kFlags    ? kLoadCorrectionFlags
             : failed == CorrectionLoadStep::kTables ? kLoadCorrectionTables
                                                     : kLoadCorrectionList;
  }
  if (const int32_t code = LoadDithers(s, inkSet); code != 0) return code;
  const ResourceBytes selection = GetResource(s.cache, kSelectionTableId, kKindSelectionTable);
  // A missing selection table is accepted, but one that is present and does not parse fails the
  // whole load.
  if (selection.data != nullptr) {
    s.selection = LoadSelectionTable(selection, s.parse.strncmp, s.pool);
    if (s.selection == nullptr) return kLoadSelection;
  }
  return 0;
}

ModeResourceSet* OpenResourceSet(InkSet** inkSet, const EngineHalftoneRecord& h, const EngineCallbackSet& cb,
                                 EnginePool* pool) {
  if (inkSet != nullptr) *inkSet = nullptr;
  // Sharing needs both the callback and a non-null identity from it; in other cases the set is
  // parsed for this pool alone.
  if (cb.resourceIdentity != nullptr)
    if (std::shared_ptr<const void> identity = cb.resourceIdentity(cb.context))
      return OpenSharedResourceSet(inkSet, h, cb, pool, std::move(identity));
  return ParseResourceSet(inkSet, h, cb, pool);
}

ModeResourceSet* ParseResourceSet(InkSet** inkSet, const EngineHalftoneRecord& h, const EngineCallbackSet& cb,
                                  EnginePool* pool) {
  if (inkSet != nullptr) *inkSet = nullptr;
  ResourceCache* cache = CreateResourceCache(cb.readResource, cb.releaseResource, cb.context, cb.memcpyFn, pool);
  if (cache == nullptr) {
    RecordResourceError(kRecordCacheFailed);
    return nullptr;
  }
  auto* set = static_cast<ModeResourceSet*>(PoolAlloc(pool, sizeof(ModeResourceSet)));
  // No set exists yet to own the cache, so it has to be destroyed directly; from here on, fail
  // does that through the set.
  if (set == nullptr) {
    DestroyResourceCache(cache);
    return nullptr;
  }
  set->cache = cache;
  set->pool = pool;
  // OpenModeTable and the loaders read these callbacks from the set, so they are stored before
  // either runs.
  set->text = ModeTextCallbacks{cb.strcmpFn, cb.strcpyFn, cb.atoiFn, cb.strlenFn};
  set->parse = ParserCallbacks{cb.strncmpFn, cb.memcmpFn, cb.atoiFn};
  auto fail = [&]() -> ModeResourceSet* {
    CloseResourceSet(set);
    return nullptr;
  };
  if (const int32_t code = OpenModeTable(set, h); code != 0) {
    RecordResourceError(code);
    return fail();
  }
  // A row without an ink set number ends the open with null and records no code here.
  if (set->row->inkSetNumber == -1) return fail();
  InkSet* jobInks = GetInkSet(h.output_type, h.bit_per_color, set->row->inkSetNumber, pool);
  if (jobInks == nullptr) {
    RecordResourceError(kRecordJobInkSet);
    return fail();
  }
  if (const int32_t code = LoadModeResources(set, h, jobInks); code != 0) {
    RecordResourceError(code);
    // The ink set is not a member of the resource set, so closing the set would not free it.
    PoolFree(pool, jobInks);
    return fail();
  }
  if (inkSet != nullptr) *inkSet = jobInks;
  return set;
}

int32_t CloseResourceSet(ModeResourceSet* set) {
  if (set == nullptr) return kCloseNoCache;
  // Copied out because the set itself is the last block freed.
  EnginePool* pool = set->pool;
  // A view does not own the records it points to, so this must return before any of the frees
  // below.
  if (set->sharedRecords == 1) return PoolFree(pool, set);
  int32_t code = DestroyResourceCache(set->cache);
  if (code != 0) return code;
  set->cache = nullptr;
  if (set->modeTable != nullptr) {
    if ((code = FreeModeTable(set->modeTable, pool)) != 0) return code;
  }
  if ((code = PoolFree(pool, set->row)) != 0) return code;
  // LUT sets and ink tables are single pool blocks, while a dither set needs FreeDitherSet. A
  // dither set without its vinfo ends the close with kCloseDitherNoTable.
  auto freeBlock = [pool](void* p) { return PoolFree(pool, p); };
  if ((code = FreeArray<LutView>(pool, set->lutSets, freeBlock)) != 0) return code;
  for (InkTableArray*& tables : set->inkTables)
    if ((code = FreeArray<InkView>(pool, tables, freeBlock)) != 0) return code;
  if ((code = FreeCorrection(pool, set->correction)) != 0) return code;
  auto freeDither = [pool](DitherSet* d) { return d->vinfo == nullptr ? kCloseDitherNoTable : FreeDitherSet(d, pool); };
  if ((code = FreeArray<DitherView>(pool, set->ditherSets, freeDither)) != 0) return code;
  if ((code = PoolFree(pool, set->selection)) != 0) return code;
  return PoolFree(pool, set);
}

const LutSet* GetModeLutSet(const ModeResourceSet* s, int32_t index) {
  return s != nullptr && s->lutSets != nullptr ? ByIndex(s->lutSets->sets, s->lutSets->count, index) : nullptr;
}

// Slot 1 is the optional second ink list; it gives null when the row named none, as does any slot
// number other than 0 or 1.
const InkTable* GetModeInkTable(const ModeResourceSet* s, int32_t which, int32_t index) {
  if (s == nullptr || which < 0 || which > 1 || s->inkTables[which] == nullptr) return nullptr;
  return ByIndex(s->inkTables[which]->tables, s->inkTables[which]->count, index);
}

// Flags lie in the array by value, not behind pointers, so ByIndex does not fit and its rule is
// repeated here. The two must change together.
const CorrectionFlags* GetModeCorrection(const ModeResourceSet* s, int32_t index) {
  if (s == nullptr || s->correction == nullptr || s->correction->flags == nullptr) return nullptr;
  const int32_t count = s->correction->count;
  if (count == 1 && index >= 0 && index < kAnyIndexLimit) return &s->correction->flags[0];
  return index >= 0 && index < count ? &s->correction->flags[index] : nullptr;
}

// Flags and tables share one count, so an index accepted here is also in range for
// GetModeCorrection.
const CorrectionTable* GetModeCorrectionTable(const ModeResourceSet* s, int32_t index) {
  if (s == nullptr || s->correction == nullptr) return nullptr;
  return ByIndex(s->correction->tables, s->correction->count, index);
}

} // namespace halftone
