// Every dispatch entry against the plain reference of its family, byte for byte, noise state too.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "EngineFixture.h"
#include "ReferenceKernels.h"
#include "icc/transform/KernelDispatch.h"

namespace icc {
namespace {

using test::ClutSpec;
using test::EngineHolder;

// The curve shapes a table takes (identity, inverted, squared), each built once: 65536-entry
// tables are slow to build in unoptimised test code, and a copy of a built one is a memmove.
template <class Entry>
const std::vector<Entry>& CurveShape(int32_t gamma) {
  static const std::vector<std::vector<Entry>> kShapes = [] {
    constexpr uint32_t kLast = std::numeric_limits<Entry>::max(), kShift = sizeof(Entry) * 8;
    std::vector<std::vector<Entry>> shapes(3, std::vector<Entry>(kLast + 1));
    for (uint32_t j = 0; j <= kLast; ++j) {
      shapes[0][j] = Entry(j);
      shapes[1][j] = Entry(kLast - j);
      shapes[2][j] = Entry((j * j) >> kShift);
    }
    return shapes;
  }();
  return kShapes[size_t(gamma)];
}

// Curve tables of the widths the kernels read: 256 bytes (8-bit input) or 65536 words.
struct CurveTables {
  IccCurveTables record{};
  std::vector<std::vector<uint8_t>> narrow;
  std::vector<std::vector<uint16_t>> wide;
  std::vector<void*> pointers;

  CurveTables(int32_t channels, bool wideEntries, uint32_t seed) {
    record.wide = wideEntries;
    record.channels = channels;
    std::mt19937 random(seed);
    for (int32_t c = 0; c < channels; ++c) {
      const int32_t gamma = int32_t(random() % 3);
      if (wideEntries) {
        wide.push_back(CurveShape<uint16_t>(gamma));
      } else {
        narrow.push_back(CurveShape<uint8_t>(gamma));
      }
    }
    for (auto& t : wide) pointers.push_back(t.data());
    for (auto& t : narrow) pointers.push_back(t.data());
    record.tables = pointers.data();
  }
};

struct Shape {
  int32_t outputs, outLayout, outStride;
};

std::vector<Shape> OutputShapes(int32_t outputs) {
  switch (outputs) {
    case 1: return {{1, 10, 1}};
    case 3: return {{3, 0, 3}, {3, 6, 3}, {3, 4, 4}};
    case 4: return {{4, 7, 4}};
    default: return {{6, 14, 6}, {7, 14, 7}};
  }
}

const uint32_t kFlagSets[] = {0, kEngineNoise, kEngineInCurves | kEngineOutCurves, kEngineMark,
                              kEngineNoise | kEngineInCurves};

uint32_t RunReference(int32_t interp, const TransformEngine& e, const void* in, void* out) {
  if (e.setup.mode == kEngineModeShaper) return reference::ShaperLine(e, in, out);
  if (interp == kInterpTetrahedral) return reference::TetrahedralLine(e, in, out);
  if (interp == kInterpNearest) return reference::NearestLine(e, in, out);
  return reference::MultilinearLine(e, in, out);
}

// Three lines through the kernel and the reference from the same engine state.
void ExpectSameLines(EngineHolder& h, int32_t interp, uint32_t seed, std::set<std::string>* names) {
  TransformEngine& e = *h.engine;
  const KernelSelection s = SelectKernel(e);
  ASSERT_EQ(s.code, 0);
  names->insert(s.name);
  const size_t inBytes = size_t(e.layout.input.lineBytes), outBytes = size_t(e.layout.output.lineBytes);
  for (int line = 0; line < 3; ++line) {
    std::vector<uint8_t> in = test::RandomLine(inBytes, seed + uint32_t(line));
    if (line == 1) {
      // A flat stretch exercises the repeat cache.
      for (size_t b = inBytes / 2; b < inBytes; ++b) in[b] = in[b % (size_t(e.layout.input.channels) * (e.layout.input.bits > 8 ? 2 : 1))];
    }
    std::vector<uint8_t> got(outBytes, 0xA5), want(outBytes, 0xA5);
    const uint32_t state = RunReference(interp, e, in.data(), want.data());
    ASSERT_EQ(s.function(&e, in.data(), got.data()), 0);
    ASSERT_EQ(got, want) << s.name << " line " << line;
    ASSERT_EQ(e.noiseState, state) << s.name;
    e.lineCount += 1;
  }
}

TEST(KernelReference, EveryClutEntryMatchesItsReference) {
  std::set<std::string> names;
  const int32_t depths[4][2] = {{8, 8}, {8, 16}, {16, 8}, {16, 16}};
  struct Family {
    int32_t interp;
    std::vector<int32_t> inputs, outputs;
  };
  const Family families[] = {{kInterpMultilinear, {1, 3, 4}, {1, 3, 4, 6}},
                             {kInterpTetrahedral, {3}, {1, 3, 4}},
                             {kInterpNearest, {3, 4}, {1, 3, 4}}};
  // One CLUT per grid and channel counts, shared by the flag sets and layouts that use it.
  std::map<std::tuple<int32_t, int32_t, int32_t>, std::vector<int32_t>> cluts;
  uint32_t seed = 1;
  for (const Family& f : families) {
    for (const auto& d : depths) {
      for (int32_t inputs : f.inputs) {
        for (int32_t outputs : f.outputs) {
          for (const Shape& shape : OutputShapes(outputs)) {
            std::vector<int32_t> grids = {17};
            if (inputs == 1) grids = {1 << d[0], 17};
            if (inputs == 3) grids.push_back(5);
            for (int32_t grid : grids) {
              for (uint32_t flags : kFlagSets) {
                ClutSpec spec;
                spec.interp = f.interp;
                spec.inBits = d[0], spec.outBits = d[1];
                spec.inputs = inputs, spec.outputs = shape.outputs, spec.grid = grid;
                spec.inLayout = inputs == 1 ? 10 : inputs == 3 ? (seed % 2 ? 0 : 2) : 7;
                spec.inStride = inputs == 1 ? 1 : inputs == 3 ? (spec.inLayout == 2 ? 4 : 3) : 4;
                spec.outLayout = shape.outLayout, spec.outStride = shape.outStride;
                spec.width = 37;
                std::vector<int32_t>& clut = cluts[{spec.grid, spec.inputs, spec.outputs}];
                if (clut.empty()) clut = test::RandomClut(spec);
                EngineHolder h;
                ASSERT_EQ(h.Create(spec, flags, clut), 0);
                // Curve tables only where a flag reads them: 65536-entry tables are slow to build.
                const bool curves = flags & (kEngineInCurves | kEngineOutCurves);
                CurveTables inCurves(curves ? inputs : 0, d[0] == 16, seed), outCurves(curves ? shape.outputs : 0, true, seed + 7);
                h.engine->setup.inCurves = curves ? &inCurves.record : nullptr;
                h.engine->setup.outCurves = curves ? &outCurves.record : nullptr;
                h.engine->setup.markValue = flags & kEngineMark ? 100 : -1;
                h.engine->setup.labEncoding = seed % 3 ? 4 : 2;
                ExpectSameLines(h, f.interp, seed++, &names);
              }
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(names.size(), 48u + 12u + 24u);
}

TEST(KernelReference, EveryShaperEntryMatchesItsReference) {
  std::set<std::string> names;
  const int32_t depths[4][2] = {{8, 8}, {8, 16}, {16, 8}, {16, 16}};
  uint32_t seed = 100;
  for (const auto& d : depths) {
    for (uint32_t flags : {0u, kEngineNoise, kEngineLabOut | kEngineLabInKernel, kEngineLabIn | kEngineLabInKernel}) {
      std::vector<std::vector<uint16_t>> inTables(3, std::vector<uint16_t>(size_t(1) << d[0]));
      std::vector<std::vector<uint16_t>> outTables(3, std::vector<uint16_t>(65536));
      for (auto& t : inTables) {
        for (size_t j = 0; j < t.size(); ++j) t[j] = uint16_t(d[0] == 8 ? j * 257 : (j * j) >> 16);
      }
      for (auto& t : outTables) {
        for (size_t j = 0; j < t.size(); ++j) t[j] = uint16_t(65535 - j);
      }
      uint16_t* inPointers[3] = {inTables[0].data(), inTables[1].data(), inTables[2].data()};
      uint16_t* outPointers[3] = {outTables[0].data(), outTables[1].data(), outTables[2].data()};
      IccFraction matrix[9] = {{7000, 16384}, {6000, 16384}, {3384, 16384}, {3000, 8192}, {-800, 4096}, {100, 1024},
                               {1, 3}, {1, 3}, {1, 3}};
      EngineSetup setup{};
      setup.mode = kEngineModeShaper;
      setup.labEncoding = 4;
      setup.shaperInCurve = {1, 0, 3, d[0], 16, inPointers};
      setup.shaperOutCurve = {1, 0, 3, 16, 16, outPointers};
      setup.rows = 3, setup.cols = 3;
      setup.matrix = matrix;
      const int32_t width = 41;
      const int32_t inBytes = d[0] / 8, outBytes = d[1] / 8;
      LineLayout layout{width, 1, {d[0], width * 3 * inBytes, 1, 3, d[0] == 8 ? 0 : 2},
                        {d[1], width * 4 * outBytes, 4, 4, d[1] == 8 ? 0 : 2}};
      TransformEngine* engine = nullptr;
      ASSERT_EQ(CreateTransformEngine(setup, &layout, flags, &engine), 0);
      EngineHolder h;
      h.engine = engine;
      ExpectSameLines(h, -1, seed++, &names);
    }
  }
  EXPECT_EQ(names, (std::set<std::string>{"Shaper8to8", "Shaper8to16", "Shaper16to8", "Shaper16to16"}));
}

} // namespace
} // namespace icc
