// Engine creation, its tables and the per-line frame around the kernels.
#include <gtest/gtest.h>

#include <cstring>

#include "EngineFixture.h"
#include "icc/transform/KernelDispatch.h"

namespace icc {
namespace {

using test::ClutSpec;
using test::EngineHolder;

IndexEntry8 Entry8(const TransformEngine& e, int input, int m) {
  return static_cast<const IndexEntry8*>(e.clutIndex.tables[input])[m];
}

TEST(TransformEngine, IndexTablesOfAUniform17Grid) {
  EngineHolder h;
  ASSERT_EQ(h.Create(ClutSpec{}, 0), 0);
  EXPECT_EQ(Entry8(*h.engine, 0, 0).cell, 0);
  EXPECT_EQ(Entry8(*h.engine, 0, 8).cell, 0);
  EXPECT_EQ(Entry8(*h.engine, 0, 8).fraction, 128);
  EXPECT_EQ(Entry8(*h.engine, 0, 16).cell, 1);
  EXPECT_EQ(Entry8(*h.engine, 0, 16).fraction, 0);
  EXPECT_EQ(Entry8(*h.engine, 0, 240).cell, 15);
  EXPECT_EQ(Entry8(*h.engine, 0, 240).fraction, 0);
  EXPECT_EQ(Entry8(*h.engine, 0, 255).cell, 15);
  EXPECT_EQ(Entry8(*h.engine, 0, 255).fraction, 255);

  ClutSpec nearest;
  nearest.interp = kInterpNearest;
  ASSERT_EQ(h.Create(nearest, 0), 0);
  const int32_t* table = static_cast<const int32_t*>(h.engine->clutIndex.tables[0]);
  EXPECT_EQ(table[250], 3995);
  EXPECT_EQ(table[255], 4080);
  EXPECT_EQ(table[8], 127);

  ClutSpec wide;
  wide.inBits = 16;
  ASSERT_EQ(h.Create(wide, 0), 0);
  const auto* t16 = static_cast<const IndexEntry16*>(h.engine->clutIndex.tables[2]);
  EXPECT_EQ(t16[4096].cell, 1);
  EXPECT_EQ(t16[4096].fraction, 0);
  EXPECT_EQ(t16[2048].fraction, 32768);
  EXPECT_EQ(t16[65535].cell, 15);
  EXPECT_EQ(t16[65535].fraction, 65535);
}

TEST(TransformEngine, CornerOffsetsOfANineGrid) {
  EngineHolder h;
  ClutSpec spec;
  spec.grid = 9;
  ASSERT_EQ(h.Create(spec, 0), 0);
  const int32_t want[8] = {0, 243, 27, 270, 3, 246, 30, 273};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(h.engine->clutIndex.cornerOffset[c], want[c]) << c;
}

TEST(TransformEngine, MatrixShiftFollowsTheLargestValue) {
  const struct {
    IccFraction largest;
    int32_t shift;
    int32_t stored;
  } cases[] = {{{19, 10}, 14, 31130}, {{5, 2}, 13, 20480}, {{4, 1}, 12, 16384}, {{-1, 1}, 14, -16384}};
  for (const auto& c : cases) {
    IccFraction matrix[9] = {c.largest, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}};
    uint16_t table[256] = {};
    uint16_t* tables[3] = {table, table, table};
    std::vector<uint16_t> out(65536);
    uint16_t* outTables[3] = {out.data(), out.data(), out.data()};
    EngineSetup setup{};
    setup.mode = kEngineModeShaper;
    setup.shaperInCurve = {1, 0, 3, 8, 16, tables};
    setup.shaperOutCurve = {1, 0, 3, 16, 16, outTables};
    setup.rows = setup.cols = 3;
    setup.matrix = matrix;
    LineLayout layout{4, 1, {8, 12, 0, 3, 0}, {8, 12, 0, 3, 0}};
    TransformEngine* e = nullptr;
    ASSERT_EQ(CreateTransformEngine(setup, &layout, 0, &e), 0);
    EXPECT_EQ(e->shaper.shift, c.shift);
    EXPECT_EQ(e->shaper.matrix[0][0], c.stored);
    FreeTransformEngine(e);
  }
}

TEST(TransformEngine, SetupAndLayoutChecksGiveTheirCodes) {
  struct Case {
    const char* what;
    void (*change)(EngineHolder&);
    int32_t code;
  };
  const Case cases[] = {
      {"interp 3", [](EngineHolder& h) { h.setup.interp = 3; }, kIccBadStage},
      {"ten inputs", [](EngineHolder& h) { h.setup.inChannels = 10; }, kIccBadStage},
      {"sixteen outputs", [](EngineHolder& h) { h.setup.outChannels = 16; }, kIccBadStage},
      {"no grid", [](EngineHolder& h) { h.setup.gridSize = nullptr; }, kIccBadStage},
      {"input 0 of one node", [](EngineHolder& h) { h.grids[0] = 1; }, kIccEngine1601},
      {"input 2 of one node", [](EngineHolder& h) { h.grids[2] = 1; }, kIccEngine1601},
      {"bad curve record", [](EngineHolder& h) { h.setup.clutInCurve.type = 1; }, kIccNoMemory},
      {"mode 2", [](EngineHolder& h) { h.setup.mode = 2; }, kIccCannotOpen},
      {"no lines", [](EngineHolder& h) { h.layout.lines = 0; }, kIccNullObject},
      {"12-bit layout code 24", [](EngineHolder& h) { h.layout.output.layout = 24; }, kIccNullObject},
      {"line shorter than its pixels", [](EngineHolder& h) { h.layout.input.lineBytes -= 1; }, kIccNullObject},
      {"stride below the layout", [](EngineHolder& h) { h.layout.input.layout = 2; }, kIccNullObject},
  };
  for (const Case& c : cases) {
    EngineHolder h;
    ASSERT_EQ(h.Create(ClutSpec{}, 0), 0);
    c.change(h);
    TransformEngine* e = reinterpret_cast<TransformEngine*>(&h);
    EXPECT_EQ(CreateTransformEngine(h.setup, &h.layout, 0, &e), c.code) << c.what;
    EXPECT_EQ(e, nullptr) << c.what;
  }
  EngineHolder h;
  ASSERT_EQ(h.Create(ClutSpec{}, 0), 0);
  TransformEngine* e = nullptr;
  EXPECT_EQ(CreateTransformEngine(h.setup, nullptr, 0, &e), kIccNullObject);

  // Tabled positions must rise from 0 to 2^positionBits - 1.
  std::vector<int32_t> rising = {0, 30000, 65535}, flat = {0, 30000, 30000};
  int32_t* good[3] = {rising.data(), rising.data(), rising.data()};
  int32_t* bad[3] = {rising.data(), flat.data(), rising.data()};
  ClutSpec three;
  three.grid = 3;
  ASSERT_EQ(h.Create(three, 0), 0);
  h.setup.nodePositions = good;
  EXPECT_EQ(CreateTransformEngine(h.setup, &h.layout, 0, &e), 0);
  FreeTransformEngine(e);
  h.setup.nodePositions = bad;
  EXPECT_EQ(CreateTransformEngine(h.setup, &h.layout, 0, &e), kIccEngine1601);
}

TEST(TransformEngine, LineFrameSwapsExtraSamplesAndInkLimits) {
  EngineHolder h;
  ClutSpec spec;
  spec.inBits = 16;
  spec.outBits = 16;
  spec.width = 8;
  ASSERT_EQ(h.Create(spec, 0), 0);
  // Byte-swapped input: the caller's line stays as it was.
  h.layout.input.sampleKind = kSampleKindSwapped;
  TransformEngine* swapped = nullptr;
  ASSERT_EQ(CreateTransformEngine(h.setup, &h.layout, 0, &swapped), 0);
  std::vector<uint8_t> in = test::RandomLine(size_t(h.layout.input.lineBytes), 9), copy = in;
  std::vector<uint8_t> out(size_t(h.layout.output.lineBytes));
  EXPECT_EQ(TransformLine(swapped, 5, in.data(), out.data()), 0);
  EXPECT_EQ(in, copy);
  EXPECT_EQ(swapped->lineCount, 1); // one line whatever the count
  // The swapped engine read big-endian samples: the native one gives the same from swapped bytes.
  std::vector<uint8_t> native(in.size()), nativeOut(out.size());
  for (size_t i = 0; i < in.size(); i += 2) native[i] = in[i + 1], native[i + 1] = in[i];
  EXPECT_EQ(TransformLine(h.engine, 1, native.data(), nativeOut.data()), 0);
  EXPECT_EQ(out, nativeOut);
  FreeTransformEngine(swapped);
  EXPECT_EQ(TransformLine(nullptr, 1, in.data(), out.data()), kIccCannotOpen);
  EXPECT_EQ(TransformLine(h.engine, 1, nullptr, out.data()), kIccCannotOpen);

  // RGB into RGBX: the extra sample is 0; RGBX 16-bit into RGBX 8-bit: reduced.
  ClutSpec rgbx;
  rgbx.outLayout = 4, rgbx.outStride = 4, rgbx.width = 3;
  ASSERT_EQ(h.Create(rgbx, 0), 0);
  std::vector<uint8_t> rgb(9, 77), outx(12, 0xEE);
  ASSERT_EQ(TransformLine(h.engine, 1, rgb.data(), outx.data()), 0);
  EXPECT_EQ(outx[3], 0);
  EXPECT_EQ(outx[7], 0);
  rgbx.inBits = 16, rgbx.inLayout = 4, rgbx.inStride = 4, rgbx.width = 2;
  ASSERT_EQ(h.Create(rgbx, 0), 0);
  uint16_t wideIn[8] = {0, 0, 0, 0xFF7F, 0, 0, 0, 0x1234};
  uint8_t narrowOut[8] = {};
  ASSERT_EQ(TransformLine(h.engine, 1, wideIn, narrowOut), 0);
  EXPECT_EQ(narrowOut[3], 255);
  EXPECT_EQ(narrowOut[7], 0x12);

  // CMYK 200 x 4 under a total of 300%: each ink becomes 191.
  ClutSpec cmyk;
  cmyk.inputs = 4, cmyk.outputs = 4, cmyk.grid = 2, cmyk.inLayout = 7, cmyk.inStride = 4;
  cmyk.outLayout = 7, cmyk.outStride = 4, cmyk.width = 1;
  const int32_t level = 200 * 256;
  ASSERT_EQ(h.Create(cmyk, kEngineInkLimit, std::vector<int32_t>(64, level)), 0);
  h.engine->setup.inkLimit[0] = h.engine->setup.inkLimit[1] = h.engine->setup.inkLimit[2] = 100;
  h.engine->setup.inkLimit[3] = 100;
  h.engine->setup.inkLimit[4] = 300;
  uint8_t pixel[4] = {1, 2, 3, 4}, inks[4] = {};
  ASSERT_EQ(TransformLine(h.engine, 1, pixel, inks), 0);
  for (uint8_t v : inks) EXPECT_EQ(v, 191);
  h.engine->setup.inkLimit[2] = -50; // taken without sign
  ASSERT_EQ(TransformLine(h.engine, 1, pixel, inks), 0);
  EXPECT_EQ(inks[2], 127);
}

// The extra sample steps by each side's pixel stride, not by four samples.
TEST(TransformEngine, ExtraSampleStepsByEachSidesStride) {
  EngineHolder h;
  ClutSpec spec;
  spec.inLayout = 2, spec.inStride = 5, spec.outLayout = 5, spec.outStride = 6, spec.width = 3;
  ASSERT_EQ(h.Create(spec, 0), 0);
  uint8_t in[15] = {}, out[18] = {};
  for (int p = 0; p < 3; ++p) in[p * 5] = uint8_t(10 + p);
  ASSERT_EQ(TransformLine(h.engine, 1, in, out), 0);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(out[p * 6 + 3], 10 + p);
}

TEST(KernelDispatch, SelectionFollowsDepthsThenInputsThenOutputs) {
  struct Case {
    int32_t interp, inBits, outBits, inputs, outputs, outLayout;
    const char* name;
    int32_t code;
  };
  const Case cases[] = {
      {2, 8, 8, 4, 6, 14, "Multilinear8to8_In4OutN", 0},
      {1, 8, 8, 4, 6, 14, "", kIccBadStage},
      {0, 8, 8, 4, 6, 14, "", kIccBadStage},
      {2, 16, 8, 1, 3, 0, "ClutLookup16to8_In1Out3", 0},
      {2, 12, 8, 3, 3, 0, "", kIccBadStage},
      {1, 12, 16, 3, 3, 0, "", kIccBadStage},
      {0, 8, 12, 3, 3, 0, "", kIccBadStage},
      {2, 8, 8, 2, 3, 0, "", kIccBadStage},
      {1, 8, 8, 2, 3, 0, "", kIccBadStage},
      {0, 8, 8, 2, 3, 0, "", kIccBadStage},
      {1, 16, 16, 3, 4, 7, "Tetrahedral16to16_In3Out4", 0},
      {0, 16, 8, 4, 1, 10, "Nearest16to8_In4Out1", 0},
      {2, 8, 16, 3, 5, 13, "Multilinear8to16_In3OutN", 0},
      // n members write ChannelCount(layout) samples: never more than the CLUT's outputs.
      {2, 8, 16, 3, 5, 14, "", kIccBadStage},
  };
  for (const Case& c : cases) {
    EngineHolder h;
    ClutSpec spec;
    spec.interp = 2;
    spec.inBits = c.inBits == 12 ? 16 : c.inBits;
    spec.outBits = c.outBits == 12 ? 16 : c.outBits;
    spec.inputs = c.inputs, spec.outputs = c.outputs, spec.grid = 3;
    spec.inLayout = c.inputs == 1 ? 10 : c.inputs == 4 ? 7 : 0;
    spec.inStride = c.inputs == 1 ? 1 : 4;
    spec.outLayout = c.outLayout, spec.outStride = 12;
    ASSERT_EQ(h.Create(spec, 0), 0) << c.name;
    h.engine->setup.interp = c.interp;
    h.engine->layout.input.bits = c.inBits;
    h.engine->layout.output.bits = c.outBits;
    const KernelSelection s = SelectKernel(*h.engine);
    EXPECT_STREQ(s.name, c.name);
    EXPECT_EQ(s.code, c.code) << c.name;
    if (c.code) {
      std::vector<uint8_t> in(64), out(256);
      EXPECT_EQ(TransformLine(h.engine, 1, in.data(), out.data()), c.code);
      EXPECT_EQ(h.engine->lineCount, 0);
    }
  }
  EngineHolder h;
  ASSERT_EQ(h.Create(ClutSpec{}, 0), 0);
  h.engine->setup.clutClass = 1;
  EXPECT_EQ(SelectKernel(*h.engine).code, kIccBadStage);
}

TEST(KernelDispatch, ShaperNeedsThreeByThreeAndEightOrSixteenBits) {
  IccFraction matrix[9] = {{1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}};
  std::vector<uint16_t> table(65536);
  uint16_t* tables[3] = {table.data(), table.data(), table.data()};
  EngineSetup setup{};
  setup.mode = kEngineModeShaper;
  setup.shaperInCurve = {1, 0, 3, 16, 16, tables};
  setup.shaperOutCurve = {1, 0, 3, 16, 16, tables};
  setup.rows = setup.cols = 3;
  setup.matrix = matrix;
  LineLayout layout{4, 1, {16, 24, 0, 3, 2}, {8, 12, 0, 3, 0}};
  TransformEngine* e = nullptr;
  ASSERT_EQ(CreateTransformEngine(setup, &layout, 0, &e), 0);
  EXPECT_STREQ(SelectKernel(*e).name, "Shaper16to8");
  e->layout.output.bits = 12;
  EXPECT_EQ(SelectKernel(*e).code, kIccEngine1800);
  FreeTransformEngine(e);
  setup.rows = 2;
  ASSERT_EQ(CreateTransformEngine(setup, &layout, 0, &e), 0);
  EXPECT_EQ(SelectKernel(*e).code, kIccEngine1800);
  FreeTransformEngine(e);
  matrix[4].denominator = 0;
  setup.rows = 3;
  EXPECT_EQ(CreateTransformEngine(setup, &layout, 0, &e), kIccEngine1800);
}

TEST(TransformEngine, InvertThreeByThree) {
  const double m[9] = {2, 0, 0, 0, 4, 0, 1, 0, 1};
  double inverse[9] = {};
  ASSERT_EQ(IccInvert3x3(m, inverse), 1);
  EXPECT_DOUBLE_EQ(inverse[0], 0.5);
  EXPECT_DOUBLE_EQ(inverse[4], 0.25);
  EXPECT_DOUBLE_EQ(inverse[6], -0.5);
  const double singular[9] = {1, 2, 3, 2, 4, 6, 0, 0, 1};
  double untouched[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
  EXPECT_EQ(IccInvert3x3(singular, untouched), 0);
  EXPECT_EQ(untouched[0], 7);
}

} // namespace
} // namespace icc

namespace icc {
namespace {

TEST(ElementBuilders, WhiteScaleAndGrayCurve) {
  IccElementList list{};
  ASSERT_EQ(IccElementListInit(&list), 0);
  IccElement* input = IccAddElement(&list, kIccNodeJoin, 0, 3, kIccSigXyz, kIccSigXyz);
  ASSERT_NE(input, nullptr);
  const IccFraction d50[3] = {{63190, 65536}, {65536, 65536}, {54061, 65536}};
  IccElement* white = IccWhiteScaleElement(input, &list, d50);
  ASSERT_NE(white, input);
  EXPECT_EQ(white->kind, kIccNodeWhiteScale);
  EXPECT_NEAR(white->factors[0], 65536, 2);
  EXPECT_EQ(white->factors[2], 65536);
  EXPECT_EQ(white->factors[1], 0x10000);
  EXPECT_EQ(white->children[2].node, input);
  EXPECT_EQ(white->children[2].outputIndex, 2);
  const IccFraction broken[3] = {{1, 0}, {1, 1}, {1, 1}};
  EXPECT_EQ(IccWhiteScaleElement(input, &list, broken), input);

  const uint16_t curve[4] = {0, 60, 120, 255};
  EXPECT_EQ(IccGrayCurveElement(input, &list, kIccSigGray, kIccSigLab, curve, 0), input);
  IccElement* gray = IccGrayCurveElement(input, &list, kIccSigGray, kIccSigLab, curve, 4);
  ASSERT_NE(gray, nullptr);
  for (int i = 0; i < 3; ++i) {
    IccElement* node = gray->children[i].node;
    ASSERT_EQ(node->kind, kIccNodeClut);
    EXPECT_EQ(node->tableKind, kIccTableGrayCurve);
    EXPECT_EQ(node->children[0].outputIndex, i);
    EXPECT_EQ(gray->children[i].outputIndex, i);
    EXPECT_EQ(node->table->values[3 * 3 + i], 255 * 257);
    EXPECT_EQ(node->table->values[1 * 3 + i], 60 * 257);
  }
  IccFreeElementList(&list);
}

} // namespace
} // namespace icc
