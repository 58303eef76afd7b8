#pragma once
// The pieces of the raster line buffer that its storing and its queries share: the ring slot of
// a line and the blank-byte scans.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "LineBuffer.h"

namespace weave {

// A held line keeps its slot: window first moves only while the ring is empty.
inline size_t RingSlot(const LineBufferContext& c, int32_t line) {
  const int64_t offset = int64_t{line} - c.windowFirst;
  const int64_t height = c.ringHeight;
  return static_cast<size_t>(((offset % height) + height) % height);
}

// Blank lines are the common case and are scanned whole: 64 bytes at a time are OR-ed together
// in 16-byte vectors (GCC and Clang vector types) before the exact byte is looked for.
using ByteVector = uint64_t __attribute__((vector_size(16)));

inline bool BlockBlank(const uint8_t* bytes) {
  ByteVector v[4];
  std::memcpy(v, bytes, sizeof v);
  const ByteVector any = (v[0] | v[1]) | (v[2] | v[3]);
  return (any[0] | any[1]) == 0;
}

// Zero bytes at the front.
inline size_t LeadingBlankBytes(const uint8_t* bytes, size_t size) {
  size_t i = 0;
  while (i + 64 <= size && BlockBlank(bytes + i)) i += 64;
  while (i < size && bytes[i] == 0) ++i;
  return i;
}

// Zero bytes at the back, the same way from the end; only called on a line with data.
inline size_t TrailingBlankBytes(const uint8_t* bytes, size_t size) {
  size_t end = size;
  while (end >= 64 && BlockBlank(bytes + end - 64)) end -= 64;
  while (end > 0 && bytes[end - 1] == 0) --end;
  return size - end;
}

uint32_t LineBufferQuery(EngineRecord* engine, void* in, void* out);

} // namespace weave
