#include "halftone_reference/ErrorDiffusion.h"

#include <cstddef>
#include <vector>

#include "halftone_reference/DiffusionWeights.h"
#include "halftone_reference/EdgeMerge.h"
#include "halftone_reference/ScreenTiling.h"

namespace halftone::reference {
namespace {

// How far a span's shares reach beyond either end of it.
constexpr int32_t kReach = 15;

// Below this amount a level counts as no ink at all.
constexpr int32_t kSmallestAmount = 8;
constexpr int32_t kHalfDot = 8192;

// Error values by pixel over the cells a span can reach, from x0 - 15 to x0 + n + 14.
class CellWindow {
public:
  CellWindow(int32_t x0, int32_t n) : first_(x0 - kReach), cells_(static_cast<size_t>(n + 2 * kReach), 0) {}
  int32_t begin() const { return first_; }
  int32_t end() const { return first_ + static_cast<int32_t>(cells_.size()); }
  int32_t& operator[](int32_t x) { return cells_[static_cast<size_t>(x - first_)]; }

private:
  int32_t first_;
  std::vector<int32_t> cells_;
};

// The shares a span sends, by target cell.
struct Shares {
  CellWindow current;    // every current-line share
  CellWindow currentFar; // the current-line shares sent 3 or more pixels ahead
  CellWindow next;       // every next-line share
};

struct PixelDecision {
  int32_t input = 0; // B
  uint8_t code = 0;  // 0: no dot
};

int32_t Amount(const DiffusionVariant& variant, const int32_t* table, int32_t level) {
  if (variant.outputBits == 1) {
    return table[level];
  }
  return table[level * 3 + variant.dotClass];
}

int32_t InputOf(int32_t amount) {
  return amount < kSmallestAmount ? 0 : 4 * amount;
}

int32_t ThresholdIndex(int32_t input, int32_t screenBit) {
  return ((input + 32) >> 6) + kDiffusionTableSize * screenBit;
}

// The dot code of one pixel whose error, its own input included, is `h`.
uint8_t Decide(const DiffusionVariant& variant, const int32_t* table, int32_t level, uint16_t cell, int32_t input,
               int32_t h, const int32_t* thresholds) {
  if (variant.outputBits == 1) {
    const int32_t screenBit = ThresholdFires(cell, table[level]) ? 1 : 0;
    return thresholds[ThresholdIndex(input, screenBit)] < h ? 1 : 0;
  }
  const auto diffusedCode = static_cast<uint8_t>(variant.dotClass + 1);
  if (level == 0) {
    return thresholds[ThresholdIndex(input, 0)] < h ? diffusedCode : 0;
  }
  const int32_t q = FiringThresholds(cell, table + level * 3, 3);
  if (q > variant.dotClass + 1) {
    return static_cast<uint8_t>(q);
  }
  const int32_t screenBit = q == variant.dotClass + 1 ? 1 : 0;
  return thresholds[ThresholdIndex(input, screenBit)] < h ? diffusedCode : 0;
}

ShapeKind ChooseShape(int32_t input, bool dot) {
  const int32_t c = input < kHalfDot ? input : kDotError - input;
  const bool minority = dot != (input >= kHalfDot);
  if (c == 0) {
    return ShapeKind::kZ;
  }
  if (c > 576) {
    return ShapeKind::kD;
  }
  if (!minority) {
    return ShapeKind::kM;
  }
  if (c > 320) {
    return ShapeKind::kM3;
  }
  if (c > 128) {
    return ShapeKind::kM2;
  }
  return ShapeKind::kM1;
}

// A weight in 32nds taken as a sum of shifts of the error, one per set bit.
int32_t Share(int32_t h, int32_t weight) {
  int32_t share = 0;
  if ((weight & 8) != 0) {
    share += h >> 2;
  }
  if ((weight & 4) != 0) {
    share += h >> 3;
  }
  if ((weight & 2) != 0) {
    share += h >> 4;
  }
  if ((weight & 1) != 0) {
    share += h >> 5;
  }
  return share;
}

void Spread(const SpreadShape& shape, int32_t x, int32_t h, Shares& shares) {
  for (size_t i = 0; i < shape.current.size(); ++i) {
    const int32_t dx = static_cast<int32_t>(i) + 1;
    const int32_t share = Share(h, shape.current[i]);
    shares.current[x + dx] += share;
    if (dx >= 3) {
      shares.currentFar[x + dx] += share;
    }
  }
  for (size_t i = 0; i < shape.next.size(); ++i) {
    const int32_t dx = shape.nextFirstDx + static_cast<int32_t>(i);
    shares.next[x + dx] += Share(h, shape.next[i]);
  }
}

PixelDecision DiffusePixel(const DiffusionVariant& variant, const uint8_t* levels, const uint8_t* attributes,
                           CellWindow& carried, const LevelTables& tables, uint16_t cell, const int32_t* thresholds,
                           int32_t x, Shares& shares) {
  const int32_t level = levels[x];
  const int32_t* table = tables.table[attributes == nullptr ? 0 : (attributes[x] >> 6) & 1];
  PixelDecision decision;
  decision.input = InputOf(Amount(variant, table, level));
  int32_t h = carried[x] + shares.current[x] + decision.input;
  decision.code = Decide(variant, table, level, cell, decision.input, h, thresholds);
  if (decision.code != 0) {
    h -= kDotError;
  }
  Spread(GetSpreadShape(variant.shapes, ChooseShape(decision.input, decision.code != 0)), x, h, shares);
  return decision;
}

void WriteCode(uint8_t* out, int32_t outputBits, int32_t x, uint8_t code) {
  const int32_t perByte = 8 / outputBits;
  const int32_t shift = 8 - outputBits * (x % perByte + 1);
  out[x / perByte] = static_cast<uint8_t>(out[x / perByte] | (code << shift));
}

// What the error line holds after the span: the next line's error inside the span and just
// before it, the far current-line shares after it.
void StoreErrorLine(int32_t* errorLine, CellWindow& carried, Shares& shares, int32_t x0, int32_t n) {
  for (int32_t c = x0 - kReach; c < x0 - 3; ++c) {
    errorLine[c] = carried[c] + shares.next[c];
  }
  for (int32_t c = x0 - 3; c < x0 + n; ++c) {
    errorLine[c] = shares.next[c];
  }
  for (int32_t c = x0 + n; c < x0 + n + kReach; ++c) {
    errorLine[c] = carried[c] + shares.currentFar[c];
  }
}

} // namespace

void DiffuseSpan(const DiffusionVariant& variant, uint8_t* out, const uint8_t* levels, const uint8_t* attributes,
                 int32_t* errorLine, const LevelTables& tables, const Matrix& matrix, const Origin& origin,
                 const int32_t* thresholds, int32_t x0, int32_t n, int32_t y) {
  const int32_t g = variant.outputBits == 2 ? 4 : 8;
  const int32_t xa = x0 / g * g;
  const int32_t firstByte = x0 / g;
  const int32_t endByte = (x0 + n + g - 1) / g;
  const uint8_t savedFirst = x0 % g != 0 ? out[firstByte] : 0;

  // The error carried in, as it stood when the call began.
  CellWindow carried(x0, n);
  for (int32_t c = carried.begin(); c < carried.end(); ++c) {
    carried[c] = errorLine[c];
  }

  for (int32_t i = firstByte; i < endByte; ++i) {
    out[i] = 0;
  }
  Shares shares{CellWindow(x0, n), CellWindow(x0, n), CellWindow(x0, n)};
  TilingCursor cursor = PlaceTiling(matrix, origin, xa, y);
  for (int32_t first = xa; first < x0 + n; first += 4) {
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t x = first + k;
      if (x < x0 || x >= x0 + n) {
        continue;
      }
      const PixelDecision decision = DiffusePixel(variant, levels, attributes, carried, tables,
                                                  TilingCell(matrix, cursor, k), thresholds, x, shares);
      WriteCode(out, variant.outputBits, x, decision.code);
    }
    AdvanceTiling(matrix, cursor);
  }

  StoreErrorLine(errorLine, carried, shares, x0, n);
  if (variant.outputBits == 2) {
    MergeEdgeBytes2(out, savedFirst, x0, n);
  } else {
    MergeEdgeBytes1(out, savedFirst, x0, n);
  }
}

} // namespace halftone::reference
