// The kind-4 output package from the job's band objects: the re-ordered LUT part, the distinct
// dither matrices, and the deduplicated per-ink dot-size tables serialized into 16-bit arrays
// with each list and class's ink position tables.
#include <cstring>
#include <limits>

#include "BandStages.h"
#include "DotSizeTables.h"
#include "EngineError.h"
#include "InkCurves.h"
#include "Kind4Package.h"
#include "SeparationStage.h"

namespace halftone {
namespace {

constexpr int32_t kOutputOrder = 1230001, kInkList = 1230002, kMemory = 1230003, kTableBuild = 1230006,
                  kDedup = 1230007, kRecord = 1230008, kSerialize = 1230009, kPositions = 1230010;

// Work tables by list, class and primary ink index; built tells the dedup pass which of them
// BuildSlot has filled.
struct SmlSlots {
  SmlTable tables[2][kSlutClassesMax][32];
  bool built[2][kSlutClassesMax][32];
};

void* Take(EnginePool* pool, int64_t bytes) {
  if (bytes <= 0 || bytes > std::numeric_limits<int32_t>::max() - int64_t{kPoolBlockHeaderSize}) return nullptr;
  return PoolAlloc(pool, static_cast<uint32_t>(bytes));
}

bool InkPlaneInput(int32_t kind) { return kind == kSeparationInk || kind == kSeparationInkMono; }

// Fills t for one ink attribute in a fixed order: copy, resampling by the curve set, resampling by
// the toning table, cumulative form, reduction to three kinds. Which of the middle steps run
// depends on the table's format, the build kind and the setting. 0 means success.
int32_t BuildSlot(SmlTable& t, const DotSizeEntry& entry, const ClassLutRecord* chain, int32_t attribute,
                  int32_t buildKind, int32_t separationKind, const VEX_CPR_JOB_SETTING& setting, const InkSet& inks,
                  EnginePool* pool) {
  const int32_t d = FindInkIndexPrimary(&inks, attribute);
  if (d < 0 || CopySmlTable(&t, entry.tables, d, pool) != 0 || t.format == nullptr) return 1;
  const bool direct = t.format->directCalib == 1;
  if (direct && ResampleSmlForInk(t.amounts, entry.curveSet, entry.tables, attribute, &inks) != 0) return 1;
  if (buildKind == 3 && separationKind != kSeparationInkMono && setting.Kind4ToningFormat != 1) {
    const ToningChain* toning = chain != nullptr ? chain->toning : nullptr;
    // A missing toning chain or shape table fails the slot instead of skipping the step, as the
    // amounts would otherwise go out without the toning.
    if (toning == nullptr || entry.inkInputShapes == nullptr) return 1;
    const int32_t column = FindInkIndexSecondary(&inks, attribute);
    if (ResampleSmlByTable(entry.inkInputShapes, &t, toning->table, toning->channels, d, column, toning->rows) != 0 ||
        CopySmlAmounts(&t, &entry.inkInputShapes[d]) != 0)
      return 1;
  }
  if (t.format->mode == 1 && ToCumulative(&t) != 0) return 1;
  return ReduceToThreeKinds(&t, GetInkAttributeBit(&inks, attribute));
}

// Levels and kinds are compared first, so that memcmp runs over equal lengths. The format and the
// four values take no part: a shared entry gets those of the first table found.
bool SameTable(const SmlTable& a, const SmlTable& b) {
  if (a.levels != b.levels || a.kinds != b.kinds) return false;
  for (int32_t k = 0; k < a.kinds; ++k)
    if (a.dotSizes[k] != b.dotSizes[k]) return false;
  return std::memcmp(a.amounts, b.amounts, sizeof(int32_t) * static_cast<size_t>(a.levels) * a.kinds) == 0;
}

int32_t Amount(const SmlTable& t, int32_t level, int32_t kind) {
  if (t.kinds == 1) kind = 0; // a one-kind table gives its value for every kind
  // With 3 kinds, level 2 and kind 1 read amounts[7]; a kind the table lacks gives 0.
  return kind < t.kinds ? t.amounts[int64_t{level} * t.kinds + kind] : 0;
}

bool Serialize(Kind4Table& out, const SmlTable& t, EnginePool* pool) {
  const int32_t outdot = t.format->outdot, order = t.format->orderType, levels = t.levels;
  if ((outdot != 1 && outdot != 3) || (outdot == 3 && order != 0 && order != 1)) return false;
  out = Kind4Table{outdot * levels * 2, 2, Take(pool, int64_t{outdot} * levels * 2)};
  if (out.data == nullptr) return false;
  auto* v = static_cast<uint16_t*>(out.data);
  if (outdot == 1) {
    for (int32_t i = 0; i < levels; ++i) v[i] = static_cast<uint16_t>(t.amounts[i] & 0xFFFF);
    return true;
  }
  for (int32_t l = 0; l < levels; ++l)
    for (int32_t k = 0; k < 3; ++k) {
      // Order 1 keeps the three kinds of a level together, order 0 writes one kind after another.
      // For level 5 and kind 2 of 256 levels that is index 17 or 517.
      const int64_t at = order == 1 ? int64_t{l} * 3 + k : int64_t{k} * levels + l;
      v[at] = static_cast<uint16_t>(Amount(t, l, k) & 0xFFFF);
    }
  return true;
}

// 1 small, 2 medium, 3 large: the smallest kind the table prints at all (0 none); -1 for a
// table that is neither one nor three kinds.
int32_t DotClass(const SmlTable& t) {
  if (t.kinds == 1) return 1;
  if (t.kinds != 3) return -1;
  int64_t sums[3] = {0, 0, 0};
  const bool cumulative = t.format->mode == 1;
  for (int32_t l = 0; l < t.levels; ++l) {
    const int32_t a0 = Amount(t, l, 0), a1 = Amount(t, l, 1), a2 = Amount(t, l, 2);
    // In a cumulative table each kind's amount includes the larger kinds, so the differences give
    // its own share: 100, 60 and 10 stand for 40, 50 and 10.
    sums[0] += cumulative ? a0 - a1 : a0;
    sums[1] += cumulative ? a1 - a2 : a1;
    sums[2] += a2;
  }
  for (int32_t k = 0; k < 3; ++k)
    if (sums[k] != 0) return k + 1;
  return 0;
}

int32_t PositionTables(Kind4InkTables& out, const BandProcessing& p, int32_t buildKind,
                       const VEX_CPR_JOB_SETTING& setting, const InkSet& inks, EnginePool* pool) {
  const int32_t count = inks.inkList->count;
  for (int32_t list = 0; list < 2; ++list)
    for (int32_t k = 0; k < p.classCount; ++k) {
      const DotSizeEntry* entry = p.dotSizes[list] != nullptr ? p.dotSizes[list][k] : nullptr;
      if (entry == nullptr) continue;
      // An ink takes 256 * 2 = 512 bytes, and the size covers pairs of inks: 5 inks get 3 * 1024 =
      // 3072 bytes, of which the loop below leaves the last 512 unwritten.
      const int64_t bytes = int64_t{(count + 1) / 2} * 1024;
      Kind4Table& t = out.positions[list][k];
      t = Kind4Table{static_cast<int32_t>(bytes), 2, Take(pool, bytes)};
      if (t.data == nullptr) return kPositions;
      auto* v = static_cast<uint16_t*>(t.data);
      for (int32_t l = 0; l < count; ++l) {
        const SmlTable& table = entry->tables[l];
        if (table.levels != 256 || table.format == nullptr) return kPositions;
        int32_t r[256];
        const bool identity = table.format->directCalib == 1 || (buildKind == 3 && setting.Kind4ToningFormat == 0);
        if (identity) {
          for (int32_t m = 0; m < 256; ++m) r[m] = m << 8;
        } else if (BuildInkPositionTable(r, entry->tables, entry->curveSet, inks.inkList->codes[l], &inks) != 0) {
          return kPositions;
        }
        // Adding 8 rounds to the nearest when 4 bits are dropped. In the identity case m = 255
        // gives 65280 and then 4080, which is 16 * m.
        for (int32_t m = 0; m < 256; ++m) v[l * 256 + m] = static_cast<uint16_t>((r[m] + 8) >> 4);
      }
    }
  return 0;
}

} // namespace

// Works in passes: build a table per list, class and ink, number the distinct ones, serialize
// those, then derive the lowest dot classes and the position tables. Returns 0 or the code of the
// step that failed, after which out may be partly filled.
int32_t BuildKind4InkTables(Kind4InkTables& out, const BandProcessing& p, int32_t separationKind,
                            const EngineHalftoneRecord& h, const VEX_CPR_JOB_SETTING& setting, const InkSet& inks,
                            EnginePool* pool) {
  if (inks.outputOrderCount < 1 || inks.outputOrderCount > 32) return kOutputOrder;
  if (inks.inkList == nullptr || inks.inkList->count < 1 || inks.inkList->count > 32) return kInkList;
  // Only class 0 of the first list must have an entry; the others may be null and are passed over.
  if (p.classCount < 1 || p.classCount > kSlutClassesMax || p.dotSizes[0] == nullptr || p.dotSizes[0][0] == nullptr)
    return kTableBuild;
  auto* slots = static_cast<SmlSlots*>(Take(pool, sizeof(SmlSlots)));
  if (slots == nullptr) return kMemory;
  const int32_t buildKind = Kind4BuildKind(h);
  for (int32_t list = 0; list < 2; ++list)
    for (int32_t k = 0; k < p.classCount; ++k) {
      const DotSizeEntry* entry = p.dotSizes[list] != nullptr ? p.dotSizes[list][k] : nullptr;
      if (entry == nullptr) continue;
      const ClassLutRecord* chain = p.chains != nullptr ? p.chains[k] : nullptr;
      for (int32_t j = 0; j < inks.attributeCount && j < 32; ++j) {
        // The slot goes by the primary ink index, not by the place j in the attribute list,
        // because the later passes look tables up by that index.
        const int32_t d = FindInkIndexPrimary(&inks, inks.attributes[j]);
        if (d < 0 || BuildSlot(slots->tables[list][k][d], *entry, chain, inks.attributes[j], buildKind, separationKind,
                               setting, inks, pool) != 0)
          return kTableBuild;
        slots->built[list][k][d] = true;
      }
    }
  // These point into slots, which must therefore stay allocated until the last table is
  // serialized.
  const SmlTable* distinct[kKind4SmlMax] = {};
  out.count = 0;
  for (int32_t list = 0; list < 2; ++list)
    for (int32_t k = 0; k < kSlutClassesMax; ++k)
      for (int32_t d = 0; d < 32; ++d) {
        // Written before the skip below, so that a combination without a table reads as -1, which
        // the lowest-class pass tests.
        out.index[list][k][d] = -1;
        if (d >= inks.outputOrderCount || k >= p.classCount || !slots->built[list][k][d]) continue;
        const SmlTable& t = slots->tables[list][k][d];
        int32_t found = -1;
        for (int32_t i = 0; i < out.count && found < 0; ++i)
          if (SameTable(*distinct[i], t)) found = i;
        if (found < 0) {
          // One distinct table more than the arrays hold fails the build; a repeat of a known
          // table still fits.
          if (out.count == kKind4SmlMax) return kDedup;
          found = out.count++;
          distinct[found] = &t;
        }
        out.index[list][k][d] = found;
      }
  for (int32_t i = 0; i < out.count; ++i) {
    const SmlTable& t = *distinct[i];
    if (t.format == nullptr) return kRecord;
    out.levels[i] = t.levels;
    out.outdot[i] = t.format->outdot;
    out.orderType[i] = t.format->orderType;
    const int32_t values[4] = {t.valueA, t.valueB, t.valueA2, t.valueB2};
    std::memcpy(out.values[i], values, sizeof values);
    if (!Serialize(out.amounts[i], t, pool)) return kSerialize;
    out.dotClass[i] = DotClass(t);
    if (out.dotClass[i] < 0) return kSerialize;
  }
  if (h.ht_type == 5 || h.ht_type == 6)
    for (int32_t i = 0; i < inks.outputOrderCount; ++i) {
      const int32_t d = FindInkIndexPrimary(&inks, inks.outputOrder[i]);
      // Starts at the largest class, 3, which also stays for an ink without a table. Classes 3 and
      // 2 give 2, and a table that prints nothing brings it to 0.
      int32_t lowest = 3;
      for (int32_t list = 0; list < 2 && d >= 0; ++list)
        for (int32_t k = 0; k < p.classCount; ++k) {
          const int32_t at = out.index[list][k][d];
          if (at >= 0 && out.dotClass[at] < lowest) lowest = out.dotClass[at];
        }
      // Stored by output position i, not by ink index d.
      out.lowestDotClass[i] = lowest;
    }
  return PositionTables(out, p, buildKind, setting, inks, pool);
}

// A failure returns null without freeing anything: what was taken by then stays in the pool until
// the pool is destroyed.
Kind4Package* CreateKind4Output(const BandProcessing* p, const BandStages* stages, const EngineHalftoneRecord* h,
                                const VEX_CPR_JOB_SETTING& setting, const InkSet* inks, EnginePool* pool) {
  if (p == nullptr || stages == nullptr || stages->separation == nullptr || stages->separation->kind == -1 ||
      h == nullptr || inks == nullptr || p->classCount < 1 || p->classCount > kSlutClassesMax)
    return nullptr;
  auto* package = static_cast<Kind4Package*>(Take(pool, sizeof(Kind4Package)));
  if (package == nullptr) return nullptr;
  const int32_t kind = stages->separation->kind;
  const int32_t classes = p->classCount;
  if (!InkPlaneInput(kind)) {
    // The chains are pointers, but the LUT builder takes the records side by side, so they are
    // copied; a class without a chain stays all zero.
    ClassLutRecord luts[kSlutClassesMax] = {};
    for (int32_t k = 0; k < classes && p->chains != nullptr; ++k)
      if (p->chains[k] != nullptr) luts[k] = *p->chains[k];
    const int32_t code = BuildKind4LutTables(package->lut, p->chains != nullptr ? luts : nullptr, classes, h, setting,
                                             inks, pool);
    if (code != 0) {
      RecordEngineError(code);
      return nullptr;
    }
  }
  package->lut.separationKind = kind;
  if (p->dithers == nullptr) return nullptr;
  const ScreenMatrix* tables[kSlutClassesMax][32] = {};
  MatrixOrigin sizes[kSlutClassesMax][32] = {};
  for (int32_t k = 0; k < classes; ++k) {
    const DitherEntry* entry = p->dithers[k];
    // Unlike a dot-size entry, a dither entry is required for each class.
    if (entry == nullptr || entry->tables == nullptr || entry->sizes == nullptr) return nullptr;
    for (int32_t d = 0; d < 32; ++d) {
      tables[k][d] = entry->tables->tables[d];
      sizes[k][d] = entry->sizes[d];
    }
  }
  if (BuildKind4Dithers(package->dithers, classes, tables, sizes, *inks, pool) != 0 ||
      BuildKind4InkTables(package->inks, *p, kind, *h, setting, *inks, pool) != 0)
    return nullptr;
  return package;
}

} // namespace halftone
