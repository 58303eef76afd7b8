#include "DirectHalftoneCopier.h"

#include <bit>
#include <cstring>

namespace pipeline {

void DirectHalftoneCopier::Init(int32_t bits, char* workBuffer, int32_t size) {
  bits_ = bits;
  work_ = workBuffer;
  workSize_ = size;
  high_.fill(0);
  low_.fill(0);
  if (bits != 1 && bits != 2) return;
  for (int32_t s = 0; s < 8; s += bits) {
    high_[static_cast<size_t>(s)] = static_cast<uint8_t>(0xFF00u >> s);
    low_[static_cast<size_t>(s)] = static_cast<uint8_t>(0xFFu >> s);
  }
}

TrovResult DirectHalftoneCopier::Geometry(int32_t x, int32_t width, CopySpan* span) const {
  const int64_t b = bits_;
  const int64_t startBit = static_cast<int64_t>(x) * b;
  const int32_t r = static_cast<int32_t>(startBit % 8);
  const int32_t e = static_cast<int32_t>(((static_cast<int64_t>(x) + width) * b) % 8);
  span->firstByte = static_cast<int32_t>(startBit / 8);
  span->head = r > 0;
  span->headMask = r > 0 ? static_cast<uint8_t>(0xFFu >> r) : 0xFF;
  span->tail = e > 0;
  span->tailMask = e > 0 ? static_cast<uint8_t>(0xFF00u >> e) : 0xFF;
  int64_t m = static_cast<int64_t>(width) * b + r - e;
  if (r > 0) m -= 8;
  if (m < 0) {
    span->fullBytes = -1;
    const uint8_t both = static_cast<uint8_t>(span->headMask & span->tailMask);
    span->headMask = both;
    span->tailMask = both;
  } else {
    span->fullBytes = static_cast<int32_t>(m / 8);
  }
  return TROV_OK;
}

// source points at the source byte under the span's first destination byte; sourceBytesBefore
// says how many bytes of the line lie before it, so no byte outside the line is read.
void DirectHalftoneCopier::CopyRow(const uint8_t* source, int64_t sourceBytesBefore, uint8_t* destination,
                                   const CopySpan& span, int32_t s) const {
  const uint8_t high = high_[static_cast<size_t>(s)];
  const uint8_t low = low_[static_cast<size_t>(s)];
  // Destination byte i takes the low s bits of source byte i - 1 and the high 8 - s bits of
  // source byte i; a byte is read only when the mask keeps bits that come from it.
  auto combined = [&](int64_t i, uint8_t mask) -> uint8_t {
    if (s == 0) return static_cast<uint8_t>(source[i] & mask);
    uint8_t v = 0;
    if ((mask & high) != 0 && i - 1 >= -sourceBytesBefore) v = static_cast<uint8_t>((source[i - 1] << (8 - s)) & high);
    if ((mask & low) != 0) v = static_cast<uint8_t>(v | ((source[i] >> s) & low));
    return static_cast<uint8_t>(v & mask);
  };
  uint8_t* out = destination + span.firstByte;
  if (span.fullBytes < 0) {
    out[0] = combined(0, span.headMask);
    return;
  }
  int64_t i = 0;
  if (span.head) {
    out[0] = combined(0, span.headMask);
    i = 1;
  }
  // Full bytes use all eight bits, so both neighbours are in the line (the run starts at or
  // after the source's first pixel): plain loops the compiler can widen.
  if (s == 0) {
    std::memcpy(out + i, source + i, static_cast<size_t>(span.fullBytes));
  } else {
    const uint8_t* from = source + i;
    uint8_t* to = out + i;
    int64_t k = 0;
    if constexpr (std::endian::native == std::endian::little) {
      // Eight bytes at a time: the line is one bit stream, first pixel in the top bits, so a
      // big-endian word shifted right by s takes the s bits before it from the byte before.
      for (; k + 8 <= span.fullBytes; k += 8) {
        uint64_t word;
        std::memcpy(&word, from + k, sizeof word);
        word = (__builtin_bswap64(word) >> s) | (static_cast<uint64_t>(from[k - 1]) << (64 - s));
        word = __builtin_bswap64(word);
        std::memcpy(to + k, &word, sizeof word);
      }
    }
    for (; k < span.fullBytes; ++k) to[k] = static_cast<uint8_t>((from[k - 1] << (8 - s)) | (from[k] >> s));
  }
  i += span.fullBytes;
  if (span.tail) out[i] = combined(i, span.tailMask);
}

TrovResult DirectHalftoneCopier::Copy(uint8_t* const* sourcePlanes, uint8_t* destination, const int32_t* sourceCodes,
                                      int32_t sourceCount, int32_t x0, int32_t, int32_t, int32_t, int32_t sourceStride,
                                      int32_t destinationStride, int32_t planeStride, int32_t blocks,
                                      const TROV_RECT& area, const int32_t* destinationCodes,
                                      int32_t destinationCount) {
  if (sourcePlanes == nullptr || destination == nullptr || sourceCodes == nullptr || destinationCodes == nullptr)
    return TROV_ERR_PARAM;
  if (bits_ != 1 && bits_ != 2) return TROV_ERR_PARAM;
  // A run left of the source's first pixel, or turned inside out, would read outside the lines.
  if (area.left < x0 || area.right < area.left || area.bottom < area.top || x0 < 0) return TROV_ERR_PARAM;
  if (area.right == area.left) return TROV_OK;
  CopySpan span;
  Geometry(area.left, area.right - area.left, &span);
  const int32_t p = 8 / bits_;
  const int32_t s = bits_ * (x0 % p);
  const int64_t sourceFirst = static_cast<int64_t>(span.firstByte) - x0 / p;
  for (int32_t k = 0; k < destinationCount; ++k) {
    int32_t index = -1;
    for (int32_t i = 0; i < sourceCount && index < 0; ++i)
      if (sourceCodes[i] == destinationCodes[k]) index = i;
    if (index < 0 || sourcePlanes[index] == nullptr) continue;
    const int64_t planeOffset = static_cast<int64_t>(k) * planeStride;
    for (int32_t j = 0; j < blocks; ++j) {
      const int64_t blockOffset = static_cast<int64_t>(j) * sourceCount * planeStride;
      for (int32_t y = area.top; y < area.bottom; ++y) {
        const int64_t t = y - area.top;
        const uint8_t* source = sourcePlanes[index] + t * sourceStride + sourceFirst;
        uint8_t* row = destination + blockOffset + planeOffset + t * destinationStride;
        CopyRow(source, sourceFirst, row, span, s);
      }
    }
  }
  return TROV_OK;
}

} // namespace pipeline
