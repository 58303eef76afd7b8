/*
 * Turns an output type id into a pool-allocated InkSet by looking it up in constant tables. Ids in
 * the fixed range use one shared list for every order, while other ids combine a main row with
 * optional level, output-order and attribute rows. The ink and plane lists point straight into
 * those tables, but the output order and attributes are copied, so a replacement code can be
 * written without touching the tables. A refused combination frees the set and gives null, and the
 * lookup functions search a finished set.
 */
#include "InkSet.h"

#include <cstddef>

#include "EngineCallbackSet.h"
#include "InkSetTables.h"

namespace halftone {
namespace {

using namespace inktables;

// A value with any of these bits set selects a row of per-ink levels: 34 is 0x22 and does, while 2
// does not and gives every ink the maximum 3.
constexpr int32_t kLevelBits = 0xF0;

int32_t PlainMaxLevel(int32_t bitPerColor) { return (1 << (bitPerColor & 15)) - 1; }

const MainRow* FindMainRow(int32_t id) {
  for (const MainRow& row : kMainTable)
    if (row.id == id) return &row;
  return nullptr;
}

template <typename Row, size_t N>
const Row* FindOrderRow(const Row (&table)[N], int32_t id) {
  for (const Row& row : table)
    if (row.id == id) return &row;
  return nullptr;
}

void FillIndexOrder(InkSet& set) {
  const int32_t count = set.inkList->count;
  for (int32_t i = 0; i < kMaxInks; ++i) set.indexOrder[i] = -1;
  if (count >= 4) {
    // The first three inks take slots 1 2 3, the fourth slot 0, the rest their own.
    const int32_t head[4] = {1, 2, 3, 0};
    for (int32_t i = 0; i < count; ++i) set.indexOrder[i] = i < 4 ? head[i] : i;
  } else {
    for (int32_t i = 0; i < count; ++i) set.indexOrder[i] = i;
  }
}

// Slots past the count become -1, so the fixed-size array holds no stale codes.
void CopyList(const InkCodeList& from, int32_t& count, int32_t (&codes)[kMaxInks]) {
  count = from.count;
  for (int32_t i = 0; i < kMaxInks; ++i) codes[i] = i < from.count ? from.codes[i] : -1;
}

bool FillFixed(InkSet& set, int32_t id, int32_t bitPerColor, int32_t replacement) {
  if (bitPerColor == 34 || replacement != 0) return false;
  // The subtraction indexes the list directly, so the id must already be within the fixed range,
  // as GetInkSet ensures.
  const InkCodeList& list = kFixedLists.list[id - kFixedFirstId];
  set.inkList = &list;
  set.planeOrder = &list;
  for (int32_t i = 0; i < kMaxInks; ++i) {
    set.maxLevel[i] = i < list.count ? PlainMaxLevel(bitPerColor) : 0;
    set.indexOrder[i] = i < list.count ? i : -1;
  }
  CopyList(list, set.outputOrderCount, set.outputOrder);
  CopyList(list, set.attributeCount, set.attributes);
  set.sourceKind = kInkSetFixed;
  return true;
}

bool FillMain(InkSet& set, int32_t id, int32_t bitPerColor, int32_t replacement) {
  const MainRow* row = FindMainRow(id);
  if (row == nullptr) return false;
  const bool perInkLevels = (bitPerColor & kLevelBits) != 0;
  const OrderRow* order = FindOrderRow(kOutputOrderTable, id);
  // An id with its own output order exists only with per-ink levels. This is why
  // VEX_GetOutputColorOrderRough tries a bit_per_color of 1 first and then 34.
  if (order != nullptr && !perInkLevels) return false;

  set.inkList = &row->inks;
  set.planeOrder = row->planes.count > 0 ? &row->planes : &row->inks;
  const int32_t count = row->inks.count;
  if (perInkLevels) {
    const LevelRow* levels = nullptr;
    for (const LevelRow& l : kLevelTable)
      if (l.id == id && l.bitPerColor == bitPerColor) levels = &l;
    // The set is partly filled by now; GetInkSet discards it when this returns false.
    if (levels == nullptr) return false;
    for (int32_t i = 0; i < kMaxInks; ++i) set.maxLevel[i] = i < levels->levels.count ? levels->levels.codes[i] : 0;
  } else {
    for (int32_t i = 0; i < kMaxInks; ++i) set.maxLevel[i] = i < count ? PlainMaxLevel(bitPerColor) : 0;
  }
  FillIndexOrder(set);
  CopyList(order != nullptr ? order->codes : row->inks, set.outputOrderCount, set.outputOrder);
  for (int32_t i = 0; i < set.outputOrderCount; ++i)
    if (set.outputOrder[i] == 0) set.outputOrder[i] = replacement;
  const OrderRow* attributes = FindOrderRow(kAttributeTable, id);
  CopyList(attributes != nullptr ? attributes->codes : row->inks, set.attributeCount, set.attributes);
  set.sourceKind = kInkSetBuiltIn;
  return true;
}

// Only the low byte is compared, so a code with extra high bits, such as 0x101, finds ink 1. The
// first match wins.
int32_t FindIn(const InkCodeList* list, int32_t code) {
  if (list == nullptr) return -1;
  for (int32_t i = 0; i < list->count; ++i)
    if ((list->codes[i] & 0xFF) == (code & 0xFF)) return i;
  return -1;
}

} // namespace

InkSet* GetInkSet(int32_t id, int32_t bitPerColor, int32_t replacement, EnginePool* pool) {
  auto* set = static_cast<InkSet*>(PoolAlloc(pool, sizeof(InkSet)));
  if (set == nullptr) return nullptr;
  const bool fixed = id >= kFixedFirstId && id <= kFixedLastId;
  const bool built = fixed ? FillFixed(*set, id, bitPerColor, replacement) : FillMain(*set, id, bitPerColor, replacement);
  if (!built) {
    PoolFree(pool, set);
    return nullptr;
  }
  return set;
}

int32_t FindInkIndexPrimary(const InkSet* set, int32_t code) { return set ? FindIn(set->inkList, code) : -1; }
int32_t FindInkIndexSecondary(const InkSet* set, int32_t code) { return set ? FindIn(set->planeOrder, code) : -1; }

// Unlike the index lookups, this matches the whole value: a listed 0x102 returns 1, a listed 2
// returns 0, and an unlisted value returns -1.
int32_t GetInkAttributeBit(const InkSet* set, int32_t value) {
  if (set == nullptr) return -1;
  for (int32_t i = 0; i < set->attributeCount && i < kMaxInks; ++i)
    if (set->attributes[i] == value) return (value >> 8) & 1;
  return -1;
}

// The buffer must hold as many bytes as the set's output order has codes, up to kMaxInks, since no
// size is passed.
int32_t VEX_GetOutputColorOrderRough(int32_t id, uint8_t* out, const EngineCallbackSet* callbacks) {
  if (out == nullptr || callbacks == nullptr) return 0;
  EnginePool* pool = CreatePool(callbacks->alloc, callbacks->free, reinterpret_cast<void*>(callbacks->memsetFn));
  if (pool == nullptr) return 0;
  InkSet* set = GetInkSet(id, 1, 0, pool);
  if (set == nullptr) set = GetInkSet(id, 34, 0, pool);
  int32_t count = 0;
  if (set != nullptr) {
    count = set->outputOrderCount;
    for (int32_t i = 0; i < count; ++i) {
      // Code 255 voids the whole order: the count drops to 0, although bytes before it may already
      // be written.
      if (set->outputOrder[i] == 255) {
        count = 0;
        break;
      }
      out[i] = static_cast<uint8_t>(set->outputOrder[i]);
    }
  }
  DestroyPool(pool);
  return count;
}

} // namespace halftone
