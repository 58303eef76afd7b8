/*
 * Turns packed halftone lines into tagged records of 32-bit words. EncodeLinePlanes reorders a
 * line's pixels through two byte tables built at compile time and notes which planes are blank;
 * AppendPlaneRecords then writes only the planes that have dots. Both calls must be given the same
 * bit depth, because LinePlanes does not carry it.
 */
#include "RasterPlaneRecords.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace pipeline {

namespace {

// A byte of eight 1-bit pixels, first pixel to bit 0.
constexpr std::array<uint8_t, 256> MakeReversed() {
  // Mirrors the bits of each byte: 0x80, the first pixel alone, becomes 0x01.
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    int r = 0;
    for (int i = 0; i < 8; ++i)
      if (b & (0x80 >> i)) r |= 1 << i;
    t[static_cast<std::size_t>(b)] = static_cast<uint8_t>(r);
  }
  return t;
}

// A byte of four 2-bit pixels: high bits in the low nibble, low bits in the high nibble, first
// pixel to bit 0 of its nibble.
constexpr std::array<uint8_t, 256> MakeSplitPairs() {
  // Pixels 3, 2, 1, 0 are the byte 0xE4. Their high bits give nibble 0x3, their low bits 0x5, so
  // the entry is 0x53.
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    int hi = 0, lo = 0;
    for (int p = 0; p < 4; ++p) {
      const int v = (b >> (6 - 2 * p)) & 3;
      hi |= ((v >> 1) & 1) << p;
      lo |= (v & 1) << p;
    }
    t[static_cast<std::size_t>(b)] = static_cast<uint8_t>(hi | (lo << 4));
  }
  return t;
}

constexpr std::array<uint8_t, 256> kReversed = MakeReversed();
constexpr std::array<uint8_t, 256> kSplitPairs = MakeSplitPairs();

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void AppendRecord(uint32_t tag, const std::vector<uint32_t>& words, std::vector<uint8_t>& out) {
  out.reserve(out.size() + 8 + 4 * words.size());
  PutU32(out, tag);
  // The length field counts words, not bytes.
  PutU32(out, static_cast<uint32_t>(words.size()));
  for (uint32_t w : words) PutU32(out, w);
}

} // namespace

std::vector<uint8_t> LineHeaderRecord(int32_t channelId) {
  std::vector<uint8_t> out;
  out.reserve(12);
  PutU32(out, rasterrec::kLineHeader);
  PutU32(out, 4);
  PutU32(out, static_cast<uint32_t>(channelId));
  return out;
}

void EncodeLinePlanes(const uint8_t* line, int32_t bytes, int32_t bits, LinePlanes& out) {
  // The caller may reuse the struct for line after line, so the flags are reset before any early
  // return.
  out.firstEmpty = out.lowEmpty = true;
  if (bytes <= 0 || line == nullptr) {
    out.first.clear();
    out.low.clear();
    return;
  }
  if (bits == 1) {
    const auto words = static_cast<std::size_t>((bytes + 3) / 4);
    out.first.resize(words);
    out.low.clear();
    uint32_t any = 0;
    // Whole words first, the short last word from the bytes it has.
    for (std::size_t w = 0; w < words; ++w) {
      const std::size_t at = w * 4;
      // Five bytes make two words; the second takes one byte and its upper 24 bits stay 0.
      const int32_t n = std::min<int32_t>(4, bytes - static_cast<int32_t>(at));
      uint32_t word = 0;
      for (int32_t j = 0; j < n; ++j) word |= uint32_t{kReversed[line[at + static_cast<std::size_t>(j)]]} << (8 * j);
      out.first[w] = word;
      any |= word;
    }
    out.firstEmpty = any == 0;
    return;
  }
  // Eight source bytes hold 32 two-bit pixels, which fill exactly one word in each plane.
  const auto words = static_cast<std::size_t>((bytes + 7) / 8);
  out.first.resize(words);
  out.low.resize(words);
  uint32_t anyHigh = 0, anyLow = 0;
  for (std::size_t w = 0; w < words; ++w) {
    const std::size_t at = w * 8;
    const int32_t n = std::min<int32_t>(8, bytes - static_cast<int32_t>(at));
    uint32_t high = 0, low = 0;
    for (int32_t j = 0; j < n; ++j) {
      const uint32_t v = kSplitPairs[line[at + static_cast<std::size_t>(j)]];
      // Each source byte supplies four pixels, hence four bits to each plane: byte 3 fills bits 12
      // to 15.
      high |= (v & 0xF) << (4 * j);
      low |= (v >> 4) << (4 * j);
    }
    out.first[w] = high;
    out.low[w] = low;
    anyHigh |= high;
    anyLow |= low;
  }
  out.firstEmpty = anyHigh == 0;
  out.lowEmpty = anyLow == 0;
}

void AppendPlaneRecords(const LinePlanes& planes, int32_t bits, std::vector<uint8_t>& out) {
  if (bits == 1) {
    if (!planes.firstEmpty) AppendRecord(rasterrec::kPlane1Bit, planes.first, out);
    return;
  }
  if (!planes.firstEmpty) AppendRecord(rasterrec::kPlaneHigh, planes.first, out);
  if (!planes.lowEmpty) AppendRecord(rasterrec::kPlaneLow, planes.low, out);
}

} // namespace pipeline
