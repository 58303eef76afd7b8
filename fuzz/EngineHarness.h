#pragma once
// Engine callbacks for the engine harnesses: heap memory and C library string functions, and one
// resource id answered from the fuzzer's input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "EngineCallbackSet.h"

namespace enginefuzz {

struct Input {
  const uint8_t* data;
  size_t size;
};

inline const uint8_t* Read(void* context, uint32_t* size, uint32_t, uint32_t) {
  auto* in = static_cast<Input*>(context);
  // A private copy, so a reader that overran it would be caught at its edge.
  auto* copy = static_cast<uint8_t*>(std::malloc(in->size > 0 ? in->size : 1));
  if (copy == nullptr) return nullptr;
  if (in->size > 0) std::memcpy(copy, in->data, in->size);
  *size = static_cast<uint32_t>(in->size);
  return copy;
}
inline void Release(void*, const uint8_t* bytes) { std::free(const_cast<uint8_t*>(bytes)); }
inline void* Alloc(int32_t count, int32_t size, void*) {
  return size < 1 || count < 0 ? nullptr : std::calloc(static_cast<size_t>(count), static_cast<size_t>(size));
}
inline void Free(void* p) { std::free(p); }
inline void* Memcpy(void* d, const void* s, int32_t n) {
  if (d && s && n > 0) std::memcpy(d, s, static_cast<size_t>(n));
  return d;
}
inline void* Memset(void* d, int32_t v, uint32_t n) {
  if (d && n) std::memset(d, v, n);
  return d;
}
inline int32_t Memcmp(const void* a, const void* b, int32_t n) { return n > 0 ? std::memcmp(a, b, static_cast<size_t>(n)) : 0; }
inline char* Strcpy(char* d, const char* s) { return d && s ? std::strcpy(d, s) : nullptr; }
inline int32_t Strcmp(const char* a, const char* b) { return std::strcmp(a, b); }
inline int32_t Strncmp(const char* a, const char* b, int32_t n) { return n > 0 ? std::strncmp(a, b, static_cast<size_t>(n)) : 0; }
inline int32_t Strlen(const char* s) { return s ? static_cast<int32_t>(std::strlen(s)) : 0; }
inline int32_t Atoi(const char* s) { return std::atoi(s); }

inline halftone::EngineCallbackSet Callbacks(Input* input) {
  return {&Alloc, &Free, &Read, &Release, input, &Memcpy, &Memset, &Memcmp, &Strcpy, &Strcmp, &Strncmp, &Strlen, &Atoi};
}

} // namespace enginefuzz
