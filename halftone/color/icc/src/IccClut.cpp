// CLUT objects: one allocation holding the grid, the work arrays, the corner offsets and the values.
#include <cstring>

#include "icc/IccElement.h"

namespace icc {
namespace {

// The object's size as the limit counts it, or 0 when it exceeds the limit.
uint64_t ClutBytes(int32_t inputs, const int32_t* gridSizes, int32_t outputs, uint64_t* values) {
  uint64_t n = static_cast<uint64_t>(outputs);
  for (int32_t i = 0; i < inputs; ++i) {
    if (gridSizes[i] < 1) return 0;
    n *= static_cast<uint64_t>(gridSizes[i]);
    if (n > kIccClutLimit) return 0; // no overflow: the factors stay below 2^31
  }
  const uint64_t corners = uint64_t{1} << inputs;
  const uint64_t bytes = 4 * n + 8 * (static_cast<uint64_t>(inputs) + corners) + 64;
  if (bytes > kIccClutLimit) return 0;
  *values = n;
  return bytes;
}

} // namespace

IccClut* IccNewClut(int32_t inputs, const int32_t* gridSizes, int32_t outputs) {
  if (inputs < 1 || inputs > kIccMaxLutChannels || outputs < 1 || outputs > kIccMaxLutChannels || gridSizes == nullptr)
    return nullptr;
  uint64_t values = 0;
  const uint64_t bytes = ClutBytes(inputs, gridSizes, outputs, &values);
  if (bytes == 0) return nullptr;
  static_assert(sizeof(IccClut) <= 64);
  auto* base = static_cast<uint8_t*>(IccAlloc(1, bytes));
  if (base == nullptr) return nullptr;
  auto* clut = reinterpret_cast<IccClut*>(base);
  const auto in = static_cast<size_t>(inputs);
  const size_t corners = size_t{1} << inputs;
  auto* ints = reinterpret_cast<int32_t*>(base + 64);
  clut->inputs = inputs;
  clut->outputs = outputs;
  clut->gridSizes = ints;
  clut->work = ints + in;
  clut->cornerWork = ints + 2 * in;
  clut->cornerOffsets = ints + 2 * in + corners;
  clut->values = ints + 2 * in + 2 * corners;
  std::memcpy(clut->gridSizes, gridSizes, in * sizeof(int32_t));
  // Values lie node after node with the last input fastest, so input k steps over the grids of
  // the inputs after it; bit b of a corner index steps input b.
  int32_t strides[kIccMaxLutChannels];
  int32_t stride = outputs;
  for (int32_t k = inputs - 1; k >= 0; --k) {
    strides[k] = stride;
    stride *= gridSizes[k];
  }
  for (size_t j = 0; j < corners; ++j) {
    int32_t offset = 0;
    for (int32_t b = 0; b < inputs; ++b)
      if (j >> b & 1) offset += strides[b];
    clut->cornerOffsets[j] = offset;
  }
  return clut;
}

uint64_t IccClutValueCount(const IccClut* clut) {
  if (clut == nullptr) return 0;
  uint64_t n = static_cast<uint64_t>(clut->outputs);
  for (int32_t i = 0; i < clut->inputs; ++i) n *= static_cast<uint64_t>(clut->gridSizes[i]);
  return n;
}

IccClut* IccNewClut1(int32_t n) {
  const int32_t grid[1] = {n};
  return IccNewClut(1, grid, 1);
}

IccClut* IccNewClut8(int32_t inputs, const int32_t* gridSizes, int32_t outputs, const uint8_t* bytes) {
  IccClut* clut = IccNewClut(inputs, gridSizes, outputs);
  if (clut == nullptr || bytes == nullptr) return clut;
  const uint64_t n = IccClutValueCount(clut);
  for (uint64_t i = 0; i < n; ++i) clut->values[i] = bytes[i] * 257;
  return clut;
}

IccClut* IccNewClut16(int32_t inputs, const int32_t* gridSizes, int32_t outputs, const uint16_t* values) {
  IccClut* clut = IccNewClut(inputs, gridSizes, outputs);
  if (clut == nullptr || values == nullptr) return clut;
  const uint64_t n = IccClutValueCount(clut);
  for (uint64_t i = 0; i < n; ++i) clut->values[i] = values[i];
  return clut;
}

IccClut* IccNewUniformClut8(int32_t inputs, int32_t points, int32_t outputs, const uint8_t* bytes) {
  int32_t grid[kIccMaxLutChannels];
  if (inputs < 1 || inputs > kIccMaxLutChannels) return nullptr;
  for (int32_t i = 0; i < inputs; ++i) grid[i] = points;
  return IccNewClut8(inputs, grid, outputs, bytes);
}

IccClut* IccNewUniformClut16(int32_t inputs, int32_t points, int32_t outputs, const uint16_t* values) {
  int32_t grid[kIccMaxLutChannels];
  if (inputs < 1 || inputs > kIccMaxLutChannels) return nullptr;
  for (int32_t i = 0; i < inputs; ++i) grid[i] = points;
  return IccNewClut16(inputs, grid, outputs, values);
}

} // namespace icc
