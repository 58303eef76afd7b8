#pragma once
// What the next band's clear of a conversion buffer has to zero. The group split reads every
// line a module reported right after the call that wrote it, so it sees where those lines hold
// dots; a chart's conversion prints a few columns of a band-wide line, and clearing the whole
// buffer for every band cost more than halftoning it. Bytes the split did not read (planes no
// group takes, lines no record reported, a new buffer) are cleared in full, as before.
#include <array>
#include <cstdint>
#include <vector>

namespace pipeline {

class ConvBufferClearing {
public:
  static constexpr int32_t kWorkers = 16;

  // A new or reallocated buffer: the next clear zeroes all of it.
  void Forget();
  // Zeroes every byte of `data` (`size` bytes) that may be nonzero; afterwards all of it is zero.
  void Clear(uint8_t* data, int64_t size);
  // Worker `worker` read `length` bytes at `offset` after they were written; any nonzero byte
  // among them lies in [inkedBegin, inkedEnd) (empty when inkedBegin >= inkedEnd).
  void Read(int32_t worker, int64_t offset, int64_t length, int64_t inkedBegin, int64_t inkedEnd);

private:
  struct ReadSpan {
    int64_t begin, end, inkedBegin, inkedEnd;
  };
  bool whole_ = true;
  // One list per worker: the workers of a band split their own rows at the same time.
  std::array<std::vector<ReadSpan>, kWorkers> reads_;
  std::vector<ReadSpan> merged_;
};

// dst |= src over `length` bytes; answers the [first, end) offsets that hold src's nonzero bytes
// (first >= end when there are none). Blank words of src leave dst unread and unwritten.
struct InkedSpan {
  int64_t first, end;
};
InkedSpan OrTracked(uint8_t* dst, const uint8_t* src, int64_t length);
// The [first, end) offsets holding the nonzero bytes of `length` bytes at `src`.
InkedSpan FindInked(const uint8_t* src, int64_t length);

} // namespace pipeline
