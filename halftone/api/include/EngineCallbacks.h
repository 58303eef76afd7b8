#pragma once
// The callback set the controller hands to its engines: heap memory, the C library's string and
// memory functions, and resources read through the controller's ResourceManager (the context).
#include <cstdint>

#include "EngineCallbackSet.h"

namespace halftone {

class ResourceManager;

void* EngineCbAlloc(int32_t count, int32_t size, void* context);
void EngineCbFree(void* pointer);
const uint8_t* EngineCbReadResource(void* context, uint32_t* size, uint32_t id, uint32_t kind);
void EngineCbReleaseResource(void* context, const uint8_t* bytes);
std::shared_ptr<const void> EngineCbResourceIdentity(void* context);
void* EngineCbMemcpy(void* dst, const void* src, int32_t n);
void* EngineCbMemset(void* dst, int32_t value, uint32_t n);
int32_t EngineCbMemcmp(const void* a, const void* b, int32_t n);
char* EngineCbStrcpy(char* dst, const char* src);
int32_t EngineCbStrcmp(const char* a, const char* b);
int32_t EngineCbStrncmp(const char* a, const char* b, int32_t n);
int32_t EngineCbStrlen(const char* s);
int32_t EngineCbAtoi(const char* s);

// The 13 entries in order and the resources' identity, with `manager` as the context of the
// resource entries.
EngineCallbackSet MakeEngineCallbackSet(ResourceManager* manager);

} // namespace halftone
