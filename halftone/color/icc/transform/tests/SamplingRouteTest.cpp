// The converter's path: a pipeline sampled by EvaluateStages into 17^3, 33^3 (adaptive node
// positions) and 17^4 CLUTs, then run by the route's multilinear engines at 8 and 16 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "icc/transform/KernelDispatch.h"
#include "icc/transform/PipelineSampling.h"
#include "icc/transform/TransformEngine.h"

namespace icc {
namespace {

// One curve record of `channels` identity (or gamma) tables of 256 entries.
struct CurvePipeline {
  std::vector<std::vector<int32_t>> tables;
  std::vector<int32_t*> pointers;
  std::vector<int32_t> counts;
  IccStageRecord record{};
  IccStageList list{};

  CurvePipeline(int32_t space, int32_t channels, double gamma = 1.0) {
    for (int32_t c = 0; c < channels; ++c) {
      tables.emplace_back(256);
      for (int j = 0; j < 256; ++j) tables.back()[size_t(j)] = int32_t(std::lround(std::pow(j / 255.0, gamma) * 65535));
    }
    for (auto& t : tables) pointers.push_back(t.data());
    counts.assign(size_t(channels), 256);
    record.type = kIccStageCurves;
    record.inputSpace = record.outputSpace = space;
    record.majorVersion = 4;
    record.valueKind = 2, record.bits = 16, record.channels = channels, record.interpretation = 0;
    record.entryCounts = counts.data();
    record.tables = pointers.data();
    list = {1, &record};
  }
};

// An engine over a sampled CLUT, as the profile route's context builds it (interp 2).
int32_t RouteEngine(const SampledClut& clut, int32_t** positions, int32_t bits, TransformEngine** out) {
  EngineSetup setup{};
  setup.mode = kEngineModeClut;
  setup.markValue = -1;
  setup.labEncoding = 4;
  setup.clutClass = 2;
  setup.interp = kInterpMultilinear;
  setup.inChannels = clut.inputs;
  setup.gridSize = clut.gridSizes;
  setup.positionBits = 16;
  setup.outChannels = clut.outputs;
  setup.nodePositions = positions;
  setup.clutSamples = clut.values;
  const int32_t layoutCode = clut.inputs == 4 ? kLayoutCmyk : 0;
  const int32_t width = 40;
  const int32_t bytes = bits / 8;
  LineLayout layout{width, 1, {bits, width * clut.inputs * bytes, layoutCode, clut.inputs, bits == 8 ? 0 : 2},
                    {bits, width * clut.outputs * bytes, layoutCode, clut.outputs, bits == 8 ? 0 : 2}};
  return CreateTransformEngine(setup, &layout, 0, out);
}

// Runs node inputs (the grid's own positions) through the engine: they come back unchanged.
void ExpectNodesReturn(const SampledClut& clut, int32_t** positions, int32_t bits, const char* member) {
  TransformEngine* engine = nullptr;
  ASSERT_EQ(RouteEngine(clut, positions, bits, &engine), 0);
  EXPECT_STREQ(SelectKernel(*engine).name, member);
  const int32_t n = clut.inputs, g = clut.gridSizes[0];
  std::vector<uint16_t> in16(size_t(40 * n)), out16(in16.size());
  std::vector<uint8_t> in8(in16.size()), out8(in16.size());
  std::vector<uint32_t> expect(in16.size());
  for (int32_t p = 0; p < 40; ++p) {
    for (int32_t c = 0; c < n; ++c) {
      const int32_t node = (p * (c + 3) + c) % g;
      int32_t position16 = positions ? positions[c][node] : (node == g - 1 ? 65535 : node * 65536 / (g - 1));
      if (bits == 8) {
        // 8-bit inputs on nodes: the node's 8-bit position.
        const int32_t position8 = positions ? (node == g - 1 ? 255 : positions[c][node] >> 8)
                                            : (node == g - 1 ? 255 : int32_t(std::trunc(node * 256.0 / (g - 1) + 0.5)));
        in8[size_t(p * n + c)] = uint8_t(position8);
        expect[size_t(p * n + c)] = uint32_t(position8);
      } else {
        in16[size_t(p * n + c)] = uint16_t(position16);
        expect[size_t(p * n + c)] = uint32_t(position16);
      }
    }
  }
  if (bits == 8) {
    ASSERT_EQ(TransformLine(engine, 1, in8.data(), out8.data()), 0);
    for (size_t i = 0; i < out8.size(); ++i) EXPECT_EQ(out8[i], expect[i]) << member << " sample " << i;
  } else {
    ASSERT_EQ(TransformLine(engine, 1, in16.data(), out16.data()), 0);
    for (size_t i = 0; i < out16.size(); ++i) EXPECT_NEAR(out16[i], expect[i], 1) << member << " sample " << i;
  }
  FreeTransformEngine(engine);
}

TEST(SamplingRoute, IdentityOnUniformGridsReturnsNodes) {
  const struct {
    int32_t space, channels, grid;
    const char *member8, *member16;
  } cases[] = {{kIccSpaceRgb, 3, 17, "Multilinear8to8_In3Out3", "Multilinear16to16_In3Out3"},
               {kIccSpaceCmyk, 4, 17, "Multilinear8to8_In4Out4", "Multilinear16to16_In4Out4"}};
  for (const auto& c : cases) {
    CurvePipeline pipeline(c.space, c.channels);
    const std::vector<int32_t> grids(size_t(c.channels), c.grid);
    SamplingPlan plan{kGridUniform, 2, 16, grids.data(), {}};
    SampledClut clut{};
    ASSERT_EQ(EvaluateStages(plan, pipeline.list, kEvalLine, &clut, 0), 0);
    EXPECT_EQ(clut.outputs, c.channels);
    EXPECT_EQ(clut.gridSizes[0], c.grid);
    // Node k of a 17 grid sits at k x 2^24: the identity stores k x 4096, the last node 65535.
    EXPECT_EQ(clut.values[c.channels - 1], 0);
    EXPECT_EQ(clut.values[2 * c.channels - 1], 4096);
    EXPECT_EQ(clut.values[size_t(clut.gridSizes[0]) * 0 + size_t(16 * c.channels + c.channels - 1)], 65535);
    ExpectNodesReturn(clut, nullptr, 8, c.member8);
    ExpectNodesReturn(clut, nullptr, 16, c.member16);
    EXPECT_EQ(FreeStageData(&clut), 0);
    EXPECT_EQ(FreeStageData(&clut), kIccBadStage);
  }
}

TEST(SamplingRoute, AdaptivePositionsOf33AndTheirEngine) {
  CurvePipeline pipeline(kIccSpaceRgb, 3, 2.2);
  const int32_t grids[3] = {33, 33, 33};
  InputTableSet tables{};
  ASSERT_EQ(BuildAdaptiveInputTables({2, 16, grids}, pipeline.list, &tables), 0);
  ASSERT_EQ(tables.channels, 3);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(tables.tables[c][0], 0);
    EXPECT_EQ(tables.tables[c][32], 0xFFFF);
    for (int k = 1; k < 33; ++k) EXPECT_GT(tables.tables[c][k], tables.tables[c][k - 1]);
    for (int k = 0; k < 32; ++k) EXPECT_EQ(tables.tables[c][k] & 0xFF, 0); // 8-bit positions << 8
  }
  // The gamma response rises slowly at the dark end: nodes crowd where it changes fastest.
  EXPECT_NE(tables.tables[0][16], 128 << 8);
  SamplingPlan plan{kGridTabled, 2, 16, nullptr, tables};
  CurvePipeline identity(kIccSpaceRgb, 3);
  SampledClut clut{};
  ASSERT_EQ(EvaluateStages(plan, identity.list, kEvalLine | kEvalGrayAxis, &clut, 0), 0);
  // On its nodes the identity sample is the node position itself (p << 8, last 0xFFFF).
  for (int k = 0; k < 33; ++k) EXPECT_EQ(clut.values[size_t(k * 3 + 2)], tables.tables[2][k]) << k;
  ExpectNodesReturn(clut, tables.tables, 8, "Multilinear8to8_In3Out3");
  ExpectNodesReturn(clut, tables.tables, 16, "Multilinear16to16_In3Out3");
  FreeStageData(&clut);
  FreeInputTables(&tables);
}

TEST(SamplingRoute, GridsOptionsAndRefusals) {
  CurvePipeline pipeline(kIccSpaceRgb, 3);
  SampledClut clut{};
  // A grid of 66 puts its last node at 65 x trunc(2^28 / 65) = 2^28 - 16.
  const int32_t big[3] = {66, 2, 2};
  SamplingPlan plan{kGridUniform, 2, 16, big, {}};
  ASSERT_EQ(EvaluateStages(plan, pipeline.list, kEvalLine, &clut, 0), 0);
  EXPECT_NEAR(clut.values[size_t(65 * 4 * 3)], ((int64_t(1) << 28) - 16 + 2048) >> 12, 1);
  FreeStageData(&clut);
  // Lab output reports space 2 with three outputs; the gamut distance one output of space 0.
  ASSERT_EQ(EvaluateStages(plan, pipeline.list, kEvalLine | kEvalLabOut, &clut, 0), 0);
  EXPECT_EQ(clut.outputSpace, kIccSpaceLab);
  EXPECT_EQ(clut.outputs, 3);
  FreeStageData(&clut);
  ASSERT_EQ(EvaluateStages(plan, pipeline.list, kEvalNonNegative, &clut, 0), 0);
  EXPECT_EQ(clut.outputSpace, kIccSpaceGray);
  EXPECT_EQ(clut.outputs, 1);
  EXPECT_EQ(clut.values[0], 0); // identity: no distance
  FreeStageData(&clut);
  // Every input needs two nodes; too many nodes are refused before anything is allocated.
  const int32_t single[3] = {17, 1, 17};
  plan.gridSizes = single;
  EXPECT_EQ(EvaluateStages(plan, pipeline.list, kEvalLine, &clut, 0), kIccBadStage);
  const int32_t huge[3] = {66000, 66000, 66000};
  plan.gridSizes = huge;
  EXPECT_EQ(EvaluateStages(plan, pipeline.list, kEvalLine, &clut, 0), kIccEngine1800);
  plan.gridKind = 3;
  EXPECT_EQ(EvaluateStages(plan, pipeline.list, kEvalLine, &clut, 0), kIccBadStage);
  EXPECT_EQ(clut.data, nullptr);
}

TEST(SamplingRoute, GridNodePlacement) {
  int32_t identity[256], positions[33];
  for (int j = 0; j < 256; ++j) identity[j] = j * 257;
  ASSERT_EQ(PlaceGridNodes(17, identity, positions), 0);
  for (int k = 0; k < 17; ++k) EXPECT_NEAR(positions[k], std::min(255, 16 * k), 1) << k;
  ASSERT_EQ(PlaceGridNodes(2, identity, positions), 0);
  EXPECT_EQ(positions[1], 255);
  UniformGridNodes(33, positions);
  EXPECT_EQ(positions[1], 8);
  EXPECT_EQ(positions[32], 255);
  int32_t marked[5] = {9, 3, 3, 256, 1};
  SortNodePositions(256, 5, marked);
  EXPECT_EQ(marked[0], 1);
  EXPECT_EQ(marked[1], 3);
  EXPECT_EQ(marked[2], 9);
  EXPECT_EQ(marked[3], 256);
  // A steep step crowds neighbours together: the thinned node comes back in the widest gap.
  int32_t steep[256];
  for (int j = 0; j < 256; ++j) steep[j] = j < 128 ? j * 20 : std::min(65535, 2560 + (j - 128) * 500);
  ASSERT_EQ(PlaceGridNodes(9, steep, positions), 0);
  for (int k = 1; k < 9; ++k) EXPECT_GT(positions[k], positions[k - 1]);
  EXPECT_EQ(positions[8], 255);
}

TEST(SamplingRoute, GrayAxisCorrectionKeepsANeutralDiagonal) {
  // A 3-point RGB CLUT whose diagonal is gray but whose off-diagonal corners are uneven.
  std::vector<int32_t> values(27 * 3);
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      for (int c = 0; c < 3; ++c) {
        int32_t* v = values.data() + ((a * 3 + b) * 3 + c) * 3;
        v[0] = std::min(65535, a * 32768 + b * 3000);
        v[1] = std::min(65535, b * 32768 + c * 1000);
        v[2] = std::min(65535, c * 32768);
        if (a == b && b == c) v[0] = v[1] = v[2] = a * 32768 > 65535 ? 65535 : a * 32768;
      }
    }
  }
  int32_t grid[3] = {3, 3, 3};
  SampledClut clut{};
  clut.inputs = 3, clut.outputs = 3, clut.gridSizes = grid, clut.values = values.data();
  ASSERT_EQ(NeutralizeGrayAxis(clut), 0);
  auto node = [&](int a, int b, int c) { return values.data() + ((a * 3 + b) * 3 + c) * 3; };
  // The corners of the diagonal cells are stored back at 8-bit precision.
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      for (int c = 0; c < 3; ++c) {
        if (std::max({a, b, c}) - std::min({a, b, c}) > 1) continue;
        for (int ch = 0; ch < 3; ++ch) {
          const int32_t v = node(a, b, c)[ch];
          EXPECT_TRUE(v == 0xFFFF || v % 256 == 0) << v;
        }
      }
    }
  }
  // The two triples of the first diagonal cell now have equal channel sums.
  const int first[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  int32_t sums[3] = {};
  for (const auto& f : first) {
    for (int ch = 0; ch < 3; ++ch) sums[ch] += node(f[0], f[1], f[2])[ch] >> 8;
  }
  EXPECT_NEAR(sums[0], sums[1], 1);
  EXPECT_NEAR(sums[1], sums[2], 1);
}

} // namespace
} // namespace icc
