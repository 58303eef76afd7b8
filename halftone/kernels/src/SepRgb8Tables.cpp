// The RGB 8-bit dispatch tables of the scalar set (the exported constants) and the choice of a
// set's tables.
#include "SepRgb8TableRows.h"

namespace halftone {

namespace seprgb8 {

template <>
std::array<FamilyTablePair, 3> SepRgb8Sets<KernelIsa::Scalar>() {
  return SepRgb8SetsOfRows<KernelIsa::Scalar>();
}

std::array<FamilyTablePair, 3> SepRgb8SetsIn(KernelIsa isa) {
  if constexpr (seprun::kVectorRunsBuilt) {
    if (KernelIsaRuns(isa) && isa == KernelIsa::Avx2) {
      return SepRgb8Sets<KernelIsa::Avx2>();
    }
    if (KernelIsaRuns(isa) && isa == KernelIsa::Sse41) {
      return SepRgb8Sets<KernelIsa::Sse41>();
    }
  }
  return SepRgb8Sets<KernelIsa::Scalar>();
}

} // namespace seprgb8

using Scalar = seprgb8::SepRgb8Rows<KernelIsa::Scalar>;

const KernelDispatchRow* const kSepRgb8MainTable = Scalar::kMain.data();
const KernelDispatchRow* const kSepRgb8AuxTable = Scalar::kAux.data();
const KernelDispatchRow* const kSepRgb8SpecialTable = Scalar::kSpecial.data();
const KernelDispatchRow* const kSepRgb8ThreshMainTable = Scalar::kThreshMain.data();
const KernelDispatchRow* const kSepRgb8ThreshAuxTable = Scalar::kThreshAux.data();

} // namespace halftone
