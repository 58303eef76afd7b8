#include <cstdlib>
#include <limits>
#include <memory>

#include "BandBufferOps.h"
#include "BandCodes.h"
#include "BandJobBuilders.h"
#include "BandStages.h"
#include "EngineError.h"
#include "HalftoneStage.h"
#include "HostHalftone.h"
#include "SeparationStage.h"
#include "SharedTableCache.h"

namespace halftone {
namespace {

constexpr int32_t kWhiteInkCode = 10;
constexpr int32_t kDutyMaxValue = 4096;

bool BlockIrregular(const int32_t* block, int32_t n) {
  if (n < 1 || n > kDutyEntries) return true;
  for (int32_t i = 0; i < n; ++i)
    if (block[i] < 0 || block[i] > kDutyMaxValue) return true;
  return false;
}

int32_t Record(int32_t code) {
  RecordEngineError(code);
  return code;
}

// A class's dither entry built once for every instance whose dither set is a record of a shared
// resource set (SharedTableCache): its table set and sizes live in a pool of the entry's own, which
// also holds the shared matrices. Nothing writes them after the build: the band runs and the
// package builders only read an entry.
struct SharedDitherEntry {
  OwnedPool pool;
  DitherEntry entry{};
};

// The shared entry of `dither`, held by `pool`, or null where it cannot be had: the dither set
// is not a shared record, an input would refuse, or the build fails (the plain build then
// answers with its codes). The key names the set by identity, which stands for everything the
// build reads of it (its matrices, vinfo table and ink set are records and bytes the shared
// resource set holds), and adds what it is given of the job: the output kind, the intent, the
// dither order, the stage's presence and the job's ink order.
const DitherEntry* SharedBandDitherEntry(const DitherSet* dither, const void* separationStage, int32_t outputKind,
                                         int32_t intentType, const VEX_CPR_JOB_SETTING& setting, const InkSet* inkSet,
                                         EnginePool* pool) {
  if (dither == nullptr || inkSet == nullptr || inkSet->inkList == nullptr) return nullptr;
  SharedTableCache& cache = SharedTableCache::Process();
  TableKey key("band dither entry");
  if (!key.AddSharedSource(cache, dither, sizeof(DitherSet))) return nullptr;
  key.Add(outputKind).Add(intentType).Add(setting.DitherOrderType).Add(separationStage != nullptr);
  key.Add(inkSet->inkList->count).Add(inkSet->indexOrder);
  const SharedTableCache::Table found = cache.Find(key, [&]() -> SharedTableCache::Table {
    auto shared = std::make_shared<SharedDitherEntry>();
    if (shared->pool.Get() == nullptr) return nullptr;
    DitherTableSet* tables =
        BuildDitherTables(dither, separationStage, outputKind, intentType, setting, inkSet, shared->pool.Get());
    if (tables == nullptr) return nullptr;
    MatrixOrigin* sizes = DitherSizes(dither, inkSet, shared->pool.Get());
    if (sizes == nullptr) return nullptr;
    shared->entry = DitherEntry{tables->count, tables, sizes};
    return std::shared_ptr<const SharedDitherEntry>(std::move(shared));
  });
  if (found == nullptr || !PoolHoldTable(pool, found)) return nullptr;
  return &static_cast<const SharedDitherEntry*>(found.get())->entry;
}

} // namespace

int64_t BandOutputWidth(int32_t hExpansion, int32_t hSizeMax) {
  if (hExpansion < 0 || hSizeMax < 0) return 0;
  if (hExpansion <= 0xFFFF) return static_cast<int64_t>(hExpansion) * hSizeMax;
  const int64_t n = static_cast<uint32_t>(hExpansion) >> 16;
  const int64_t m = hExpansion & 0xFFFF;
  return (static_cast<int64_t>(hSizeMax) * m + n - 1) / n;
}

int32_t GetDutyKind(int32_t* out, const int32_t* blocks, int32_t classCount, const InkSet* inkSet) {
  if (out == nullptr) return 1;
  const int32_t n = inkSet != nullptr && inkSet->inkList != nullptr ? inkSet->inkList->count : 0;
  int32_t irregular = 0;
  for (int32_t c = 0; c < classCount; ++c)
    if (blocks == nullptr || BlockIrregular(blocks + c * kDutyEntries, n)) ++irregular;
  if (irregular == 0) {
    *out = kDutyPlain;
    return 0;
  }
  if (irregular != classCount || blocks == nullptr) return Record(kDutyMixed);
  switch (CheckDutyFactorModeBlock(blocks)) {
  case 0: *out = kDutyFactorMode; return 0;
  case 1: return Record(kDutySignatureWrong);
  default: return Record(kDutyScaleWrong);
  }
}

BandStages* CreateBandStages(const EngineImageRecord* image, const EngineHalftoneRecord* halftone,
                             const EngineOptionRecord* option, EngineJobValues* values,
                             const VEX_CPR_JOB_SETTING* setting, const InkSet* inkSet, EnginePool* pool) {
  if (image == nullptr || halftone == nullptr || values == nullptr || inkSet == nullptr || setting == nullptr ||
      inkSet->inkList == nullptr)
    return nullptr;
  int32_t blank[kMaxPlanes] = {};
  const int32_t wprint = values->wprintValues != nullptr ? values->wprintValues[0] : kWPrintNormal;
  if (PlaneBlankFlags(wprint, blank, image->input_type, inkSet) != 1) return nullptr;
  SeparationStage* separation = CreateSeparationObject(image, halftone, values, setting, inkSet, pool);
  const int32_t sampleSize = GetSeparationSampleSize(separation);
  if (sampleSize == 0) return nullptr;
  const int64_t width = BandOutputWidth(halftone->h_expansion, image->h_size_max);
  if (width < 1 || width > std::numeric_limits<int32_t>::max() - 8) return nullptr;
  EngineHalftoneStage* stage = CreateHalftoneStage(halftone, option, separation->kind, static_cast<int32_t>(width),
                                                   sampleSize, inkSet, pool);
  if (stage == nullptr) return nullptr;
  BandBuffer* band =
      CreateBandBuffer(inkSet->inkList->count, width, sampleSize, image->intent_offset > 0 ? 1 : 0, blank,
                       FindInkIndexSecondary(inkSet, kWhiteInkCode), image->image_normalize, pool);
  if (band == nullptr) return nullptr;
  band->halfWidthEdge = (values->halfWidthEdge == 0 && sampleSize == 2) || values->halfWidthEdge == 1 ? 1 : 0;
  auto* generator = PoolAllocRecord<LineRandomState>(pool);
  auto* stages = PoolAllocRecord<BandStages>(pool);
  if (generator == nullptr || stages == nullptr) return nullptr;
  *stages = BandStages{generator, band, separation, stage};
  return stages;
}

int32_t BuildBandDitherSets(DitherEntry** out, const ModeResourceSet* set, int32_t classCount,
                            const EngineHalftoneRecord* halftone, const void* separationStage, int32_t outputKind,
                            const VEX_CPR_JOB_SETTING& setting, const InkSet* inkSet, EnginePool* pool) {
  if (out == nullptr || halftone == nullptr || set == nullptr) return Record(kDitherSetArgs);
  const DitherSetArray* sets = set->ditherSets;
  for (int32_t c = 0; c < classCount; ++c) {
    const DitherSet* dither = nullptr;
    if (sets != nullptr && sets->count == 1)
      dither = sets->sets[0];
    else if (sets != nullptr && c < sets->count && c < kMaxListIds)
      dither = sets->sets[c];
    if (dither == nullptr) return Record(kDitherSetMissing);
    if (const DitherEntry* shared = SharedBandDitherEntry(dither, separationStage, outputKind, halftone->intent_type,
                                                          setting, inkSet, pool)) {
      out[c] = const_cast<DitherEntry*>(shared); // read only, as every entry is
      continue;
    }
    DitherTableSet* tables =
        BuildDitherTables(dither, separationStage, outputKind, halftone->intent_type, setting, inkSet, pool);
    if (tables == nullptr) return Record(kDitherSetTables);
    MatrixOrigin* sizes = DitherSizes(dither, inkSet, pool);
    if (sizes == nullptr) return Record(kDitherSetSizes);
    auto* entry = PoolAllocRecord<DitherEntry>(pool);
    if (entry == nullptr) return Record(kDitherSetEntry);
    *entry = DitherEntry{tables->count, tables, sizes};
    out[c] = entry;
  }
  return 0;
}

void* BuildBandStages(EngineInstance& in, ModeResourceSet&, const InkSet& inkSet, const VEX_CPR_JOB_SETTING& setting) {
  return CreateBandStages(&in.image, &in.halftone, &in.option, &in.jobValues, &setting, &inkSet, in.pool);
}

} // namespace halftone
