#pragma once
// The halftone stage of host halftone output: per-ink halftone kinds, the screening kernel pair,
// the error-diffusion objects, the dither rows bound from the job's tables and the data-shift
// state that maps a line to its screen lines.
#include <cstdint>

#include "BandStages.h"
#include "ErrorDiffusionState.h"
#include "InkSet.h"
#include "JobTables.h"
#include "ScreenKernels.h"

namespace halftone {

inline constexpr int32_t kHalftoneNone = 0;
inline constexpr int32_t kHalftoneScreen = 1;
inline constexpr int32_t kHalftoneDiffusion = 2;

inline constexpr int32_t kLineTableSlots = 64; // class × 32 + ink

// The records of one job's dither rows: level tables and dot tables at class × 32 + attribute-list
// index, cache keys {table number, scale} (-1, -1 until built).
struct LineTableRows {
  SmlTable levelTables[kLineTableSlots];
  SmlTable dotTables[kLineTableSlots];
  int32_t cacheKeys[kLineTableSlots][2];
};

// The dither rows bound to one job: slot = class × 2 + table. Binding only checks the slots'
// tables; the rows are made from `pool` on the first band that asks for them (a record's blocks
// on its own first build), as every record is rewritten before it is read and most instances of
// a page never halftone.
struct LineTableBlock {
  const DotSizeEntry* slots[4];
  EnginePool* pool;
  LineTableRows* rows; // null until a band builds a record
};

inline constexpr int32_t kDataShiftBuiltInBytes = 6;
inline constexpr uint16_t kNoScreenLine = 0xFFFF;

// Which screen lines a line of an ink is halftoned as. With the built-in row every ink has one
// screen line per line, whose id is the line number and whose scale is 255.
struct DataShiftState {
  int32_t offsets[kMaxInks];
  int32_t entryCount; // entries per row
  int32_t lastLine;
  int32_t entrySize; // bytes; 0 takes the line number as the id
  const uint8_t* rows;
  uint8_t builtIn[kDataShiftBuiltInBytes];
};

// The data-shift callback record: the state refuses one that sets both pointers.
struct DataShiftCallbacks {
  void* lineFunction;
  void* rowFunction;
};

struct ScreenLine {
  int32_t id;
  int32_t scale;
};

struct DitherObject {
  int32_t inkKinds[kMaxInks]; // by attribute-list index
  int32_t levelSampleSize;
  ScreenKernelPair* screen;
  ErrorDiffusionState* diffusion[kMaxInks];
  const DitherEntry** ditherEntries; // classes 0 and 1
  LineTableBlock* lineTables;
  const InkSet* inkSet;
  DataShiftState* dataShift;
  int32_t separationKind;
};

struct EngineHalftoneStage {
  int32_t kind; // always 1
  DitherObject* dither;
  int32_t bitsPerColor; // bit_per_color & 15
  int32_t width;        // the output width rounded up to 8
};

EngineHalftoneStage* CreateHalftoneStage(const EngineHalftoneRecord* halftone, const EngineOptionRecord* option,
                                         int32_t separationKind, int32_t width, int32_t levelSampleSize,
                                         const InkSet* inkSet, EnginePool* pool);
DitherObject* CreateDitherStage(int32_t htType, int32_t outputType, int32_t bitPerColor, int32_t separationKind,
                                int32_t levelSampleSize, const InkSet* inkSet, EnginePool* pool);
// Back to the built-in row; 1 (nothing changed) for a null state or a record setting both pointers.
int32_t InitDataShiftState(DataShiftState* state, const DataShiftCallbacks* callbacks, const InkSet* inkSet);
// Screen lines of line `line` for the ink of primary index `ink`: 1 or 2, or 0 when the line
// has no row (3010005 recorded for a line outside 0..last line) or the entry is unusable.
int32_t ScreenLinesOf(const DataShiftState* state, int32_t line, int32_t ink, ScreenLine out[2]);

// 0 nothing to do or done; 1520000-1520002 otherwise.
int32_t SetupErrorDiffusion(BandStages* stages, const EngineImageRecord* image, const EngineHalftoneRecord* halftone,
                            const InkSet* inkSet, EnginePool* pool);
int32_t CreateErrorDiffusionSet(DitherObject* object, const EngineHalftoneRecord* halftone, int32_t separationKind,
                                int32_t levelSampleSize, BandBuffer* band, LineRandomState* generator,
                                EnginePool* pool);
// 1 equal, 2 and 3 horizontal twice / four times vertical, 4 vertical twice horizontal, else 0.
int32_t DiffusionRatioCode(int32_t hResolution, int32_t vResolution);
// The smallest, over the tables given, of the first of kinds 0, 1, 2 with an amount; -1 when
// a table uses none of them or no table is given.
int32_t DiffusionDotClass(const SmlTable* const tables[4]);
ErrorDiffusionState* CreateErrorDiffusion(int32_t hResolution, int32_t vResolution, int32_t separationKind,
                                          int32_t levelSampleSize, int32_t bitPerColor, int32_t htType,
                                          int32_t inkCode, const SmlTable* const tables[4], const BandBuffer* band,
                                          LineRandomState* generator, EnginePool* pool);

// The kernel calls of one ink line. `records` are the ink's two level tables (classes 0, 1).
struct InkLineCall {
  uint8_t* out;
  const void* levels;
  const void* attributes;
  int32_t x0;
  int32_t n;
  const ScreenMatrix* matrix;
  const MatrixOrigin* origin;
  const SmlTable* const* records;
  int32_t y;
};
int32_t RunScreenKernel(const ScreenKernelPair* pair, const InkLineCall& call);
int32_t AdvanceErrorDiffusionLine(ErrorDiffusionState* state, const InkLineCall& call, int32_t screenLines,
                                  int32_t screenLineIndex, int32_t line, LineRandomState* generator);
int32_t RunErrorDiffusionKernel(const ErrorDiffusionState* state, const InkLineCall& call, int32_t* errorLine);
// Reseeds every error-diffusion ink's current line for line 0 (the page start).
int32_t StartPageHalftone(EngineHalftoneStage* stage, LineRandomState* generator);

// The dither entries of classes 0 and 1 and the dither rows of both tables of both classes.
int32_t BindDitherTables(DitherObject* object, const BandProcessing* processing, const InkSet* inkSet,
                         EnginePool* pool);
// Binds `entry` as table `table` of class `classIndex`: 1 where a record of one of its inks could
// not be made from it (a missing or short table, a level sample size other than 1 or 2, or for 2
// kinds outside 1..6).
int32_t BindDitherRows(LineTableBlock* block, const DotSizeEntry* entry, int32_t classIndex, int32_t table,
                       int32_t levelSampleSize, const InkSet* inkSet, const EnginePool* pool);
// The level tables of ink `inkCode`, class j, for screen-line count c (table c - 1) and scale:
// rebuilt only when the cache key changes. Null when any part is missing or there is no memory.
SmlTable* GetInkDitherRecord(LineTableBlock* block, int32_t inkCode, int32_t classIndex, int32_t table,
                             int32_t scale, int32_t separationKind, int32_t levelSampleSize,
                             const ClassLutRecord* const* grayClasses, const InkSet* inkSet);

} // namespace halftone
