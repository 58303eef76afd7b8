#pragma once
// LUT records, sentinel bands and input row tables for the separation kernel tests.
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

#include "BandBuffer.h"
#include "PreparedLut.h"
#include "SeparationKernel.h"
#include "testkit/RandomWords.h"

namespace halftone::testing {

inline constexpr int32_t kNodesPerAxis = 32;
inline constexpr int32_t kNodeCount = kNodesPerAxis * kNodesPerAxis * kNodesPerAxis * kNodesPerAxis;
inline constexpr uint8_t kSentinel = 0xA5; // what a band holds where no kernel wrote

inline uint32_t NodeOf(uint32_t f0, uint32_t f1, uint32_t f2, uint32_t f3) {
  return f0 << 15 | f1 << 10 | f2 << 5 | f3;
}

// A checked PreparedLut for N inks whose dense LUT gives ink m of node n as value(n, m), an input
// curve v -> v x 7936 / 255, the pair curve v -> 256 v and its inverse k -> 32 k.
// value(node, ink) into the ink bytes of nodeCount nodes of `words` words each. A template over
// plain pointers: the sanitized trees build test code unoptimised, and this runs over every node
// of a grid.
template <class Value>
void FillNodes(uint32_t* node, int32_t words, int32_t nodeCount, int32_t inkCount, const Value& value) {
  static constexpr int kShift[4] = {0, 16, 8, 24};
  for (uint32_t n = 0; n < static_cast<uint32_t>(nodeCount); ++n, node += words) {
    for (int32_t m = 0; m < inkCount; ++m) {
      uint32_t& word = node[m / 4];
      word = (word & ~(0xFFu << kShift[m % 4])) | uint32_t{static_cast<uint8_t>(value(n, m))} << kShift[m % 4];
    }
  }
}

struct LutFixture {
  int32_t inkCount;
  std::vector<uint32_t> nodes;
  std::unique_ptr<PreparedLut> lut = std::make_unique<PreparedLut>();

  explicit LutFixture(int32_t n) : inkCount(n), nodes(testkit::ZeroWords(static_cast<size_t>(kNodeCount) * Words())) {
    std::memset(lut.get(), 0, sizeof(PreparedLut));
    lut->inputDimension = 4;
    lut->denseLut = nodes.data();
    lut->denseGridCount = kNodesPerAxis;
    lut->wordsPerPoint = Words();
    lut->elementSize = 1;
    for (int32_t v = 0; v < 256; ++v) {
      lut->preTable[v] = static_cast<uint32_t>(v * 7936 / 255);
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
  void Fill(const Value& value) { FillNodes(nodes.data(), Words(), kNodeCount, inkCount, value); }

  // The per-position threshold words; positions past the list are 0.
  void SetInkThresholds(std::initializer_list<int32_t> words) {
    std::fill(std::begin(lut->inkThresholds), std::end(lut->inkThresholds), 0);
    std::copy(words.begin(), words.end(), lut->inkThresholds);
  }

  void SetCurve(const std::function<uint32_t(int32_t)>& curve) {
    for (int32_t v = 0; v < 256; ++v) {
      lut->preTable[v] = curve(v);
    }
  }
};

// A user colour table of 256 entries laid out like nodes, entry K ink m = value(K, m).
inline std::vector<uint32_t> MakeAuxTable(int32_t inkCount, const std::function<uint8_t(int32_t, int32_t)>& value) {
  static const int kShift[4] = {0, 16, 8, 24};
  const int32_t words = (inkCount + 3) / 4;
  std::vector<uint32_t> table(static_cast<size_t>(256 * words), 0);
  for (int32_t k = 0; k < 256; ++k) {
    for (int32_t m = 0; m < inkCount; ++m) {
      table[static_cast<size_t>(k * words + m / 4)] |= uint32_t{value(k, m)} << kShift[m % 4];
    }
  }
  return table;
}

// An 8-bit band of N planes filled with the sentinel, both rows of every plane present.
struct BandFixture {
  std::vector<uint8_t> memory;
  BandBuffer band{};

  BandFixture(int32_t planeCount, int32_t width, bool withAttributes, uint8_t fill = kSentinel) {
    band.planeCount = planeCount;
    band.stride = (width + 8) / 8 * 8;
    band.sampleSize = 1;
    const size_t planeBytes = static_cast<size_t>(planeCount) * 2 * band.stride;
    memory.assign(planeBytes + (withAttributes ? 2 * static_cast<size_t>(band.stride) : 0), fill);
    band.planes = memory.data();
    band.attributes = withAttributes ? memory.data() + planeBytes : nullptr;
    for (int32_t p = 0; p < planeCount; ++p) {
      band.rowValid[p][0] = 1;
      band.rowValid[p][1] = 1;
    }
    band.ink10Index = -1;
  }

  uint8_t At(int32_t plane, int32_t row, int32_t column) const {
    const int32_t r = band.rowsIdentical == 1 ? 0 : row;
    return memory[static_cast<size_t>((2 * plane + r) * band.stride + column)];
  }
  uint8_t Attribute(int32_t row, int32_t column) const {
    const int32_t r = band.rowsIdentical == 1 ? 0 : row;
    return static_cast<const uint8_t*>(band.attributes)[r * band.stride + column];
  }
};

// Two input rows of four channels, interleaved (pixelOffset 4) or planar (pixelOffset 1), 8- or
// 16-bit samples, with an attribute byte per pixel (or the caller's zero cell: stride 0).
struct InputFixture {
  int32_t width;
  int32_t sampleSize;
  bool planar;
  bool oneRow;
  int32_t attributeStride;
  std::vector<uint8_t> samples[2][4]; // planar: one array per channel; interleaved: [r][0] only
  std::vector<uint8_t> attributes[2];
  uint8_t zeroCell[2] = {0, 0};
  const uint8_t* table[8] = {};
  const uint8_t** cell = table;
  const uint8_t* attributeRows[2] = {};

  InputFixture(int32_t pixels, int32_t size = 1, bool isPlanar = false, bool isOneRow = false,
               int32_t attrStride = 1)
      : width(pixels), sampleSize(size), planar(isPlanar), oneRow(isOneRow), attributeStride(attrStride) {
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 4; ++c) {
        samples[r][c].assign(static_cast<size_t>(pixels) * size * (planar ? 1 : 4) + 8, 0);
      }
      attributes[r].assign(static_cast<size_t>(pixels) * (attrStride > 0 ? attrStride : 1) + 8, 0);
    }
    Reset();
  }

  int32_t PixelOffset() const { return planar ? 1 : 4; }

  uint8_t* Sample(int row, int channel, int32_t pixel) {
    if (oneRow) {
      row = 0;
    }
    if (planar) {
      return &samples[row][channel][static_cast<size_t>(pixel) * sampleSize];
    }
    return &samples[row][0][(static_cast<size_t>(pixel) * 4 + channel) * sampleSize];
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
  void SetPixel(int row, int32_t pixel, uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3) {
    Set(row, 0, pixel, c0);
    Set(row, 1, pixel, c1);
    Set(row, 2, pixel, c2);
    Set(row, 3, pixel, c3);
  }
  void SetAttribute(int row, int32_t pixel, uint8_t value) {
    attributes[oneRow ? 0 : row][static_cast<size_t>(pixel) * attributeStride] = value;
  }

  // A fresh row table for a call: row 1's entries repeat row 0's for one input row.
  const uint8_t*** Reset() {
    for (int r = 0; r < 2; ++r) {
      const int source = oneRow ? 0 : r;
      for (int c = 0; c < 4; ++c) {
        table[4 * r + c] = planar ? samples[source][c].data() : samples[source][0].data() + c * sampleSize;
      }
      attributeRows[r] = attributeStride == 0 ? zeroCell : attributes[source].data();
    }
    cell = table;
    return &cell;
  }
};

// The two LUT records of a call (class 1 may be the general one) and the kernel's argument list.
struct KernelCall {
  const PreparedLut* luts[64] = {};
  const uint32_t* auxTable = nullptr;
  uint32_t seed = 0x12345678u;
  int32_t factor = 2;
  int32_t rowsIdentical = -1; // -1: set from the input, as the caller does

  KernelCall(const LutFixture& general, const LutFixture* class1 = nullptr) {
    for (auto& entry : luts) {
      entry = general.lut.get();
    }
    if (class1 != nullptr) {
      luts[1] = class1->lut.get();
    }
  }

  void Run(SeparationKernel kernel, BandFixture& band, InputFixture& input, int32_t firstPixel, int32_t endPixel) {
    const uint8_t*** rows = input.Reset();
    band.band.rowsIdentical = rowsIdentical >= 0 ? rowsIdentical : (input.oneRow ? 1 : 0);
    kernel(luts, auxTable, &band.band, seed, input.PixelOffset(), input.sampleSize, factor, rows,
           input.attributeRows, input.attributeStride, firstPixel, endPixel);
  }
};

} // namespace halftone::testing

// The fixtures of the kernels with 16-bit ink planes: LUT records of 16-bit inks (4-D 32-point or
// 3-D 64-point, 16.16 input curves), user colour tables of 16-bit values, 16-bit bands and input
// rows of 3 or 4 channels whose intent values are bytes or 16-bit values.
namespace halftone::testing {

inline constexpr uint16_t kSentinel16 = 0xA5A5;

// A checked 16-bit PreparedLut: `channels` 4 (32 points per axis) or 3 (64), ceil(N / 2) words
// per node, ink 2w low and 2w + 1 high in word w; the curve v -> v x (P - 1) x 65536 / 255.
struct Lut16Fixture {
  int32_t channels;
  int32_t inkCount;
  std::vector<uint32_t> nodes;
  std::unique_ptr<PreparedLut> lut = std::make_unique<PreparedLut>();

  static int32_t Points(int32_t channels) { return channels == 4 ? 32 : 64; }
  static size_t NodeCount(int32_t channels) {
    const size_t p = static_cast<size_t>(Points(channels));
    return channels == 4 ? p * p * p * p : p * p * p;
  }
  uint32_t LastPosition() const { return static_cast<uint32_t>(Points(channels) - 1) << 16; }

  Lut16Fixture(int32_t c, int32_t n) : channels(c), inkCount(n), nodes(testkit::ZeroWords(NodeCount(c) * Words())) {
    std::memset(lut.get(), 0, sizeof(PreparedLut));
    lut->inputDimension = c;
    lut->denseLut = nodes.data();
    lut->denseGridCount = Points(c);
    lut->wordsPerPoint = Words();
    lut->elementSize = 2;
    for (int32_t v = 0; v < 256; ++v) {
      lut->preTable[v] = static_cast<uint32_t>(int64_t{v} * LastPosition() / 255);
    }
  }

  int32_t Words() const { return (inkCount + 1) / 2; }

  void SetInk(size_t node, int32_t ink, uint16_t value) {
    uint32_t& word = nodes[node * Words() + ink / 2];
    const int shift = 16 * (ink % 2);
    word = (word & ~(0xFFFFu << shift)) | uint32_t{value} << shift;
  }
  uint16_t Ink(size_t node, int32_t ink) const {
    return static_cast<uint16_t>(nodes[node * Words() + ink / 2] >> (16 * (ink % 2)));
  }
  void SetCurve(const std::function<uint32_t(int32_t)>& curve) {
    for (int32_t v = 0; v < 256; ++v) {
      lut->preTable[v] = curve(v);
    }
  }
};

// A user colour table of 256 entries of 16-bit values, entry K ink m = value(K, m).
inline std::vector<uint32_t> MakeAuxTable16(int32_t inkCount, const std::function<uint16_t(int32_t, int32_t)>& value) {
  const int32_t words = (inkCount + 1) / 2;
  std::vector<uint32_t> table(static_cast<size_t>(256 * words), 0);
  for (int32_t k = 0; k < 256; ++k) {
    for (int32_t m = 0; m < inkCount; ++m) {
      table[static_cast<size_t>(k * words + m / 2)] |= uint32_t{value(k, m)} << (16 * (m % 2));
    }
  }
  return table;
}

// A 16-bit band of N planes filled with the sentinel, both rows of every plane present.
struct Band16Fixture {
  std::vector<uint16_t> memory;
  BandBuffer band{};

  Band16Fixture(int32_t planeCount, int32_t width, bool withIntents, uint16_t fill = kSentinel16) {
    band.planeCount = planeCount;
    band.stride = (width + 4) / 4 * 4;
    band.sampleSize = 2;
    const size_t planeSamples = static_cast<size_t>(planeCount) * 2 * band.stride;
    memory.assign(planeSamples + (withIntents ? 2 * static_cast<size_t>(band.stride) : 0), fill);
    band.planes = memory.data();
    band.attributes = withIntents ? memory.data() + planeSamples : nullptr;
    for (int32_t p = 0; p < planeCount; ++p) {
      band.rowValid[p][0] = 1;
      band.rowValid[p][1] = 1;
    }
    band.ink10Index = -1;
  }

  uint16_t At(int32_t plane, int32_t row, int32_t column) const {
    const int32_t r = band.rowsIdentical == 1 ? 0 : row;
    return memory[static_cast<size_t>((2 * plane + r) * band.stride + column)];
  }
  uint16_t Intent(int32_t row, int32_t column) const {
    const int32_t r = band.rowsIdentical == 1 ? 0 : row;
    return static_cast<const uint16_t*>(band.attributes)[r * band.stride + column];
  }
};

// Two input rows of `channels` channels, interleaved or planar, 8- or 16-bit samples (values
// given on the sample's own scale), with an intent element per pixel `intentOffset` elements
// apart (0: the caller's zero cell).
struct Input16Fixture {
  int32_t channels;
  int32_t width;
  int32_t sampleSize;
  bool planar;
  bool oneRow;
  int32_t intentOffset;
  std::vector<uint8_t> samples[2][4];
  std::vector<uint8_t> intents[2];
  uint8_t zeroCell[2] = {0, 0};
  const uint8_t* table[8] = {};
  const uint8_t** cell = table;
  const uint8_t* intentRows[2] = {};

  Input16Fixture(int32_t c, int32_t pixels, int32_t size, bool isPlanar = false, bool isOneRow = false,
                 int32_t offset = 1)
      : channels(c), width(pixels), sampleSize(size), planar(isPlanar), oneRow(isOneRow), intentOffset(offset) {
    for (int r = 0; r < 2; ++r) {
      for (int ch = 0; ch < 4; ++ch) {
        samples[r][ch].assign(static_cast<size_t>(pixels) * size * (planar ? 1 : c) + 8, 0);
      }
      intents[r].assign(static_cast<size_t>(pixels) * (offset > 0 ? offset : 1) * size + 8, 0);
    }
    Reset();
  }

  int32_t PixelOffset() const { return planar ? 1 : channels; }

  uint8_t* Sample(int row, int channel, int32_t pixel) {
    const int r = oneRow ? 0 : row;
    if (planar) {
      return &samples[r][channel][static_cast<size_t>(pixel) * sampleSize];
    }
    return &samples[r][0][(static_cast<size_t>(pixel) * channels + channel) * sampleSize];
  }
  void Set(int row, int channel, int32_t pixel, uint32_t value) {
    uint8_t* s = Sample(row, channel, pixel);
    s[0] = static_cast<uint8_t>(value);
    if (sampleSize == 2) {
      s[1] = static_cast<uint8_t>(value >> 8);
    }
  }
  void SetIntent(int row, int32_t pixel, uint32_t value) {
    uint8_t* at = &intents[oneRow ? 0 : row][static_cast<size_t>(pixel) * intentOffset * sampleSize];
    at[0] = static_cast<uint8_t>(value);
    if (sampleSize == 2) {
      at[1] = static_cast<uint8_t>(value >> 8);
    }
  }

  const uint8_t*** Reset() {
    for (int r = 0; r < 2; ++r) {
      const int source = oneRow ? 0 : r;
      for (int ch = 0; ch < channels; ++ch) {
        table[channels * r + ch] =
            planar ? samples[source][ch].data() : samples[source][0].data() + static_cast<size_t>(ch) * sampleSize;
      }
      intentRows[r] = intentOffset == 0 ? zeroCell : intents[source].data();
    }
    cell = table;
    return &cell;
  }

  void Run(SeparationKernel kernel, const PreparedLut* const* luts, const uint32_t* aux, Band16Fixture& band,
           uint32_t seed, int32_t factor, int32_t firstPixel, int32_t endPixel) {
    const uint8_t*** rows = Reset();
    band.band.rowsIdentical = oneRow ? 1 : 0;
    kernel(luts, aux, &band.band, seed, PixelOffset(), sampleSize, factor, rows, intentRows, intentOffset, firstPixel,
           endPixel);
  }
};

} // namespace halftone::testing
