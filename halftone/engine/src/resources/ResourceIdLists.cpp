// The single-or-list rule: an id names either one item of a kind or a list of such items.
#include <cstring>

#include "EngineCodes.h"
#include "ResourceErrorNotes.h"
#include "EngineResources.h"

namespace halftone {
namespace {

constexpr uint8_t kInkTableSignature[4] = {0xFB, 0x69, 0xF7, 0xDC};
constexpr uint8_t kInkListSignature[4] = {0xFB, 0x69, 0xF7, 0xA0};
constexpr uint8_t kDitherListSignature[4] = {0xFC, 0xF9, 0x2E, 0xA2};
constexpr uint8_t kVinfoListSignature[4] = {0xE7, 0xCB, 0x0D, 0xA1};
constexpr int32_t kListFormat = 1;

// The bounds check comes first, so a resource too short for the signature counts as a mismatch and
// is not read.
bool Is(const ResourceBytes& b, uint32_t at, const uint8_t (&sig)[4], StrncmpFunc strncmp) {
  return b.Has(at, 4) && strncmp(reinterpret_cast<const char*>(b.data + at), reinterpret_cast<const char*>(sig), 4) == 0;
}

template <typename T>
T* Fail(int32_t code) {
  // Code 0 means fail silently: the caller gets null and no error is recorded.
  if (code != 0) RecordResourceError(code);
  return nullptr;
}

// A list of one holding the requested id itself. Type -1 is also what a list without a type word
// gets.
IdList* Single(EnginePool* pool, int32_t id) {
  auto* list = static_cast<IdList*>(PoolAlloc(pool, sizeof(IdList)));
  if (list != nullptr) *list = IdList{-1, 1, {id}};
  return list;
}

// An id-list body at `body`: u32 count 1..64, then count i32 item offsets, each item led by its
// i16 id. False (nothing recorded) when it is malformed or leaves the resource.
bool ReadIdBody(const ResourceBytes& b, int64_t body, IdList& out) {
  if (!b.Has(body, 4)) return false;
  const uint32_t count = b.U32(static_cast<uint32_t>(body));
  // The cap is tested before the offsets are sized or read, and it also keeps the loop's writes
  // inside out.ids.
  if (count < 1 || count > kMaxListIds || !b.Has(body + 4, int64_t{count} * 4)) return false;
  out.count = static_cast<int32_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    // Item offsets count from the start of the resource, not from the body.
    const int32_t item = b.I32(static_cast<uint32_t>(body) + 4 + 4 * i);
    if (!b.Has(item, 2)) return false;
    out.ids[i] = b.I16(static_cast<uint32_t>(item));
  }
  return true;
}

// Format word and body offset of the common header.
bool ReadListHeader(const ResourceBytes& b, uint32_t& body) {
  // The signature is left to the caller, since LUT lists keep theirs at offset 0 and the other
  // lists at offset 4.
  if (!b.Has(0, 16) || b.I32(8) != kListFormat) return false;
  body = b.U32(12);
  return true;
}

// Tells list from single by the signature at offset 4. A resource that is neither fails with
// `code`, unless anyOtherIsSingle accepts it as a single. Absent bytes or a failed allocation give
// null with no code recorded here.
IdList* LoadTypedList(ResourceCache* cache, int32_t id, int32_t kind, StrncmpFunc strncmp, const uint8_t (&single)[4],
                      const uint8_t (&listSig)[4], bool anyOtherIsSingle, int32_t code, bool typed) {
  const ResourceBytes b = GetResource(cache, id, kind);
  if (b.data == nullptr) return nullptr;
  const bool isList = Is(b, 4, listSig, strncmp);
  if (!isList) {
    if (anyOtherIsSingle || Is(b, 4, single, strncmp)) return Single(cache->pool, id);
    return Fail<IdList>(code);
  }
  uint32_t body = 0;
  if (!ReadListHeader(b, body)) return Fail<IdList>(code);
  auto* list = static_cast<IdList*>(PoolAlloc(cache->pool, sizeof(IdList)));
  if (list == nullptr) return nullptr;
  list->type = -1;
  int64_t at = body;
  // A typed body has one more word, 0 or 1, ahead of the count. With the body at 16, the type is
  // at 16, the count at 20 and the item offsets start at 24.
  if (typed) {
    if (!b.Has(body, 4) || (b.I32(body) != 0 && b.I32(body) != 1)) {
      // The list goes back to the pool before the failure is reported, so no half-filled list
      // stays behind.
      PoolFree(cache->pool, list);
      return Fail<IdList>(code);
    }
    list->type = b.I32(body);
    at += 4;
  }
  if (!ReadIdBody(b, at, *list)) {
    PoolFree(cache->pool, list);
    return Fail<IdList>(code);
  }
  return list;
}

} // namespace

// LUT resources are told apart by two letters at offset 0: "KX" is a single, "kx" a list. List
// items carry grid positions as well as an id, so this does not go through LoadTypedList.
LutIdList* LoadLutIdList(ResourceCache* cache, int32_t id, StrncmpFunc strncmp) {
  const ResourceBytes b = GetResource(cache, id, kKindLutList);
  if (b.data == nullptr) return nullptr;
  auto* list = static_cast<LutIdList*>(PoolAlloc(cache->pool, sizeof(LutIdList)));
  if (list == nullptr) return nullptr;
  auto fail = [&]() {
    PoolFree(cache->pool, list);
    return Fail<LutIdList>(kLutSignature);
  };
  if (b.Has(0, 2) && strncmp(reinterpret_cast<const char*>(b.data), "KX", 2) == 0) {
    list->count = 1;
    list->ids[0] = id;
    // A count of -1 marks a single, which has no position list; list items have at least 1.
    list->positions[0].count = -1;
    return list;
  }
  uint32_t body = 0;
  if (!b.Has(0, 2) || strncmp(reinterpret_cast<const char*>(b.data), "kx", 2) != 0 || !ReadListHeader(b, body))
    return fail();
  if (!b.Has(body, 4)) return fail();
  const uint32_t count = b.U32(body);
  if (count < 1 || count > kMaxListIds || !b.Has(int64_t{body} + 4, int64_t{count} * 4)) return fail();
  list->count = static_cast<int32_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t item = b.I32(body + 4 + 4 * i);
    if (!b.Has(item, 4)) return fail();
    const uint32_t at = static_cast<uint32_t>(item);
    const uint32_t n = b.U16(at + 2);
    // Comparing each count with the one before makes it equal across the whole list. An item is an
    // i16 id, a u16 n and n i32 values: at offset 100 with n = 3 it takes bytes 100 to 115.
    if (n < 1 || n > kMaxGridPositions || (i > 0 && static_cast<int32_t>(n) != list->positions[i - 1].count) ||
        !b.Has(int64_t{at} + 4, int64_t{n} * 4))
      return fail();
    list->ids[i] = b.I16(at);
    list->positions[i].count = static_cast<int32_t>(n);
    for (uint32_t k = 0; k < n; ++k) list->positions[i].values[k] = b.I32(at + 4 + 4 * k);
  }
  return list;
}

IdList* LoadInkIdList(ResourceCache* cache, int32_t id, StrncmpFunc strncmp) {
  return LoadTypedList(cache, id, kKindInkList, strncmp, kInkTableSignature, kInkListSignature, false, kInkSignature, true);
}

IdList* LoadDitherIdList(ResourceCache* cache, int32_t id, StrncmpFunc strncmp) {
  // Code 0 with anyOtherIsSingle set means that whatever lacks the list signature passes as a
  // single, and a malformed list yields null without a code.
  IdList* list =
      LoadTypedList(cache, id, kKindDitherList, strncmp, kDitherListSignature, kDitherListSignature, true, 0, false);
  // The loaded record does not say whether it came from a list, so the signature is looked at
  // again. A single returns here with its sort unchecked.
  if (list == nullptr || !Is(GetResource(cache, id, kKindDitherList), 4, kDitherListSignature, strncmp)) return list;
  // A list's items are all matrices, all tiled matrices or all assignments.
  const uint8_t(*sorts[3])[4] = {&kPlainMatrixSignature, &kTiledMatrixSignature, &kAssignmentSignature};
  int32_t listSort = -1;
  for (int32_t i = 0; i < list->count; ++i) {
    const ResourceBytes item = GetResource(cache, list->ids[i], kKindDitherItem);
    int32_t sort = -1;
    for (int32_t k = 0; k < 3; ++k)
      if (Is(item, 4, *sorts[k], strncmp)) sort = k;
    // The first item sets the sort for the rest: sorts 0, 0, 2 fail at the third item. An item of
    // no known sort fails too, and neither case records a code here.
    if (sort < 0 || (listSort >= 0 && sort != listSort)) {
      PoolFree(cache->pool, list);
      return nullptr;
    }
    listSort = sort;
  }
  return list;
}

IdList* LoadVinfoIdList(ResourceCache* cache, int32_t id, StrncmpFunc strncmp) {
  return LoadTypedList(cache, id, kKindVinfoList, strncmp, kVinfoSignatureBytes, kVinfoListSignature, false,
                       kDitherSignature, false);
}

} // namespace halftone
