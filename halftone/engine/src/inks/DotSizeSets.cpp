// The dot-size entries of a job: built per class in the instance's pool, or taken from one set
// shared by every instance whose inputs are the same.
//
// Two shared objects, both in SharedTableCache: a class's tables with their base curves
// (SharedClassTables), which depend on the ink table and the job setting only, and a table
// number's entries (SharedDotSizeSet), which add each class's calibrated, duty-scaled curves. The
// conversions of a chart page differ in their duty alone, so they all share the first; an
// instance with the inputs of an earlier one finds the second in one lookup.
#include "DotSizeSets.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "DotSizeTables.h"
#include "EngineError.h"
#include "InkCurves.h"
#include "SharedTableCache.h"

namespace halftone {
namespace {

int32_t Record(int32_t code) {
  RecordEngineError(code);
  return code;
}

bool MonoIntent(const DotSizeSetInputs& in) {
  return in.halftone != nullptr && (in.halftone->intent_type == 7 || in.halftone->intent_type == 24);
}

// Class c's tables and curves in `pool` up to the calibration, in the order and with the codes the
// job start has always had. `shapeSource`, when given, receives the tables' shapes before the
// extension rewrites their ink values, which is what a shape copy carries.
int32_t BuildClassTables(DotSizeEntry& entry, const DotSizeSetInputs& in, int32_t c, bool withShapes,
                         SmlTable* shapeSource, EnginePool* pool) {
  const InkTable* inkTable = GetModeInkTable(in.resources, in.table, c);
  if (inkTable == nullptr) return Record(kDotSizeInkTable);
  const LutSet* lutSet = GetModeLutSet(in.resources, c);
  if (lutSet == nullptr) return Record(kDotSizeLutSet);
  SmlTable* tables = BuildSmlTables(inkTable, lutSet, in.outputKind, *in.setting, in.inkSet, pool);
  if (tables == nullptr) return Record(kDotSizeBuild);
  if (shapeSource != nullptr) {
    std::memcpy(shapeSource, tables, sizeof(SmlTable) * kSmlSlots);
    for (int32_t i = 0; i < kSmlSlots; ++i) shapeSource[i].amounts = nullptr; // a shape carries none
  }
  SmlTable* shapes = nullptr;
  if (withShapes) {
    shapes = CopySmlShapes(tables, in.inkSet, pool);
    if (shapes == nullptr) return Record(kDotSizeShapes);
  }
  InkCurveSet* curves = BuildInkCurveSet(tables, in.inkSet, pool);
  if (curves == nullptr) return Record(kDotSizeCurves);
  if (ExtendSmlTables(tables, curves, lutSet, *in.setting, in.inkSet, pool) != 0) return Record(kDotSizeExtend);
  entry = DotSizeEntry{tables, curves, shapes};
  return 0;
}

// The class's calibration and duty scale on its curves.
int32_t AdjustClassCurves(const DotSizeEntry& entry, const DotSizeSetInputs& in, int32_t c) {
  if (AdjustInkCurves(entry.curveSet, entry.tables, in.resources, c, in.dutyKind, in.halftone, in.option,
                      in.jobValues, in.callbacks, in.inkSet) != 0)
    return Record(kDotSizeAdjust);
  return 0;
}

// Offers `size` bytes of a shared object, so that keys built from its tables and curves can name
// them by identity, and so that CopySmlTable can tell the size of its tables' amount blocks.
void Offer(const SharedTableCache::Table& table, const void* data, size_t size) {
  SharedTableCache::Process().ShareBytes(table, data, size);
}

// One class's tables and base curves, as built before the calibration (curve A equals the base
// curve there). They live in a pool of the object's own, every block of which is offered.
struct SharedClassTables {
  OwnedPool pool;
  DotSizeEntry built{};
  SmlTable shapeSource[kSmlSlots]{};
};

// One table number's entries: each class's shared tables with a curve set of the set's own, whose
// base curves are the class's and whose curves A and B hold the calibrated, duty-scaled volumes.
// Readers never write the tables or curves, and the band runs find the curve sets already in the
// states they set (EnterBandRunCurveStates). The monochrome intents' shape copies are written by
// the band path, so each instance makes its own from the class's shape source.
struct SharedDotSizeSet {
  std::shared_ptr<const SharedClassTables> classes[kClassesMax];
  InkCurveSet curveSets[kClassesMax]{};
  std::vector<uint32_t> curveBlocks[kClassesMax]; // inks x points x {A, B}
  DotSizeEntry entries[kClassesMax]{};
};

// A calibration table holds at most 12 curves of 512 bytes after its header; each instance builds
// from a block claiming far more itself, as its bytes would cost more to key than the build.
constexpr uint32_t kCalibrationKeyBytesMax = 64 * 1024;

// The bytes FillInk reads of an ink's dot data: the u16 at stride x (level + 256 x kind) for 256
// levels and `kinds` kinds.
size_t DotDataBytes(const InkTableInk& e) {
  return static_cast<size_t>(e.stride) * static_cast<size_t>(255 + 256 * (e.kinds - 1)) + 2;
}

// What every class's tables read of the job: the output kind, the job setting and the ink list
// with each ink's levels. False for inputs the build refuses (the plain build records its code).
bool AddJobInputs(TableKey& key, const DotSizeSetInputs& in) {
  if (in.resources == nullptr || in.setting == nullptr || in.inkSet == nullptr || in.inkSet->inkList == nullptr ||
      in.halftone == nullptr || in.option == nullptr || in.callbacks == nullptr || in.classCount < 1 ||
      in.classCount > kClassesMax)
    return false;
  const InkCodeList& list = *in.inkSet->inkList;
  if (list.count < 1 || list.count > kMaxInks) return false;
  key.Add(in.outputKind).Add(*in.setting);
  key.Add(list.count).AddBytes(list.codes, sizeof(int32_t) * static_cast<size_t>(list.count));
  key.AddBytes(in.inkSet->maxLevel, sizeof(int32_t) * static_cast<size_t>(list.count));
  return true;
}

// What class c's tables read of the resources: the LUT set's element size and, per ink, its ink
// table entry, whose dot data is named by identity where it lies in a shared resource. False where
// the build would refuse the ink table.
bool AddClassTableInputs(TableKey& key, const DotSizeSetInputs& in, int32_t c) {
  const InkTable* inkTable = GetModeInkTable(in.resources, in.table, c);
  const LutSet* lutSet = GetModeLutSet(in.resources, c);
  if (inkTable == nullptr || lutSet == nullptr) return false;
  key.Add(lutSet->mode).Add(inkTable->type);
  const InkSet& inks = *in.inkSet;
  for (int32_t i = 0; i < inks.inkList->count; ++i) {
    int32_t found = -1;
    for (int32_t j = 0; j < inkTable->inkCount && j < kMaxInks && found < 0; ++j)
      if (inkTable->codes[j] == inks.inkList->codes[i]) found = j;
    if (found < 0) return false;
    const InkTableInk& e = inkTable->inks[found];
    if (e.levels != kSmlLevels || e.fullScale != kSmlFullScale || e.kinds < 1 || e.kinds > kSmlKindsMax ||
        e.kinds != inks.maxLevel[i] || e.dotData == nullptr || e.stride < 0)
      return false;
    key.Add(e.kinds).Add(e.stride).Add(e.dotSizes).Add(e.valueA).Add(e.valueB);
    key.AddSource(SharedTableCache::Process(), e.dotData, DotDataBytes(e));
  }
  return true;
}

// What class c's calibration and duty scale read: the correction flags, the calibration table's
// bytes and the class's duty block. The halftone record and the callbacks are read only by the
// identification-byte calibration, which is not shared: its lookups may record a code while the
// build succeeds, and a shared set would not record it again.
bool AddClassCurveInputs(TableKey& key, const DotSizeSetInputs& in, int32_t c) {
  const CorrectionFlags* flags = GetModeCorrection(in.resources, c);
  const int32_t tableFlag = flags != nullptr ? flags->table : 1;
  const int32_t idFlag = flags != nullptr ? flags->identification : 1;
  const EngineOptionRecord& option = *in.option;
  if (option.calib_table != nullptr && tableFlag == 1) {
    uint32_t length = 0; // the copy the instance keeps holds exactly this many bytes
    std::memcpy(&length, option.calib_table, sizeof length);
    if (length > kCalibrationKeyBytesMax) return false;
    key.Add('T').Add(length).AddBytes(option.calib_table, length);
  } else if (option.printer_id != nullptr && idFlag == 1 && in.resources->selection != nullptr &&
             GetModeCorrectionTable(in.resources, c) != nullptr && in.resources->row != nullptr) {
    return false;
  } else {
    key.Add('N');
  }
  if (in.dutyKind == 1 && in.jobValues != nullptr && in.jobValues->dutyBlocks != nullptr)
    key.Add('D').AddBytes(in.jobValues->dutyBlocks + int64_t{c} * kDutyEntries, sizeof(int32_t) * kDutyEntries);
  else
    key.Add('N');
  return true;
}

// Class c's shared tables, or null with `code` > 0 for a build that refused (its code recorded)
// and 0 where they cannot be had.
std::shared_ptr<const SharedClassTables> FindClassTables(const DotSizeSetInputs& in, int32_t c, int32_t& code) {
  code = 0;
  TableKey key("dot-size tables of a class");
  if (!AddJobInputs(key, in) || !AddClassTableInputs(key, in, c)) return nullptr;
  const SharedTableCache::Table found = SharedTableCache::Process().Find(key, [&]() -> SharedTableCache::Table {
    auto tables = std::make_shared<SharedClassTables>();
    if (tables->pool.Get() == nullptr) return nullptr;
    code = BuildClassTables(tables->built, in, c, false, tables->shapeSource, tables->pool.Get());
    if (code != 0) return nullptr;
    const SharedTableCache::Table table = std::shared_ptr<const SharedClassTables>(std::move(tables));
    SharedTableCache::Process().SharePoolBlocks(table, static_cast<const SharedClassTables*>(table.get())->pool.Get());
    return table;
  });
  return std::static_pointer_cast<const SharedClassTables>(found);
}

// The class's curve set in `set`: the shared tables' curves with curves A and B of its own, then
// calibrated and scaled; 0, a recorded code, or -1 where it cannot be had.
int32_t BuildSharedClassCurves(SharedDotSizeSet& set, const SharedClassTables& tables, const DotSizeSetInputs& in,
                               int32_t c) {
  const InkCurveSet& built = *tables.built.curveSet;
  const int32_t inks = in.inkSet->inkList->count;
  const auto points = static_cast<size_t>(built.points);
  std::vector<uint32_t>& block = set.curveBlocks[c];
  block.resize(static_cast<size_t>(inks) * points * 2);
  InkCurveSet& curves = set.curveSets[c];
  curves = built;
  curves.block = block.data();
  for (int32_t i = 0; i < inks; ++i) {
    for (int32_t s = 1; s < 3; ++s) {
      uint32_t* own = block.data() + (static_cast<size_t>(i) * 2 + static_cast<size_t>(s - 1)) * points;
      if (built.curves[i][s] == nullptr) return -1;
      std::memcpy(own, built.curves[i][s], points * sizeof(uint32_t));
      curves.curves[i][s] = own;
    }
  }
  DotSizeEntry& entry = set.entries[c];
  entry = DotSizeEntry{tables.built.tables, &curves, nullptr};
  if (const int32_t code = AdjustClassCurves(entry, in, c); code != 0) return code;
  EnterBandRunCurveStates(curves);
  return 0;
}

// The shared entries of `in`, or null with `code` > 0 for a build that refused (its code
// recorded) and 0 where they cannot be had.
std::shared_ptr<const SharedDotSizeSet> FindSharedSet(const DotSizeSetInputs& in, int32_t& code) {
  code = 0;
  TableKey key("dot-size sets");
  if (!AddJobInputs(key, in)) return nullptr;
  key.Add(in.classCount).Add(in.dutyKind);
  for (int32_t c = 0; c < in.classCount; ++c)
    if (!AddClassTableInputs(key, in, c) || !AddClassCurveInputs(key, in, c)) return nullptr;
  const SharedTableCache::Table found = SharedTableCache::Process().Find(key, [&]() -> SharedTableCache::Table {
    auto set = std::make_shared<SharedDotSizeSet>();
    for (int32_t c = 0; c < in.classCount; ++c) {
      set->classes[c] = FindClassTables(in, c, code);
      if (set->classes[c] == nullptr) return nullptr;
      code = BuildSharedClassCurves(*set, *set->classes[c], in, c);
      if (code != 0) {
        if (code < 0) code = 0;
        return nullptr;
      }
    }
    const SharedTableCache::Table table = std::shared_ptr<const SharedDotSizeSet>(std::move(set));
    const auto* built = static_cast<const SharedDotSizeSet*>(table.get());
    for (const std::vector<uint32_t>& block : built->curveBlocks)
      if (!block.empty()) Offer(table, block.data(), block.size() * sizeof(uint32_t));
    // The entries too: a table built from an entry names it, and with it all the entry reaches.
    Offer(table, built->entries, sizeof built->entries);
    return table;
  });
  return std::static_pointer_cast<const SharedDotSizeSet>(found);
}

} // namespace

int32_t BuildPlainDotSizeEntries(DotSizeEntry** out, const DotSizeSetInputs& in, EnginePool* pool) {
  if (out == nullptr) return Record(kDotSizeArgs);
  for (int32_t c = 0; c < in.classCount; ++c) {
    DotSizeEntry built{};
    if (const int32_t code = BuildClassTables(built, in, c, MonoIntent(in), nullptr, pool); code != 0) return code;
    if (const int32_t code = AdjustClassCurves(built, in, c); code != 0) return code;
    auto* entry = static_cast<DotSizeEntry*>(PoolAlloc(pool, sizeof(DotSizeEntry)));
    if (entry == nullptr) return Record(kDotSizeEntryMemory);
    *entry = built;
    out[c] = entry;
  }
  return 0;
}

int32_t BuildDotSizeEntries(DotSizeEntry** out, const DotSizeSetInputs& in, EnginePool* pool) {
  if (out == nullptr) return Record(kDotSizeArgs);
  int32_t code = 0;
  const std::shared_ptr<const SharedDotSizeSet> shared = FindSharedSet(in, code);
  if (code != 0) return code;
  if (shared == nullptr || !PoolHoldTable(pool, shared)) return BuildPlainDotSizeEntries(out, in, pool);
  const bool mono = MonoIntent(in);
  for (int32_t c = 0; c < in.classCount; ++c) {
    // The entry is the set's own unless the band path needs shape copies to write.
    auto* entry = const_cast<DotSizeEntry*>(&shared->entries[c]);
    if (mono) {
      SmlTable* shapes = CopySmlShapes(shared->classes[c]->shapeSource, in.inkSet, pool);
      if (shapes == nullptr) return Record(kDotSizeShapes);
      entry = static_cast<DotSizeEntry*>(PoolAlloc(pool, sizeof(DotSizeEntry)));
      if (entry == nullptr) return Record(kDotSizeEntryMemory);
      *entry = DotSizeEntry{shared->entries[c].tables, shared->entries[c].curveSet, shapes};
    }
    out[c] = entry;
  }
  return 0;
}

} // namespace halftone
