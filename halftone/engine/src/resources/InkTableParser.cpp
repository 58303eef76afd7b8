// Ink tables: per ink its dot kinds, their sizes, the dot amounts per level and two ink values.
#include "EngineCodes.h"
#include "ResourceErrorNotes.h"
#include "EngineResources.h"

namespace halftone {
namespace {

// Parses ink table resources into per-ink records and loads a list of them. ParseInkTable first
// reads a directory of numbered sections, then follows offsets from each ink entry to its dot,
// kind and value items, checking each range before reading it. Dot amounts are not copied: the
// record points into the resource bytes. LoadInkTables calls the parser once per distinct id and
// lets repeated ids share the result.
constexpr uint8_t kSignature[4] = {0xFB, 0x69, 0xF7, 0xDC};
constexpr int32_t kFormat = 5;
constexpr int kSections = 6;

// The zero defaults describe an absent section, for which EntryOffset then returns 0 whatever the
// index.
struct Section {
  int32_t count = 0;
  int32_t size = 0;
  uint32_t at = 0; // first entry
};

// Code 0 rejects the table without recording an error here. Returning null lets the parser free
// its table and leave in one statement.
InkTable* Refuse(EnginePool* pool, InkTable* table, int32_t code) {
  if (code != 0) RecordResourceError(code);
  PoolFree(pool, table);
  return nullptr;
}

// The item offset held by entry `index` of a section (its i32 at entry byte 0); 0 when absent.
int64_t EntryOffset(const ResourceBytes& b, const Section& s, int32_t index) {
  if (index < 0 || index >= s.count || s.size < 4) return 0;
  return b.I32(s.at + static_cast<uint32_t>(index * s.size));
}

} // namespace

InkTable* ParseInkTable(ResourceBytes b, int32_t type, StrncmpFunc strncmp, EnginePool* pool) {
  // The 18 bytes also cover the later fixed reads, up to the u16 level count at byte 16.
  if (!b.Has(0, 18) || strncmp(reinterpret_cast<const char*>(b.data + 4), reinterpret_cast<const char*>(kSignature), 4) != 0) {
    RecordResourceError(kInkSignature);
    return nullptr;
  }
  if (b.I32(8) != kFormat) {
    RecordResourceError(kInkFormat);
    return nullptr;
  }
  auto* t = static_cast<InkTable*>(PoolAlloc(pool, sizeof(InkTable)));
  if (t == nullptr) return nullptr;
  Section sections[kSections];
  int64_t p = b.I32(12);
  if (!b.Has(p, 1)) return Refuse(pool, t, kInkSignature);
  const int32_t sectionCount = b.U8(static_cast<uint32_t>(p++));
  for (int32_t i = 0; i < sectionCount; ++i) {
    if (!b.Has(p, 3)) return Refuse(pool, t, kInkSignature);
    const int32_t number = b.U8(static_cast<uint32_t>(p));
    // The number comes from the resource and indexes the local array, so it is checked before use.
    // A number that occurs twice keeps the later section.
    if (number >= kSections) return Refuse(pool, t, 0);
    Section& s = sections[number];
    s.count = b.U8(static_cast<uint32_t>(p + 1));
    s.size = b.U8(static_cast<uint32_t>(p + 2));
    s.at = static_cast<uint32_t>(p + 3);
    // Sections lie back to back, each with a 3-byte head. With 4 entries of 5 bytes at p = 100,
    // the entries start at 103 and the next section at 123.
    p += 3 + int64_t{s.count} * s.size;
    if (!b.Has(s.at, int64_t{s.count} * s.size)) return Refuse(pool, t, kInkSignature);
  }
  const Section& inks = sections[0];
  // An ink entry is read as a code byte and an i32 offset, hence at least 5 bytes. The count limit
  // matches the arrays in InkTable.
  if (inks.count < 1 || inks.count > kMaxInks || inks.size < 5) return Refuse(pool, t, 0);
  t->inkCount = inks.count;
  t->type = type;
  // Unused places hold -1, which no code read from a byte can equal.
  for (int32_t i = 0; i < kMaxInks; ++i) t->codes[i] = -1;
  const int32_t levels = b.U16(16);
  for (int32_t i = 0; i < inks.count; ++i) {
    const uint32_t entry = inks.at + static_cast<uint32_t>(i * inks.size);
    t->codes[i] = b.U8(entry);
    const int64_t item = b.I32(entry + 1);
    if (!b.Has(item, 2)) return Refuse(pool, t, kInkSignature);
    if (b.U8(static_cast<uint32_t>(item) + 1) != 255) return Refuse(pool, t, kInkItem);
    // The ink item's first byte selects a dot item in section 3. That item's bytes 2 and 4 then
    // select the kind item in section 1 and the value item in section 2, and its byte 3 holds the
    // number of kinds.
    const int64_t dot = EntryOffset(b, sections[3], b.U8(static_cast<uint32_t>(item)));
    if (dot == 0) return Refuse(pool, t, kInkNoDotItem);
    if (!b.Has(dot, 6)) return Refuse(pool, t, kInkSignature);
    const uint32_t d = static_cast<uint32_t>(dot);
    const int64_t kindItem = EntryOffset(b, sections[1], b.U8(d + 2));
    if (kindItem == 0) return Refuse(pool, t, kInkNoKindItem);
    const int32_t kinds = b.U8(d + 3);
    const int64_t valueItem = EntryOffset(b, sections[2], b.U8(d + 4));
    if (valueItem == 0) return Refuse(pool, t, kInkNoValueItem);
    if (!b.Has(kindItem, 4) || !b.Has(valueItem, 5)) return Refuse(pool, t, kInkSignature);
    const uint32_t k = static_cast<uint32_t>(kindItem);
    // The dot item and the kind item both state the number of kinds and must agree. Six is the
    // capacity of dotSizes.
    if (b.U8(k + 3) != kinds || kinds > 6) return Refuse(pool, t, kInkKindCount);
    if (!b.Has(k + 4, 6 * int64_t{kinds})) return Refuse(pool, t, kInkSignature);
    InkTableInk& ink = t->inks[i];
    ink.stride = b.U8(k);
    ink.fullScale = b.U16(k + 1);
    ink.kinds = kinds;
    ink.levels = levels;
    // Each kind takes 6 bytes, of which the first i16 is used. Division by 10 drops the remainder,
    // so 125 becomes 12.
    for (int32_t n = 0; n < kinds; ++n) ink.dotSizes[n] = b.I16(k + 4 + 6 * static_cast<uint32_t>(n)) / 10;
    ink.valueA = b.U16(static_cast<uint32_t>(valueItem) + 1);
    ink.valueB = b.U16(static_cast<uint32_t>(valueItem) + 3);
    // Amount (level, kind) is the u16 at stride x (level + 256 x kind) of the dot data.
    const int64_t lastAmount = kinds > 0 && levels > 0 ? int64_t{ink.stride} * ((levels - 1) + 256 * int64_t{kinds - 1}) + 2 : 0;
    // Only the end of the last amount has to fit. Stride 2, 256 levels and 3 kinds need 2 * (255 +
    // 512) + 2 = 1536 bytes; with no kinds or no levels the need is 0.
    if (!b.Has(dot + 6, lastAmount)) return Refuse(pool, t, kInkSignature);
    ink.dotData = b.data + dot + 6;
  }
  return t;
}

InkTableArray* LoadInkTables(ResourceCache* cache, const IdList& list, StrncmpFunc strncmp) {
  auto* out = static_cast<InkTableArray*>(PoolAlloc(cache->pool, sizeof(InkTableArray)));
  if (out == nullptr) return nullptr;
  for (int32_t i = 0; i < list.count; ++i) {
    InkTable* shared = nullptr;
    // Equal ids share one table pointer, so the array can hold the same table more than once.
    for (int32_t j = 0; j < i; ++j)
      if (list.ids[j] == list.ids[i]) shared = out->tables[j];
    if (shared == nullptr) {
      const ResourceBytes b = GetResource(cache, list.ids[i], kKindInkTable);
      shared = b.data != nullptr ? ParseInkTable(b, list.type, strncmp, cache->pool) : nullptr;
    }
    out->tables[i] = shared;
    out->count = i + 1;
    if (shared == nullptr) return nullptr;
  }
  return out;
}

} // namespace halftone
