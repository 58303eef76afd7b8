#pragma once
// The kind-4 output package: each attribute class's colour LUT re-ordered into the ink list's
// primary order with its curve tables, and the distinct dither matrices with each ink's matrix
// and offset. Built from the prepared job records; AttachUserInkTable attaches (and scales) the
// host's user ink table to a class's LUT record while the class chains are built.
#include <cstdint>

#include "EngineInstance.h"
#include "JobTables.h"
#include "ScreenMatrix.h"
#include "SlutPackage.h"

namespace halftone {

inline constexpr int kKind4DithersMax = 2048;

struct Kind4Table {
  int32_t bytes;
  int32_t elementSize;
  void* data;
};

struct Kind4ClassTables {
  Kind4Table userTable;
  Kind4Table neutralRows;
  Kind4Table outputCurve; // 257 u16 (8-bit LUTs)
  Kind4Table cornerCurve; // 256 u16 (8-bit LUTs)
  Kind4Table gridTable;   // 4 bytes per entry
  Kind4Table preTable;    // 256 i32, or the toning ramp of 64 i32
  Kind4Table packedLut;
  Kind4Table denseLut;
  Kind4Table toningTable; // build kind 3 with toning format 1
  Kind4Table identity;    // build kind 3
};

struct Kind4LutTables {
  uint8_t dimension;
  uint8_t inkCount;
  uint16_t sourceGrid;
  uint16_t denseGrid;
  int32_t elementSize;
  int32_t kernelLutSize;
  int32_t denseValuesSize;
  int32_t kernelBytesPerPoint;
  int32_t packedLutSize;
  int32_t sourceValuesSize;
  int32_t packedBytesPerPoint;
  uint8_t inkCodes[32];
  int32_t channelMap[32];
  Kind4ClassTables classes[kSlutClassesMax];
  int32_t separationKind;
  int32_t toningFormat;
  int32_t toningRowSize;
};

struct Kind4Dithers {
  int32_t count;
  int32_t index[kSlutClassesMax][32];
  uint16_t* cells[kKind4DithersMax];
  int32_t bytes[kKind4DithersMax];
  int32_t width[kKind4DithersMax];
  int32_t height[kKind4DithersMax];
  int32_t columnShift[kKind4DithersMax];
  int32_t rowShift[kKind4DithersMax];
  MatrixOrigin sizes[kSlutClassesMax][32];
};

inline constexpr int kKind4SmlMax = 2 * kSlutClassesMax * 32; // every list, class and ink distinct

struct Kind4InkTables {
  int32_t count; // distinct dot-size tables
  int32_t index[2][kSlutClassesMax][32]; // by list, class and primary ink index; -1 none
  Kind4Table positions[2][kSlutClassesMax]; // 256 u16 per ink of the ink list
  Kind4Table amounts[kKind4SmlMax];         // SmlOutdot x levels u16 per distinct table
  int32_t levels[kKind4SmlMax];
  int32_t outdot[kKind4SmlMax];
  int32_t orderType[kKind4SmlMax];
  int32_t values[kKind4SmlMax][4]; // ink values A, B, A2, B2
  int32_t dotClass[kKind4SmlMax];
  int32_t lowestDotClass[32]; // per ink of the output colour order (error diffusion only)
};

struct Kind4Package {
  Kind4LutTables lut;
  Kind4Dithers dithers;
  Kind4InkTables inks;
};

// Build kind of a job: 3 for a toning intent (7 or 24), else 2 for output type 0, else 1.
int32_t Kind4BuildKind(const EngineHalftoneRecord& halftone);
// 0 or the LUT part's code (1220010-1220023).
int32_t BuildKind4LutTables(Kind4LutTables& out, const ClassLutRecord* luts, int32_t classes,
                            const EngineHalftoneRecord* halftone, const VEX_CPR_JOB_SETTING& setting,
                            const InkSet* inkSet, EnginePool* pool);
// 0 or 1210006 (missing matrix), 1210007 (deduplication), 1210008 (copy).
int32_t BuildKind4Dithers(Kind4Dithers& out, int32_t classes, const ScreenMatrix* const (*tables)[32],
                          const MatrixOrigin (*sizes)[32], const InkSet& inkSet, EnginePool* pool);
// Attaches class `classIndex`'s user ink table (from VEX_SetValue kind 1280) to its LUT record:
// 0, or 1220030-1220038.
int32_t AttachUserInkTable(ClassLutRecord* record, PreparedLut* lut, int32_t classElementSize,
                           const EngineJobValues* values, const VEX_CPR_JOB_SETTING& setting, int32_t classIndex,
                           const InkSet* inkSet, EnginePool* pool);

struct BandProcessing;
struct BandStages;

// 0 or 1230001-1230013.
int32_t BuildKind4InkTables(Kind4InkTables& out, const BandProcessing& processing, int32_t separationKind,
                            const EngineHalftoneRecord& halftone, const VEX_CPR_JOB_SETTING& setting,
                            const InkSet& inkSet, EnginePool* pool);
// The package of output kind 4, or null (only the LUT part's codes are recorded).
Kind4Package* CreateKind4Output(const BandProcessing* processing, const BandStages* stages,
                                const EngineHalftoneRecord* halftone, const VEX_CPR_JOB_SETTING& setting,
                                const InkSet* inkSet, EnginePool* pool);

} // namespace halftone
