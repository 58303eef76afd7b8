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

// Zero bytes at the front: single bytes up to a word boundary, then whole words.
inline size_t LeadingBlankBytes(const uint8_t* bytes, size_t size) {
  size_t i = 0;
  while (i < size && (reinterpret_cast<uintptr_t>(bytes + i) % sizeof(uint64_t)) != 0) {
    if (bytes[i] != 0) return i;
    ++i;
  }
  for (; i + sizeof(uint64_t) <= size; i += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    if (word != 0) break;
  }
  while (i < size && bytes[i] == 0) ++i;
  return i;
}

// Zero bytes at the back, the same way from the end; only called on a line with data.
inline size_t TrailingBlankBytes(const uint8_t* bytes, size_t size) {
  size_t end = size;
  while (end > 0 && (reinterpret_cast<uintptr_t>(bytes + end) % sizeof(uint64_t)) != 0) {
    if (bytes[end - 1] != 0) return size - end;
    --end;
  }
  for (; end >= sizeof(uint64_t); end -= sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, bytes + end - sizeof(uint64_t), sizeof word);
    if (word != 0) break;
  }
  while (end > 0 && bytes[end - 1] == 0) --end;
  return size - end;
}

uint32_t LineBufferQuery(EngineRecord* engine, void* in, void* out);

} // namespace weave
