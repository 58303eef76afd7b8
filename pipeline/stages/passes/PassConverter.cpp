/*
 * Extracts one phase of a packed line by table lookup instead of pixel by pixel. PhaseMask marks
 * the phase's bits in an input word, FillTable turns that mask into a lookup table, and Convert
 * picks the split that reads k bytes for each output byte. Tables start zeroed, so BuildTables
 * must run before a 2, 3 or 4-way split gives pixels; a 1-way split is a plain copy.
 */
#include "PassConverter.h"

#include <bit>
#include <cstring>

namespace pipeline {

namespace {

// Table slots: 2-way phases 0, 1; 3-way phase p at 2 + 2p (first word) and 3 + 2p; 4-way at
// 8 + 2p and 9 + 2p.
constexpr int kFirst2Way = 0;
// Two tables for each of three phases take slots 2 to 7, and the 4-way family takes 8 to 15, the
// end of kTableCount.
constexpr int kFirst3Way = 2;
constexpr int kFirst4Way = 8;

} // namespace

PassConverter::PassConverter(int bits)
    : bits_(bits), tables_(new uint8_t[static_cast<size_t>(kTableCount) * kTableSize]()) {}

PassConverter::~PassConverter() = default;

// At 2 bits, k = 3, phase 1, word 0 holds pixels 1, 4 and 7, giving 0x30C3; word 1 holds pixel 10,
// giving 0x0C00.
uint16_t PassConverter::PhaseMask(int k, int phase, int word) const {
  const int perWord = 16 / bits_;
  const uint16_t pixelMask = static_cast<uint16_t>((1u << bits_) - 1);
  uint16_t mask = 0;
  for (int q = 0; q < perWord; ++q) {
    const int pixel = word * perWord + q;
    // One step covers k input bytes. For k = 3 this bound leaves the low byte of the second word
    // out of the mask.
    if (pixel < k * (8 / bits_) && pixel % k == phase)
      mask = static_cast<uint16_t>(mask | (pixelMask << (16 - (q + 1) * bits_)));
  }
  return mask;
}

void PassConverter::FillTable(int index, uint16_t mask, int shift) {
  int positions[16];
  int count = 0;
  for (int b = 15; b >= 0; --b)
    if ((mask >> b) & 1) positions[count++] = b;
  uint8_t* table = tables_.get() + static_cast<size_t>(index) * kTableSize;
  for (uint32_t w = 0; w < static_cast<uint32_t>(kTableSize); ++w) {
    uint32_t out = 0;
    // With mask 0x0C00 and shift 6, input bits 11 and 10 go to output bits 1 and 0. The bound
    // stops at bit 0, so the shift never turns negative.
    for (int i = 0; i < count && 7 - shift - i >= 0; ++i)
      if ((w >> positions[i]) & 1) out |= 1u << (7 - shift - i);
    table[w] = static_cast<uint8_t>(out);
  }
}

void PassConverter::BuildFamily(int k, int firstTable) {
  for (int p = 0; p < k; ++p) {
    const uint16_t first = PhaseMask(k, p, 0);
    if (k == 2) {
      FillTable(firstTable + p, first, 0);
      continue;
    }
    FillTable(firstTable + 2 * p, first, 0);
    // The second word continues where the first stopped. That point varies: at 2 bits, 3-way phase
    // 0 splits 6 + 2 bits, phase 2 splits 4 + 4.
    FillTable(firstTable + 2 * p + 1, PhaseMask(k, p, 1), std::popcount(first));
  }
}

void PassConverter::BuildTables2Way() { BuildFamily(2, kFirst2Way); }
void PassConverter::BuildTables3Way() { BuildFamily(3, kFirst3Way); }
void PassConverter::BuildTables4Way() { BuildFamily(4, kFirst4Way); }

void PassConverter::BuildTables() {
  BuildTables2Way();
  BuildTables3Way();
  BuildTables4Way();
}

int64_t PassConverter::PhaseBytes(int k, int32_t pixels) const {
  if (k < 1 || pixels <= 0) return 0;
  // Rounding up gives all phases the length of the longest: 10 pixels 3 ways at 2 bits is 4
  // pixels, or 1 byte.
  const int64_t phasePixels = (static_cast<int64_t>(pixels) + k - 1) / k;
  return (phasePixels * bits_ + 7) / 8;
}

void PassConverter::Copy(const uint8_t* src, int32_t pixels, uint8_t* dst) const {
  std::memcpy(dst, src, static_cast<size_t>(PhaseBytes(1, pixels)));
}

void PassConverter::Split2Way(int phase, const uint8_t* src, int32_t pixels, uint8_t* dst) const {
  const uint8_t* t = Table(kFirst2Way + phase);
  const int64_t n = PhaseBytes(2, pixels);
  for (int64_t i = 0; i < n; ++i, src += 2) dst[i] = t[(src[0] << 8) | src[1]];
}

void PassConverter::Split3Way(int phase, const uint8_t* src, int32_t pixels, uint8_t* dst) const {
  const uint8_t* a = Table(kFirst3Way + 2 * phase);
  const uint8_t* b = Table(kFirst3Way + 2 * phase + 1);
  const int64_t n = PhaseBytes(3, pixels);
  // The mask ignores the low byte of the second word, so zero stands in for it and no fourth byte
  // is read.
  for (int64_t i = 0; i < n; ++i, src += 3) dst[i] = static_cast<uint8_t>(a[(src[0] << 8) | src[1]] | b[src[2] << 8]);
}

void PassConverter::Split4Way(int phase, const uint8_t* src, int32_t pixels, uint8_t* dst) const {
  const uint8_t* a = Table(kFirst4Way + 2 * phase);
  const uint8_t* b = Table(kFirst4Way + 2 * phase + 1);
  const int64_t n = PhaseBytes(4, pixels);
  for (int64_t i = 0; i < n; ++i, src += 4)
    dst[i] = static_cast<uint8_t>(a[(src[0] << 8) | src[1]] | b[(src[2] << 8) | src[3]]);
}

void PassConverter::Convert(int k, int phase, const uint8_t* src, int32_t pixels, uint8_t* dst) const {
  // The phase test also rejects k below 1, since no phase is both at least 0 and less than k.
  if (src == nullptr || dst == nullptr || phase < 0 || phase >= k) return;
  switch (k) {
  case 1: Copy(src, pixels, dst); break;
  case 2: Split2Way(phase, src, pixels, dst); break;
  case 3: Split3Way(phase, src, pixels, dst); break;
  case 4: Split4Way(phase, src, pixels, dst); break;
  default: break;
  }
}

} // namespace pipeline
