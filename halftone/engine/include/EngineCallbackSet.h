#pragma once
// The 13 callbacks through which the engine allocates, compares, copies and reads resources: it
// calls no C library function and opens no file of its own. The callbacks must be safe to call
// from several threads at once; entries 3 and 4 work on the context (entry 5). A 14th, optional
// entry names the resources' identity, so that instances reading the same bytes share what they
// parse of them.
#include <cstdint>
#include <memory>

namespace halftone {

struct EngineCallbackSet {
  void* (*alloc)(int32_t count, int32_t size, void* context); // zeroed memory, or null
  void (*free)(void* pointer);                                 // null is ignored
  // The bytes of resource `id` with their size, or null; they stay the reader's until released.
  const uint8_t* (*readResource)(void* context, uint32_t* size, uint32_t id, uint32_t kind);
  void (*releaseResource)(void* context, const uint8_t* bytes);
  void* context;
  void* (*memcpyFn)(void* dst, const void* src, int32_t n);
  void* (*memsetFn)(void* dst, int32_t value, uint32_t n);
  int32_t (*memcmpFn)(const void* a, const void* b, int32_t n);
  char* (*strcpyFn)(char* dst, const char* src);
  int32_t (*strcmpFn)(const char* a, const char* b);
  int32_t (*strncmpFn)(const char* a, const char* b, int32_t n);
  int32_t (*strlenFn)(const char* s);
  int32_t (*atoiFn)(const char* s);
  // An object standing for every byte readResource answers on the context: the same object while
  // those bytes stay the same, never one standing for other bytes while it lives. Null (or no
  // entry) where the reader cannot say; the engine then reads and parses as the only reader.
  std::shared_ptr<const void> (*resourceIdentity)(void* context) = nullptr;
};

} // namespace halftone
