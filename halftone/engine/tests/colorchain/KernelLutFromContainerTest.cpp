// A parsed CMYK container through the double-gamma curves into the dense kernel LUT: the
// builder's table is near the identity, so every dense point is near its positions, and the
// no-ink corner stays without ink.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "ColorChainCurves.h"
#include "EngineResources.h"
#include "KernelLut.h"
#include "testkit/EngineCallbacks.h"
#include "testkit/EngineResources.h"

namespace halftone {
namespace {

// Parses container bytes into a LutSet, copies its fields by hand into a KernelLutContext, and
// builds the curves and coordinate table that BuildKernelLut needs. The build writes the dense
// positions it used into the dense array, and the check reads them back as the expected outputs.
// Everything taken from the pool is read before DestroyPool.
TEST(KernelLutFromContainerTest, CmykContainerGivesNearIdentityDenseLut) {
  testkit::EngineResourceHost host;
  EngineCallbackSet cb = host.Callbacks();
  EnginePool* pool = CreatePool(cb.alloc, cb.free, reinterpret_cast<void*>(cb.memsetFn));
  const testkit::LutContainerSpec spec;
  const std::vector<uint8_t> bytes = testkit::LutContainer(spec);
  DenseGridPositions none{};
  none.count = -1;
  const LutSet* set = ParseLutSet(ResourceBytes{bytes.data(), static_cast<uint32_t>(bytes.size())}, none,
                                  ParserCallbacks{cb.strncmpFn, cb.memcmpFn, cb.atoiFn}, pool);
  ASSERT_NE(set, nullptr);
  ASSERT_TRUE(set->clut.present);
  const int32_t g = set->clut.grid;
  KernelLutContext ctx{};
  ctx.sourceLut = set->clut.data;
  ctx.sourceGridCount = g;
  // BuildGridCoordinateTable takes int32_t positions, so the container's grid table is widened
  // here first.
  std::vector<int32_t> positions(static_cast<size_t>(g));
  for (int32_t i = 0; i < g; ++i) positions[static_cast<size_t>(i)] = set->clut.gridTable[i];
  ctx.outputCount = set->clut.channels;
  ctx.dimension = set->clut.dimension;
  ctx.gamma = set->gama;
  ctx.blankInk = -1;
  ctx.gridScale = kGridScaleOne;
  for (int32_t i = 0; i < kMaxLutOutputs; ++i) ctx.inkCodes[i] = i < ctx.outputCount ? set->clut.channelCodes[i] : -1;
  ctx.neutralAxisMode = set->mode;
  int32_t c[256], v[257], t[257], dense[256];
  ASSERT_EQ(DoubleGammaCurve(c, set->cdbg0, set->cdbg255), 0);
  ASSERT_EQ(InverseDoubleGammaCurve(v, set->cdbg0, set->cdbg255), 0);
  ASSERT_EQ(BuildGridCoordinateTable(t, 1, g, positions.data()), 0);
  const uint32_t* lut = BuildKernelLut(&ctx, nullptr, 1, c, v, t, 32, dense, nullptr, pool, nullptr);
  ASSERT_NE(lut, nullptr);
  EXPECT_EQ(lut[0], 0u); // no input, no ink
  const int64_t n = 32;
  int worst = 0;
  // The step 13 shares no factor with 32, so the samples still reach every index of the fastest
  // axis.
  for (int64_t p = 0; p < n * n * n * n; p += 13) {
    // The first axis varies slowest: p is a four-digit number in base 32, and each digit picks a
    // dense position.
    const int32_t axis[4] = {dense[p / (n * n * n)], dense[(p / (n * n)) % n], dense[(p / n) % n], dense[p % n]};
    for (int k = 0; k < 4; ++k) {
      // Outputs 1 and 2 trade places in the word: from the low byte up, the order is 0, 2, 1, 3.
      static constexpr int kShift[4] = {0, 16, 8, 24};
      const int got = static_cast<int>((lut[p] >> kShift[k]) & 0xFF);
      worst = std::max(worst, std::abs(got - axis[k]));
    }
  }
  EXPECT_LE(worst, 1);
  DestroyPool(pool);
}

} // namespace
} // namespace halftone
