// Element builders on the profile reader's nodes: white scaling and the private gray curve.
#include <algorithm>
#include <cmath>
#include <vector>

#include "icc/IccStream.h"
#include "icc/transform/TransformEngine.h"

namespace icc {

IccElement* IccWhiteScaleElement(IccElement* previous, IccElementList* list, const IccFraction white[3]) {
  for (int c = 0; c < 3; ++c) {
    if (white[c].denominator == 0) return previous;
  }
  static constexpr double kD50[3] = {0.964202880859375, 1.0, 0.8249053955078125};
  int32_t factors[3];
  for (int c = 0; c < 3; ++c) {
    const double value = double(white[c].numerator) / white[c].denominator;
    const double f = std::trunc(kD50[c] / value * 65536 + 0.5);
    // A zero or tiny component has no finite ratio: the factor saturates.
    factors[c] = !(f < 2147483647.0) ? INT32_MAX : f < -2147483648.0 ? INT32_MIN : int32_t(f);
  }
  IccElement* node = IccAddElement(list, kIccNodeWhiteScale, 3, 3, kIccSigXyz, kIccSigXyz);
  if (!node) return previous;
  for (int c = 0; c < 3; ++c) {
    node->factors[2 * c] = factors[c];
    node->factors[2 * c + 1] = 0x10000;
    node->children[c] = {previous, c};
  }
  return node;
}

IccElement* IccGrayCurveElement(IccElement* previous, IccElementList* list, int32_t inputSpace,
                                int32_t outputSpace, const uint16_t* curve, int32_t n) {
  if (n <= 0 || !curve) return previous;
  IccElement* join = IccAddElement(list, kIccNodeJoin, 3, 3, inputSpace, outputSpace);
  if (!join) return nullptr;
  std::vector<uint16_t> rows(size_t(n) * 3);
  for (int32_t j = 0; j < n; ++j) {
    // 16-bit storage: a value above 255 saturates instead of wrapping.
    const uint32_t v = std::min<uint32_t>(65535, uint32_t(curve[j]) * 257);
    rows[size_t(j) * 3] = rows[size_t(j) * 3 + 1] = rows[size_t(j) * 3 + 2] = uint16_t(v);
  }
  for (int32_t i = 0; i < 3; ++i) join->children[i] = {previous, i};
  for (int32_t i = 0; i < 3; ++i) {
    IccClut* clut = n >= 2 ? IccNewUniformClut16(1, n, 3, rows.data()) : nullptr;
    if (!clut) break; // the join passes the previous outputs through
    if (IccElementListAdd(list, clut, kIccPieceTable) != 0) {
      IccFree(clut);
      break;
    }
    IccElement* node = IccAddElement(list, kIccNodeClut, 1, 3, inputSpace, outputSpace);
    if (!node) break;
    node->table = clut;
    node->tableKind = kIccTableGrayCurve;
    node->children[0] = {previous, i};
    join->children[i] = {node, i};
  }
  return join;
}

} // namespace icc
