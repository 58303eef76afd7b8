// The engine's callbacks. Sizes are multiplied in 64 bits: an overflowing request is refused
// rather than wrapped into a small block the engine would overrun.
#include "EngineCallbacks.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <limits>

#include "resource/ResourceManager.h"

namespace halftone {
namespace {
constexpr uint64_t kMaxEngineBlock = uint64_t{1} << 32;
// Each block starts with the length of its mapping, 0 for a heap block; 16 bytes keep the
// heap's alignment.
constexpr size_t kBlockHeader = 16;
// Large blocks are mapped: their pages read as zero without being cleared and cost nothing
// until touched. Every halftone worker's engine instance sets up band-wide buffers at page
// start, and the heap would clear (and fault in) each one even where the worker never runs.
constexpr uint64_t kMappedBlock = 64 * 1024;
} // namespace

void* EngineCbAlloc(int32_t count, int32_t size, void*) {
  if (size < 1 || count < 0) return nullptr;
  const uint64_t bytes = static_cast<uint64_t>(count) * static_cast<uint64_t>(size);
  // No engine block comes near 4 GiB: larger requests are refused before the heap sees them.
  if (bytes >= kMaxEngineBlock) return nullptr;
  const size_t total = static_cast<size_t>(bytes == 0 ? 1 : bytes) + kBlockHeader;
  uint8_t* block = nullptr;
  if (bytes >= kMappedBlock) {
    void* mapped = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    block = static_cast<uint8_t*>(mapped);
    const uint64_t length = total;
    std::memcpy(block, &length, sizeof length);
  } else {
    block = static_cast<uint8_t*>(std::calloc(total, 1));
    if (block == nullptr) return nullptr;
  }
  return block + kBlockHeader;
}

void EngineCbFree(void* pointer) {
  if (pointer == nullptr) return;
  uint8_t* block = static_cast<uint8_t*>(pointer) - kBlockHeader;
  uint64_t length = 0;
  std::memcpy(&length, block, sizeof length);
  if (length != 0) {
    munmap(block, static_cast<size_t>(length));
  } else {
    std::free(block);
  }
}

const uint8_t* EngineCbReadResource(void* context, uint32_t* size, uint32_t id, uint32_t) {
  if (context == nullptr) return nullptr;
  return static_cast<ResourceManager*>(context)->ReadResource(id, size);
}

void EngineCbReleaseResource(void* context, const uint8_t* bytes) {
  if (context != nullptr) static_cast<ResourceManager*>(context)->ReleaseResource(bytes);
}

std::shared_ptr<const void> EngineCbResourceIdentity(void* context) {
  return context != nullptr ? static_cast<ResourceManager*>(context)->SourceIdentity() : nullptr;
}

void* EngineCbMemcpy(void* dst, const void* src, int32_t n) {
  if (dst != nullptr && src != nullptr && n > 0) std::memcpy(dst, src, static_cast<size_t>(n));
  return dst;
}

void* EngineCbMemset(void* dst, int32_t value, uint32_t n) {
  if (dst != nullptr && n != 0) std::memset(dst, value, n);
  return dst;
}

int32_t EngineCbMemcmp(const void* a, const void* b, int32_t n) {
  if (a == nullptr || b == nullptr || n <= 0) return 0;
  return std::memcmp(a, b, static_cast<size_t>(n));
}

// The engine's callers bound their sources to the destination before they copy.
char* EngineCbStrcpy(char* dst, const char* src) {
  if (dst == nullptr || src == nullptr) return nullptr;
  return std::strcpy(dst, src);
}

int32_t EngineCbStrcmp(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  for (;; ++x, ++y) {
    if (*x != *y) return *x < *y ? -1 : 1;
    if (*x == 0) return 0;
  }
}

int32_t EngineCbStrncmp(const char* a, const char* b, int32_t n) {
  if (a == nullptr || b == nullptr || n <= 0) return 0;
  return std::strncmp(a, b, static_cast<size_t>(n));
}

int32_t EngineCbStrlen(const char* s) { return s == nullptr ? 0 : static_cast<int32_t>(std::strlen(s)); }

int32_t EngineCbAtoi(const char* s) { return s == nullptr ? 0 : std::atoi(s); }

EngineCallbackSet MakeEngineCallbackSet(ResourceManager* manager) {
  return EngineCallbackSet{EngineCbAlloc,  EngineCbFree,   EngineCbReadResource, EngineCbReleaseResource,
                           manager,        EngineCbMemcpy, EngineCbMemset,       EngineCbMemcmp,
                           EngineCbStrcpy, EngineCbStrcmp, EngineCbStrncmp,      EngineCbStrlen,
                           EngineCbAtoi,   EngineCbResourceIdentity};
}

} // namespace halftone
