#pragma once
// Byte blocks from calloc and malloc, freed with free. A zeroed block comes as pages the system
// hands out already zero: a large buffer costs no clear, and no memory where it is never written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace common {

struct FreeBytes {
  void operator()(uint8_t* bytes) const { std::free(bytes); }
};
using Bytes = std::unique_ptr<uint8_t[], FreeBytes>;

// Null when the bytes cannot be had; a size of 0 gets one byte.
inline Bytes AllocateZeroed(size_t bytes) { return Bytes(static_cast<uint8_t*>(std::calloc(bytes == 0 ? 1 : bytes, 1))); }
inline Bytes AllocateUncleared(size_t bytes) { return Bytes(static_cast<uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes))); }
// A zeroed block that its user writes whole: a large one is asked to be backed by large pages,
// a fault every 2 MiB instead of every 4 KiB when it is first written (a block written only in
// part would hold more memory so, hence not the default).
Bytes AllocateZeroedWhole(size_t bytes);

} // namespace common
