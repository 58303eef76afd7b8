#pragma once
// Random inputs shared by the tests that hold the engine's kernels against the plain reference
// model: matrices with their continuation cells, level tables, level rows and row spans.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "ScreenMatrix.h"
#include "halftone_reference/ScreenRecords.h"
#include "testkit/RandomWords.h"

namespace halftone::agreement {

using Rng = std::mt19937;

// Drawn at the tree's optimisation level: random inputs take millions of draws.
inline int32_t Uniform(Rng& rng, int32_t lo, int32_t hi) { return testkit::Uniform(rng, lo, hi); }

inline bool Chance(Rng& rng, int32_t percent) {
  return Uniform(rng, 0, 99) < percent;
}

struct RandomMatrix {
  std::vector<uint16_t> cells;
  ScreenMatrix engine{};
  MatrixOrigin origin{};
};

// Widths from 4 (a group of four never needs more than one continuation row) to 40, cells with
// or without the 8192 flag, continuation cells that continue the tiling and spare cells past
// them that no kernel should read.
inline RandomMatrix MakeRandomMatrix(Rng& rng) {
  RandomMatrix m;
  const int32_t w = Chance(rng, 30) ? Uniform(rng, 4, 6) : Uniform(rng, 4, 40);
  const int32_t h = Uniform(rng, 1, 24);
  const int32_t stride = w + 3 + (Chance(rng, 30) ? Uniform(rng, 1, 5) : 0);
  const int32_t columnShift = Uniform(rng, 0, w - 1);
  const int32_t rowShift = Uniform(rng, 0, h - 1);
  const uint16_t flag = Chance(rng, 25) ? 8192 : 0;
  m.cells.resize(size_t(h * stride));
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t c = 0; c < w; ++c) {
      m.cells[size_t(r * stride + c)] = uint16_t(Uniform(rng, 0, 4095) | flag);
    }
  }
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t c = w; c < stride; ++c) {
      const int32_t source = ((r + rowShift) % h) * stride + (c - w);
      m.cells[size_t(r * stride + c)] = c < w + 3 ? m.cells[size_t(source)] : uint16_t(Uniform(rng, 0, 0xFFFF));
    }
  }
  m.engine = ScreenMatrix{w, h, columnShift, rowShift, m.cells.data(), stride, kMatrixLayoutRows};
  m.origin = MatrixOrigin{Uniform(rng, 0, 300), Uniform(rng, 0, 300)};
  return m;
}

inline reference::Matrix ToReference(const ScreenMatrix& m) {
  return reference::Matrix{m.width, m.height, m.columnShift, m.rowShift, m.cells, m.stride, m.layout};
}

inline reference::Origin ToReference(const MatrixOrigin& o) {
  return reference::Origin{o.x, o.y};
}

// A value in 0..top, drawn so that the ends of the range and small values come up often.
inline int32_t EdgyValue(Rng& rng, int32_t top) { return testkit::EdgyValue(rng, top); }

// `levels` levels of `perLevel` values each in 0..top; three values per level are cumulative
// (T0 >= T1 >= T2), as the table set-up stores them.
inline std::vector<int32_t> MakeRandomTable(Rng& rng, int32_t levels, int32_t perLevel, int32_t top) {
  std::vector<int32_t> table(size_t(levels) * size_t(perLevel));
  for (int32_t l = 0; l < levels; ++l) {
    int32_t* t = table.data() + size_t(l) * size_t(perLevel);
    for (int32_t j = 0; j < perLevel; ++j) {
      t[j] = EdgyValue(rng, top);
    }
    std::sort(t, t + perLevel, [](int32_t a, int32_t b) { return a > b; });
  }
  return table;
}

// A row of samples with runs of zeros (so that whole groups of four are blank), runs of one
// value, full-scale values and noise.
// Long flat runs too, so that paths which batch runs of one kind of pixel are reached.
template <typename Sample> std::vector<Sample> MakeRandomRow(Rng& rng, int32_t count, int32_t top) {
  const std::vector<int32_t> values = testkit::RunsOfEdgyValues(rng, count, top);
  std::vector<Sample> row(values.size());
  Sample* out = row.data();
  for (size_t x = 0; x < values.size(); ++x) out[x] = Sample(values.data()[x]);
  return row;
}

struct Span {
  int32_t x0;
  int32_t n;
};

// One to three spans from left to right within [0, width], now and then an empty one at the
// end; they may be empty, start and end anywhere inside a byte, and leave gaps.
inline std::vector<Span> MakeSpans(Rng& rng, int32_t width) {
  const int32_t count = Uniform(rng, 1, 3);
  std::vector<int32_t> cuts;
  for (int32_t i = 0; i < 2 * count; ++i) {
    cuts.push_back(Uniform(rng, 0, width));
  }
  if (Chance(rng, 30)) {
    cuts.front() = 0;
    cuts.back() = width;
  }
  std::sort(cuts.begin(), cuts.end());
  std::vector<Span> spans;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t start = cuts[size_t(2 * i)];
    // Half the time a span ends where the next begins, so that they share an edge byte.
    const int32_t end = i + 1 < count && Chance(rng, 50) ? cuts[size_t(2 * i + 2)] : cuts[size_t(2 * i + 1)];
    spans.push_back({start, end - start});
  }
  // An empty span at the very end of the row touches no byte, not even one past the row.
  if (Chance(rng, 10)) {
    spans.push_back({width, 0});
  }
  return spans;
}

// Mostly short rows, where the edge bytes and tiling wraps are dense, and now and then a long one.
inline int32_t RandomWidth(Rng& rng) {
  if (Chance(rng, 10)) {
    return Uniform(rng, 301, 4000);
  }
  return Chance(rng, 30) ? Uniform(rng, 1, 20) : Uniform(rng, 21, 300);
}

} // namespace halftone::agreement
