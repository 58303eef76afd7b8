#pragma once
// The spreading shapes of error diffusion: weights in 32nds for the pixels after the current one
// on its own line and for a range of pixels on the next line.
#include <cstdint>
#include <vector>

namespace halftone::reference {

enum class ShapeSet {
  kEqualType6, // equal resolutions under halftone type 6
  kEqualOther, // equal resolutions under the other types
  kWide2,      // horizontal resolution twice the vertical
  kWide4,      // horizontal resolution four times the vertical
  kTall2,      // vertical resolution twice the horizontal
};

// Z: no amount to speak of; D: well inside the tone scale; M: a majority pixel near an end of
// the scale; m3..m1: minority pixels ever nearer an end.
enum class ShapeKind { kZ, kD, kM, kM3, kM2, kM1 };

struct SpreadShape {
  std::vector<int32_t> current; // weights for dx = +1, +2, ...
  int32_t nextFirstDx = 0;      // dx of the first next-line weight
  std::vector<int32_t> next;    // weights for dx = nextFirstDx, nextFirstDx + 1, ...
};

const SpreadShape& GetSpreadShape(ShapeSet set, ShapeKind kind);

// Sum of a shape's weights, in 32nds.
int32_t ShapeWeightSum(const SpreadShape& shape);

} // namespace halftone::reference
