#pragma once
// Type codes of the parameter store and the two value callbacks that bandpipe64 hands to
// dotscreen64 and passweave64 (and to the command resource reader).
#include <cstdint>

// Scalars are positive, arrays negative.
enum ParamTypeCode : int32_t {
  kParamSint32 = 1,
  kParamBool = 2,
  kParamSint16 = 5,
  kParamSint64 = 6,
  kParamDouble = 7,
  kParamSint32Array = -1,
  kParamUint8Array = -3,
  kParamString = -4, // characters with their NUL; the count includes it
  kParamSint16Array = -5,
  kParamSint64Array = -6,
  kParamDoubleArray = -7,
};

// Access kinds of a declared parameter; any other value allows neither.
enum ParamAccess : int32_t {
  kParamReadWrite = 0,
  kParamReadOnly = 1,
  kParamWriteOnly = 2,
};

// Width of one stored element, 0 for a code outside the list. BOOL is stored in 32 bits.
constexpr int32_t ParamStoredWidth(int32_t type) {
  switch (type) {
    case kParamSint32: case kParamBool: case kParamSint32Array: return 4;
    case kParamSint16: case kParamSint16Array: return 2;
    case kParamSint64: case kParamDouble: case kParamSint64Array: case kParamDoubleArray: return 8;
    case kParamUint8Array: case kParamString: return 1;
    default: return 0;
  }
}

// Element size a value query reports: as stored, except that a BOOL reads as its low byte.
constexpr int32_t ParamQueryWidth(int32_t type) { return type == kParamBool ? 1 : ParamStoredWidth(type); }

constexpr bool IsParamArrayType(int32_t type) { return type < 0 && ParamStoredWidth(type) != 0; }

extern "C" {
// Element count of the value of an internal id, 0 when it has none; *data points at the stored
// cells (the reader may write through it), *elementSize and *type describe them.
typedef int32_t (*GetValueCallback)(void* context, int32_t id, void** data, int32_t* elementSize, int32_t* type);
// Stores a copy of count elements; gives count when stored, 0 when refused.
typedef int32_t (*SetValueCallback)(void* context, int32_t id, const void* data, int32_t count);
}
