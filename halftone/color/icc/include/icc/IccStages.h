#pragma once
// Stage records: the flat form in which linked element trees are kept, evaluated and handed to
// the transform engines; curve sets and the engines' lookup-table record.
#include <cstdint>

#include "icc/IccCodes.h"
#include "icc/IccElement.h"

namespace icc {

// Stage record types.
inline constexpr int32_t kIccStageMatrix = 0;
inline constexpr int32_t kIccStageClut = 1;
inline constexpr int32_t kIccStageCurves = 2;
inline constexpr int32_t kIccStageParametric = 3;
inline constexpr int32_t kIccStageWhiteScale = 4;
inline constexpr int32_t kIccStageBlackPoint = 5;

inline constexpr int32_t kIccValueKind16In32 = 2;
inline constexpr int32_t kIccStageBits = 16;
inline constexpr int32_t kIccFixedOne = 0x10000;

struct IccFraction {
  int32_t numerator, denominator;
};

// Fields a type does not use are zero.
struct IccStageRecord {
  int32_t type;
  int32_t inputSpace, outputSpace; // `IccElementSpace` codes
  int32_t majorVersion;
  // type 0
  int32_t rows, cols;
  IccFraction* matrix;  // rows x cols, row by row
  IccFraction* offsets; // three; null when all are 0
  int32_t invert;
  // types 1 and 2
  int32_t valueKind;
  int32_t bits;
  // type 1
  int32_t inputs;
  int32_t* gridSizes;
  int32_t outputs;
  int32_t* values;
  // types 2 and 3
  int32_t channels;
  // type 2
  int32_t* entryCounts;
  int32_t interpretation;
  int32_t** tables;
  // type 3
  IccCurveParams* params;
  // type 4
  IccFraction factors[3];
  // type 5
  IccBlackPoint source, destination;
};

struct IccStageList {
  int32_t count;
  IccStageRecord* records;
};

struct IccCurveSet {
  int32_t kind; // 2
  int32_t channels;
  int32_t* entryCounts;
  int32_t bits; // 16
  int32_t interpretation;
  int32_t** tables;
};

// The engine's input and output lookup tables (freed by the engine's table release).
struct IccCurveTables {
  int32_t wide; // 0: 8-bit entries, 1: 16-bit entries
  int32_t channels;
  int32_t entryBits;
  int32_t requestedBits;
  void** tables; // one table per channel, 256 or 65536 entries
};

// Flattens one tree per chain into consecutive records: 0, -2000 (no memory) or -2400.
int32_t IccFlattenElements(IccElementChain* chains, int32_t n, IccStageList* out);
int32_t IccNodeCountStages(IccElement* output, int32_t* count);
int32_t IccFreeStages(IccStageList* list);
// Frees what one record owns (not the record).
void IccFreeStageRecord(IccStageRecord* record);

IccCurveSet* IccIdentityCurveSet(int32_t channels);
IccCurveSet* IccCloneCurveSet(const IccStageRecord* record);
int32_t IccFreeCurveSet(IccCurveSet* set);

} // namespace icc
