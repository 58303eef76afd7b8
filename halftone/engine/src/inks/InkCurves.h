#pragma once
// Ink volume curves: per ink, the volume its dot-size table puts down at each level (the base
// curve) and the calibrated, duty-scaled "current" curve, with the monotone-curve evaluation and
// inversion the engine maps between them. Positions on a curve of n points are 16-bit fixed
// point: the point index in the high B bits (B = bit length of n - 1), the fraction below.
// Weights are 16.16 (0x10000 = 1.0); duty scales have 1024 = 1.0.
#include <cstdint>

#include "EngineCallbackSet.h"
#include "EngineInstance.h"
#include "EnginePool.h"
#include "EngineRecords.h"
#include "EngineResources.h"
#include "InkSet.h"
#include "JobTables.h"
#include "SelectionTable.h"

namespace halftone {

struct ModeResourceSet;

inline constexpr int32_t kCurveBase = 0; // curves[ink][0]; state s is curves[ink][s - 1]
inline constexpr int32_t kCurveStateA = 2;
inline constexpr int32_t kCurveStateB = 3;
inline constexpr uint32_t kCurveValueMax = 0x3FFFFF;
inline constexpr int32_t kWeightOne = 0x10000;
inline constexpr int32_t kInkScaleOne = 1024;
inline constexpr int32_t kCalibrationVersion = 400;

struct InkCurveSet {
  uint32_t* curves[kMaxInks][3]; // {base, curve A, curve B}; null for unused slots
  uint32_t* block;               // inks x points x 3
  int32_t current[kMaxInks];     // kCurveStateA / kCurveStateB, 0 unused
  int32_t next[kMaxInks];        // the curve ApplyInkScale writes
  int32_t scale[kMaxInks];       // last duty scale applied
  int32_t invalid;
  int32_t points;
  int32_t inBandRunStates; // 1 while every slot is in the band runs' states (EnterBandRunCurveStates)
};

// The curve of state 2 (A) or 3 (B) of ink slot `ink`; null for any other state.
uint32_t* CurveOfState(const InkCurveSet& set, int32_t ink, int32_t state);

// The states the band runs put every slot in: current A, next B. Once the set is built, `next` has
// no reader and `current` is read only for built inks, which are at A already; so a set shared by
// several instances is published in these states, and the runs, which write a set only when it is
// not in them, never write it.
inline void EnterBandRunCurveStates(InkCurveSet& set) {
  if (set.inBandRunStates == 1) return;
  for (int32_t k = 0; k < kMaxInks; ++k) {
    set.current[k] = kCurveStateA;
    set.next[k] = kCurveStateB;
  }
  set.inBandRunStates = 1;
}

// Lays out `inks` x 3 curves of `points` in one zeroed block; null for no memory or bad counts.
uint32_t* AllocCurveSet(InkCurveSet* set, int32_t inks, int32_t points, EnginePool* pool);
// out[i] = (sum of (w[k] >> 8) x amount[i][k] x size[k] + 128) >> 8, unsigned 32-bit.
int32_t MixVolumeCurve(uint32_t* out, const SmlTable& table, const int32_t weights[kSmlKindsMax]);
// Null (invalid flag set when the set was made) for a base curve that falls or passes 0x3FFFFF.
InkCurveSet* BuildInkCurveSet(const SmlTable* tables, const InkSet* inkSet, EnginePool* pool);

// Value at position x; past the last point the curve continues with the slope of its rising part.
uint32_t EvaluateCurve(const uint32_t* curve, int32_t n, int32_t x);
// Position where the non-decreasing curve reaches t, searching from cell `hint` (a sweep over
// rising targets passes the previous result >> s). Past the last point: the extrapolated slope.
int32_t InvertCurve(const uint32_t* curve, int32_t n, uint32_t t, int32_t hint);

// The values of printer identification bytes (the ' ' or '0' form), bounded by `available`
// bytes; a count of 0 (and null) for any other form or a block that does not fit.
struct PrinterIdValues {
  const uint8_t* values;
  int32_t count;
};
PrinterIdValues ReadPrinterIdValues(const uint8_t* bytes, uint32_t available);
// The bytes a printer identification block occupies by its own form; -1 for an unknown form.
int32_t PrinterIdBlockLength(const uint8_t* bytes);

// Curve A from the job's calibration table (version 400): 0, 1 (ink list, levels) or -1 (table).
int32_t LoadInkCurvesFromTable(InkCurveSet* set, const SmlTable* tables, const uint8_t* calibTable,
                               const InkSet* inkSet);
// Segment {x0, y0, x1, y1} (i16) of key `inkCode`, kind `kind` in a correction table: the
// columns 4 x kind .. 4 x kind + 3 of the key's row. Null when the table has no such row.
const uint8_t* CorrectionSegmentFor(const CorrectionTable* table, int32_t inkCode, int32_t kind);
// Curve A weighted per kind by the correction segments at the mean of the selected values.
int32_t LoadInkCurvesFromSelection(InkCurveSet* set, const SmlTable* tables, const uint8_t* printerId,
                                   const SelectionBlock& block, int32_t selectionElementSize,
                                   const CorrectionTable* correction, const InkSet* inkSet);
// next = current x scale / 1024 per ink, then current = next.
int32_t ApplyInkScale(InkCurveSet* set, const SmlTable* tables, const int32_t scale[kMaxInks], const InkSet* inkSet);
// The class's calibration (table or identification bytes) and duty scale.
int32_t AdjustInkCurves(InkCurveSet* set, const SmlTable* tables, const ModeResourceSet* resources, int32_t classIndex,
                        int32_t dutyKind, const EngineHalftoneRecord* halftone, const EngineOptionRecord* option,
                        const EngineJobValues* job, const EngineCallbackSet* callbacks, const InkSet* inkSet);

int32_t ComposeThroughToneTable(uint32_t* out, const uint32_t* targets, const uint32_t* curve, int32_t n,
                                const uint32_t* toneTable);
// Amounts (L x K) that make `table` deliver `targets` on its volume curve `curve`.
int32_t ResampleSmlByVolume(int32_t* out, const SmlTable& table, const uint32_t* targets, const uint32_t* curve);
int32_t ResampleSmlForInk(int32_t* out, const InkCurveSet* set, const SmlTable* tables, int32_t inkCode,
                          const InkSet* inkSet);
void InvertTo256(int32_t out[256], const uint32_t* targets, const uint32_t* curve, int32_t n);
// For each of 256 steps of the ink's current curve, the position on its base curve.
int32_t BuildInkPositionTable(int32_t out[256], const SmlTable* tables, const InkCurveSet* set, int32_t inkCode,
                              const InkSet* inkSet);

} // namespace halftone
