#pragma once
// The value callbacks bandpipe64 hands to dotscreen64, passweave64 and the command resource
// reader; their context is the ParamTable. Safe to call from several threads at once.
#include <cstdint>

namespace pipeline {

// Element count of the id's value (0 for a null context or output, or no value), with a pointer
// to the stored cells, their element size and type code.
int32_t GetValueFunc(void* param, int32_t id, void** data, int32_t* elementSize, int32_t* type);
// Stores count elements unchecked by access or per-id rules: count when stored, 0 when refused.
int32_t SetValueFunc(void* param, int32_t id, const void* data, int32_t count);

} // namespace pipeline
