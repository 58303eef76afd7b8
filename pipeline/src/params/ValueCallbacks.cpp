/*
 * Adapts the parameter table to plain function callbacks: the untyped context is cast back to
 * ParamTable and the call is passed on to it.
 */
#include "ValueCallbacks.h"

#include <type_traits>

#include "ParamTable.h"
#include "ParamTypes.h"

namespace pipeline {

// The callbacks must keep the form the other modules call.
static_assert(std::is_same_v<decltype(&GetValueFunc), GetValueCallback>);
// A changed signature stops the build here instead of breaking callers that hold the function
// pointer.
static_assert(std::is_same_v<decltype(&SetValueFunc), SetValueCallback>);

int32_t GetValueFunc(void* param, int32_t id, void** data, int32_t* elementSize, int32_t* type) {
  if (param == nullptr) return 0;
  return static_cast<const ParamTable*>(param)->QueryValue(id, data, elementSize, type);
}

int32_t SetValueFunc(void* param, int32_t id, const void* data, int32_t count) {
  if (param == nullptr) return 0;
  // A stored count of 0 and a refusal both return 0, so a caller cannot tell them apart.
  return static_cast<ParamTable*>(param)->SetTypedValue(id, data, count, false) == TROV_OK ? count : 0;
}

} // namespace pipeline
