// ParseLutSet: the view of one LUT container ("KX", version 5100) that the colour chain reads.
#include <cstring>

#include "EngineCodes.h"
#include "ResourceErrorNotes.h"
#include "EngineResources.h"

namespace halftone {
namespace {

// Turns a LUT container into a LutSet whose sections point into the container's own bytes, so
// those bytes must outlive the set. ParseLutSet finds the records through the directory, parses
// grids and curves, derives the mode from the ones that parsed, and only then checks the positions
// and reads the remaining records. Each section parser sets present as its last step, after its
// checks and pointers. LoadLutSets does this for a list of ids and lets equal ids share one set.
constexpr uint32_t kDirectoryCount = 20;
constexpr uint32_t kDirectoryStart = 24;
constexpr int32_t kVersion = 5100;
// Indexed by a record's scale byte; both readers refuse a byte above 3 before the lookup.
constexpr int32_t kFullScales[4] = {4080, 4095, 255, 65280};

enum Tag { kClut, kMlut, kWlut, kWmlt, kEgry, kCdbg, kMdbg, kGama, kEncd, kInkd, kAbwp, kCtcn, kTagCount };
constexpr const char* kTags[kTagCount] = {"clut", "mlut", "wlut", "wmlt", "egry", "cdbg",
                                          "mdbg", "gama", "encd", "inkd", "abwp", "ctcn"};

// Records found by tag: offset from the container start, 0 when absent.
struct Records {
  // 0 can mean absent because a container starts with "KX", so no tag can match at offset 0.
  uint32_t at[kTagCount] = {};
};

// The false result lets a parser record its code and leave in one statement; code 0 records
// nothing.
bool Fails(int32_t code) {
  if (code != 0) RecordResourceError(code);
  return false;
}

// The record's bytes from `at` to the container's end.
ResourceBytes RecordBytes(const ResourceBytes& b, uint32_t at) { return ResourceBytes{b.data + at, b.size - at}; }

// A table of `count` entries (bytes or u16) from 0 to `full`, never decreasing.
bool MonotoneScale(const ResourceBytes& r, uint32_t at, int32_t count, int32_t width, int32_t full) {
  // Starting below 0 lets the first entry be 0. For a full scale of 255, the entries 0, 128, 128,
  // 255 pass, since equal neighbours are allowed, while 0, 130, 128, 255 stop at 128.
  int32_t last = -1;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t v = width == 1 ? r.U8(at + static_cast<uint32_t>(i)) : r.U16(at + 2 * static_cast<uint32_t>(i));
    if (v < last) return false;
    last = v;
  }
  return count > 0 && (width == 1 ? r.U8(at) : r.U16(at)) == 0 && last == full;
}

// Layout: tag, dimension, channels, one kept byte, a grid count per axis, the channel codes, a
// table per axis, then the data. With 3 axes, 4 channels, a grid of 17 and width 1, the codes
// start at 10, the tables at 14 and the data at 14 + 51 = 65, with 17 * 17 * 17 * 4 = 19652 bytes.
bool ParseGrid(const ResourceBytes& r, int32_t width, const ParserCallbacks& cb, LutGridSection& s) {
  if (!r.Has(0, 11)) return Fails(kLutSignature);
  s.dimension = r.U8(4);
  if (s.dimension != 3 && s.dimension != 4) return Fails(kLutDimension);
  s.channels = r.U8(5);
  s.keptByte = r.U8(6);
  s.grid = r.U8(7);
  // One count is kept for all axes, and LutFetchPoint multiplies by it on each of them, so unequal
  // counts cannot be represented.
  for (int32_t a = 1; a < s.dimension; ++a)
    if (r.U8(7 + static_cast<uint32_t>(a)) != s.grid) return Fails(kLutGridCounts);
  const uint32_t codes = s.dimension == 3 ? 10 : 11;
  const int64_t tableBytes = int64_t{s.grid} * width;
  const int64_t tables = int64_t{codes} + s.channels;
  // 64 bits are needed: 255 to the fourth power is already 4228250625, before channels and width
  // are multiplied in.
  int64_t points = 1;
  for (int32_t a = 0; a < s.dimension; ++a) points *= s.grid;
  const int64_t dataAt = tables + tableBytes * s.dimension;
  if (!r.Has(codes, s.channels) || !r.Has(dataAt, points * s.channels * width)) return Fails(kLutSignature);
  // Only the first axis's table is kept, so the others must be byte for byte the same.
  for (int32_t a = 1; a < s.dimension; ++a)
    if (cb.memcmp(r.data + tables, r.data + tables + a * tableBytes, static_cast<int32_t>(tableBytes)) != 0)
      return Fails(kLutGridTables);
  if (!MonotoneScale(r, static_cast<uint32_t>(tables), s.grid, width, width == 1 ? 255 : 65280))
    return Fails(kLutGridTableRange);
  s.channelCodes = r.data + codes;
  s.gridTable = r.data + tables;
  s.data = r.data + dataAt;
  s.present = 1;
  return true;
}

// Layout: tag, three bytes, the point count at 7, the points at 8 and the data right after them.
bool ParseCurve(const ResourceBytes& r, int32_t width, LutCurveSection& s) {
  if (!r.Has(0, 8)) return Fails(kLutCurveRange);
  s.points = r.U8(7);
  if (!r.Has(8, int64_t{s.points} * width) || !MonotoneScale(r, 8, s.points, width, width == 1 ? 255 : 65280))
    return Fails(kLutCurveRange);
  for (int i = 0; i < 3; ++i) s.bytes[i] = r.U8(4 + static_cast<uint32_t>(i));
  s.pointTable = r.data + 8;
  s.data = r.data + 8 + s.points * width;
  s.present = 1;
  return true;
}

bool ParseEgry(const ResourceBytes& r, EgrySection& s) {
  if (!r.Has(0, 14)) return Fails(kLutSignature);
  s.kind = r.U8(4);
  s.channels = r.U8(5);
  s.byte6 = r.U8(6);
  s.rows = r.U8(7);
  s.gamma = r.U16(8);
  if (r.U8(11) > 3) return Fails(kLutFullScale);
  s.fullScale = kFullScales[r.U8(11)];
  // The 14-byte header is followed by the codes, one level byte per row, then rows of 16-bit
  // values. With 4 channels and 256 rows not being possible in a byte count, 255 rows put the
  // levels at 18 and the data at 273.
  const int64_t levels = 14 + int64_t{s.channels};
  if (!r.Has(levels + s.rows, int64_t{s.rows} * s.channels * 2)) return Fails(kLutSignature);
  if (!MonotoneScale(r, static_cast<uint32_t>(levels), s.rows, 1, 255)) return Fails(kLutLevelTable);
  s.channelCodes = r.data + 14;
  s.levelTable = r.data + levels;
  s.data = r.data + levels + s.rows;
  s.present = 1;
  return true;
}

bool ParseAbwp(const ResourceBytes& r, AbwpSection& s) {
  if (!r.Has(0, 15)) return Fails(kLutSignature);
  if (r.U8(4) != 1) return Fails(kLutFullScale);
  s.channels = r.U8(5);
  s.rows = r.U16(7);
  s.gamma = r.I16(9);
  // These refusals record no code; the set still fails, because ParseLutSet gives up when this
  // returns false.
  if (s.channels > 12 || s.gamma <= 0 || r.U8(12) > 3) return false;
  s.fullScale = kFullScales[r.U8(12)];
  const int64_t levels = 15 + int64_t{s.channels};
  if (!r.Has(levels + s.rows, int64_t{s.rows} * s.channels * 2)) return Fails(kLutSignature);
  s.channelCodes = r.data + 15;
  s.levelTable = r.data + levels;
  s.data = r.data + levels + s.rows;
  s.present = 1;
  return true;
}

// The axis of a toning curve code, -1 for a skipped code, -2 for a refused one.
int32_t ToningAxis(int32_t code) {
  switch (code) {
  case 1: case 4: return 0;
  case 2: case 5: return 1;
  case 3: return 2;
  case 6: case 17: case 18: case 19: case 22: return -2;
  // So 0, 7 and 23 are skipped, while 24 and above are refused.
  default: return code >= 24 ? -2 : -1;
  }
}

// Layout for n curves: n codes at 8, 12 bytes of ranges, 8 bytes of points per curve, then 12
// bytes of values per curve. With n = 3 the ranges start at 11, the points at 23 and the values at
// 47, and the record ends at 83.
bool ParseCtcn(const ResourceBytes& r, CtcnSection& s) {
  if (!r.Has(0, 8)) return false;
  const int32_t n = r.U8(4);
  if (r.U8(6) != 4 || !r.Has(0, 20 + 21 * int64_t{n})) return false;
  s.count = n;
  s.curveType = r.U8(7);
  const uint32_t ranges = 8 + static_cast<uint32_t>(n);
  // ToningCurves writes 75 and -75 as constants for the ends, so a record with other ranges would
  // be read wrongly.
  for (uint32_t a = 0; a < 3; ++a)
    if (r.I16(ranges + 4 * a) != 75 || r.I16(ranges + 4 * a + 2) != -75) return false;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t axis = ToningAxis(r.U8(8 + static_cast<uint32_t>(i)));
    if (axis == -2) return false;
    // A skipped curve keeps its place in the tables, so its index still counts for the curves
    // after it.
    if (axis < 0) continue;
    const uint32_t points = 20 + static_cast<uint32_t>(n) + 8 * static_cast<uint32_t>(i);
    for (uint32_t k = 0; k < 4; ++k) {
      const int32_t p = r.I16(points + 2 * k);
      if (p < -75 || p > 75) return false;
    }
    const uint32_t values = 20 + 9 * static_cast<uint32_t>(n) + 12 * static_cast<uint32_t>(i);
    // This is stored value 2, which ToningCurves pairs with stored point 0; curve types 1 and 2
    // need it to be 0.
    if ((s.curveType == 1 || s.curveType == 2) && r.I16(values + 4) != 0) return false;
  }
  s.codes = r.data + 8;
  s.points = r.data + 20 + n;
  s.values = r.data + 20 + 9 * n;
  s.present = 1;
  return true;
}

// Takes the value of the first code 20. The n codes start at 6 and the 16-bit values follow: with
// n = 3 and code 20 in second place, the value is at 6 + 3 + 2 = 11. Without a code 20 the result
// is false, which fails the whole set.
bool TakeInkd(const ResourceBytes& r, int32_t& value) {
  if (!r.Has(0, 6)) return false;
  const int32_t n = r.U8(5);
  if (!r.Has(6, 3 * int64_t{n})) return false;
  for (int32_t i = 0; i < n; ++i)
    if (r.U8(6 + static_cast<uint32_t>(i)) == 20) {
      value = r.U16(6 + static_cast<uint32_t>(n) + 2 * static_cast<uint32_t>(i));
      return true;
    }
  return false;
}

// Positions index the 256-entry tables of the kernel LUT: they must stay on scale and not fall.
bool PositionsOnScale(const DenseGridPositions& p, int32_t full) {
  // A negative count means there are no positions to check.
  if (p.count < 0) return true;
  int32_t last = 0;
  for (int32_t i = 0; i < p.count; ++i) {
    if (p.values[i] < last || p.values[i] > full) return false;
    last = p.values[i];
  }
  return true;
}

// An entry is a four-byte tag and an offset, and it counts only if the same tag stands at that
// offset. Entries that fail this are passed over without an error, and of two valid entries with
// one tag the later wins.
bool FindRecords(const ResourceBytes& b, const ParserCallbacks& cb, Records& records) {
  if (!b.Has(0, kDirectoryStart)) return false;
  const uint32_t count = b.U32(kDirectoryCount);
  if (!b.Has(kDirectoryStart, int64_t{count} * 8)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = kDirectoryStart + 8 * i;
    const uint32_t at = b.U32(entry + 4);
    for (int t = 0; t < kTagCount; ++t)
      if (cb.strncmp(reinterpret_cast<const char*>(b.data + entry), kTags[t], 4) == 0 && b.Has(at, 4) &&
          cb.strncmp(reinterpret_cast<const char*>(b.data + at), kTags[t], 4) == 0)
        records.at[t] = at;
  }
  return true;
}

} // namespace

LutSet* ParseLutSet(ResourceBytes b, const DenseGridPositions& positions, const ParserCallbacks& cb, EnginePool* pool) {
  if (!b.Has(0, 2) || cb.strncmp(reinterpret_cast<const char*>(b.data), "KX", 2) != 0) {
    RecordResourceError(kLutSignature);
    return nullptr;
  }
  Records rec;
  if (!FindRecords(b, cb, rec)) {
    RecordResourceError(kLutSignature);
    return nullptr;
  }
  char version[5] = {};
  // FindRecords has already checked that the first 24 bytes exist; the fifth, zero byte of version
  // ends the string for atoi.
  std::memcpy(version, b.data + 16, 4);
  if (cb.atoi(version) != kVersion) {
    RecordResourceError(kLutVersion);
    return nullptr;
  }
  auto* set = static_cast<LutSet*>(PoolAlloc(pool, sizeof(LutSet)));
  if (set == nullptr) return nullptr;
  auto fail = [&]() -> LutSet* {
    PoolFree(pool, set);
    return nullptr;
  };
  set->bytes = b;
  set->positions = positions;
  int32_t bits = 0;
  // A grid or curve sets its bit only if it parses, so a clut whose mlut is refused still gives 8
  // and is used without the curve. An abwp record counts by being there. The sums 8 and 10 select
  // 8 bits, 4 and 5 select 16 bits, and 16 is abwp alone; clut with wlut gives 12 and clut with
  // abwp 24, and both are refused.
  if (rec.at[kClut] && ParseGrid(RecordBytes(b, rec.at[kClut]), 1, cb, set->clut)) bits |= 8;
  if (rec.at[kWlut] && ParseGrid(RecordBytes(b, rec.at[kWlut]), 2, cb, set->wlut)) bits |= 4;
  if (rec.at[kMlut] && ParseCurve(RecordBytes(b, rec.at[kMlut]), 1, set->mlut)) bits |= 2;
  if (rec.at[kWmlt] && ParseCurve(RecordBytes(b, rec.at[kWmlt]), 2, set->wmlt)) bits |= 1;
  if (rec.at[kAbwp]) bits |= 16;
  if (bits == 8 || bits == 10) {
    set->mode = kLutMode8;
    // A refused record may have filled some fields before it failed; the reset clears them.
    set->wlut = LutGridSection{};
    set->wmlt = LutCurveSection{};
  } else if (bits == 4 || bits == 5) {
    set->mode = kLutMode16;
    set->clut = LutGridSection{};
    set->mlut = LutCurveSection{};
  } else if (bits == 16) {
    // With both grids cleared, the grid and curve readers return -1 for such a set.
    set->mode = kLutMode16;
    set->clut = set->wlut = LutGridSection{};
    set->mlut = set->wmlt = LutCurveSection{};
  } else {
    return fail();
  }
  if (!PositionsOnScale(positions, set->mode == kLutMode8 ? 255 : 65280)) {
    RecordResourceError(kLutGridTableRange);
    return fail();
  }
  if (rec.at[kEgry] && !ParseEgry(RecordBytes(b, rec.at[kEgry]), set->egry)) return fail();
  auto pair = [&](Tag tag, int32_t& first, int32_t& second) {
    first = second = -1;
    // For an absent tag the offset is 0 and r is the whole container, so the test below must look
    // at the offset before reading.
    const ResourceBytes r = RecordBytes(b, rec.at[tag]);
    if (rec.at[tag] && r.Has(4, 4)) {
      first = r.I16(4);
      second = r.I16(6);
    }
  };
  int32_t unused = 0;
  pair(kCdbg, set->cdbg0, set->cdbg255);
  pair(kMdbg, set->mdbg0, set->mdbg255);
  pair(kGama, set->gama, unused);
  set->inkd = -1;
  // An inkd or ctcn record is read only beside abwp, and there a bad one fails the set.
  if (rec.at[kAbwp]) {
    if (rec.at[kInkd] && !TakeInkd(RecordBytes(b, rec.at[kInkd]), set->inkd)) return fail();
    if (!ParseAbwp(RecordBytes(b, rec.at[kAbwp]), set->abwp)) return fail();
    if (rec.at[kCtcn] && !ParseCtcn(RecordBytes(b, rec.at[kCtcn]), set->ctcn)) return fail();
  }
  // A gama record too short to read leaves -1, which no unsigned gamma equals, so it fails here
  // too.
  if (set->egry.present && rec.at[kGama] && set->egry.gamma != set->gama) {
    RecordResourceError(kLutGammaMismatch);
    return fail();
  }
  return set;
}

LutSetArray* LoadLutSets(ResourceCache* cache, const LutIdList& list, const ParserCallbacks& cb) {
  auto* out = static_cast<LutSetArray*>(PoolAlloc(cache->pool, sizeof(LutSetArray)));
  if (out == nullptr) return nullptr;
  int32_t withAbwp = 0;
  for (int32_t i = 0; i < list.count; ++i) {
    LutSet* shared = nullptr;
    for (int32_t j = 0; j < i; ++j)
      if (list.ids[j] == list.ids[i]) shared = out->sets[j];
    if (shared == nullptr) {
      const ResourceBytes b = GetResource(cache, list.ids[i], kKindLutContainer);
      shared = b.data != nullptr ? ParseLutSet(b, list.positions[i], cb, cache->pool) : nullptr;
    }
    out->sets[i] = shared;
    out->count = i + 1;
    if (shared == nullptr) return nullptr;
    withAbwp += shared->abwp.present ? 1 : 0;
  }
  // Either every entry has toning data or none has. Shared sets count once per place in the list,
  // so the sum can be compared with list.count.
  if (withAbwp != 0 && withAbwp != list.count) return nullptr;
  out->toning = withAbwp != 0 ? 1 : 0;
  return out;
}

} // namespace halftone
