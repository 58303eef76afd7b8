#pragma once
// Element nodes: each profile side becomes a tree of matrices, curves, CLUTs, white scaling and
// black point nodes, each node taking numbered outputs of earlier nodes as its inputs. A side's
// element list owns every node and table built for it.
#include <cstdint>

#include "icc/IccCodes.h"
#include "icc/IccProfile.h"
#include "icc/IccTagTypes.h"

namespace icc {

// Node kinds.
inline constexpr int32_t kIccNodeJoin = 3;
inline constexpr int32_t kIccNodeMatrix = 4;
inline constexpr int32_t kIccNodeClut = 5;
inline constexpr int32_t kIccNodeParametric = 6;
inline constexpr int32_t kIccNodeBlackPoint = 9;
inline constexpr int32_t kIccNodeWhiteScale = 10;
inline constexpr int32_t kIccNodeSampledCurve = 11;

// Table kinds of kinds 5 and 11.
inline constexpr int32_t kIccTableCurv = 0;
inline constexpr int32_t kIccTableOutputCurve = 1;
inline constexpr int32_t kIccTableInputCurve = 2;
inline constexpr int32_t kIccTableGrayCurve = 3;

// Element list entry kinds.
inline constexpr int32_t kIccPieceNode = 1;
inline constexpr int32_t kIccPieceTable = 2;

// The largest CLUT object, in bytes.
inline constexpr uint64_t kIccClutLimit = 0x9600000;

struct IccCurveParams {
  int32_t function; // 0..4, the ICC parametric function types
  double g, a, b, c, d, e, f;
  int32_t inverse; // 1: applied inverted
};

// One allocation: the fields, then grid sizes, the two work arrays, corner offsets and values.
struct IccClut {
  int32_t inputs;
  int32_t* gridSizes;
  int32_t outputs;
  int32_t* work;        // inputs entries
  int32_t* cornerWork;  // 2^inputs entries
  int32_t* cornerOffsets;
  int32_t* values;      // outputs per node, last input fastest; 16-bit values
};

struct IccElement;
struct IccElementChild {
  IccElement* node; // null: unset
  int32_t outputIndex;
};

struct IccElement {
  int32_t kind;
  int32_t inputSpace, outputSpace; // `IccSignatureCode`s
  // kinds 5 and 11
  IccClut* table;
  int32_t tableKind;
  // kind 6
  IccCurveParams curve;
  // kind 4: nine entries row by row, then three offsets
  IccFixed matrix[12];
  // kind 9
  IccBlackPoint blackPoints[2];
  // kind 10: X, Y, Z as {numerator, 0x10000}
  int32_t factors[6];
  int32_t childCount, outputCount;
  IccElementChild* children;
  int32_t* work0; // childCount entries
  int32_t* work1; // outputCount entries
  int32_t visitStamp;
};

struct IccElementListEntry {
  void* pointer;
  int32_t kind;
};

struct IccElementList {
  IccElementListEntry* entries;
  int32_t capacity;
  int32_t count;
};

// An element tree of one side, with the list that owns its pieces.
struct IccElementChain {
  IccElement* output;
  IccElementList list;
  int32_t majorVersion;
};

// CLUT objects (null on failure or above the size limit).
IccClut* IccNewClut(int32_t inputs, const int32_t* gridSizes, int32_t outputs);
IccClut* IccNewClut1(int32_t n);
IccClut* IccNewClut8(int32_t inputs, const int32_t* gridSizes, int32_t outputs, const uint8_t* bytes);
IccClut* IccNewUniformClut8(int32_t inputs, int32_t points, int32_t outputs, const uint8_t* bytes);
IccClut* IccNewClut16(int32_t inputs, const int32_t* gridSizes, int32_t outputs, const uint16_t* values);
IccClut* IccNewUniformClut16(int32_t inputs, int32_t points, int32_t outputs, const uint16_t* values);
uint64_t IccClutValueCount(const IccClut* clut);

// Element lists: capacity 30 to start, grown to 2 x count + 2 when full.
int32_t IccElementListInit(IccElementList* list);
int32_t IccElementListAdd(IccElementList* list, void* pointer, int32_t kind);
void IccFreeElementList(IccElementList* list);

IccElement* IccNewElement(int32_t childCount, int32_t outputCount);
void IccSetElementPrecision(IccElement* node);

// Curve nodes from parsed curv or para tags (1 on success, 0 on failure).
int32_t IccCurveFromTag(IccElement* node, const IccTagRecord* tag, IccElementList* list);
int32_t IccInverseCurveFromTag(IccElement* node, const IccTagRecord* tag, IccElementList* list);
// A curve of an mAB or mBA tag (a curv or para type record): 1, or 0 for a curv of no entries.
int32_t IccCurveFromCurvOrPara(IccElement* node, const void* curve, IccElementList* list);
uint16_t IccInverseCurveLookup(const uint16_t* table, int32_t n, uint16_t target);

IccElement* IccMatrixShaperElements(IccElement* previous, IccElementList* list, int32_t inputCode,
                                    int32_t outputCode, const IccTagRecord* const trc[3], int32_t invert);
// The last node built; the previous node when nothing could be built; null when the tag is refused
// (not a lookup-table type, channel counts that misfit the codes, grids or tables under 2 points).
IccElement* IccElementsFromLutTag(IccElement* previous, const IccTagRecord* tag, IccElementList* list,
                                  int32_t inputCode, int32_t outputCode);

int32_t IccIsIdentityMatrix(const IccFixed* matrix);
int32_t IccInvertMatrixElement(const IccFixed* source, IccFixed* destination);
IccElement* IccAdaptWhiteElement(IccElement* previous, IccElementList* list, const IccWhitePoint& from,
                                 const IccWhitePoint& to);

// A node with its children and spaces, added to the list (null on failure).
IccElement* IccAddElement(IccElementList* list, int32_t kind, int32_t childCount, int32_t outputCount,
                          int32_t inputSpace, int32_t outputSpace);
// Value of an ICC parametric curve at x (0..1), clamped to 0..1.
double IccEvalParametric(const IccCurveParams& p, double x);

} // namespace icc
