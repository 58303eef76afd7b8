/*
 * Reduces a pixel and its four neighbours to a 9-bit index and looks that up as one bit of a
 * 64-byte table. The rule exists twice: ColorEdgeIndex evaluates the test records in full, while
 * ClassifyColorEdgeRow works out the same nine bits directly for a whole row. Both must give the
 * same index, so a change to the tests or the bit order has to be made in both; the static_assert
 * catches changes to the weights, shifts and thresholds it lists.
 */
#include "ColorEdgeKernel.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace pipeline {

namespace {

// Bit I mod 8 of byte I div 8 marks an edge.
constexpr std::array<uint8_t, 64> kDecisionTable = {
    0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x00, 0x0c, 0x0c, 0x0c, 0x0c,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x0c, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x00, 0x0c, 0x0c, 0x0c, 0x0c,
    0x00, 0x0c, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x00};

// The thresholds follow the order of the result bits in TestBits: the first two bound the pixel
// itself, the next two its difference to the larger and smaller neighbour, then come the absolute
// difference and the larger neighbour's own value.
struct EdgeTest {
  int32_t shift;
  std::array<int32_t, 4> weights;
  int32_t neighbours; // 0 none, 1 above and below, 2 left and right
  std::array<int32_t, 6> thresholds;
};

constexpr std::array<EdgeTest, 3> kTests = {{
    {0, {0, 0, 0, 16}, 0, {2040, 0, 0, 0, 0, 0}},
    {4, {0, 0, 0, 16}, 1, {127, 0, -4, -4, 0, 0}},
    {4, {0, 0, 0, 16}, 2, {127, 0, -4, -4, 0, 1}},
}};

// Code word bits that make up the index, lowest index bit first.
constexpr std::array<int32_t, 9> kIndexBits = {0, 1, 2, 10, 11, 13, 16, 17, 19};

int32_t TestValue(const EdgeTest &t, const uint8_t c[4]) {
  return (t.weights[0] * c[0] + t.weights[1] * c[1] + t.weights[2] * c[2] + t.weights[3] * c[3]) >> t.shift;
}

uint32_t TestBits(const EdgeTest &t, const uint8_t p[4], const uint8_t *a, const uint8_t *b) {
  const int32_t v = TestValue(t, p);
  uint32_t bits = (v <= t.thresholds[0] ? 1u : 0u) | (v <= t.thresholds[1] ? 2u : 0u);
  // This return must come before the neighbours are read, since ColorEdgeIndex passes null for
  // them in the first test.
  if (t.neighbours == 0)
    return bits;
  const int32_t va = TestValue(t, a), vb = TestValue(t, b);
  const int32_t vmax = std::max(va, vb), vmin = std::min(va, vb);
  if (vmax - v > t.thresholds[2])
    bits |= 4u;
  if (vmin - v > t.thresholds[3])
    bits |= 8u;
  if (std::max(std::abs(vmax - v), std::abs(vmin - v)) > t.thresholds[4])
    bits |= 16u;
  if (vmax >= t.thresholds[5])
    bits |= 32u;
  return bits;
}

} // namespace

int32_t ColorEdgeIndex(const uint8_t p[4], const uint8_t up[4], const uint8_t left[4], const uint8_t right[4],
                       const uint8_t down[4]) {
  const int32_t hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
  // Chroma is the spread of the first three channels, scaled down as black rises: black 51 and a
  // spread of 100 give 204 * 100 / 255 = 80, which is above 64 and leaves the second code bit
  // clear.
  const int32_t h = (255 - p[3]) * (hi - lo) / 255;
  uint32_t code = (h >= 0 ? 1u : 0u) | (h <= 64 ? 2u : 0u);
  // The shifts give the tests separate places in the code word: bits 2 and up, 8 and up, and 14
  // and up.
  code |= TestBits(kTests[0], p, nullptr, nullptr) << 2;
  code |= TestBits(kTests[1], p, up, down) << 8;
  code |= TestBits(kTests[2], p, left, right) << 14;
  int32_t index = 0;
  // Packs the chosen code bits together: code bit 10, for example, becomes index bit 3.
  for (size_t k = 0; k < kIndexBits.size(); ++k)
    if ((code >> kIndexBits[k]) & 1u)
      index |= 1 << k;
  return index;
}

// An index outside 0 to 511 is no edge and does not touch the table.
bool ColorEdgeIndexIsEdge(int32_t index) {
  return index >= 0 && index < 512 && ((kDecisionTable[static_cast<size_t>(index / 8)] >> (index % 8)) & 1) != 0;
}

// Every test weighs black alone (16 at shift 0 is black <= 127 against 2040; 16 at shift 4 is
// black itself), so a row needs each pixel's black and chroma only; ColorEdgeIndex stays the
// rule as written, which the tests hold this against.
static_assert(kTests[0].weights == std::array<int32_t, 4>{0, 0, 0, 16} && kTests[0].shift == 0 &&
              kTests[0].thresholds[0] == 2040 && kTests[1].weights == kTests[0].weights && kTests[1].shift == 4 &&
              kTests[2].weights == kTests[0].weights && kTests[2].shift == 4 && kTests[1].thresholds[2] == -4 &&
              kTests[1].thresholds[3] == -4 && kTests[1].thresholds[5] == 0 && kTests[2].thresholds[2] == -4 &&
              kTests[2].thresholds[3] == -4 && kTests[2].thresholds[5] == 1);

int32_t ClassifyColorEdgeRow(const uint8_t *const above[4], const uint8_t *const row[4], const uint8_t *const below[4],
                             int32_t step, uint8_t *edge, int32_t edgeStep, int32_t columns) {
  if (columns < 3 || step == 0 || edgeStep == 0 || edge == nullptr)
    return 1;
  for (int c = 0; c < 4; ++c)
    if (above[c] == nullptr || row[c] == nullptr || below[c] == nullptr)
      return 1;
  const int64_t s = step;
  for (int32_t x = 1; x + 1 < columns; ++x) {
    const int64_t at = x * s;
    const int32_t k = row[3][at];
    const int32_t hi = std::max({row[0][at], row[1][at], row[2][at]});
    const int32_t lo = std::min({row[0][at], row[1][at], row[2][at]});
    const int32_t h = (255 - k) * (hi - lo) / 255;
    const int32_t u = above[3][at], d = below[3][at], l = row[3][at - s], r = row[3][at + s];
    const int32_t vmax1 = std::max(u, d), vmin1 = std::min(u, d);
    const int32_t vmax2 = std::max(l, r), vmin2 = std::min(l, r);
    // Bits 0 and 5 are constant because chroma and black are never negative. For black 200 with no
    // chroma, 0 above and 200 on the other sides, the sum is 1 + 2 + 8 + 32 + 64 + 128 + 256 =
    // 491, which is bit 3 of byte 61. A neighbour of 197 still passes the -4 comparison, one of
    // 196 does not.
    const int32_t index = 1 | (h <= 64) << 1 | (k <= 127) << 2 | (vmax1 - k > -4) << 3 | (vmin1 - k > -4) << 4 |
                          1 << 5 | (vmax2 - k > -4) << 6 | (vmin2 - k > -4) << 7 | (vmax2 >= 1) << 8;
    // The bit is added and never cleared, so the caller has to supply edge bytes that start at 0.
    if (ColorEdgeIndexIsEdge(index))
      edge[x * static_cast<int64_t>(edgeStep)] =
          static_cast<uint8_t>(edge[x * static_cast<int64_t>(edgeStep)] | kColorEdgeBit);
  }
  return 0;
}

} // namespace pipeline
