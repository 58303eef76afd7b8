// Matrix-shaper members on identity tables: exact results, the 8-bit reductions and noise.
#include <gtest/gtest.h>

#include <vector>

#include "icc/transform/KernelDispatch.h"
#include "icc/transform/TransformEngine.h"

namespace icc {
namespace {

struct Shaper {
  std::vector<std::vector<uint16_t>> in, out;
  uint16_t* inPointers[3];
  uint16_t* outPointers[3];
  IccFraction matrix[9] = {{1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}};
  TransformEngine* engine = nullptr;

  Shaper(int32_t inBits, int32_t outBits, int32_t width, int32_t inLayout, int32_t inStride, int32_t outLayout,
         int32_t outStride, uint32_t flags) {
    for (int c = 0; c < 3; ++c) {
      in.emplace_back(size_t(1) << inBits);
      for (size_t j = 0; j < in.back().size(); ++j) in.back()[j] = uint16_t(inBits == 8 ? j * 257 : j);
      out.emplace_back(65536);
      for (size_t j = 0; j < 65536; ++j) out.back()[j] = uint16_t(j);
      inPointers[c] = in.back().data();
      outPointers[c] = out.back().data();
    }
    EngineSetup setup{};
    setup.mode = kEngineModeShaper;
    setup.labEncoding = 4;
    setup.shaperInCurve = {1, 0, 3, inBits, 16, inPointers};
    setup.shaperOutCurve = {1, 0, 3, 16, 16, outPointers};
    setup.rows = setup.cols = 3;
    setup.matrix = matrix;
    LineLayout layout{width, 1, {inBits, width * inStride * inBits / 8, inLayout, inStride, inBits == 8 ? 0 : 2},
                      {outBits, width * outStride * outBits / 8, outLayout, outStride, outBits == 8 ? 0 : 2}};
    EXPECT_EQ(CreateTransformEngine(setup, &layout, flags, &engine), 0);
  }
  ~Shaper() { FreeTransformEngine(engine); }
};

TEST(ShaperKernel, IdentityTablesAndReductions) {
  Shaper wide(16, 16, 2, 0, 3, 0, 3, 0);
  EXPECT_EQ(wide.engine->shaper.shift, 14);
  EXPECT_EQ(wide.engine->shaper.matrix[0][0], 16384);
  const uint16_t px[6] = {0, 12345, 65535, 32768, 1, 54321};
  uint16_t got[6] = {};
  ASSERT_EQ(TransformLine(wide.engine, 1, px, got), 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], px[i]);

  // 8 to 8: v = 257 i, byte (257 i + 128) >> 8: i below 128, i + 1 from 128 to 254, 255 at 255.
  Shaper narrow(8, 8, 4, 0, 3, 0, 3, 0);
  const uint8_t in8[12] = {100, 127, 128, 200, 254, 255, 0, 1, 2, 3, 4, 5};
  uint8_t out8[12] = {};
  ASSERT_EQ(TransformLine(narrow.engine, 1, in8, out8), 0);
  EXPECT_EQ(out8[0], 100);
  EXPECT_EQ(out8[1], 127);
  EXPECT_EQ(out8[2], 129);
  EXPECT_EQ(out8[3], 201);
  EXPECT_EQ(out8[4], 255);
  EXPECT_EQ(out8[5], 255);

  // 16 to 8 without noise: 0xFF7F -> 255, 128 x 256 + 127 -> 128.
  Shaper reduce(16, 8, 1, 0, 3, 0, 3, 0);
  const uint16_t values[3] = {0xFF7F, 128 * 256 + 127, 0};
  uint8_t bytes[3] = {};
  ASSERT_EQ(TransformLine(reduce.engine, 1, values, bytes), 0);
  EXPECT_EQ(bytes[0], 255);
  EXPECT_EQ(bytes[1], 128);
}

TEST(ShaperKernel, OrderDirectionAndNoise) {
  // BGR in, RGB out: channel 0 is read from sample 2 and written to sample 0.
  Shaper swap(8, 8, 1, 1, 3, 0, 3, 0);
  const uint8_t bgr[3] = {10, 20, 30};
  uint8_t rgb[3] = {};
  ASSERT_EQ(TransformLine(swap.engine, 1, bgr, rgb), 0);
  EXPECT_EQ(rgb[0], 30);
  EXPECT_EQ(rgb[2], 10);
  // Three samples in, four out (RGBX): last pixel first, so the noise of pixel 0 lands on the last.
  Shaper noisy(16, 8, 2, 0, 3, 4, 4, kEngineNoise);
  const uint16_t in[6] = {0x1000, 0x1000, 0x1000, 0x1000, 0x1000, 0x1000};
  uint8_t out[8] = {};
  ASSERT_EQ(TransformLine(noisy.engine, 1, in, out), 0);
  EXPECT_EQ(out[4], (0x1000 + 0) >> 8);   // pixel number 0: s = 1, n = 0
  EXPECT_EQ(out[0], (0x1000 + 128) >> 8); // pixel number 1: s = 14, n = 128
  EXPECT_EQ(noisy.engine->noiseState, 14u);
  // A coefficient whose product passes 65535 clamps before the output table.
  Shaper big(16, 16, 1, 0, 3, 0, 3, 0);
  big.matrix[0] = {3, 1};
  TransformEngine* e = nullptr;
  EngineSetup setup = big.engine->setup;
  LineLayout layout = big.engine->layout;
  ASSERT_EQ(CreateTransformEngine(setup, &layout, 0, &e), 0);
  const uint16_t px[3] = {40000, 0, 0};
  uint16_t got[3] = {};
  ASSERT_EQ(TransformLine(e, 1, px, got), 0);
  EXPECT_EQ(got[0], 65535);
  FreeTransformEngine(e);
}

} // namespace
} // namespace icc
