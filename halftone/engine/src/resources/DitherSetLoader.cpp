// Dither sets: per (dither id, vinfo id) pair the matrix of every ink slot and the vinfo table.
#include "EngineCodes.h"
#include "ResourceErrorNotes.h"
#include "EngineResources.h"

namespace halftone {
namespace {

// Loads the dither matrices and vinfo table for each pair of ids and reads cells and sizes back by
// ink. LoadDitherSets goes through the pairs, LoadDitherSet works out a matrix id for each ink
// slot, and LoadMatrix parses the matrix according to its signature. Matrices are shared between
// slots with equal ids, and whole sets between equal pairs, so pointers repeat at both levels. The
// accessors take an ink index, which InkMatrix translates to a slot through the ink set's
// indexOrder.
bool Is(const ResourceBytes& b, const uint8_t (&sig)[4], StrncmpFunc strncmp) {
  return b.Has(4, 4) && strncmp(reinterpret_cast<const char*>(b.data + 4), reinterpret_cast<const char*>(sig), 4) == 0;
}

DitherMatrixHeader* LoadMatrix(ResourceCache* cache, int32_t id, StrncmpFunc strncmp) {
  const ResourceBytes b = GetResource(cache, id, kKindDitherMatrix);
  if (b.data == nullptr) return nullptr;
  // Parsed on the stack first, so a pool block is taken only once the header has been read
  // successfully and the failure paths have nothing to free.
  DitherMatrixHeader header;
  int32_t ok = 0;
  if (Is(b, kPlainMatrixSignature, strncmp)) {
    // The two signatures carry different format marks: two bytes that must both be 3 here, one i32
    // that must be 2 for the tiled form.
    if (!b.Has(8, 2) || b.U8(8) != 3 || b.U8(9) != 3) {
      RecordResourceError(kDitherSubFormat);
      return nullptr;
    }
    ok = ReadDitherMatrixHeader(header, b);
  } else if (Is(b, kTiledMatrixSignature, strncmp)) {
    if (!b.Has(8, 4) || b.I32(8) != 2) {
      RecordResourceError(kDitherSubFormat);
      return nullptr;
    }
    ok = ReadTiledDitherHeader(header, b);
  } else {
    RecordResourceError(kDitherSignature);
    return nullptr;
  }
  if (!ok) return nullptr;
  auto* m = static_cast<DitherMatrixHeader*>(PoolAlloc(cache->pool, sizeof(DitherMatrixHeader)));
  if (m != nullptr) *m = header;
  return m;
}

DitherSet* LoadDitherSet(ResourceCache* cache, int32_t ditherId, int32_t vinfoId, const InkSet* inkSet,
                         StrncmpFunc strncmp) {
  const int32_t inks = inkSet->inkList->count;
  if (inks < 1 || inks > kMaxInks) return nullptr;
  EnginePool* pool = cache->pool;
  auto* set = static_cast<DitherSet*>(PoolAlloc(pool, sizeof(DitherSet)));
  if (set == nullptr) return nullptr;
  set->inkSet = inkSet;
  set->assignmentType = 1;
  int32_t ids[kMaxInks];
  // Marks slots beyond the ink count as unused; the loading loop skips them and their matrices
  // stay null.
  for (int32_t& id : ids) id = -1;
  // A probe: bytes that are no assignment name the matrix of every ink (nothing is recorded).
  DitherAssignment* assignment =
      ReadDitherAssignmentHeader(GetResource(cache, ditherId, kKindDitherItem), strncmp, pool, false);
  if (assignment == nullptr) {
    for (int32_t i = 0; i < inks; ++i) ids[i] = ditherId;
  } else {
    // Copied by value because type, count and entries are still needed after the block is freed.
    const DitherAssignment a = *assignment;
    PoolFree(pool, assignment);
    if (a.type != 1) {
      RecordResourceError(kAssignType);
      FreeDitherSet(set, pool);
      return nullptr;
    }
    // Extra entries are accepted and ignored; only a shortage is an error.
    if (a.count < inks) {
      RecordResourceError(kAssignTooFewEntries);
      FreeDitherSet(set, pool);
      return nullptr;
    }
    // Each id is two bytes, low byte first: 0x34, 0x12 gives 0x1234, or 4660.
    for (int32_t i = 0; i < inks; ++i) ids[i] = a.entries[2 * i] | a.entries[2 * i + 1] << 8;
  }
  for (int32_t i = 0; i < kMaxInks; ++i) {
    if (ids[i] == -1) continue;
    // Ids 7, 9, 7 load two matrices, and slot 2 takes the pointer of slot 0. FreeDitherSet depends
    // on knowing that such repeats occur.
    for (int32_t j = 0; j < i && set->matrices[i] == nullptr; ++j)
      if (ids[j] == ids[i]) set->matrices[i] = set->matrices[j];
    if (set->matrices[i] == nullptr) set->matrices[i] = LoadMatrix(cache, ids[i], strncmp);
    if (set->matrices[i] == nullptr) {
      FreeDitherSet(set, pool);
      return nullptr;
    }
  }
  set->vinfo = ReadVinfoHeader(GetResource(cache, vinfoId, kKindVinfo), strncmp, inkSet, pool);
  if (set->vinfo == nullptr) {
    FreeDitherSet(set, pool);
    return nullptr;
  }
  return set;
}

// Returns null for a missing set, an ink out of range or a slot out of range, which the three
// public accessors turn into -1.
const DitherMatrixHeader* InkMatrix(const DitherSet* set, int32_t ink) {
  if (set == nullptr || set->inkSet == nullptr || ink < 0 || ink >= set->inkSet->inkList->count || ink >= kMaxInks)
    return nullptr;
  const int32_t slot = set->inkSet->indexOrder[ink];
  return slot >= 0 && slot < kMaxInks ? set->matrices[slot] : nullptr;
}

} // namespace

DitherSetArray* LoadDitherSets(ResourceCache* cache, const IdList& dithers, const IdList& vinfos, const InkSet* inkSet,
                               StrncmpFunc strncmp) {
  if (inkSet == nullptr || dithers.count != vinfos.count) return nullptr;
  auto* out = static_cast<DitherSetArray*>(PoolAlloc(cache->pool, sizeof(DitherSetArray)));
  if (out == nullptr) return nullptr;
  for (int32_t i = 0; i < dithers.count; ++i) {
    DitherSet* shared = nullptr;
    // Both ids must match. Dither ids 5, 5 with vinfo ids 1, 2 make two sets, each with its own
    // matrices. Because equal pairs share a set, whoever frees the array's sets must free each
    // distinct pointer once.
    for (int32_t j = 0; j < i && shared == nullptr; ++j)
      if (dithers.ids[j] == dithers.ids[i] && vinfos.ids[j] == vinfos.ids[i]) shared = out->sets[j];
    if (shared == nullptr) shared = LoadDitherSet(cache, dithers.ids[i], vinfos.ids[i], inkSet, strncmp);
    out->sets[i] = shared;
    out->count = i + 1;
    if (shared == nullptr) return nullptr;
  }
  return out;
}

// Stops at the first nonzero code from the pool, leaving the set itself and whatever has not been
// reached still allocated.
int32_t FreeDitherSet(DitherSet* set, EnginePool* pool) {
  if (set == nullptr) return 0;
  for (int32_t i = 0; i < kMaxInks; ++i) {
    DitherMatrixHeader* m = set->matrices[i];
    if (m == nullptr) continue;
    // Clears every slot that holds this matrix before freeing it, so a shared matrix is freed once
    // and no later pass meets the stale pointer.
    for (int32_t j = i; j < kMaxInks; ++j)
      if (set->matrices[j] == m) set->matrices[j] = nullptr;
    if (const int32_t code = PoolFree(pool, m); code != 0) return code;
  }
  if (const int32_t code = PoolFree(pool, set->vinfo); code != 0) return code;
  return PoolFree(pool, set);
}

int32_t DitherCellValue(const DitherSet* set, int32_t ink, int32_t x, int32_t y) {
  const DitherMatrixHeader* m = InkMatrix(set, ink);
  if (m == nullptr) return -1;
  // The layout stored when the matrix was loaded selects the reader, since plain and tiled
  // matrices address their cells differently.
  return m->layout == kMatrixPlain ? DitherMatrixCell(*m, x, y) : TiledMatrixCell(*m, x, y);
}

int32_t DitherMatrixWidth(const DitherSet* set, int32_t ink) {
  const DitherMatrixHeader* m = InkMatrix(set, ink);
  return m != nullptr ? m->width : -1;
}

int32_t DitherMatrixHeight(const DitherSet* set, int32_t ink) {
  const DitherMatrixHeader* m = InkMatrix(set, ink);
  return m != nullptr ? m->height : -1;
}

} // namespace halftone
