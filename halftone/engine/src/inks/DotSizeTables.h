#pragma once
// The operations on the per-ink dot-size tables (SmlTable, JobTables.h): building them from an ink
// table, copies, the cumulative and three-kind forms, resampling through a toning table, the
// extension of an ink's levels to a linear volume, and the expansion to 65,536 levels. Tables
// come in arrays of 32, one per ink of the ink list (primary order); unused slots are all zero.
// Operations return 0, or 1 (null) without a code: their callers report their own codes.
#include <cstdint>

#include "EnginePool.h"
#include "EngineRecords.h"
#include "EngineResources.h"
#include "InkSet.h"
#include "JobTables.h"

namespace halftone {

struct InkCurveSet;

inline constexpr int32_t kSmlSlots = 32;
inline constexpr int32_t kSmlLevels = 256;
inline constexpr int32_t kSmlExpandedLevels = 65536;
inline constexpr int32_t kSmlFullScale = 4080;

// A packed row table: `rowCount` rows of `valuesPerRow` bytes (element size 1) or u16 (2).
struct SmlRowTable {
  int32_t valuesPerRow;
  int32_t elementSize;
  int32_t rowCount;
  const void* rows;
};

// 32 tables and their shared format from the class's ink table; `classMode` is the class's LUT
// set, whose mode is the class's element size (1 or 2). Null on any refusal.
SmlTable* BuildSmlTables(const InkTable* inkTable, const LutSet* classMode, int32_t outputKind,
                         const VEX_CPR_JOB_SETTING& setting, const InkSet* inkSet, EnginePool* pool);
// 32 tables of the source's shapes with zeroed amounts, or null.
SmlTable* CopySmlShapes(const SmlTable* source, const InkSet* inkSet, EnginePool* pool);
// `destination` becomes a copy of source[slot] (amounts included) in a block of its own.
int32_t CopySmlTable(SmlTable* destination, const SmlTable* source, int32_t slot, EnginePool* pool);
// Whether CopySmlTable could copy source[slot]: its amounts a block that holds its shape, of
// `pool`'s or of a shared dot-size set's (DotSizeSets.h).
bool SmlTableCopyable(const SmlTable* source, int32_t slot, const EnginePool* pool);
// Copies the L x K amounts; 1 when a block is missing or the shapes differ.
int32_t CopySmlAmounts(SmlTable* destination, const SmlTable* source);
// source[slot]'s shape with 65,536 levels and an unfilled block of K x 65,536 amounts.
int32_t AllocSmlTable65536(SmlTable* destination, const SmlTable* source, int32_t slot, EnginePool* pool);
// Expansions into a destination of 65,536 levels; the rows past the last source level stay 0
// (the screening kernels read up to row 65,280).
int32_t ExpandSmlLinear(SmlTable* destination, const SmlTable* source);
int32_t ExpandSmlRounded(SmlTable* destination, const SmlTable* source);
// 0 when all 32 slots have equal levels, kinds and sizes; 1 otherwise.
int32_t SameSmlShapes(const SmlTable* a, const SmlTable* b);
// Each level's amounts become running sums from the last kind down (a[0] = the level's total).
int32_t ToCumulative(SmlTable* table);
// Four to six kinds down to three, by the ink's attribute bit (0 or 1); more than six fail.
int32_t ReduceToThreeKinds(SmlTable* table, int32_t attributeBit);
// destination[slot] = `source` resampled through the cells (level x stride + column) of a toning
// table of `rows` rows: the low byte of a cell is a fraction, the next byte a level. Rows past
// the table's last one read the last.
int32_t ResampleSmlByTable(SmlTable* destination, const SmlTable* source, const int32_t* lutTable, int32_t stride,
                           int32_t slot, int32_t column, int32_t rows = kSmlLevels);
// Only for 8-bit classes with 16-bit planes: inks whose values A and B are not both 100 get
// amounts whose volume rises linearly to full coverage of their largest used kind.
int32_t ExtendSmlTables(SmlTable* tables, InkCurveSet* curves, const LutSet* classMode,
                        const VEX_CPR_JOB_SETTING& setting, const InkSet* inkSet, EnginePool* pool);
// New amounts (L x K, `out`) that deliver `targets` on a table whose volume curve is `volume`;
// `topKind` is the kind that fills towards full scale past the curve's end.
int32_t ExtendSmlLevels(int32_t* out, const SmlTable& table, const uint32_t* targets, const uint32_t* volume,
                        int32_t topKind);
// Row `row` widened to i32 into `out`: the values per row, 0 for a bad row or element size.
int32_t GetTableRow(const SmlRowTable& table, int32_t row, int32_t* out);

} // namespace halftone
