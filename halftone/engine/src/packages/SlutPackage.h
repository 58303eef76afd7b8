#pragma once
// The SLUT package of output kind 2: the job's colour LUT with its pre-table, grid table and grid
// information, one dot-size record per output ink, the distinct dither matrices and each ink's
// matrix index and offset, ending with a CRC-32. WriteSlutPackage runs twice over the same code:
// with a null buffer to measure, then into a buffer of exactly that size.
#include <cstddef>
#include <cstdint>

#include "EngineInstance.h"
#include "InkSet.h"
#include "JobTables.h"
#include "ScreenMatrix.h"

namespace halftone {

inline constexpr int kSlutClassesMax = 2;
inline constexpr int kSlutDithersMax = 16;

struct SlutLutHeader {
  uint8_t dimension;
  uint8_t inkCount;
  uint8_t lutKind; // 0 packed source LUT, 1 dense kernel LUT, 2 toning table
  uint16_t lutGrid;
  uint16_t gridInfoCount;
  int32_t gridInfo[kSlutClassesMax][256];
  int32_t gridTableType;
  int32_t gridInformationSize;
  int32_t lutElementSize;
  int32_t lutSize;
  int32_t lutSizePerColor;
  int32_t lutGridOffset;
  int32_t inkSetId;
  uint8_t inkCodes[32];
  int32_t gridTableSize;
  const int32_t* gridTables[kSlutClassesMax]; // 256 entries each
  int32_t preTableSize;
  const uint32_t* preTables[kSlutClassesMax]; // 256 entries each
  int32_t separationKind;
  ClassLutRecord luts[kSlutClassesMax];
  int32_t toningFormat; // SlutToningFormat, 1 or 2
};

struct SlutDitherPart {
  uint16_t ditherNum;
  uint32_t index[kSlutClassesMax][32];
  const ScreenMatrix* matrices[kSlutDithersMax];
  int32_t recordSize[kSlutDithersMax];
  int32_t indexSize;
  int32_t offsetSize;
  MatrixOrigin sizes[kSlutClassesMax][32];
};

struct SlutSelectionEntry {
  int32_t count;
  int32_t values[4];
};
struct SlutSegment {
  int32_t x0, y0, x1, y1;
};

// What the dot-size record of one ink carries (list 0, class 0).
struct SlutInkRecord {
  const SmlTable* table;
  uint8_t selectionFlag; // the class's flag
  SlutSelectionEntry selection[kSmlKindsMax];
  int32_t selectionElementSize;
  SlutSegment segments[kSmlKindsMax];
  int32_t inkScale;
  const int32_t* positionTable; // 256 entries
};

inline constexpr int kSlutSmlLists = 2;
inline constexpr int kSlutSmlClassSlots = 64;

struct SlutSmlPart {
  SlutInkRecord inks[32]; // by primary ink index: list 0, class 0, the records the package carries
  int32_t recordSize[32]; // payload sizes, by primary ink index
  // The distinct tables over lists, classes and ink slots, and each slot's index among them.
  uint16_t distinctCount;
  int32_t index[kSlutSmlLists][kSlutSmlClassSlots][32];
  const SmlTable** distinct;
  // The payload size of every list's, class's and ink's record; [0][0] is `recordSize`.
  int32_t measured[kSlutSmlLists][kSlutSmlClassSlots][32];
  int32_t directCalib;
  int32_t orderType;
  int32_t recordVersion; // 2 or 3
};

struct SlutInstance {
  int32_t packageSize;
  uint8_t* package;
  SlutLutHeader lut;
  SlutDitherPart dither;
  SlutSmlPart sml;
  int32_t classes;
  int32_t buildKind; // 3 toning intent, 2 mono, 1 colour
  int32_t ditherOrderType;
};

// `slut_general_value`: 184 bytes in both builds, the dither size pointer at 168.
struct SlutGeneralValue {
  int32_t SlutTotalSize;
  uint8_t Dimension;
  uint8_t LutKind;
  uint16_t LutGrid;
  uint16_t LutGridOffset;
  uint16_t reserved10;
  int32_t LutElementSize;
  int32_t LutSize;
  int32_t LutSizePerColor;
  int32_t GridInformationSize;
  int32_t GridTableSize;
  int32_t PreTableSize;
  int32_t SmlSizePerColor[32];
  uint16_t DitherNum;
  uint16_t reserved166;
  union {
    const int32_t* pointer;
    uint64_t slot;
  } DitherSize;
  int32_t DitherOffsetSizePerColor;
  int32_t DitherIndexSizePerColor;
};
static_assert(sizeof(SlutGeneralValue) == 184);
static_assert(offsetof(SlutGeneralValue, SmlSizePerColor) == 36);
static_assert(offsetof(SlutGeneralValue, DitherSize) == 168);

// Tags of the package blocks.
inline constexpr uint32_t kTagLut3 = 0x1010;
inline constexpr uint32_t kTagLut = 0x1030;
inline constexpr uint32_t kTagPreTable = 0x30001;
inline constexpr uint32_t kTagGridTable = 0x30002;
inline constexpr uint32_t kTagGridInfo = 0x20001;
inline constexpr uint32_t kTagToning = 0x20;
inline constexpr uint32_t kTagDitherCount = 0x40000;
inline constexpr uint32_t kTagDitherMatrix = 0x40010;
inline constexpr uint32_t kTagEnd = 0;

// The per-ink tag of a block family for an ink code; 0 when the code has no ordinal.
uint32_t SlutSmlTag(const InkSet& inkSet, int32_t code);
uint32_t SlutIndexTag(const InkSet& inkSet, int32_t code);
uint32_t SlutOffsetTag(const InkSet& inkSet, int32_t code);

// Finds the distinct matrices over classes, then inks of the attribute list: 0, or 1120005 for a
// 17th distinct matrix. `tables[k][i]` is class k's matrix of primary ink index i.
int32_t DedupDithers(SlutDitherPart& part, int32_t classes, const ScreenMatrix* const (*tables)[32],
                     const MatrixOrigin (*sizes)[32], const InkSet& inkSet);
// Fills the LUT sizes of the header from its dimension, grid, element size and the ink count.
void SetSlutLutSizes(SlutLutHeader& lut, int32_t buildKind, int32_t smlDirectCalib, int32_t planeInks);
// Bytes written (fill pass) or needed (null buffer), 0 on failure.
size_t WriteSlutPackage(uint8_t* buffer, SlutInstance& instance, const InkSet& inkSet);
// The payload size of one ink's dot-size record as the package would carry it; -1 when the
// writer refuses the record.
int32_t MeasureSmlRecord(const SlutInstance& instance, const SlutInkRecord& record);
// Measures, allocates and fills the package into the pool; 0 or 1 on failure.
int32_t BuildSlutPackageBytes(SlutInstance& instance, const InkSet& inkSet, EnginePool* pool);
// 0, 1150000 (null instance or out), 1150001 (no SLUT instance).
int32_t FillSlutGeneralValue(const EngineInstance* instance, SlutGeneralValue* out);

struct BandProcessing;
struct BandStages;
struct ModeResourceSet;

// The LUT part description, the dot-size records and the dither part from the job's band objects:
// 0 or the step's code (1100000-1130007).
int32_t BuildSlutParts(SlutInstance& instance, const BandProcessing* processing, const ModeResourceSet* set,
                       const BandStages* stages, const EngineHalftoneRecord* halftone,
                       const VEX_CPR_JOB_SETTING& setting, const InkSet* inkSet, EnginePool* pool);
// The whole instance with its package bytes, the separation stage bound for the job; null on
// any failure (the job start then returns 60007).
SlutInstance* BuildSlutInstance(const BandProcessing* processing, const ModeResourceSet* set, BandStages* stages,
                                const EngineHalftoneRecord* halftone, const VEX_CPR_JOB_SETTING& setting,
                                const InkSet* inkSet, EnginePool* pool);

} // namespace halftone
