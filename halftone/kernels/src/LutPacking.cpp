#include "LutPacking.h"

namespace halftone {

namespace {

constexpr uint32_t kByteShift[4] = {0, 16, 8, 24};

} // namespace

int32_t PackLutBytes(uint32_t out[], const int32_t values[], int32_t count) {
  const int32_t words = (count + 3) / 4;
  for (int32_t w = 0; w < words; ++w) {
    out[w] = 0;
  }
  for (int32_t k = 0; k < count; ++k) {
    out[k / 4] |= static_cast<uint32_t>(values[k]) << kByteShift[k % 4];
  }
  return words;
}

int32_t PackLutWords16(uint32_t out[], const int32_t values[], int32_t count) {
  const int32_t words = (count + 1) / 2;
  for (int32_t w = 0; w < words; ++w) {
    out[w] = 0;
  }
  for (int32_t k = 0; k < count; ++k) {
    out[k / 2] |= static_cast<uint32_t>(values[k]) << (16 * (k % 2));
  }
  return words;
}

int32_t InterpolatePairLookup(const uint32_t idx[2], const uint32_t* const tables[2], const uint32_t values[]) {
  if (idx == nullptr || tables == nullptr || tables[0] == nullptr || tables[1] == nullptr || values == nullptr) {
    return -1;
  }
  const uint32_t position = ((tables[1][idx[1]] + tables[0][idx[0]]) >> 1) & 0xFFFFFFu;
  const uint32_t i = position >> 8;
  const uint32_t fraction = position & 0xFFu;
  return static_cast<int32_t>((values[i] + (((values[i + 1] - values[i]) * fraction) >> 8) + 16) >> 5);
}

} // namespace halftone
