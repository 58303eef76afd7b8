#include "HostHalftone.h"

#include "BandCodes.h"
#include "DotSizeTables.h"
#include "InkCurves.h"
#include "SharedTableCache.h"

#include <array>
#include <memory>

namespace halftone {
namespace {

// The resampled copy lives only for one level search.
struct PooledAmounts {
  EnginePool* pool;
  int32_t* amounts = nullptr;
  ~PooledAmounts() {
    if (amounts != nullptr) PoolFree(pool, amounts);
  }
};

int64_t LevelSum(const SmlTable& t, int32_t l) {
  int64_t s = 0;
  for (int32_t k = 0; k < t.kinds; ++k) s += t.amounts[static_cast<int64_t>(l) * t.kinds + k];
  return s;
}

} // namespace

int32_t NearestCoverageLevel(int64_t coverage, const SmlTable& table) {
  int64_t previous = 0;
  for (int32_t r = 0; r < table.levels; ++r) {
    const int64_t t = LevelSum(table, r);
    if (coverage == t) return r;
    // The nearer level, ties going up: below half of level 0's coverage gives -1.
    if (coverage < t) return coverage - previous >= t - coverage ? r : r - 1;
    previous = t;
  }
  return table.levels - 1;
}

int32_t DotLevelIndex(const DotSizeEntry* entry, int32_t level, int32_t p, int32_t x, const InkSet* inkSet,
                      EnginePool* pool, int32_t* index) {
  if (index == nullptr || entry == nullptr || entry->tables == nullptr || p < 0 || p >= kSmlSlots) return 1;
  const SmlTable& first = entry->tables[p];
  if (first.amounts == nullptr || level < 0 || level >= first.levels) return 1;
  SmlTable second{};
  if (CopySmlTable(&second, entry->tables, p, pool) != 0) return 1;
  const PooledAmounts owned{pool, second.amounts};
  if (ResampleSmlForInk(second.amounts, entry->curveSet, entry->tables, x, inkSet) != 0) return 1;
  *index = NearestCoverageLevel(LevelSum(first, level), second);
  return 0;
}

namespace {

// One class's inks: the dot level index of each ink the class's attribute list names, in order.
using ClassLevelIndices = std::array<int32_t, kMaxInks>;

// The level search of one ink reads its level, its own dot table and its current and base curves,
// nothing else: they go into the key, by identity where the cache shares them and by their bytes
// otherwise (hashing some kilobytes per ink). False where the search would refuse or read another
// ink's table; the plain search then runs and answers as it always has.
bool AddLevelSearchInputs(TableKey& key, const DotSizeEntry& entry, int32_t level, int32_t p, int32_t x,
                          const InkSet* inkSet, const EnginePool* pool) {
  if (!SmlTableCopyable(entry.tables, p, pool) || FindInkIndexPrimary(inkSet, x) != p || entry.curveSet == nullptr)
    return false;
  const SmlTable& t = entry.tables[p];
  const InkCurveSet& curves = *entry.curveSet;
  const uint32_t* current = CurveOfState(curves, p, curves.current[p]);
  const uint32_t* base = curves.curves[p][kCurveBase];
  const int32_t n = t.levels;
  if (level < 0 || level >= n || current == nullptr || base == nullptr || n > curves.points ||
      t.kinds < 0 || t.kinds > kSmlKindsMax)
    return false;
  const SharedTableCache& cache = SharedTableCache::Process();
  key.Add(level).Add(n).Add(t.kinds);
  key.AddSource(cache, t.amounts, static_cast<size_t>(n) * static_cast<size_t>(t.kinds) * sizeof(int32_t));
  key.AddSource(cache, current, static_cast<size_t>(n) * sizeof(uint32_t));
  key.AddSource(cache, base, static_cast<size_t>(n) * sizeof(uint32_t));
  return true;
}

// The inks of a class's level searches: for each ink of the attribute list (list index j), its
// code x, primary index p and plane-order index q.
struct SearchInks {
  int32_t count = 0;
  std::array<int32_t, kMaxInks> x{}, p{}, q{};
};

// False where an ink has no primary or usable plane-order index (the job then fails).
bool FindSearchInks(SearchInks& out, const InkSet* inkSet) {
  out.count = inkSet->attributeCount < kMaxInks ? inkSet->attributeCount : kMaxInks;
  for (int32_t j = 0; j < out.count; ++j) {
    const auto at = static_cast<size_t>(j);
    out.x[at] = inkSet->attributes[j] & 0xFF;
    out.p[at] = FindInkIndexPrimary(inkSet, out.x[at]);
    out.q[at] = FindInkIndexSecondary(inkSet, out.x[at]);
    if (out.p[at] < 0 || out.q[at] < 0 || out.q[at] >= kInkThresholdCount) return false;
  }
  return true;
}

// The class's level indices as DotLevelIndex finds them, or false where one search fails.
bool SearchClassLevels(ClassLevelIndices& out, const DotSizeEntry* entry, const int32_t* levels, const SearchInks& inks,
                       const InkSet* inkSet, EnginePool* pool) {
  for (int32_t j = 0; j < inks.count; ++j) {
    const auto at = static_cast<size_t>(j);
    if (DotLevelIndex(entry, levels[j], inks.p[at], inks.x[at], inkSet, pool, &out[at]) != 0) return false;
  }
  return true;
}

// The key of a class's searches. An entry of a shared dot-size set is named by identity: the set
// is immutable and holds every table and curve the entry reaches, and the searches read nothing
// else of it, so its address and each ink's level and primary index are the whole key. Any other
// entry is keyed by the bytes each ink's search reads. False where an input would refuse.
bool AddClassLevelInputs(TableKey& key, const DotSizeEntry& entry, const int32_t* levels, const SearchInks& inks,
                         const InkSet* inkSet, const EnginePool* pool) {
  key.Add(inks.count);
  if (key.AddSharedSource(SharedTableCache::Process(), &entry, sizeof entry)) {
    for (int32_t j = 0; j < inks.count; ++j) key.Add(levels[j]).Add(inks.p[static_cast<size_t>(j)]);
    return true;
  }
  for (int32_t j = 0; j < inks.count; ++j) {
    const auto at = static_cast<size_t>(j);
    if (!AddLevelSearchInputs(key, entry, levels[j], inks.p[at], inks.x[at], inkSet, pool)) return false;
  }
  return true;
}

// Every instance of a page searches the same levels in the same tables: the class's indices are
// found once and shared (SharedTableCache), keyed by every input of every ink's search. Null where
// an input would refuse, so that the plain search answers.
const ClassLevelIndices* SharedClassLevels(const DotSizeEntry* entry, const int32_t* levels, const SearchInks& inks,
                                           const InkSet* inkSet, EnginePool* pool) {
  if (entry == nullptr) return nullptr;
  TableKey key("class dot level indices");
  if (!AddClassLevelInputs(key, *entry, levels, inks, inkSet, pool)) return nullptr;
  const SharedTableCache::Table found = SharedTableCache::Process().Find(key, [&]() -> SharedTableCache::Table {
    auto indices = std::make_shared<ClassLevelIndices>();
    if (!SearchClassLevels(*indices, entry, levels, inks, inkSet, pool)) return nullptr;
    return std::shared_ptr<const ClassLevelIndices>(std::move(indices));
  });
  if (found == nullptr || !PoolHoldTable(pool, found)) return nullptr;
  return static_cast<const ClassLevelIndices*>(found.get());
}

} // namespace

int32_t ApplyInkThresholds(BandStages* stages, BandProcessing* processing, const EngineJobValues* values,
                           const InkSet* inkSet, EnginePool* pool) {
  if (stages == nullptr || stages->separation == nullptr) return 1;
  const int32_t kind = stages->separation->kind;
  if (kind != kSeparationRgb && kind != kSeparationCmyk) return 0;
  if (processing == nullptr || values == nullptr || inkSet == nullptr || processing->chains == nullptr) return 1;
  SearchInks inks;
  const bool inksUsable = FindSearchInks(inks, inkSet);
  for (int32_t c = 0; c < processing->classCount && c < kClassesMax; ++c) {
    const ClassLutRecord* chain = processing->chains[c];
    if (chain == nullptr || chain->inputChannels == kToningChannelCount || chain->lut == nullptr) return 1;
    const DotSizeEntry* entry = processing->dotSizes[0] != nullptr ? processing->dotSizes[0][c] : nullptr;
    // The chain is this job's own record; its thresholds are the one part set after it is built.
    auto* lut = const_cast<PreparedLut*>(chain->lut);
    const ClassLevelIndices* shared =
        inksUsable && entry != nullptr ? SharedClassLevels(entry, values->thresholds[c], inks, inkSet, pool) : nullptr;
    if (shared != nullptr) {
      for (int32_t j = 0; j < inks.count; ++j)
        lut->inkThresholds[inks.q[static_cast<size_t>(j)]] = (*shared)[static_cast<size_t>(j)];
      continue;
    }
    for (int32_t j = 0; j < inkSet->attributeCount && j < kMaxInks; ++j) {
      const int32_t x = inkSet->attributes[j] & 0xFF;
      const int32_t p = FindInkIndexPrimary(inkSet, x);
      const int32_t q = FindInkIndexSecondary(inkSet, x);
      if (p < 0 || q < 0 || q >= kInkThresholdCount || entry == nullptr) return 1;
      int32_t index = 0;
      if (DotLevelIndex(entry, values->thresholds[c][j], p, x, inkSet, pool, &index) != 0) return 1;
      lut->inkThresholds[q] = index;
    }
  }
  return 0;
}

HostHalftoneOutput* CreateHostHalftone(BandStages* stages, BandProcessing* processing, const EngineImageRecord* image,
                                       const EngineHalftoneRecord* halftone, const EngineOptionRecord* option,
                                       EngineJobValues* values, const VEX_CPR_JOB_SETTING* setting,
                                       const InkSet* inkSet, EnginePool* pool) {
  if (stages == nullptr || processing == nullptr || image == nullptr || values == nullptr || option == nullptr ||
      halftone == nullptr || setting == nullptr || setting->InkElement < image->element_size ||
      stages->separation == nullptr)
    return nullptr;
  auto* host = PoolAllocRecord<HostHalftoneOutput>(pool);
  if (host == nullptr) return nullptr;
  if (option->user_spec_color != nullptr) {
    // The auxiliary kernels read the table's values at the planes' own size: 16-bit values
    // (format 2) with byte planes, or bytes with 16-bit planes, would be read past their end.
    const int32_t valueSize = option->user_spec_color[1] == 2 ? 2 : 1;
    if (valueSize != setting->InkElement) return nullptr;
    const int32_t wprint = values->wprintValues != nullptr ? values->wprintValues[0] : kWPrintNormal;
    host->userColorTable = BuildUserColorTable(option->user_spec_color, wprint, inkSet, pool);
    if (host->userColorTable == nullptr) return nullptr;
  }
  const int32_t kind = stages->separation->kind;
  if (halftone->h_expansion == kHalfExpansion &&
      (host->userColorTable != nullptr || values->special.mode != -1 || values->blankMode != 0 ||
       kind == kSeparationGray || kind == kSeparationInk || kind == kSeparationInkMono))
    return nullptr;
  if (PrepareSeparationStage(stages->separation, host, processing, inkSet) != 0) return nullptr;
  if (stages->halftone == nullptr || stages->halftone->kind != 1) return nullptr;
  if (BindDitherTables(stages->halftone->dither, processing, inkSet, pool) != 0) return nullptr;
  if (SetupErrorDiffusion(stages, image, halftone, inkSet, pool) != 0) return nullptr;
  if (ApplyInkThresholds(stages, processing, values, inkSet, pool) != 0) return nullptr;
  return host;
}

} // namespace halftone
