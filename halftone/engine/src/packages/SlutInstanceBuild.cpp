// Building the SLUT instance of output kind 2 from the job's band objects: the LUT part
// description, the per-ink dot-size records with their selection and correction data, the
// distinct dither matrices, and then the package bytes themselves.
#include <algorithm>
#include <cstring>

#include "BandStages.h"
#include "DotSizeTables.h"
#include "InkCurves.h"
#include "Kind4Package.h"
#include "SeparationStage.h"
#include "SlutPackage.h"

namespace halftone {
namespace {

constexpr int32_t kNoTables = 1100000, kNoStage = 1100001, kNoHalftone = 1110000, kLutPart = 1110001,
                  kGridCopy = 1110002, kPreCopy = 1110003;
constexpr int32_t kNoDitherSets = 1120000, kDitherInks = 1120001, kDitherMissing = 1120004;
constexpr int32_t kSmlArgs = 1130000, kSmlOutputOrder = 1130001, kSmlMemory = 1130002, kSmlBuild = 1130004,
                  kSmlDedup = 1130005, kSmlClassBlocks = 1130006, kSmlMeasure = 1130007;
// Used by SelectionEntries for a dot kind that has no correction segment.
constexpr SlutSegment kNoSegment{0, 128, 255, 128};

// For these two separation kinds BuildSlutParts leaves out the LUT part, so the job needs no LUT
// chains for it.
bool InkPlaneInput(int32_t kind) { return kind == kSeparationInk || kind == kSeparationInkMono; }

// Fills the LUT header from class 0 and gives each colour class its own copies of the grid and pre
// tables. s.classes, s.buildKind and the separation kind are already set by BuildSlutParts. The
// inks are counted in plane order here, while BuildKind4LutTables uses the ink list.
int32_t LutPart(SlutInstance& s, const BandProcessing& p, const EngineHalftoneRecord& h,
                const VEX_CPR_JOB_SETTING& setting, const InkSet& inks, EnginePool* pool) {
  SlutLutHeader& lut = s.lut;
  const int32_t planes = inks.planeOrder != nullptr ? inks.planeOrder->count : 0;
  if (p.chains == nullptr || planes < 1 || planes > 32) return kLutPart;
  for (int32_t k = 0; k < s.classes; ++k) {
    if (p.chains[k] == nullptr) return kLutPart;
    // Copies the record itself; the LUT and toning data it points to remain shared with the chain.
    lut.luts[k] = *p.chains[k];
  }
  lut.inkCount = static_cast<uint8_t>(planes);
  lut.inkSetId = h.output_type;
  // 255 marks the slots past the last plane.
  for (int32_t i = 0; i < 32; ++i) lut.inkCodes[i] = i < planes ? static_cast<uint8_t>(inks.planeOrder->codes[i]) : 255;
  lut.toningFormat = setting.SlutToningFormat;
  if (s.buildKind == 3) {
    lut.dimension = 1;
    lut.lutKind = 2;
    lut.lutGrid = 256;
    lut.gridInfoCount = 256;
    // One-byte values need both toning format 2 and direct calibration 1. For four planes
    // lutGridOffset is then 1, and otherwise 2 * 4 = 8.
    const bool bytes = setting.SlutToningFormat == 2 && setting.SmlDirectCalib == 1;
    lut.lutElementSize = bytes ? 1 : 2;
    lut.lutGridOffset = bytes ? 1 : 2 * planes;
  } else {
    const PreparedLut* first = lut.luts[0].lut;
    // The upper limit on the dense grid count also bounds the loop that copies the grid positions
    // below.
    if (first == nullptr || (first->elementSize != 1 && first->elementSize != 2) || first->denseGridCount < 1 ||
        first->denseGridCount > kDenseGridPositionCount)
      return kLutPart;
    lut.dimension = static_cast<uint8_t>(first->inputDimension);
    lut.lutElementSize = first->elementSize;
    lut.gridTableType = first->gridTableType;
    lut.lutKind = first->slutTableType != 0 ? 1 : 0;
    // Table kind 1 describes the dense grid, kind 0 the source grid. gridInfoCount is the dense
    // count in both cases, because the positions copied below belong to the dense grid.
    lut.lutGrid = static_cast<uint16_t>(lut.lutKind == 1 ? first->denseGridCount : first->sourceGridCount);
    lut.gridInfoCount = static_cast<uint16_t>(first->denseGridCount);
    lut.lutGridOffset = planes * first->elementSize;
    for (int32_t k = 0; k < s.classes; ++k) {
      const PreparedLut* l = lut.luts[k].lut;
      // The header holds one element size for all classes, so a class that differs from class 0
      // cannot be described.
      if (l == nullptr || l->elementSize != first->elementSize) return kLutPart;
      for (int32_t i = 0; i < lut.gridInfoCount; ++i) lut.gridInfo[k][i] = l->denseGridPositions[i];
    }
  }
  // Called after the branches, when either of them has filled the header passed in.
  SetSlutLutSizes(lut, s.buildKind, setting.SmlDirectCalib, planes);
  for (int32_t k = 0; k < s.classes; ++k) {
    const PreparedLut* l = lut.luts[k].lut;
    // Toning classes have no grid or pre table to copy and are skipped, not treated as an error.
    if (lut.luts[k].toning != nullptr || l == nullptr) continue;
    auto* grid = static_cast<int32_t*>(PoolAlloc(pool, sizeof(int32_t) * 256));
    if (grid == nullptr) return kGridCopy;
    std::memcpy(grid, l->gridTable, sizeof(int32_t) * 256);
    lut.gridTables[k] = grid;
    auto* pre = static_cast<uint32_t*>(PoolAlloc(pool, sizeof(uint32_t) * 256));
    if (pre == nullptr) return kPreCopy;
    std::memcpy(pre, l->preTable, sizeof(uint32_t) * 256);
    lut.preTables[k] = pre;
  }
  return 0;
}

// The ink's dot-size table of one list and class as the package carries it.
int32_t InkTable(SmlTable& copy, const DotSizeEntry& entry, const ClassLutRecord* chain, int32_t attribute,
                 int32_t buildKind, int32_t separationKind, const InkSet& inks, EnginePool* pool) {
  // The steps run in a fixed order on `copy`: take over the ink's table, resample it through the
  // curves, resample it through the toning chain, make it cumulative and reduce it to three kinds.
  // Any nonzero result makes SmlPart fail with kSmlBuild.
  const int32_t d = FindInkIndexPrimary(&inks, attribute);
  if (d < 0 || CopySmlTable(&copy, entry.tables, d, pool) != 0 || copy.format == nullptr) return 1;
  // Without direct calibration both resampling steps are skipped and the amounts stay as they were
  // copied.
  if (copy.format->directCalib == 1) {
    if (ResampleSmlForInk(copy.amounts, entry.curveSet, entry.tables, attribute, &inks) != 0) return 1;
    if (buildKind == 3 && separationKind != kSeparationInkMono) {
      const ToningChain* t = chain != nullptr ? chain->toning : nullptr;
      // SmlPart may pass a null chain. That is an error only here, where the toning table is
      // needed.
      if (t == nullptr || entry.inkInputShapes == nullptr) return 1;
      // Two indices of the same ink are in play: the toning table's columns follow the secondary
      // order, the dot-size tables and shapes the primary order.
      const int32_t column = FindInkIndexSecondary(&inks, attribute);
      // The order of the two calls matters: the second takes the amounts for `copy` from slot d of
      // inkInputShapes, which is handed to the first.
      if (ResampleSmlByTable(entry.inkInputShapes, &copy, t->table, t->channels, d, column, t->rows) != 0 ||
          CopySmlAmounts(&copy, &entry.inkInputShapes[d]) != 0)
        return 1;
    }
  }
  if (copy.format->mode == 1 && ToCumulative(&copy) != 0) return 1;
  // The attribute bit is passed along to pick the kinds; SelectionEntries uses the same bit to
  // choose the matching entries.
  return ReduceToThreeKinds(&copy, GetInkAttributeBit(&inks, attribute));
}

// Selection entries and correction segments of one ink: the first three kinds, or for inks of
// more than three kinds the three its attribute bit names.
void SelectionEntries(SlutInkRecord& r, const SelectionBlock& block, int32_t elementSize,
                      const CorrectionTable* correction, int32_t attribute, int32_t kinds, const InkSet& inks) {
  // The tables are looked up by the low byte of the attribute, so 0x0105 gives code 5.
  const int32_t code = attribute & 0xFF;
  // With 6 kinds, an attribute bit of 0 selects kinds 3, 4 and 5 and any other bit 0, 1 and 2.
  // Inks of up to three kinds start at 0.
  const int32_t first = kinds > 3 && GetInkAttributeBit(&inks, attribute) == 0 ? 3 : 0;
  // Stops at the ink's last kind, so 5 kinds starting at 3 fill two entries and leave the third
  // untouched.
  for (int32_t i = 0; i < 3 && first + i < kinds; ++i) {
    SelectionLevelValues levels{};
    SelectionLevels(levels, block, code, first + i, elementSize, &inks);
    r.selection[i].count = levels.count;
    for (int32_t v = 0; v < 4; ++v) r.selection[i].values[v] = levels.values[v];
    const uint8_t* s = CorrectionSegmentFor(correction, code, first + i);
    // Reads a signed 16-bit value, low byte first: the bytes 0x80, 0xFF give -128. The lambda may
    // capture a null pointer, but it is called only after the test on the next line.
    auto i16 = [s](int at) { return static_cast<int32_t>(static_cast<int16_t>(s[at] | s[at + 1] << 8)); };
    r.segments[i] = s != nullptr ? SlutSegment{i16(0), i16(2), i16(4), i16(6)} : kNoSegment;
  }
}

// Fills the records of one list and class with selection, correction and position data. `records`
// is a block of 32 slots addressed by primary ink index, not by attribute position.
int32_t ClassBlock(SlutInkRecord* records, const DotSizeEntry& entry, const ModeResourceSet& set, int32_t classIndex,
                   const EngineHalftoneRecord& h, const InkSet& inks, EnginePool* pool) {
  SelectionBlock block{};
  // The null tests come first because the lookup's arguments read the row. `block` holds usable
  // data only when this is true.
  const bool selected = set.selection != nullptr && set.row != nullptr &&
                        SelectionTableLookup(set.selection, h.output_type, h.bit_per_color, set.row->micro,
                                             set.row->inkSet, set.parse.strncmp, block);
  const CorrectionTable* correction = GetModeCorrectionTable(&set, classIndex);
  const CorrectionFlags* flags = GetModeCorrection(&set, classIndex);
  // The flag needs a selection block and a correction table. Correction flags can veto it with an
  // identification other than 1, but missing flags do not.
  const uint8_t flag = selected && correction != nullptr && (flags == nullptr || flags->identification == 1) ? 1 : 0;
  // 0 without a selection, which also keeps SelectionEntries from being called with the unfilled
  // block.
  const int32_t elementSize = selected ? set.selection->kind : 0;
  for (int32_t j = 0; j < inks.attributeCount; ++j) {
    const int32_t attribute = inks.attributes[j];
    const int32_t d = FindInkIndexPrimary(&inks, attribute);
    if (d < 0) return kSmlClassBlocks;
    SlutInkRecord& r = records[d];
    r.selectionFlag = flag;
    // An element size other than 1 or 2 is recorded as 0, and the ink then gets no selection
    // entries. This does not depend on the flag above, so entries may be present while the flag is
    // 0.
    r.selectionElementSize = elementSize == 1 || elementSize == 2 ? elementSize : 0;
    if (r.selectionElementSize != 0)
      SelectionEntries(r, block, elementSize, correction, attribute, entry.tables[d].kinds, inks);
    auto* positions = static_cast<int32_t*>(PoolAlloc(pool, sizeof(int32_t) * 256));
    // The curve set is tested before the position table is built, and the scale read further down
    // relies on that test too.
    if (positions == nullptr || entry.curveSet == nullptr ||
        BuildInkPositionTable(positions, entry.tables, entry.curveSet, attribute, &inks) != 0)
      return kSmlClassBlocks;
    r.positionTable = positions;
    r.inkScale = entry.curveSet->scale[d];
  }
  return 0;
}

// Tables are equal when their levels, kinds, dot sizes and amounts match. Two tables without any
// amounts count as equal once levels, kinds and sizes agree, so empty slots share one entry.
bool SameSmlTable(const SmlTable& a, const SmlTable& b) {
  if (a.levels != b.levels || a.kinds != b.kinds) return false;
  for (int32_t k = 0; k < a.kinds && k < kSmlKindsMax; ++k)
    if (a.dotSizes[k] != b.dotSizes[k]) return false;
  const int64_t n = int64_t{a.levels} * a.kinds;
  if (n <= 0) return true;
  // A null amounts pointer matches just another null one, which also keeps std::equal from reading
  // through null.
  if (a.amounts == nullptr || b.amounts == nullptr) return a.amounts == b.amounts;
  return std::equal(a.amounts, a.amounts + n, b.amounts);
}

// Every list's, class's and ink slot's table, in that order, gets the index of the first equal
// table, else the next new one.
int32_t DedupSmlTables(SlutSmlPart& part, const SmlTable* tables, const bool (*built)[kSlutClassesMax], int32_t classes,
                       int32_t slots, EnginePool* pool) {
  // Enough pointers for the case that no two tables are equal.
  const int32_t capacity = kSlutSmlLists * classes * slots;
  part.distinct = static_cast<const SmlTable**>(PoolAlloc(pool, static_cast<uint32_t>(sizeof(SmlTable*) * capacity)));
  if (part.distinct == nullptr) return kSmlDedup;
  int32_t count = 0;
  for (int32_t list = 0; list < kSlutSmlLists; ++list)
    for (int32_t k = 0; k < classes; ++k) {
      // The index entries of a list and class that was not built are left as they were.
      if (!built[list][k]) continue;
      for (int32_t d = 0; d < slots; ++d) {
        // Uses the block layout of SmlPart: the stride is kSlutClassesMax, not the job's class
        // count, and each block has 32 slots.
        const SmlTable& t = tables[(list * kSlutClassesMax + k) * 32 + d];
        int32_t found = 0;
        while (found < count && !SameSmlTable(*part.distinct[found], t)) ++found;
        if (found == count) {
          // The second limit keeps the count within the uint16_t of distinctCount.
          if (count == capacity || count == 0xFFFF) return kSmlDedup;
          // Keeps a pointer into the caller's array, not a copy, so that array must live as long
          // as the instance. The first table met represents all its equals.
          part.distinct[count++] = &t;
        }
        part.index[list][k][d] = found;
      }
    }
  part.distinctCount = static_cast<uint16_t>(count);
  return 0;
}

// Both lists and every class are built, deduplicated and measured (a failure anywhere fails the
// job); list 0's class-0 records are the ones the package carries.
int32_t SmlPart(SlutInstance& s, const BandProcessing& p, const ModeResourceSet& set, const EngineHalftoneRecord& h,
                const VEX_CPR_JOB_SETTING& setting, const InkSet& inks, EnginePool* pool) {
  // List 0 is required, while another list may be missing as a whole.
  if (p.dotSizes[0] == nullptr) return kSmlArgs;
  // The count becomes the number of ink slots walked in DedupSmlTables, so it must not pass the 32
  // slots of a block.
  if (inks.outputOrderCount < 1 || inks.outputOrderCount > 32) return kSmlOutputOrder;
  if (inks.attributeCount < 1 || inks.attributeCount > 32) return kSmlArgs;
  s.sml.directCalib = setting.SmlDirectCalib;
  s.sml.orderType = setting.SmlOrderType;
  s.sml.recordVersion = setting.SmlRecordVersion;
  constexpr int32_t kBlocks = kSlutSmlLists * kSlutClassesMax;
  // Tables and records share one layout: a block of 32 ink slots for each list and class, found at
  // (list * kSlutClassesMax + k) * 32.
  auto* tables = static_cast<SmlTable*>(PoolAlloc(pool, sizeof(SmlTable) * 32 * kBlocks));
  auto* records = static_cast<SlutInkRecord*>(PoolAlloc(pool, sizeof(SlutInkRecord) * 32 * kBlocks));
  if (tables == nullptr || records == nullptr) return kSmlMemory;
  bool built[kSlutSmlLists][kSlutClassesMax] = {};
  for (int32_t list = 0; list < kSlutSmlLists; ++list) {
    if (p.dotSizes[list] == nullptr) continue;
    for (int32_t k = 0; k < s.classes; ++k) {
      const DotSizeEntry* entry = p.dotSizes[list][k];
      if (entry == nullptr) {
        // A class without an entry fails the job in list 0; in another list it is skipped and
        // stays marked as not built.
        if (list == 0) return kSmlArgs;
        continue;
      }
      const ClassLutRecord* chain = p.chains != nullptr ? p.chains[k] : nullptr;
      SmlTable* block = tables + (list * kSlutClassesMax + k) * 32;
      for (int32_t j = 0; j < inks.attributeCount; ++j) {
        const int32_t d = FindInkIndexPrimary(&inks, inks.attributes[j]);
        if (d < 0 || InkTable(block[d], *entry, chain, inks.attributes[j], s.buildKind, s.lut.separationKind, inks,
                              pool) != 0)
          return kSmlBuild;
      }
      built[list][k] = true;
    }
  }
  // Runs after all tables are finished, because equality is judged on the final amounts.
  if (const int32_t code = DedupSmlTables(s.sml, tables, built, s.classes, inks.outputOrderCount, pool); code != 0)
    return code;
  for (int32_t list = 0; list < kSlutSmlLists; ++list)
    for (int32_t k = 0; k < s.classes; ++k) {
      if (!built[list][k]) continue;
      const int32_t at = (list * kSlutClassesMax + k) * 32;
      SlutInkRecord* block = records + at;
      // All 32 slots get their table pointer, also those no attribute refers to.
      for (int32_t d = 0; d < 32; ++d) block[d].table = &tables[at + d];
      if (const int32_t code = ClassBlock(block, *p.dotSizes[list][k], set, k, h, inks, pool); code != 0)
        return code;
      for (int32_t j = 0; j < inks.attributeCount; ++j) {
        const int32_t d = FindInkIndexPrimary(&inks, inks.attributes[j]);
        // Measured after ClassBlock, once the record has its selection and position data. A
        // negative size is a failure.
        const int32_t size = MeasureSmlRecord(s, block[d]);
        if (size < 0) return kSmlMeasure;
        s.sml.measured[list][k][d] = size;
      }
    }
  std::copy(records, records + 32, s.sml.inks);
  return 0;
}

// Gathers the matrices and origins of all classes into arrays by class and ink slot, the form
// DedupDithers takes. A class without an entry is an error, but single empty slots are passed on
// without a test here.
int32_t DitherPart(SlutInstance& s, const BandProcessing& p, const InkSet& inks) {
  if (p.dithers == nullptr) return kNoDitherSets;
  if (inks.attributeCount < 1 || inks.attributeCount > 32) return kDitherInks;
  const ScreenMatrix* tables[kSlutClassesMax][32] = {};
  MatrixOrigin sizes[kSlutClassesMax][32] = {};
  for (int32_t k = 0; k < s.classes; ++k) {
    const DitherEntry* entry = p.dithers[k];
    if (entry == nullptr || entry->tables == nullptr || entry->sizes == nullptr) return kDitherMissing;
    for (int32_t d = 0; d < 32; ++d) {
      tables[k][d] = entry->tables->tables[d];
      sizes[k][d] = entry->sizes[d];
    }
  }
  return DedupDithers(s.dither, s.classes, tables, sizes, inks);
}

} // namespace

// Checks the job objects and builds the LUT, dot-size and dither parts in turn, returning the
// first nonzero code. The class count, build kind and separation kind are set before the parts
// because LutPart and SmlPart read them from `s`.
int32_t BuildSlutParts(SlutInstance& s, const BandProcessing* p, const ModeResourceSet* set, const BandStages* stages,
                       const EngineHalftoneRecord* h, const VEX_CPR_JOB_SETTING& setting, const InkSet* inks,
                       EnginePool* pool) {
  if (p == nullptr || set == nullptr || inks == nullptr || p->classCount < 1 || p->classCount > kSlutClassesMax)
    return kNoTables;
  // A separation stage of kind -1 counts as no stage.
  if (stages == nullptr || stages->separation == nullptr || stages->separation->kind == -1) return kNoStage;
  if (h == nullptr) return kNoHalftone;
  s.classes = p->classCount;
  s.buildKind = Kind4BuildKind(*h);
  s.ditherOrderType = setting.DitherOrderType;
  s.lut.separationKind = stages->separation->kind;
  if (!InkPlaneInput(s.lut.separationKind)) {
    if (const int32_t code = LutPart(s, *p, *h, setting, *inks, pool); code != 0) return code;
  }
  if (const int32_t code = SmlPart(s, *p, *set, *h, setting, *inks, pool); code != 0) return code;
  return DitherPart(s, *p, *inks);
}

// Returns null when any step fails, without passing on the code; the memory already taken stays in
// the pool.
SlutInstance* BuildSlutInstance(const BandProcessing* processing, const ModeResourceSet* set, BandStages* stages,
                                const EngineHalftoneRecord* halftone, const VEX_CPR_JOB_SETTING& setting,
                                const InkSet* inkSet, EnginePool* pool) {
  auto* s = static_cast<SlutInstance*>(PoolAlloc(pool, sizeof(SlutInstance)));
  if (s == nullptr) return nullptr;
  // The order is needed: the package bytes are made from the finished parts, and BuildSlutParts
  // has rejected null stages and a null ink set before the later calls use them.
  if (BuildSlutParts(*s, processing, set, stages, halftone, setting, inkSet, pool) != 0 ||
      BuildSlutPackageBytes(*s, *inkSet, pool) != 0 ||
      PrepareSeparationStage(stages->separation, nullptr, processing, inkSet) != 0)
    return nullptr;
  return s;
}

} // namespace halftone
