// Transform engines from arbitrary bytes: a setup (CLUT or matrix-shaper), a line layout, flags
// and one line are decoded from the input, then CreateTransformEngine, TransformLine (three lines)
// and the engine's release run. Refused setups must be refused with a code, never read past.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "icc/transform/TransformEngine.h"

namespace {

using namespace icc;

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint32_t Byte() { return at < size ? data[at++] : 0; }
  uint32_t Word() { return Byte() | (Byte() << 8); }
};

int32_t BitsOf(uint32_t v) {
  static constexpr int32_t kBits[8] = {8, 16, 8, 16, 12, 1, 17, 32};
  return kBits[v & 7];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  EngineSetup setup{};
  setup.mode = int32_t(r.Byte() % 3);
  setup.interp = int32_t(r.Byte() % 4);
  setup.clutClass = int32_t(r.Byte() % 3);
  setup.inChannels = int32_t(r.Byte() % 10);
  setup.outChannels = int32_t(r.Byte() % 17);
  setup.positionBits = 16;
  setup.markValue = int32_t(r.Byte()) - 1;
  setup.labEncoding = int32_t(r.Byte() % 6);
  for (int32_t& v : setup.inkLimit) v = int32_t(int8_t(r.Byte())) * 4;
  std::vector<int32_t> grids(9, 2);
  uint64_t nodes = 1;
  for (int32_t i = 0; i < setup.inChannels; ++i) {
    grids[size_t(i)] = int32_t(r.Byte() % 10);
    nodes *= uint64_t(grids[size_t(i)] ? grids[size_t(i)] : 1);
  }
  // A one-input CLUT may have one row per 16-bit level.
  if (setup.inChannels == 1 && (r.Byte() & 1)) grids[0] = 65536, nodes = 65536;
  if (nodes * uint64_t(setup.outChannels ? setup.outChannels : 1) > (1u << 20)) return 0;
  setup.gridSize = grids.data();
  std::vector<int32_t> clut(size_t(nodes) * size_t(setup.outChannels ? setup.outChannels : 1));
  for (size_t i = 0; i < clut.size(); ++i) clut[i] = int32_t(r.Word()) - ((i % 97) == 0 ? 40000 : 0);
  setup.clutSamples = clut.data();

  // Tabled node positions, as decoded (the setup check must refuse any that do not rise).
  std::vector<std::vector<int32_t>> positions;
  std::vector<int32_t*> positionPointers;
  if (setup.inChannels > 0 && (r.Byte() & 1) && grids[0] <= 9) {
    for (int32_t i = 0; i < setup.inChannels; ++i) {
      positions.emplace_back(size_t(grids[size_t(i)]));
      int32_t last = 0;
      for (int32_t& p : positions.back()) p = last, last += int32_t(r.Word() % 20000);
      if (!positions.back().empty() && (r.Byte() & 3)) positions.back().back() = 65535;
      positionPointers.push_back(positions.back().data());
    }
    setup.nodePositions = positionPointers.data();
  }

  IccFraction matrix[81] = {}; // rows x cols entries, up to 9 x 9
  for (int i = 0; i < 9; ++i) matrix[i] = {int32_t(int16_t(r.Word())), int32_t(r.Byte() % 5) << 12};
  for (int i = 9; i < 81; ++i) matrix[i] = {1, 1};
  setup.rows = int32_t(r.Byte() % 4) + 1;
  setup.cols = 3;
  setup.matrix = matrix;
  // Six fixed 16-bit tables, built once (read only afterwards).
  static const std::vector<std::vector<uint16_t>> kTables = [] {
    std::vector<std::vector<uint16_t>> t(6, std::vector<uint16_t>(65536));
    for (size_t i = 0; i < t.size(); ++i) {
      for (size_t j = 0; j < 65536; ++j) t[i][j] = uint16_t(j * (i + 1));
    }
    return t;
  }();
  // The setup records take non-const table pointers; the engine only reads them.
  auto& shaper = const_cast<std::vector<std::vector<uint16_t>>&>(kTables);
  for (int i = 0; i < 6; ++i) r.Byte();
  uint16_t* inTables[3] = {shaper[0].data(), shaper[1].data(), shaper[2].data()};
  uint16_t* outTables[3] = {shaper[3].data(), shaper[4].data(), shaper[5].data()};
  setup.shaperInCurve = {1, 0, 3, 16, 16, inTables};
  setup.shaperOutCurve = {1, 0, 3, 16, 16, outTables};
  if (r.Byte() & 1) setup.clutInCurve = {int32_t(r.Byte() % 3), 0, 3, 16, 16, nullptr};

  // Engine curve tables of either width, so that a mismatch must be caught before a lookup.
  IccCurveTables curves{};
  std::vector<void*> curvePointers;
  const uint32_t curveFlags = r.Byte();
  curves.wide = int32_t(curveFlags & 1);
  curves.channels = int32_t((curveFlags >> 1) % 16);
  for (int32_t c = 0; c < curves.channels; ++c) curvePointers.push_back(curves.wide ? static_cast<void*>(shaper[0].data()) : shaper[1].data());
  curves.tables = curvePointers.data();
  setup.inCurves = (curveFlags & 0x20) ? &curves : nullptr;
  setup.outCurves = (curveFlags & 0x40) ? &curves : nullptr;

  LineLayout layout{};
  layout.width = int32_t(r.Byte() % 70);
  layout.lines = int32_t(r.Byte() % 3);
  for (LineSide* side : {&layout.input, &layout.output}) {
    side->bits = BitsOf(r.Byte());
    side->layout = int32_t(r.Byte() % 26);
    side->channels = int32_t(r.Byte() % 17);
    side->sampleKind = int32_t(r.Byte() % 4);
    const int32_t bytes = side->bits > 16 ? 4 : side->bits > 8 ? 2 : 1;
    side->lineBytes = layout.width * side->channels * bytes - int32_t(r.Byte() % 3 == 0);
  }
  const uint32_t flags = r.Byte() | (r.Byte() << 8) | ((r.Byte() & 7u) << 24);
  TransformEngine* engine = nullptr;
  const int32_t created = CreateTransformEngine(setup, &layout, flags, &engine);
  if (created != 0) {
    if (engine != nullptr) std::abort();
    return 0;
  }
  std::vector<uint8_t> in(size_t(layout.input.lineBytes)), out(size_t(layout.output.lineBytes));
  for (uint8_t& b : in) b = uint8_t(r.Byte());
  const std::vector<uint8_t> copy = in;
  for (int line = 0; line < 3; ++line) {
    TransformLine(engine, 1, in.data(), out.data());
    if (in != copy) std::abort(); // the input line is never modified
  }
  FreeTransformEngine(engine);
  return 0;
}
