/*
 * Checks a selection table once at load, then answers lookups straight from its bytes. A lookup
 * turns two names into byte values through the name lists, and the first row that fits those
 * values and both keys gives a level block. SelectionLevels then reads one ink's values from that
 * block, finding its place from the ink set's order and level counts. Loading must come first,
 * because the lookup reads the row count and rows without bounds checks of its own.
 */
#include "SelectionTable.h"

#include <cstring>

#include "EngineCodes.h"
#include "ResourceErrorNotes.h"

namespace halftone {
namespace {

constexpr char kSignature[4] = {'H', 'L', '<', 'c'};
// Two key bytes, two name values and a u32 block offset.
constexpr uint32_t kRowSize = 8;
constexpr int32_t kAnyValue = 255;

// Walks a name list {u8 count, {u8 L, L bytes, u8 value}...}; false when it leaves the resource.
template <typename Visit>
bool WalkNames(const ResourceBytes& b, uint32_t at, Visit visit) {
  if (!b.Has(at, 1)) return false;
  const int32_t count = b.U8(at);
  uint64_t p = uint64_t{at} + 1;
  for (int32_t i = 0; i < count; ++i) {
    if (!b.Has(static_cast<int64_t>(p), 1)) return false;
    const uint32_t length = b.U8(static_cast<uint32_t>(p));
    if (!b.Has(static_cast<int64_t>(p) + 1, int64_t{length} + 1)) return false;
    // A visitor that returns false ends the walk early, and the result is still true: false is
    // kept for a list that runs out of the resource.
    if (!visit(static_cast<uint32_t>(p) + 1, length, b.U8(static_cast<uint32_t>(p) + 1 + length))) return true;
    // Steps over the length byte, the name and the value byte: an entry at 10 with a 3-byte name
    // is followed by one at 15.
    p += 2 + length;
  }
  return true;
}

int32_t CheckNamesUnique(const ResourceBytes& b, uint32_t list, StrncmpFunc strncmp, int32_t duplicateCode) {
  bool duplicate = false;
  const bool inside = WalkNames(b, list, [&](uint32_t name, uint32_t length, int32_t) {
    int32_t seenBefore = 0;
    WalkNames(b, list, [&](uint32_t other, uint32_t otherLength, int32_t) {
      // The inner walk stops at the name under test, so each name is compared only with those
      // before it and not with itself.
      if (other == name) return false;
      if (otherLength == length &&
          strncmp(reinterpret_cast<const char*>(b.data + other), reinterpret_cast<const char*>(b.data + name),
                  static_cast<int32_t>(length)) == 0)
        ++seenBefore;
      return true;
    });
    duplicate |= seenBefore > 0;
    return !duplicate;
  });
  if (!inside) return kSelectionSignature;
  return duplicate ? duplicateCode : 0;
}

int32_t NameValue(const ResourceBytes& b, uint32_t list, const char* name, StrncmpFunc strncmp) {
  int32_t value = -1;
  // A null name gets length -1, which is below every entry length, so strncmp is not called with
  // it and the value stays -1.
  const int32_t nameLength = name != nullptr ? static_cast<int32_t>(std::strlen(name)) : -1;
  WalkNames(b, list, [&](uint32_t at, uint32_t length, int32_t v) {
    // An entry matches when it is a prefix of the given name, and the first match wins. With "AB"
    // listed before "ABC", the name "ABCD" takes the value of "AB".
    if (nameLength >= static_cast<int32_t>(length) &&
        strncmp(reinterpret_cast<const char*>(b.data + at), name, static_cast<int32_t>(length)) == 0) {
      value = v;
      return false;
    }
    return true;
  });
  return value;
}

} // namespace

SelectionTable* LoadSelectionTable(ResourceBytes b, StrncmpFunc strncmp, EnginePool* pool) {
  if (strncmp == nullptr || !b.Has(0, 28) || strncmp(reinterpret_cast<const char*>(b.data), kSignature, 4) != 0) {
    RecordResourceError(kSelectionSignature);
    return nullptr;
  }
  const int32_t format = b.I16(8);
  if (format != 2 && format != 3) {
    RecordResourceError(kSelectionFormat);
    return nullptr;
  }
  const uint32_t listA = b.U32(16), listB = b.U32(20), rows = b.U32(24);
  int32_t code = CheckNamesUnique(b, listA, strncmp, kSelectionDuplicateA);
  if (code == 0) code = CheckNamesUnique(b, listB, strncmp, kSelectionDuplicateB);
  // One count byte, then 8 bytes a row: 3 rows at offset 200 need bytes 200 to 224.
  if (code == 0 && (!b.Has(rows, 1) || !b.Has(int64_t{rows} + 1, int64_t{b.U8(rows)} * kRowSize)))
    code = kSelectionSignature;
  if (code == 0) {
    const int32_t count = b.U8(rows);
    for (int32_t i = 0; i < count && code == 0; ++i)
      for (int32_t j = 0; j < i; ++j)
        if (std::memcmp(b.data + rows + 1 + i * kRowSize, b.data + rows + 1 + j * kRowSize, 4) == 0) {
          code = kSelectionDuplicateRow;
          break;
        }
  }
  if (code != 0) {
    RecordResourceError(code);
    return nullptr;
  }
  auto* table = static_cast<SelectionTable*>(PoolAlloc(pool, sizeof(SelectionTable)));
  if (table == nullptr) return nullptr;
  *table = SelectionTable{b, listA, listB, rows, format == 2 ? 1 : 2};
  return table;
}

bool SelectionTableLookup(const SelectionTable* t, int32_t key, int32_t key2, const char* nameA, const char* nameB,
                          StrncmpFunc strncmp, SelectionBlock& block) {
  if (t == nullptr || strncmp == nullptr) return false;
  const ResourceBytes& b = t->bytes;
  // A name not in its list gives -1, which no row byte equals, so only a row holding 255 there can
  // match.
  const int32_t a = NameValue(b, t->listA, nameA, strncmp);
  const int32_t bValue = NameValue(b, t->listB, nameB, strncmp);
  const int32_t count = b.U8(t->rows);
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t row = t->rows + 1 + static_cast<uint32_t>(i) * kRowSize;
    const int32_t ra = b.U8(row + 2), rb = b.U8(row + 3);
    if (b.U8(row) == key && b.U8(row + 1) == key2 && (ra == a || ra == kAnyValue) && (rb == bValue || rb == kAnyValue)) {
      const uint32_t offset = b.U32(row + 4);
      // Block offsets are not checked at load. A matching row whose offset is out of range ends
      // the search; later rows are not tried.
      if (!b.Has(offset, 2)) return false;
      block = SelectionBlock{b, offset};
      return true;
    }
  }
  return false;
}

void SelectionLevels(SelectionLevelValues& out, const SelectionBlock& block, int32_t inkCode, int32_t levelIndex,
                     int32_t elementSize, const InkSet* inkSet) {
  out = SelectionLevelValues{};
  const ResourceBytes& b = block.bytes;
  if (inkSet == nullptr || (elementSize != 1 && elementSize != 2) || !b.Has(block.offset, 2)) return;
  const int32_t total = b.U8(block.offset);
  const int32_t perLevel = b.U8(block.offset + 1);
  // The upper limit is the size of out.values.
  if (perLevel < 1 || perLevel > 4) {
    RecordResourceError(kSelectionEntriesPerLevel);
    return;
  }
  const int32_t ink = FindInkIndexPrimary(inkSet, inkCode);
  if (ink < 0) return;
  const int32_t position = inkSet->indexOrder[ink];
  const int32_t own = inkSet->maxLevel[ink];
  if (position < 0 || own <= 0 || levelIndex < 0 || levelIndex >= own) return;
  int32_t start = 0;
  // Levels are stored ink after ink in position order, so this ink's start is the sum of the level
  // counts at earlier positions. If position 0 has 3 levels, level 1 of the ink at position 1 is
  // level 4 of the block; with 2 one-byte elements a level it lies at offset + 10.
  for (int32_t j = 0; j < inkSet->inkList->count && j < kMaxInks; ++j)
    if (inkSet->indexOrder[j] >= 0 && inkSet->indexOrder[j] < position) start += inkSet->maxLevel[j];
  const int32_t level = start + levelIndex;
  const int64_t at = int64_t{block.offset} + 2 + int64_t{level} * perLevel * elementSize;
  if (level >= total || !b.Has(at, int64_t{perLevel} * elementSize)) {
    RecordResourceError(kSelectionShortBlock);
    return;
  }
  for (int32_t e = 0; e < perLevel; ++e) {
    const uint32_t p = static_cast<uint32_t>(at) + static_cast<uint32_t>(e * elementSize);
    const int32_t v = elementSize == 1 ? b.U8(p) : b.U16(p);
    // Skipped elements leave no gap: one-byte elements 5, 255, 9 give count 2 and values 5, 9.
    if (v == (elementSize == 1 ? 0xFF : 0xFFFF)) continue;
    out.values[out.count++] = v;
  }
}

} // namespace halftone
