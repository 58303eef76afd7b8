#pragma once
// The job's band objects: the band stages (band buffer, separation stage, halftone stage, line
// generator) and the band processing object (per-class colour chains, dot-size sets and dither
// table sets), built once by the job start.
#include <cstdint>

#include "BandBuffer.h"
#include "DitherTables.h"
#include "EngineInstance.h"
#include "JobTables.h"
#include "LineRandom.h"
#include "ModeResourceSet.h"

namespace halftone {

struct SeparationStage;
struct EngineHalftoneStage;
struct InkCurveSet;

struct BandStages {
  LineRandomState* generator;
  BandBuffer* band;
  SeparationStage* separation;
  EngineHalftoneStage* halftone;
};

// A class's dot-size tables: 32 SmlTables by primary index, their ink curve set and, for the
// monochrome intents, a copy of the tables' shapes for ink input.
struct DotSizeEntry {
  SmlTable* tables;
  InkCurveSet* curveSet;
  SmlTable* inkInputShapes;
};

// A class's dither tables and each ink's matrix size (its tiling offset).
struct DitherEntry {
  int32_t count;
  DitherTableSet* tables;
  MatrixOrigin* sizes;
};

struct BandProcessing {
  ClassLutRecord** chains;      // class count entries
  DotSizeEntry** dotSizes[2];   // table 0 and table 1, class count entries each (may be null)
  DitherEntry** dithers;        // class count entries
  int32_t classCount;
  int32_t doubleGammaAt0;
  int32_t doubleGammaAt255;
};

// Output kind 1's object: the user colour table, or null.
struct HostHalftoneOutput {
  const uint32_t* userColorTable;
};

// Output width from h_expansion: up to 65535 the factor times h_size_max, from 65536 on the
// ratio m / n (high / low 16 bits) rounded up. In 64 bits; 0 when the factor gives none.
int64_t BandOutputWidth(int32_t hExpansion, int32_t hSizeMax);

// Duty kind 1 (plain values) or 2 (DUTY_FACTOR_MODE), or a recorded refusal code.
int32_t GetDutyKind(int32_t* out, const int32_t* blocks, int32_t classCount, const InkSet* inkSet);

BandStages* CreateBandStages(const EngineImageRecord* image, const EngineHalftoneRecord* halftone,
                             const EngineOptionRecord* option, EngineJobValues* values,
                             const VEX_CPR_JOB_SETTING* setting, const InkSet* inkSet, EnginePool* pool);

// Per class {table count, table set, size pairs}; 0 or the recorded code.
int32_t BuildBandDitherSets(DitherEntry** out, const ModeResourceSet* set, int32_t classCount,
                            const EngineHalftoneRecord* halftone, const void* separationStage, int32_t outputKind,
                            const VEX_CPR_JOB_SETTING& setting, const InkSet* inkSet, EnginePool* pool);

} // namespace halftone
