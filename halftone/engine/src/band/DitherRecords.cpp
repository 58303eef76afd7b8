// The dither rows of the halftone stage: bound once from the job's dot-size entries, and each
// ink's level tables rebuilt from them whenever its screen-line table or scale changes.
#include "DotSizeTables.h"
#include "HalftoneStage.h"
#include "InkCurves.h"
#include "SeparationStage.h"

namespace halftone {
namespace {

int32_t AttributeIndex(const InkSet* inkSet, int32_t code) {
  for (int32_t i = 0; i < inkSet->attributeCount && i < kMaxInks; ++i)
    if ((inkSet->attributes[i] & 0xFF) == code) return i;
  return -1;
}

const DotSizeEntry* EntryOf(const BandProcessing* p, int32_t table, int32_t c) {
  if (p->dotSizes[table] == nullptr || c >= p->classCount) return nullptr;
  return p->dotSizes[table][c];
}

// A record's blocks, made as the binding of its class's second table once copied them: the dot
// table a copy of that table's ink, the level table a copy too (level sample size 1) or of 65,536
// levels (2). Every amount is rewritten before a kernel reads it, so only the shapes and the
// blocks' sizes matter.
int32_t MakeRecordBlocks(LineTableBlock* block, int32_t classIndex, int32_t primary, int32_t at,
                         int32_t levelSampleSize) {
  const DotSizeEntry* bound = block->slots[classIndex * 2 + 1];
  if (bound == nullptr || bound->tables == nullptr) return 1;
  LineTableRows& rows = *block->rows;
  if (CopySmlTable(&rows.dotTables[at], bound->tables, primary, block->pool) != 0) return 1;
  if (levelSampleSize == 1) return CopySmlTable(&rows.levelTables[at], bound->tables, primary, block->pool);
  if (levelSampleSize == 2) return AllocSmlTable65536(&rows.levelTables[at], bound->tables, primary, block->pool);
  return 1;
}

// The ink's dot amounts resampled onto its curve A: the band run puts every ink of the slot's
// curve set in state A before it asks for a record, so a record reads curve A and never the set's
// state, which the job start left as the duty scale set it.
int32_t ResampleOnCurveA(int32_t* out, const InkCurveSet* set, const SmlTable* tables, int32_t primary) {
  if (out == nullptr || set == nullptr || tables == nullptr || primary < 0 || primary >= kMaxInks) return 1;
  const uint32_t* curveA = CurveOfState(*set, primary, kCurveStateA);
  // Targets and base curve hold the set's points; the table must not ask for more.
  if (curveA == nullptr || set->curves[primary][kCurveBase] == nullptr || tables[primary].levels > set->points)
    return 1;
  return ResampleSmlByVolume(out, tables[primary], curveA, set->curves[primary][kCurveBase]);
}

// The dot amounts of a gray job's ink mapped through its class's toning table. The mapping goes
// through `scratch` (a block of at least the dots' size), not the entry's ink-input tables, which
// only lend their check: the entry's tables are the job's inputs and stay as the job start built
// them.
int32_t MapThroughToning(SmlTable* dots, const DotSizeEntry& entry, const ToningChain& toning, int32_t primary,
                         int32_t column, int32_t* scratch) {
  const SmlTable& shapes = entry.inkInputShapes[primary];
  if (shapes.amounts == nullptr || int64_t{shapes.levels} * shapes.kinds < int64_t{dots->levels} * dots->kinds)
    return 1;
  SmlTable mapped{};
  mapped.levels = dots->levels;
  mapped.kinds = dots->kinds;
  mapped.amounts = scratch;
  if (ResampleSmlByTable(&mapped, dots, toning.table, toning.channels, 0, column, toning.rows) != 0) return 1;
  return CopySmlAmounts(dots, &mapped);
}

} // namespace

int32_t BindDitherRows(LineTableBlock* block, const DotSizeEntry* entry, int32_t classIndex, int32_t table,
                       int32_t levelSampleSize, const InkSet* inkSet, const EnginePool* pool) {
  if (block == nullptr || entry == nullptr || entry->tables == nullptr || inkSet == nullptr) return 1;
  if (classIndex < 0 || classIndex > 1 || table < 0 || table > 1) return 1;
  block->slots[classIndex * 2 + table] = entry;
  for (int32_t i = 0; i < inkSet->attributeCount && i < kMaxInks; ++i) {
    const int32_t d = FindInkIndexPrimary(inkSet, inkSet->attributes[i] & 0xFF);
    if (d < 0 || d >= kSmlSlots || !SmlTableCopyable(entry->tables, d, pool)) return 1;
    const int32_t kinds = entry->tables[d].kinds;
    if (levelSampleSize != 1 && (levelSampleSize != 2 || kinds < 1 || kinds > kSmlKindsMax)) return 1;
  }
  return 0;
}

int32_t BindDitherTables(DitherObject* object, const BandProcessing* processing, const InkSet* inkSet,
                         EnginePool* pool) {
  if (object == nullptr || processing == nullptr || inkSet == nullptr || processing->classCount < 1 ||
      processing->dithers == nullptr || object->ditherEntries == nullptr || object->lineTables == nullptr)
    return 1;
  const bool two = processing->classCount > 1;
  object->ditherEntries[0] = processing->dithers[0];
  object->ditherEntries[1] = two ? processing->dithers[1] : processing->dithers[0];
  LineTableBlock* block = object->lineTables;
  block->pool = pool;
  // A check depends only on the entry: one bound to several slots is checked once.
  const DotSizeEntry* checked[4] = {};
  int32_t checkedCount = 0;
  auto bind = [&](const DotSizeEntry* entry, int32_t c, int32_t table) {
    for (int32_t k = 0; k < checkedCount; ++k)
      if (checked[k] == entry) {
        block->slots[c * 2 + table] = entry;
        return true;
      }
    checked[checkedCount++] = entry;
    return BindDitherRows(block, entry, c, table, object->levelSampleSize, inkSet, pool) == 0;
  };
  for (int32_t c = 0; c < 2; ++c) {
    const int32_t from = two ? c : 0;
    const DotSizeEntry* first = EntryOf(processing, 0, from);
    const DotSizeEntry* second = EntryOf(processing, 1, from);
    if (first == nullptr) return 1;
    if (second == nullptr) second = first;
    else if (SameSmlShapes(first->tables, second->tables) != 0) return 1;
    if (!bind(first, c, 0) || !bind(second, c, 1)) return 1;
  }
  return 0;
}

SmlTable* GetInkDitherRecord(LineTableBlock* block, int32_t inkCode, int32_t classIndex, int32_t table,
                             int32_t scale, int32_t separationKind, int32_t levelSampleSize,
                             const ClassLutRecord* const* grayClasses, const InkSet* inkSet) {
  if (block == nullptr || inkSet == nullptr || table < 0 || table >= 2 || classIndex < 0 || classIndex > 1)
    return nullptr;
  const int32_t e = FindInkIndexPrimary(inkSet, inkCode);
  const int32_t i = AttributeIndex(inkSet, inkCode);
  if (e < 0 || e >= kSmlSlots || i < 0) return nullptr;
  const int32_t at = classIndex * kMaxInks + i;
  LineTableRows* rows = block->rows;
  if (rows != nullptr && rows->cacheKeys[at][0] == table && rows->cacheKeys[at][1] == scale)
    return &rows->levelTables[at];
  const DotSizeEntry* entry = block->slots[classIndex * 2 + table];
  if (entry == nullptr || entry->tables == nullptr) return nullptr;
  if (rows == nullptr) {
    rows = static_cast<LineTableRows*>(PoolAlloc(block->pool, sizeof(LineTableRows)));
    if (rows == nullptr) return nullptr;
    for (auto& key : rows->cacheKeys) key[0] = key[1] = -1;
    block->rows = rows;
  }
  SmlTable* dots = &rows->dotTables[at];
  if (dots->amounts == nullptr && MakeRecordBlocks(block, classIndex, e, at, levelSampleSize) != 0) return nullptr;
  SmlTable* result = &rows->levelTables[at];
  const SmlTable& source = entry->tables[e];
  result->kinds = source.kinds;
  for (int32_t k = 0; k < kSmlKindsMax; ++k) result->dotSizes[k] = source.dotSizes[k];
  // The ink's own dot table record (list position i): for ink sets whose list repeats an ink,
  // each position keeps its own resampled copy.
  if (ResampleOnCurveA(dots->amounts, entry->curveSet, entry->tables, e) != 0) return nullptr;
  if (scale != 255) {
    const int64_t count = static_cast<int64_t>(dots->levels) * dots->kinds;
    for (int64_t k = 0; k < count; ++k) dots->amounts[k] = static_cast<int32_t>(int64_t{scale} * dots->amounts[k] / 255);
  }
  if (separationKind == kSeparationGray) {
    const ClassLutRecord* gray = grayClasses != nullptr ? grayClasses[classIndex] : nullptr;
    if (gray == nullptr || gray->toning == nullptr || entry->inkInputShapes == nullptr) return nullptr;
    // The level table's block is at least the dots' size and is filled from them next.
    if (MapThroughToning(dots, *entry, *gray->toning, e, FindInkIndexSecondary(inkSet, inkCode), result->amounts) !=
        0)
      return nullptr;
  }
  int32_t filled;
  if (levelSampleSize == 1)
    filled = CopySmlAmounts(result, dots);
  else if (levelSampleSize == 2)
    filled = (separationKind == kSeparationGray || separationKind == kSeparationInkMono) ? ExpandSmlRounded(result, dots)
                                                                                       : ExpandSmlLinear(result, dots);
  else
    return nullptr;
  if (filled != 0) return nullptr;
  if (result->format != nullptr && result->format->mode == 1 && ToCumulative(result) != 0) return nullptr;
  if (ReduceToThreeKinds(result, GetInkAttributeBit(inkSet, inkSet->attributes[i])) != 0) return nullptr;
  rows->cacheKeys[at][0] = table;
  rows->cacheKeys[at][1] = scale;
  return result;
}

} // namespace halftone
