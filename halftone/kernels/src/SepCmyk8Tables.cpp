// The CMYK 8-bit dispatch tables of the scalar set (the exported constants) and the choice of a
// set's tables.
#include "SepCmyk8TableRows.h"

namespace halftone {

namespace sepcmyk8 {

template <>
std::array<FamilyTablePair, 2> SepCmyk8Sets<KernelIsa::Scalar>() {
  return SepCmyk8SetsOfRows<KernelIsa::Scalar>();
}

std::array<FamilyTablePair, 2> SepCmyk8SetsIn(KernelIsa isa) {
  if constexpr (seprun::kVectorRunsBuilt) {
    if (KernelIsaRuns(isa) && isa == KernelIsa::Avx2) {
      return SepCmyk8Sets<KernelIsa::Avx2>();
    }
    if (KernelIsaRuns(isa) && isa == KernelIsa::Sse41) {
      return SepCmyk8Sets<KernelIsa::Sse41>();
    }
  }
  return SepCmyk8Sets<KernelIsa::Scalar>();
}

} // namespace sepcmyk8

using Scalar = sepcmyk8::SepCmyk8Rows<KernelIsa::Scalar>;

const KernelDispatchRow* const kSepCmyk8MainTable = Scalar::kMain.data();
const KernelDispatchRow* const kSepCmyk8AuxTable = Scalar::kAux.data();
const KernelDispatchRow* const kSepCmyk8BlankMainTable = Scalar::kBlankMain.data();
const KernelDispatchRow* const kSepCmyk8BlankAuxTable = Scalar::kBlankAux.data();

} // namespace halftone
