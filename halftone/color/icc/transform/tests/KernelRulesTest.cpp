// The kernels' shared rules on small fixtures: noise sequences, offsets, the Lab and mark rules,
// the repeat cache, node values at the grid's ends.
#include <gtest/gtest.h>

#include <tuple>

#include "EngineFixture.h"
#include "icc/transform/KernelDispatch.h"

namespace icc {
namespace {

using test::ClutSpec;
using test::EngineHolder;

// A CLUT whose every node holds `value` on every output.
std::vector<int32_t> Flat(int32_t nodes, int32_t outputs, int32_t value) {
  return std::vector<int32_t>(size_t(nodes * outputs), value);
}

TEST(KernelRules, NoiseSequenceOfANewEngine) {
  // A CLUT of 0 everywhere: the byte is (0 + d) >> 8 = 0; of 255 x 256: (65280 + d) >> 8 shows d.
  // Unsigned noise 0,128,0,128,0,128,0,130 and signed 0,-128,... (state 67977560 after 8 pixels).
  for (int32_t interp : {kInterpMultilinear, kInterpTetrahedral}) {
    for (int32_t outputs : {3, 4}) {
      EngineHolder h;
      ClutSpec spec;
      spec.interp = interp, spec.inBits = 16, spec.outputs = outputs, spec.grid = 2, spec.width = 8;
      spec.outLayout = outputs == 3 ? 0 : 7, spec.outStride = outputs;
      spec.inStride = 3;
      ASSERT_EQ(h.Create(spec, kEngineNoise, Flat(8, outputs, outputs == 3 ? 65152 : 65030)), 0);
      std::vector<uint16_t> in(24, 0);
      std::vector<uint8_t> out(size_t(8 * outputs));
      ASSERT_EQ(TransformLine(h.engine, 1, in.data(), out.data()), 0);
      EXPECT_EQ(h.engine->noiseState, 67977560u);
      // 65152 + d: unsigned 128 reaches 255; 65030 + d: signed -128 drops to 253.
      const int32_t unsignedWant[8] = {254, 255, 254, 255, 254, 255, 254, 255};
      const int32_t signedWant[8] = {254, 253, 254, 253, 254, 253, 254, 253};
      // Three samples in, four out: the last pixel is processed first (pixel number 0).
      for (int i = 0; i < 8; ++i) {
        const int p = outputs == 3 ? i : 7 - i;
        EXPECT_EQ(out[size_t(p * outputs)], outputs == 3 ? unsignedWant[i] : signedWant[i]) << interp << " " << i;
      }
    }
  }
  // The nearest node runs on to the second line: first value 154 (state 883708281, parity 1).
  EngineHolder h;
  ClutSpec spec;
  spec.interp = kInterpNearest, spec.grid = 2, spec.width = 8;
  ASSERT_EQ(h.Create(spec, 0), 0);
  std::vector<uint8_t> in(24, 0), out(24);
  ASSERT_EQ(TransformLine(h.engine, 1, in.data(), out.data()), 0);
  EXPECT_EQ(h.engine->noiseState, 67977560u);
  h.engine->layout.width = 1;
  ASSERT_EQ(TransformLine(h.engine, 1, in.data(), out.data()), 0);
  EXPECT_EQ(h.engine->noiseState, 883708281u);
  EXPECT_EQ(128u * 1 + (883708281u >> 25), 154u);
}

TEST(KernelRules, NearestNodeFollowsNoiseAndPosition) {
  // Input 255 on a 17-node axis: node 15 for noise 0..15, node 16 above. Node k holds k x 256.
  EngineHolder h;
  ClutSpec spec;
  spec.interp = kInterpNearest, spec.outputs = 1, spec.outLayout = 10, spec.outStride = 1, spec.width = 1;
  std::vector<int32_t> clut(17 * 17 * 17);
  for (size_t i = 0; i < clut.size(); ++i) clut[i] = int32_t(i % 17) * 256;
  ASSERT_EQ(h.Create(spec, 0, clut), 0);
  const uint8_t pixel[3] = {0, 0, 255};
  uint32_t noiseSeen[2] = {};
  for (int line = 0; line < 200; ++line) {
    const uint32_t next = h.engine->noiseState * 13u + 1u;
    const uint32_t noise = 128u * uint32_t(h.engine->lineCount & 1) + (next >> 25);
    uint8_t out = 0;
    ASSERT_EQ(TransformLine(h.engine, 1, pixel, &out), 0);
    EXPECT_EQ(out, noise < 16 ? 15 : 16) << noise;
    noiseSeen[noise < 16] += 1;
  }
  EXPECT_GT(noiseSeen[0], 0u);
}

TEST(KernelRules, OffsetsLabRuleAndMark) {
  struct Case {
    int32_t interp, inBits, outputs, outLayout, labEncoding;
    int32_t value;
    int32_t want;
    int32_t inputs = 3;
  };
  const Case cases[] = {
      {kInterpMultilinear, 8, 3, 0, 4, 32768, 128},   {kInterpMultilinear, 8, 3, 0, 4, 65535, 255},
      {kInterpMultilinear, 8, 3, 6, 4, 33023, 128},   {kInterpMultilinear, 8, 3, 6, 4, 33024, 129},
      {kInterpMultilinear, 8, 3, 6, 2, 33023, 129},   {kInterpMultilinear, 16, 3, 0, 4, 127, 0},
      {kInterpMultilinear, 16, 3, 0, 4, 128, 1},      {kInterpMultilinear, 16, 3, 6, 4, 255, 0},
      {kInterpMultilinear, 16, 3, 6, 4, 256, 1},      {kInterpMultilinear, 16, 6, 14, 4, 255, 0, 4},
      {kInterpMultilinear, 16, 6, 14, 4, 256, 1, 4},  {kInterpMultilinear, 16, 6, 14, 4, 127, 0},
      {kInterpMultilinear, 16, 6, 14, 4, 128, 1},     {kInterpTetrahedral, 8, 3, 6, 4, 32896, 128},
      {kInterpTetrahedral, 8, 3, 6, 2, 32896, 129},   {kInterpTetrahedral, 8, 3, 0, 4, 32896, 129},
      {kInterpNearest, 8, 3, 0, 4, 127, 0},           {kInterpNearest, 8, 3, 0, 4, 128, 1},
      {kInterpNearest, 8, 3, 0, 4, 65535, 255},
      // 16-bit input, three outputs, noise off: version-4 Lab truncates, version-2 Lab rounds.
      {kInterpMultilinear, 16, 3, 6, 2, 128, 1},      {kInterpMultilinear, 16, 3, 6, 4, 255, 0, 4},
      {kInterpMultilinear, 16, 3, 6, 2, 128, 1, 4},   {kInterpMultilinear, 16, 3, 0, 4, 128, 1, 4},
      {kInterpTetrahedral, 16, 3, 6, 4, 255, 0},      {kInterpTetrahedral, 16, 3, 6, 4, 256, 1},
      {kInterpTetrahedral, 16, 3, 6, 2, 128, 1},      {kInterpTetrahedral, 16, 3, 0, 4, 128, 1},
  };
  for (const Case& c : cases) {
    EngineHolder h;
    ClutSpec spec;
    spec.interp = c.interp, spec.inBits = c.inBits, spec.outputs = c.outputs, spec.grid = 2, spec.width = 1;
    spec.outLayout = c.outLayout, spec.outStride = c.outputs;
    spec.inputs = c.inputs, spec.inLayout = c.inputs == 4 ? 7 : 0, spec.inStride = c.inputs;
    ASSERT_EQ(h.Create(spec, 0, Flat(1 << c.inputs, c.outputs, c.value)), 0);
    h.engine->setup.labEncoding = c.labEncoding;
    uint16_t in[4] = {1000, 2000, 3000, 4000};
    uint8_t in8[4] = {10, 20, 30, 40};
    uint8_t out[16] = {};
    ASSERT_EQ(TransformLine(h.engine, 1, c.inBits == 8 ? static_cast<void*>(in8) : in, out), 0);
    EXPECT_EQ(out[0], c.want) << c.interp << " value " << c.value << " layout " << c.outLayout;
  }
  // Mark: 100 or less becomes 0, above 255; -1, a clear flag or noise leave the byte.
  for (int32_t interp : {kInterpMultilinear, kInterpTetrahedral}) {
    for (const auto& [value, flags, mark, want] :
         std::vector<std::tuple<int32_t, uint32_t, int32_t, int32_t>>{{100 * 256, kEngineMark, 100, 0},
                                                                     {101 * 256, kEngineMark, 100, 255},
                                                                     {101 * 256, kEngineMark, -1, 101},
                                                                     {101 * 256, 0, 100, 101}}) {
      EngineHolder h;
      ClutSpec spec;
      spec.interp = interp, spec.outputs = 1, spec.outLayout = 10, spec.outStride = 1, spec.grid = 2, spec.width = 1;
      ASSERT_EQ(h.Create(spec, flags, Flat(8, 1, value - 128)), 0);
      h.engine->setup.markValue = mark;
      const uint8_t in[3] = {1, 2, 3};
      uint8_t out = 0;
      ASSERT_EQ(TransformLine(h.engine, 1, in, &out), 0);
      EXPECT_EQ(out, want) << interp << " " << value << " " << mark;
    }
  }
}

TEST(KernelRules, GridEndsAndNodesGiveNodeSamples) {
  for (int32_t interp : {kInterpMultilinear, kInterpTetrahedral}) {
    for (int32_t inBits : {8, 16}) {
      for (int32_t inputs : {3, 4}) {
        if (interp == kInterpTetrahedral && inputs == 4) continue;
        EngineHolder h;
        ClutSpec spec;
        spec.interp = interp, spec.inBits = inBits, spec.outBits = 16, spec.inputs = inputs, spec.grid = 5;
        spec.inLayout = inputs == 3 ? 0 : 7, spec.inStride = inputs;
        spec.width = 3;
        ASSERT_EQ(h.Create(spec, 0), 0);
        const uint32_t top = inBits == 8 ? 255 : 65535, node2 = inBits == 8 ? 128 : 32768;
        std::vector<uint16_t> in16(size_t(3 * inputs));
        std::vector<uint8_t> in8(size_t(3 * inputs));
        for (int c = 0; c < inputs; ++c) {
          in16[size_t(c)] = 0, in16[size_t(inputs + c)] = uint16_t(top), in16[size_t(2 * inputs + c)] = uint16_t(node2);
          in8[size_t(c)] = 0, in8[size_t(inputs + c)] = uint8_t(top), in8[size_t(2 * inputs + c)] = uint8_t(node2);
        }
        uint16_t out[9] = {};
        ASSERT_EQ(TransformLine(h.engine, 1, inBits == 8 ? static_cast<void*>(in8.data()) : in16.data(), out), 0);
        const size_t last = h.clut.size() - 3;
        size_t middle = 0;
        for (int c = 0; c < inputs; ++c) middle = middle * 5 + 2;
        for (int j = 0; j < 3; ++j) {
          EXPECT_EQ(out[j], h.clut[size_t(j)]);
          EXPECT_EQ(out[3 + j], h.clut[last + size_t(j)]);
          EXPECT_EQ(out[6 + j], h.clut[middle * 3 + size_t(j)]) << interp << inBits << inputs;
        }
      }
    }
  }
}

TEST(KernelRules, RepeatCacheAndFullScale) {
  // Identical 8-bit pixels: copied outputs equal converted ones; 16-bit full-scale corners stay 65535.
  EngineHolder h;
  ClutSpec spec;
  spec.outBits = 16, spec.width = 6;
  ASSERT_EQ(h.Create(spec, 0), 0);
  const uint8_t in[18] = {9, 200, 77, 9, 200, 77, 9, 200, 77, 9, 200, 77, 9, 200, 77, 9, 200, 77};
  uint16_t out[18] = {};
  ASSERT_EQ(TransformLine(h.engine, 1, in, out), 0);
  EXPECT_STREQ(SelectKernel(*h.engine).name, "Multilinear8to16_In3Out3");
  for (int p = 1; p < 6; ++p) {
    for (int j = 0; j < 3; ++j) EXPECT_EQ(out[p * 3 + j], out[j]);
  }
  ClutSpec wide;
  wide.inBits = wide.outBits = 16, wide.grid = 3, wide.width = 1;
  ASSERT_EQ(h.Create(wide, 0, Flat(27, 3, 65535)), 0);
  const uint16_t pixel[3] = {12345, 54321, 33333};
  uint16_t result[3] = {};
  ASSERT_EQ(TransformLine(h.engine, 1, pixel, result), 0);
  EXPECT_EQ(result[0], 65535);
}

TEST(KernelRules, OneInputRowsAndInterpolatedRows) {
  // 16-bit rows: ClutLookup16to8_In1Out3 writes the high byte (511 -> 1), the n member rounds (2).
  std::vector<int32_t> rows(65536 * 6, 511);
  for (int32_t outputs : {3, 6}) {
    EngineHolder h;
    ClutSpec spec;
    spec.inBits = 16, spec.inputs = 1, spec.outputs = outputs, spec.grid = 65536, spec.inLayout = 10;
    spec.inStride = 1, spec.outLayout = outputs == 3 ? 0 : 14, spec.outStride = outputs, spec.width = 1;
    ASSERT_EQ(h.Create(spec, 0, std::vector<int32_t>(rows.begin(), rows.begin() + 65536 * outputs)), 0);
    const uint16_t x = 4321;
    uint8_t out[6] = {};
    ASSERT_EQ(TransformLine(h.engine, 1, &x, out), 0);
    EXPECT_EQ(out[0], outputs == 3 ? 1 : 2);
  }
  // A one-input CLUT of 17 rows with 8-bit input interpolates between rows, never past the last.
  EngineHolder h;
  ClutSpec spec;
  spec.inputs = 1, spec.outputs = 1, spec.grid = 17, spec.inLayout = 10, spec.inStride = 1;
  spec.outLayout = 10, spec.outStride = 1, spec.outBits = 16, spec.width = 3;
  std::vector<int32_t> ramp(17);
  for (int k = 0; k < 17; ++k) ramp[size_t(k)] = k * 4096;
  ASSERT_EQ(h.Create(spec, 0, ramp), 0);
  const uint8_t in[3] = {0, 8, 255};
  uint16_t out[3] = {};
  ASSERT_EQ(TransformLine(h.engine, 1, in, out), 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_NEAR(out[1], 2048, 10);
  EXPECT_EQ(out[2], 65535);
}

// With an XRGB input the three-input kernels read neither the extra sample nor, with an RGBX
// output, write the output's: changing every extra sample changes nothing, and the output's
// stays as it was.
TEST(KernelRules, ExtraSamplesAreNeitherReadNorWritten) {
  const int32_t depths[4][2] = {{8, 8}, {8, 16}, {16, 8}, {16, 16}};
  for (int32_t interp : {kInterpMultilinear, kInterpTetrahedral, kInterpNearest}) {
    for (const auto& d : depths) {
      for (uint32_t flags : {0u, kEngineNoise}) {
        EngineHolder h;
        ClutSpec spec;
        spec.interp = interp, spec.inBits = d[0], spec.outBits = d[1], spec.grid = 9, spec.width = 29;
        spec.inLayout = 2, spec.inStride = 4, spec.outLayout = 4, spec.outStride = 4;
        ASSERT_EQ(h.Create(spec, flags), 0);
        const KernelSelection s = SelectKernel(*h.engine);
        ASSERT_EQ(s.code, 0);
        const size_t inSample = d[0] / 8, outSample = d[1] / 8;
        std::vector<uint8_t> in = test::RandomLine(size_t(h.layout.input.lineBytes), uint32_t(d[0] + d[1] + interp));
        std::vector<uint8_t> other = in;
        for (size_t p = 0; p < size_t(spec.width); ++p)
          for (size_t b = 0; b < inSample; ++b) other[p * 4 * inSample + b] ^= 0x5A; // XRGB: extra sample first
        std::vector<uint8_t> first(size_t(h.layout.output.lineBytes), 0xA5), second(first);
        const uint32_t state = h.engine->noiseState;
        ASSERT_EQ(s.function(h.engine, in.data(), first.data()), 0);
        h.engine->noiseState = state;
        ASSERT_EQ(s.function(h.engine, other.data(), second.data()), 0);
        EXPECT_EQ(first, second) << s.name;
        for (size_t p = 0; p < size_t(spec.width); ++p)
          for (size_t b = 0; b < outSample; ++b) ASSERT_EQ(first[(p * 4 + 3) * outSample + b], 0xA5) << s.name << " pixel " << p;
      }
    }
  }
}

} // namespace
} // namespace icc
