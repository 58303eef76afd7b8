#pragma once
// 3-D LUT records and 3-channel input row tables for the RGB separation kernel tests (the bands
// are the CMYK tests' sentinel bands).
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "BandBuffer.h"
#include "PreparedLut.h"
#include "SeparationFixtures.h"
#include "SeparationKernel.h"
#include "testkit/RandomWords.h"

namespace halftone::testing {

inline constexpr int32_t kRgbNodesPerAxis = 64;
inline constexpr int32_t kRgbNodeCount = kRgbNodesPerAxis * kRgbNodesPerAxis * kRgbNodesPerAxis;
inline constexpr uint32_t kRgbLastPosition = 63 * 256;

inline uint32_t RgbNodeOf(uint32_t g0, uint32_t g1, uint32_t g2) { return g0 << 12 | g1 << 6 | g2; }

// A PreparedLut for N inks over three 64-node axes: ink m of node n is value(n, m); the curve
// v -> v x 16128 / 255, the pair curve v -> 256 v and its inverse k -> 32 k.
struct RgbLutFixture {
  int32_t inkCount;
  std::vector<uint32_t> nodes;
  std::unique_ptr<PreparedLut> lut = std::make_unique<PreparedLut>();

  explicit RgbLutFixture(int32_t n) : inkCount(n), nodes(testkit::ZeroWords(static_cast<size_t>(kRgbNodeCount) * Words())) {
    std::memset(lut.get(), 0, sizeof(PreparedLut));
    lut->inputDimension = 3;
    lut->denseLut = nodes.data();
    lut->denseGridCount = kRgbNodesPerAxis;
    lut->wordsPerPoint = Words();
    lut->elementSize = 1;
    for (int32_t v = 0; v < 256; ++v) {
      lut->preTable[v] = static_cast<uint32_t>(v * kRgbLastPosition / 255);
      lut->doubleGammaCurve[v] = 256 * v;
      lut->inverseDoubleGammaCurve[v] = 32 * v;
    }
    lut->inverseDoubleGammaCurve[256] = lut->inverseDoubleGammaCurve[255];
  }

  int32_t Words() const { return (inkCount + 3) / 4; }

  void SetInk(uint32_t node, int32_t ink, uint8_t value) {
    static const int kShift[4] = {0, 16, 8, 24};
    uint32_t& word = nodes[static_cast<size_t>(node) * Words() + ink / 4];
    word = (word & ~(0xFFu << kShift[ink % 4])) | uint32_t{value} << kShift[ink % 4];
  }

  template <class Value>
  void Fill(const Value& value) { FillNodes(nodes.data(), Words(), kRgbNodeCount, inkCount, value); }

  void SetCurve(const std::function<uint32_t(int32_t)>& curve) {
    for (int32_t v = 0; v < 256; ++v) {
      lut->preTable[v] = curve(v);
    }
  }
};

// Two input rows of three channels, interleaved (pixelOffset 3) or planar (pixelOffset 1), 8- or
// 16-bit samples, with an attribute byte per pixel (or the caller's zero cell: stride 0).
struct RgbInputFixture {
  int32_t width;
  int32_t sampleSize;
  bool planar;
  bool oneRow;
  int32_t attributeStride;
  std::vector<uint8_t> samples[2][3]; // planar: one array per channel; interleaved: [r][0] only
  std::vector<uint8_t> attributes[2];
  uint8_t zeroCell[2] = {0, 0};
  const uint8_t* table[6] = {};
  const uint8_t** cell = table;
  const uint8_t* attributeRows[2] = {};

  RgbInputFixture(int32_t pixels, int32_t size = 1, bool isPlanar = false, bool isOneRow = false,
                  int32_t attrStride = 1)
      : width(pixels), sampleSize(size), planar(isPlanar), oneRow(isOneRow), attributeStride(attrStride) {
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 3; ++c) {
        samples[r][c].assign(static_cast<size_t>(pixels) * size * (planar ? 1 : 3) + 8, 0);
      }
      attributes[r].assign(static_cast<size_t>(pixels) * (attrStride > 0 ? attrStride : 1) + 8, 0);
    }
    Reset();
  }

  int32_t PixelOffset() const { return planar ? 1 : 3; }

  uint8_t* Sample(int row, int channel, int32_t pixel) {
    if (oneRow) {
      row = 0;
    }
    if (planar) {
      return &samples[row][channel][static_cast<size_t>(pixel) * sampleSize];
    }
    return &samples[row][0][(static_cast<size_t>(pixel) * 3 + channel) * sampleSize];
  }
  // Sets the channel value (the high byte of a 16-bit sample; its low byte gets `low`).
  void Set(int row, int channel, int32_t pixel, uint8_t value, uint8_t low = 0) {
    uint8_t* s = Sample(row, channel, pixel);
    if (sampleSize == 2) {
      s[0] = low;
      s[1] = value;
    } else {
      s[0] = value;
    }
  }
  void SetPixel(int row, int32_t pixel, uint8_t c0, uint8_t c1, uint8_t c2) {
    Set(row, 0, pixel, c0);
    Set(row, 1, pixel, c1);
    Set(row, 2, pixel, c2);
  }
  void SetAttribute(int row, int32_t pixel, uint8_t value) {
    attributes[oneRow ? 0 : row][static_cast<size_t>(pixel) * attributeStride] = value;
  }

  // A fresh row table for a call: row 1's entries repeat row 0's for one input row.
  const uint8_t*** Reset() {
    for (int r = 0; r < 2; ++r) {
      const int source = oneRow ? 0 : r;
      for (int c = 0; c < 3; ++c) {
        table[3 * r + c] = planar ? samples[source][c].data() : samples[source][0].data() + c * sampleSize;
      }
      attributeRows[r] = attributeStride == 0 ? zeroCell : attributes[source].data();
    }
    cell = table;
    return &cell;
  }
};

// The two LUT records of a call (class 1 may be the general one) and the kernel's argument list.
struct RgbKernelCall {
  const PreparedLut* luts[64] = {};
  const uint32_t* auxTable = nullptr;
  uint32_t seed = 0x12345678u;
  int32_t factor = 2;
  int32_t rowsIdentical = -1; // -1: set from the input, as the caller does

  explicit RgbKernelCall(const RgbLutFixture& general, const RgbLutFixture* class1 = nullptr) {
    for (auto& entry : luts) {
      entry = general.lut.get();
    }
    if (class1 != nullptr) {
      luts[1] = class1->lut.get();
    }
  }

  void Run(SeparationKernel kernel, BandFixture& band, RgbInputFixture& input, int32_t firstPixel, int32_t endPixel) {
    const uint8_t*** rows = input.Reset();
    band.band.rowsIdentical = rowsIdentical >= 0 ? rowsIdentical : (input.oneRow ? 1 : 0);
    kernel(luts, auxTable, &band.band, seed, input.PixelOffset(), input.sampleSize, factor, rows,
           input.attributeRows, input.attributeStride, firstPixel, endPixel);
  }
};

} // namespace halftone::testing
