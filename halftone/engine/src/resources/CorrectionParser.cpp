// Correction data: the 2-D correction tables of a print mode and the flags of each entry.
#include "EngineCodes.h"
#include "ResourceErrorNotes.h"
#include "EngineResources.h"

namespace halftone {
namespace {

// Loads the correction tables of a print mode and answers lookups in them. LoadCorrectionData
// starts from either a single table id or a correction list, which ReadCorrectionList turns into
// entries of flags and a table id. Each entry whose identification flag is set then gets a table
// from ParseCorrectionTable. That parser checks the size of the whole row area once, and
// CorrectionLookup later reads rows straight from the resource bytes on the strength of that
// check.
constexpr uint8_t kTableSignature[8] = {0xA9, 0x81, 0x55, 0x27, 0x40, 0xAA, 0x35, 0x4A};
constexpr uint8_t kListSignature[4] = {0xC3, 0x7D, 0xE2, 0xA3};
// Both the size check in the parser and the row address in CorrectionLookup start here, so the two
// must change together.
constexpr uint32_t kRowsStart = 32;

struct CorrectionEntry {
  CorrectionFlags flags;
  int32_t tableId;
};

CorrectionTable* ParseCorrectionTable(ResourceBytes b, StrncmpFunc strncmp, EnginePool* pool) {
  if (!b.Has(0, kRowsStart) ||
      strncmp(reinterpret_cast<const char*>(b.data), reinterpret_cast<const char*>(kTableSignature), 8) != 0) {
    RecordResourceError(kCorrectionSignature);
    return nullptr;
  }
  if (b.I16(8) != 1) {
    RecordResourceError(kCorrectionFormat);
    return nullptr;
  }
  if (b.U8(20) != 1) {
    RecordResourceError(kCorrectionByte20);
    return nullptr;
  }
  const int32_t rows = b.U8(18), columns = b.U8(19);
  // A row is an i16 key followed by one i16 per column. Ten rows of 3 columns take 10 * 8 = 80
  // bytes, so the resource must reach byte 112.
  if (!b.Has(kRowsStart, int64_t{rows} * (2 * columns + 2))) {
    RecordResourceError(kCorrectionSignature);
    return nullptr;
  }
  auto* t = static_cast<CorrectionTable*>(PoolAlloc(pool, sizeof(CorrectionTable)));
  if (t != nullptr) *t = CorrectionTable{b, b.I16(16), rows, columns, b.U8(20)};
  return t;
}

// The correction list's entries; false (460051 recorded) for a malformed list.
bool ReadCorrectionList(ResourceBytes b, StrncmpFunc strncmp, int32_t& count, CorrectionEntry* entries) {
  if (!b.Has(0, 16) ||
      strncmp(reinterpret_cast<const char*>(b.data + 4), reinterpret_cast<const char*>(kListSignature), 4) != 0 ||
      b.I32(8) != 1) {
    RecordResourceError(kCorrectionSignature);
    return false;
  }
  const int64_t body = b.I32(12);
  if (!b.Has(body, 16)) return (RecordResourceError(kCorrectionSignature), false);
  const uint32_t at = static_cast<uint32_t>(body);
  // The body holds the entry count and then three offsets, for the adjustable flags, the table
  // flags, and the identification flags with the table ids.
  const uint32_t n = b.U32(at), x = b.U32(at + 4), y = b.U32(at + 8), z = b.U32(at + 12);
  // The upper limit protects the caller's array of kMaxListIds entries. The third area needs 6
  // bytes an entry: a 4-byte flag and a 2-byte id.
  if (n < 1 || n > kMaxListIds || !b.Has(x, 4 * int64_t{n}) || !b.Has(y, 4 * int64_t{n}) ||
      !b.Has(z, 6 * int64_t{n}))
    return (RecordResourceError(kCorrectionSignature), false);
  count = static_cast<int32_t>(n);
  for (uint32_t i = 0; i < n; ++i) {
    CorrectionEntry& e = entries[i];
    e.flags = CorrectionFlags{b.I32(x + 4 * i), b.I32(y + 4 * i), b.I32(z + 4 * i)};
    // LoadCorrectionData tests identification against both 0 and 1, so another value would fit
    // neither test.
    for (int32_t flag : {e.flags.adjustable, e.flags.table, e.flags.identification})
      if (flag != 0 && flag != 1) return (RecordResourceError(kCorrectionSignature), false);
    // The ids follow all n flags rather than alternating with them: for n = 3 they lie at z + 12,
    // z + 14 and z + 16.
    e.tableId = b.I16(z + 4 * n + 2 * i);
  }
  return true;
}

} // namespace

// Null has two meanings, which the failed step tells apart: kNone when both ids are -1 and there
// is nothing to load, another step when loading went wrong. A correctExeId other than -1 takes
// precedence over inkId.
CorrectionData* LoadCorrectionData(ResourceCache* cache, int32_t inkId, int32_t correctExeId, StrncmpFunc strncmp,
                                   CorrectionLoadStep* failed) {
  auto fail = [failed](CorrectionLoadStep step) -> CorrectionData* {
    if (failed != nullptr) *failed = step;
    return nullptr;
  };
  if (failed != nullptr) *failed = CorrectionLoadStep::kNone;
  if (inkId == -1 && correctExeId == -1) return nullptr;
  EnginePool* pool = cache->pool;
  auto* data = static_cast<CorrectionData*>(PoolAlloc(pool, sizeof(CorrectionData)));
  if (data == nullptr) return fail(CorrectionLoadStep::kContainer);
  CorrectionEntry entries[kMaxListIds] = {};
  int32_t count = 1;
  if (correctExeId == -1) {
    // With no list, inkId itself names the one table; identification is 1 so that the loop below
    // loads it.
    entries[0] = CorrectionEntry{{1, 1, 1}, inkId};
  } else {
    const ResourceBytes b = GetResource(cache, correctExeId, kKindCorrectionList);
    if (b.data == nullptr || !ReadCorrectionList(b, strncmp, count, entries)) {
      PoolFree(pool, data);
      return fail(CorrectionLoadStep::kContainer);
    }
    data->flags = static_cast<CorrectionFlags*>(PoolAlloc(pool, sizeof(CorrectionFlags) * static_cast<uint32_t>(count)));
    if (data->flags == nullptr) {
      PoolFree(pool, data);
      return fail(CorrectionLoadStep::kFlags);
    }
    for (int32_t i = 0; i < count; ++i) data->flags[i] = entries[i].flags;
  }
  data->count = count;
  for (int32_t i = 0; i < count; ++i) {
    if (entries[i].flags.identification == 0) continue;
    // Entries with the same table id share one parsed table, so a pointer can occur several times
    // in tables. The slots are read before being written here, which relies on the pool block
    // starting zeroed.
    for (int32_t j = 0; j < i && data->tables[i] == nullptr; ++j)
      if (entries[j].flags.identification == 1 && entries[j].tableId == entries[i].tableId) data->tables[i] = data->tables[j];
    if (data->tables[i] != nullptr) continue;
    const ResourceBytes b = GetResource(cache, entries[i].tableId, kKindCorrectionTable);
    data->tables[i] = b.data != nullptr ? ParseCorrectionTable(b, strncmp, pool) : nullptr;
    if (data->tables[i] == nullptr) return fail(CorrectionLoadStep::kTables);
  }
  return data;
}

int32_t CorrectionLookup(const CorrectionTable* t, int32_t key, int32_t column) {
  if (t == nullptr) return -1;
  if (column < 0 || column >= t->columns) {
    RecordResourceError(kCorrectionColumn);
    return -1;
  }
  const ResourceBytes& b = t->bytes;
  for (int32_t r = 0; r < t->rows; ++r) {
    // With 3 columns, row 2 starts at 32 + 2 * 8 = 48, and its column 1 value is at 52. If a key
    // occurs twice, the first row wins.
    const uint32_t row = kRowsStart + static_cast<uint32_t>(r * (2 * t->columns + 2));
    if (b.I16(row) == key) return b.I16(row + 2 + 2 * static_cast<uint32_t>(column));
  }
  return 0;
}

int32_t CorrectionSegmentValue(const uint8_t* s, int32_t x) {
  if (s == nullptr || x < 0 || x > 255) return -1;
  auto at = [s](int i) { return static_cast<int16_t>(s[2 * i] | s[2 * i + 1] << 8); };
  const int64_t x0 = at(0), y0 = at(1), x1 = at(2), y1 = at(3);
  if (x1 == x0) {
    RecordResourceError(kCorrectionSegment);
    return -1;
  }
  // Interpolates linearly in units of 1/256 with an offset of 0x8000. The segment (0, 10) to (100,
  // 20) at x = 50 gives 1500 * 256 / 100 = 3840, then 36608. Multiplying before dividing keeps the
  // fraction, and an x outside the segment extrapolates.
  return static_cast<int32_t>((y1 * (x - x0) + y0 * (x1 - x)) * 256 / (x1 - x0) + 0x8000);
}

} // namespace halftone
