// The tables an engine builds once: per-input index tables, hypercube corner offsets and the
// fixed-point shaper matrix.
#include "EngineTables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "icc/IccStream.h"

namespace icc {

namespace {

int32_t MaxIndexInput(const TransformEngine& engine) {
  return (engine.layout.input.bits > 8 && engine.setup.interp != kInterpNearest) ? 65535 : 255;
}

uint64_t TableBytes(const TransformEngine& engine) {
  if (engine.setup.interp == kInterpNearest) return 256 * sizeof(int32_t);
  if (engine.layout.input.bits <= 8) return 256 * sizeof(IndexEntry8);
  return 65536 * sizeof(IndexEntry16);
}

// Scaled node positions of one input; the ends are forced onto 0 and the largest input.
void ScaledPositions(const TransformEngine& engine, int32_t input, int32_t* pos) {
  const EngineSetup& setup = engine.setup;
  const int32_t g = setup.gridSize[input];
  const double f = setup.interp == kInterpNearest
                       ? 1.0 / 256.0
                       : std::ldexp(1.0, engine.layout.input.bits - setup.positionBits);
  // A caller's node position beyond the input range lands on its end rather than outside the
  // index table (or outside an int).
  const double maxIn = double(MaxIndexInput(engine));
  for (int32_t j = 0; j < g; ++j) {
    const double u = setup.nodePositions ? double(setup.nodePositions[input][j])
                                         : 65536.0 / double(g - 1) * double(j);
    pos[j] = int32_t(std::clamp(std::trunc(u * f + 0.5), 0.0, maxIn));
  }
  pos[0] = 0;
  pos[g - 1] = MaxIndexInput(engine);
}

// The node cursor k is the first node above m, so that m lies in cell k - 1. Positions that do
// not rise (a 16-bit one-input grid of 65536 rows) only make cells empty.
template <typename Write>
void WalkNodes(const int32_t* pos, int32_t g, int32_t maxIn, Write write) {
  int32_t k = 1;
  for (int32_t m = 0; m <= maxIn; ++m) {
    while (k < g - 1 && m >= pos[k]) ++k;
    const int32_t lo = pos[k - 1], hi = pos[k];
    if (m == hi && k == g - 1) {
      write(m, k - 1, -1, 0.0); // the last node: last cell, full fraction
    } else if (m <= lo) {
      write(m, k - 1, 0, 0.0); // on node k - 1
    } else {
      write(m, k - 1, 1, double(m - lo) / double(hi - lo));
    }
  }
}

void FillNearestTable(const int32_t* pos, int32_t g, int32_t* table) {
  WalkNodes(pos, g, 255, [&](int32_t m, int32_t cell, int32_t where, double) {
    if (where == -1) {
      table[m] = 255 * (cell + 1);
    } else if (where == 0) {
      table[m] = 255 * cell;
    } else {
      const int64_t step = 255 * int64_t(m - pos[cell]) / (pos[cell + 1] - pos[cell]);
      table[m] = int32_t((255 * int64_t(cell) + step) & 0xFFFF);
    }
  });
}

void FillTable8(const int32_t* pos, int32_t g, IndexEntry8* table) {
  WalkNodes(pos, g, 255, [&](int32_t m, int32_t cell, int32_t where, double t) {
    const int32_t fraction = where == -1 ? 255 : where == 0 ? 0 : int32_t(std::trunc(t * 255 + 0.5));
    table[m] = {uint8_t(cell), uint8_t(fraction)};
  });
}

void FillTable16(const int32_t* pos, int32_t g, IndexEntry16* table) {
  WalkNodes(pos, g, 65535, [&](int32_t m, int32_t cell, int32_t where, double t) {
    const int32_t fraction =
        where == -1 ? 65535 : where == 0 ? 0 : int32_t(std::trunc((t > 0 ? t : 0) * 65535 + 0.5));
    table[m] = {uint8_t(cell), 0, uint16_t(fraction)};
  });
}

} // namespace

int32_t BuildClutIndexTables(TransformEngine* engine) {
  const EngineSetup& setup = engine->setup;
  const int32_t n = setup.inChannels;
  int64_t nodes = 0;
  for (int32_t i = 0; i < n; ++i) nodes += setup.gridSize[i];
  int32_t* positions = static_cast<int32_t*>(IccAlloc(uint64_t(nodes), sizeof(int32_t)));
  if (!positions) return kIccNotUsable;

  const uint64_t tableBytes = TableBytes(*engine);
  const uint64_t head = uint64_t(n) * sizeof(void*);
  void* block = IccAllocBlock(head + tableBytes * uint64_t(n));
  if (!block) {
    IccFree(positions);
    return kIccNotUsable;
  }
  void** tables = static_cast<void**>(block);
  int32_t* pos = positions;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t g = setup.gridSize[i];
    ScaledPositions(*engine, i, pos);
    void* table = static_cast<uint8_t*>(block) + head + tableBytes * uint64_t(i);
    tables[i] = table;
    if (setup.interp == kInterpNearest) {
      FillNearestTable(pos, g, static_cast<int32_t*>(table));
    } else if (engine->layout.input.bits <= 8) {
      FillTable8(pos, g, static_cast<IndexEntry8*>(table));
    } else {
      FillTable16(pos, g, static_cast<IndexEntry16*>(table));
    }
    pos += g;
  }
  IccFree(positions);
  engine->clutIndex.tables = tables;
  engine->clutIndex.block = block;
  return kIccOk;
}

int32_t BuildCornerOffsets(TransformEngine* engine) {
  const EngineSetup& setup = engine->setup;
  const int32_t n = setup.inChannels;
  const uint32_t corners = 1u << n;
  void* block = IccAllocBlock(4ull * corners * sizeof(int32_t));
  if (!block) return kIccNotUsable;
  std::memset(block, 0, 4ull * corners * sizeof(int32_t));
  int32_t stride[kMaxEngineInputs];
  stride[n - 1] = setup.outChannels;
  for (int32_t d = n - 2; d >= 0; --d) stride[d] = setup.gridSize[d + 1] * stride[d + 1];
  int32_t* offsets = static_cast<int32_t*>(block);
  for (uint32_t c = 0; c < corners; ++c) {
    int32_t sum = 0;
    for (int32_t d = 0; d < n; ++d) {
      if (c & (1u << d)) sum += stride[d];
    }
    offsets[c] = sum;
  }
  engine->clutIndex.cornerOffset = offsets;
  engine->clutIndex.cornerBlock = block;
  return kIccOk;
}

int32_t BuildShaperMatrix(TransformEngine* engine) {
  const EngineSetup& setup = engine->setup;
  const int32_t rows = setup.rows, cols = setup.cols;
  const uint64_t head = uint64_t(rows) * sizeof(int32_t*);
  void* block = IccAllocBlock(head + uint64_t(rows) * uint64_t(cols) * sizeof(int32_t));
  if (!block) return kIccNotUsable;
  int32_t** rowPointers = static_cast<int32_t**>(block);
  int32_t* cells = reinterpret_cast<int32_t*>(static_cast<uint8_t*>(block) + head);
  double largest = 0;
  for (int32_t i = 0; i < rows * cols; ++i) {
    const double v = std::fabs(double(setup.matrix[i].numerator) / setup.matrix[i].denominator);
    if (v > largest) largest = v;
  }
  const int32_t s = largest < 2.0 ? 0 : largest < 4.0 ? 1 : 2;
  for (int32_t r = 0; r < rows; ++r) {
    rowPointers[r] = cells + r * cols;
    for (int32_t c = 0; c < cols; ++c) {
      const IccFraction& e = setup.matrix[r * cols + c];
      const double value = double(e.numerator) / e.denominator;
      double x = value * 16384.0 + (value >= 0 ? 0.5 : -0.5);
      if (s == 2) x += 2.0;
      rowPointers[r][c] = int32_t(std::trunc(x)) >> s;
    }
  }
  engine->shaper.rows = rows;
  engine->shaper.cols = cols;
  engine->shaper.matrix = rowPointers;
  engine->shaper.shift = 14 - s;
  engine->shaper.matrixBlock = block;
  return kIccOk;
}

void FreeEngineTables(TransformEngine* engine) {
  if (engine->clutIndex.block) IccFreeBlock(engine->clutIndex.block);
  if (engine->clutIndex.cornerBlock) IccFreeBlock(engine->clutIndex.cornerBlock);
  if (engine->shaper.matrixBlock) IccFreeBlock(engine->shaper.matrixBlock);
  engine->clutIndex = {};
  engine->shaper.matrix = nullptr;
  engine->shaper.matrixBlock = nullptr;
}

} // namespace icc
