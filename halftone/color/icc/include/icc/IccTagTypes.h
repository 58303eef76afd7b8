#pragma once
// Host-order type records of parsed tags. Every record starts with the type signature and the
// reserved bytes as stored; pointers inside a record point into the same record, after its fixed
// part. The colour code reads the curve, lookup-table, XYZ, grdi and wqbk records below; the other
// types are parsed to their stated sizes and kept as a fixed part with the data behind it.
#include <cstdint>

#include "icc/IccProfile.h"

namespace icc {

// Rows of the tag-type table, in the order readers are tried.
enum IccTagType : int32_t {
  kIccTypeChrm, kIccTypeClro, kIccTypeClrt, kIccTypeCrdi, kIccTypeCurv, kIccTypeData, kIccTypeDtim,
  kIccTypeDevs, kIccTypeMft2, kIccTypeMft1, kIccTypeMab, kIccTypeMba, kIccTypeMeas, kIccTypeMluc,
  kIccTypeNcol, kIccTypeNcl2, kIccTypePara, kIccTypePseq, kIccTypeRcs2, kIccTypeSf32, kIccTypeScrn,
  kIccTypeSig, kIccTypeText, kIccTypeUf32, kIccTypeBfd, kIccTypeUi08, kIccTypeUi16, kIccTypeUi32,
  kIccTypeUi64, kIccTypeView, kIccTypeXyz, kIccTypeDesc, kIccTypeGrdi, kIccTypeWqbk,
  kIccTagTypeCount
};

// Hint codes of a parsed tag.
inline constexpr int32_t kIccHintUnterminatedText = 2;
inline constexpr int32_t kIccHintZeroLanguageByte = 3;
inline constexpr int32_t kIccHintSteepGamma = 4;
inline constexpr int32_t kIccMaxHints = 7;
// The most channels a lookup-table tag may have (the format's own limit).
inline constexpr int32_t kIccMaxLutChannels = 15;

struct IccTypeHead {
  char signature[4];
  uint8_t reserved[4];
};

struct IccTagRecord {
  int32_t typeIndex;
  int32_t hintCount;
  int32_t hints[8];
  // the type record follows
};
static_assert(sizeof(IccTagRecord) == 40);
inline IccTypeHead* IccTypeRecordOf(IccTagRecord* r) { return reinterpret_cast<IccTypeHead*>(r + 1); }
inline const IccTypeHead* IccTypeRecordOf(const IccTagRecord* r) { return reinterpret_cast<const IccTypeHead*>(r + 1); }

struct IccHintList {
  int32_t* count;
  int32_t* hints;
};

// curv: count u16 entries follow the count.
struct IccCurvRecord {
  IccTypeHead head;
  uint32_t count;
};
inline const uint16_t* IccCurvEntries(const IccCurvRecord* r) { return reinterpret_cast<const uint16_t*>(r + 1); }

// para: the parameters (1, 3, 4, 5 or 7 for types 0-4) follow the reserved half-word.
struct IccParaRecord {
  IccTypeHead head;
  int32_t functionType;
  uint16_t reserved;
};
inline const IccFixed* IccParaParams(const IccParaRecord* r) {
  return reinterpret_cast<const IccFixed*>(reinterpret_cast<const uint8_t*>(r) + 14);
}
int32_t IccParaParamCount(int32_t functionType); // -1 for an unknown type

// XYZ: count triples; sf32 and uf32: count values.
struct IccXyzRecord {
  IccTypeHead head;
  uint32_t count;
};
inline const IccFixed* IccXyzValues(const IccXyzRecord* r) { return reinterpret_cast<const IccFixed*>(r + 1); }
using IccFixedArrayRecord = IccXyzRecord;

struct IccMft2Record {
  IccTypeHead head;
  uint8_t inputs, outputs, gridPoints, pad;
  IccFixed matrix[9];
  uint16_t inputEntries, outputEntries;
  const uint16_t* inputTables; // interleaved: entry j of channel c at j x inputs + c
  const uint16_t* clut;        // grid^inputs nodes, outputs per node, last input fastest
  const uint16_t* outputTables;
};

struct IccMft1Record {
  IccTypeHead head;
  uint8_t inputs, outputs, gridPoints, pad;
  IccFixed matrix[9];
  const uint8_t* inputTables; // 256 entries per input, interleaved
  const uint8_t* clut;
  const uint8_t* outputTables;
};

// CLUT element of an mAB or mBA tag; samples (u8, or u16 at precision 2) follow.
struct IccLutClutRecord {
  uint8_t grid[16];
  uint8_t precision;
  uint8_t pad[3];
};
inline const void* IccLutClutSamples(const IccLutClutRecord* r) { return r + 1; }

// mAB and mBA. Offsets as stored: B curves, matrix, M curves, CLUT, A curves. The pointer array
// that follows lists the elements in processing order (null for an absent one):
//   mAB: A[inputs], CLUT, M[outputs], matrix, B[outputs]
//   mBA: B[inputs], matrix, M[inputs], CLUT, A[outputs]
// Curves are curv or para records; the matrix is 9 + 3 fixed values.
struct IccLutAbRecord {
  IccTypeHead head;
  uint8_t inputs, outputs;
  uint16_t reserved;
  uint32_t offsets[5];
};
inline const void* const* IccLutAbPointers(const IccLutAbRecord* r) { return reinterpret_cast<const void* const*>(r + 1); }

// The elements of an mAB or mBA record, by name.
struct IccLutAbView {
  int32_t inputs, outputs;
  const void* const* a; // curves
  const void* const* m;
  const void* const* b;
  const IccFixed* matrix;
  const IccLutClutRecord* clut;
};
IccLutAbView IccViewLutAb(const IccLutAbRecord* r, bool aToB);

struct IccGrdiRecord {
  IccTypeHead head;
  uint16_t first, second; // tag bytes 8-11
  uint16_t count;
  const uint16_t* values;
};

struct IccWqbkRecord {
  IccTypeHead head;
  IccFixed xyz[8][3];
};

struct IccDescRecord {
  IccTypeHead head;
  uint32_t asciiLength;
  const char* ascii;
  uint32_t unicodeLanguage;
  uint32_t unicodeLength;
  const uint16_t* unicode;
  uint16_t scriptCode;
  uint8_t scriptLength;
  const uint8_t* script;
};

// One tag-type reader: the byte size of the type record, or -1 when the raw bytes are not of the
// reader's type or are not sound. A null out only sizes; with an out the same layout is filled.
using IccTagTypeReader = int32_t (*)(const IccHeaderRecord& header, const uint8_t* raw, uint32_t size, void* out,
                                     IccHintList* hints);
IccTagTypeReader IccTagTypeReaderAt(int32_t row);

// The record bytes a parse of these raw bytes needs (0 when no reader accepts them), and the fill.
int32_t IccTagRecordSize(const IccHeaderRecord& header, const uint8_t* raw, uint32_t size);
int32_t IccFillTagRecord(const IccHeaderRecord& header, const uint8_t* raw, uint32_t size, IccTagRecord* out,
                         int32_t outSize);

} // namespace icc
