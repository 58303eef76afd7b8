/*
 * Keeps a conversion buffer zeroed between bands at less cost than a full memset. The scans report
 * where a line holds ink, Read files those spans per worker, and Clear merges them, zeroes the
 * gaps and the inked parts, and empties the lists for the next band. Clear must run after the
 * workers have finished their Read calls, since it walks every list without a lock.
 */
#include "ConvBufferClearing.h"

#include <algorithm>
#include <cstring>

namespace pipeline {

namespace {
constexpr int64_t kBlock = 32;

bool Blank(const uint8_t* s) {
  uint64_t b[4];
  std::memcpy(b, s, sizeof b);
  return (b[0] | b[1] | b[2] | b[3]) == 0;
}

// Moves only the end of a span that has begun, so callers must report blocks in ascending order.
void Widen(InkedSpan& span, int64_t first, int64_t end) {
  if (span.first >= span.end) {
    span = {first, end};
  } else {
    span.end = end;
  }
}
} // namespace

void ConvBufferClearing::Forget() {
  whole_ = true;
  for (auto& list : reads_) list.clear();
}

void ConvBufferClearing::Read(int32_t worker, int64_t offset, int64_t length, int64_t inkedBegin, int64_t inkedEnd) {
  if (length <= 0) return;
  // A read that cannot be filed under a worker makes the next clear a full one, so no ink is
  // missed.
  if (worker < 0 || worker >= kWorkers) {
    whole_ = true;
    return;
  }
  reads_[static_cast<size_t>(worker)].push_back({offset, offset + length, inkedBegin, inkedEnd});
}

void ConvBufferClearing::Clear(uint8_t* data, int64_t size) {
  if (data == nullptr || size <= 0) return;
  merged_.clear();
  for (auto& list : reads_) {
    merged_.insert(merged_.end(), list.begin(), list.end());
    list.clear();
  }
  if (whole_) {
    std::memset(data, 0, static_cast<size_t>(size));
    whole_ = false;
    return;
  }
  std::sort(merged_.begin(), merged_.end(), [](const ReadSpan& a, const ReadSpan& b) { return a.begin < b.begin; });
  auto zero = [&](int64_t begin, int64_t end) {
    begin = std::clamp<int64_t>(begin, 0, size);
    end = std::clamp<int64_t>(end, 0, size);
    if (end > begin) std::memset(data + begin, 0, static_cast<size_t>(end - begin));
  };
  // What no read covered, in full; what the reads saw inked, only there.
  int64_t cursor = 0;
  for (const ReadSpan& span : merged_) {
    if (span.begin > cursor) zero(cursor, span.begin);
    // The maximum keeps a short span inside a longer one from pulling the cursor back: after
    // [0,96) and [32,64) it stays at 96.
    cursor = std::max(cursor, span.end);
  }
  zero(cursor, size);
  for (const ReadSpan& span : merged_) zero(span.inkedBegin, span.inkedEnd);
}

InkedSpan OrTracked(uint8_t* dst, const uint8_t* src, int64_t length) {
  InkedSpan inked{0, 0};
  int64_t k = 0;
  for (; k + kBlock <= length; k += kBlock) {
    if (Blank(src + k)) continue;
    uint64_t a[4], b[4];
    std::memcpy(a, dst + k, sizeof a);
    std::memcpy(b, src + k, sizeof b);
    for (int w = 0; w < 4; ++w) a[w] |= b[w];
    std::memcpy(dst + k, a, sizeof a);
    // Precision is the whole block: a single dot at byte 40 reports [32,64).
    Widen(inked, k, k + kBlock);
  }
  for (; k < length; ++k) {
    if (src[k] == 0) continue;
    dst[k] = static_cast<uint8_t>(dst[k] | src[k]);
    Widen(inked, k, k + 1);
  }
  return inked;
}

InkedSpan FindInked(const uint8_t* src, int64_t length) {
  InkedSpan inked{0, 0};
  int64_t k = 0;
  for (; k + kBlock <= length; k += kBlock)
    if (!Blank(src + k)) Widen(inked, k, k + kBlock);
  for (; k < length; ++k)
    if (src[k] != 0) Widen(inked, k, k + 1);
  return inked;
}

} // namespace pipeline
