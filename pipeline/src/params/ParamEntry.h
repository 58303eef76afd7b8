#pragma once
// One parameter of the table: its declaration (from the print-mode resource), its checks, the
// current value and the default. Entries are zero-filled until the parameter store declares them.
#include <cstdint>
#include <memory>
#include <vector>

#include "ParamTypes.h"

namespace pipeline {

inline constexpr size_t kParamNameCapacity = 52;
inline constexpr size_t kParamNameMaxLength = 49;

struct ParamRange {
  int32_t minimum; // both bounds inclusive
  int32_t maximum;
};

enum ParamValueCheck : int32_t {
  kCheckNone = 0,
  kCheckRanges = 1,       // every element lies in one of the value ranges
  kCheckList = 2,         // every element equals one entry of the value list
  kCheckExistingFile = 3, // strings only: the text names an existing regular file
};

enum ParamCountCheck : int32_t {
  kCountCheckRanges = 1, // the element count lies in one of the count ranges; other kinds: no check
};

struct ParamEntry {
  int32_t type = 0;
  int32_t access = 0;
  int32_t internal_id = 0; // 0 while undeclared
  int32_t public_id = 0;   // -1 when the parameter has none
  char name[kParamNameCapacity] = {};
  int32_t name_size = 0;   // length of the name plus one
  int32_t value_check = kCheckNone;
  std::vector<ParamRange> value_ranges;
  std::vector<int32_t> value_list;
  int32_t count_check = 0;
  std::vector<ParamRange> count_ranges;
  int32_t allow_empty = 0;
  // A scalar's value.
  union Scalar {
    int32_t i32; // SINT32, and BOOL as 0 or 1
    int16_t i16;
    int64_t i64;
    double f64;
  } scalar{.i64 = 0};
  // An array's value; 8-byte units keep every element type aligned.
  std::unique_ptr<uint64_t[]> array;
  int32_t count = 0;    // 1 for a scalar, -1 for an array never stored
  int32_t capacity = 0; // elements the array buffer holds; 1 for a scalar, -1 before the first store
  std::unique_ptr<uint64_t[]> default_value;
  int32_t default_count = 0;

  // Starts the entry as the declaration gives it: no value stored yet. A longer name keeps its
  // first 49 characters.
  void Declare(int32_t typeCode, int32_t accessKind, int32_t internalId, int32_t publicId, const char* text);
  // Where the value lies: the scalar slot, or the array buffer (null before the first store).
  void* ValuePointer() { return IsParamArrayType(type) ? static_cast<void*>(array.get()) : &scalar; }
  const void* ValuePointer() const { return const_cast<ParamEntry*>(this)->ValuePointer(); }
};

} // namespace pipeline
