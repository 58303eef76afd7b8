#include <cstddef>

#include "halftone_reference/SpreadShapes.h"

namespace halftone::reference {
namespace {

using Shapes = SpreadShape[6]; // indexed by ShapeKind

const std::vector<int32_t> kFifteenOnes(15, 1);
const std::vector<int32_t> kSixteenOnes(16, 1);

const Shapes kEqualType6 = {
    {{8, 3}, -2, {4, 6, 8}},
    {{8, 4, 3, 3}, -3, {1, 2, 3, 6, 2}},
    {{8, 4, 3, 3}, -3, {1, 2, 3, 6, 2}},
    {{4, 4, 2, 2, 1, 1}, -6, {1, 1, 1, 1, 2, 4, 4, 4}},
    {{4, 3, 3, 2, 2, 1, 1}, -7, {1, 1, 1, 2, 2, 2, 2, 4, 1}},
    {{2, 2, 2, 2, 2, 2, 2, 2, 1, 1}, -10, {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2}},
};

const Shapes kEqualOther = {
    {{8, 3}, -2, {4, 6, 8}},
    {{8, 4, 1}, -3, {1, 2, 4, 8, 4}},
    {{8, 4, 4, 1}, -2, {3, 4, 8}},
    {{6, 5, 2, 1}, -4, {1, 1, 2, 4, 6, 4}},
    {{6, 2, 2, 2, 1, 1}, -6, {1, 1, 1, 2, 2, 3, 6, 2}},
    {{3, 2, 2, 1, 1, 1, 1, 1, 1}, -9, {1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 2}},
};

const Shapes kWide2 = {
    {{4, 3, 2, 2}, -4, {2, 2, 3, 4, 4, 3}},
    {{4, 3, 3, 3}, -4, {3, 3, 3, 3, 4, 3}},
    {{4, 4, 4, 2}, -4, {2, 2, 4, 4, 4, 2}},
    {{2, 2, 2, 2, 1, 1, 1, 1, 1, 1}, -10, {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2}},
    {{2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, -12, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2}},
    {kFifteenOnes, -15, kSixteenOnes},
};

const Shapes kWide4 = {
    {{8, 4, 4, 4}, -2, {1, 2, 4, 2}},
    {{6, 4, 4, 2}, -4, {1, 1, 1, 4, 7, 2}},
    {{8, 4, 4, 4}, -2, {2, 2, 6, 2}},
    {{4, 2, 1, 1, 1, 1, 1, 1, 1, 1}, -10, {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 4, 3}},
    {{3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, -11, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 2}},
    {kFifteenOnes, -15, kSixteenOnes},
};

const Shapes kTall2 = {
    {{5, 4}, -2, {4, 4, 8, 4}},
    {{8, 4, 1}, -3, {1, 2, 4, 8, 4}},
    {{8, 4, 1}, -2, {1, 8, 8, 2}},
    {{8, 2, 1, 1}, -3, {2, 2, 4, 8, 4}},
    {{8, 4, 2, 1, 1}, -4, {1, 1, 2, 2, 8, 2}},
    {{3, 3, 2, 1, 1, 1, 1, 1}, -8, {1, 1, 1, 1, 1, 2, 2, 3, 3, 3}},
};

} // namespace

const SpreadShape& GetSpreadShape(ShapeSet set, ShapeKind kind) {
  const auto index = static_cast<size_t>(kind);
  switch (set) {
  case ShapeSet::kEqualType6:
    return kEqualType6[index];
  case ShapeSet::kEqualOther:
    return kEqualOther[index];
  case ShapeSet::kWide2:
    return kWide2[index];
  case ShapeSet::kWide4:
    return kWide4[index];
  case ShapeSet::kTall2:
    break;
  }
  return kTall2[index];
}

int32_t ShapeWeightSum(const SpreadShape& shape) {
  int32_t sum = 0;
  for (const int32_t w : shape.current) {
    sum += w;
  }
  for (const int32_t w : shape.next) {
    sum += w;
  }
  return sum;
}

} // namespace halftone::reference
