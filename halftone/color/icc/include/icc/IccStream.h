#pragma once
// One byte-stream interface over a profile file or a caller's memory block, exact-length reads at
// absolute offsets and big-endian number reads; the module allocator; CLUT stride records.
#include <cstddef>
#include <cstdint>

#include "icc/IccCodes.h"

namespace icc {

// Seek origins of `IccStream::seek`.
inline constexpr int32_t kIccSeekStart = 0;
inline constexpr int32_t kIccSeekEnd = 1;
inline constexpr int32_t kIccSeekCurrent = 2;

struct IccStream {
  void* handle; // FILE* of a file stream, IccMemoryStreamState* of a memory stream
  int32_t (*close)(IccStream* stream);
  // Bytes read, 0 at the end.
  int64_t (*read)(IccStream* stream, void* buffer, int64_t n);
  // 0 or -1.
  int32_t (*seek)(IccStream* stream, int64_t offset, int32_t origin);
};

// Positions are 64-bit so that no seek can wrap them.
struct IccMemoryStreamState {
  const uint8_t* data; // not owned
  int64_t size;
  int64_t position;
  int32_t writable; // 0: memory streams are read-only
};

// Null for an unknown kind, a failed open or no memory.
IccStream* IccOpenStream(const IccProfileSource& source);
IccStream* IccOpenMemoryStream(const void* data, int64_t size);
int32_t IccCloseStream(IccStream* stream);
// 0 when exactly n bytes were read from offset, else -1.
int32_t IccStreamReadAt(IccStream* stream, void* buffer, int64_t offset, int64_t n);
int32_t IccStreamReadU16(IccStream* stream, uint16_t* out, int64_t offset);
int32_t IccStreamReadU32(IccStream* stream, uint32_t* out, int64_t offset);
int32_t IccStreamReadFixed(IccStream* stream, uint16_t* integer, uint16_t* fraction, int64_t offset);

// Cleared memory of count x size bytes; null when the whole block (with its 8-byte lead) would
// not fit in 32 bits or cannot be had.
void* IccAlloc(uint64_t count, uint64_t size);
void IccFree(void* pointer);
// Table blocks that are not obtained through IccAlloc (engine and stage tables).
void* IccAllocBlock(uint64_t size);
void* IccFreeBlock(void* block);

struct GridDescriptor {
  int32_t valueKind; // 2: 32-bit integer values
  int32_t gridSize;
  int32_t bits;
  int32_t* values;
};

struct ClutStrides {
  GridDescriptor grid;
  int32_t cornerOffsets[16];
  int32_t strides[4]; // input dimension 0 first; strides[0] == 0: not filled yet
};

// type 0: 3 in 3 out; 1: 4 in 4 out; 2: 4 in 3 out; 3: 3 in 4 out.
void DescribeClutStrides(int32_t type, const GridDescriptor& grid, ClutStrides* out);

} // namespace icc
