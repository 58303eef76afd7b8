// The CMYK 8-bit dispatch tables of the scalar set (the exported constants) and the choice of a
// set's tables.
#include "SepCmyk8TableRows.h"

namespace halftone {

namespace sepcmyk8 {

template <>
std::array<FamilyTablePair, 2> SepCmyk8Sets<KernelIsa::Scalar, NoThreshold>() {
  return SepCmyk8SetsOfRows<KernelIsa::Scalar, NoThreshold>();
}

std::array<FamilyTablePair, 2> SepCmyk8SetsIn(KernelIsa isa) { return SepCmyk8SetsChosen<NoThreshold>(isa); }

} // namespace sepcmyk8

using Scalar = sepcmyk8::SepCmyk8Rows<KernelIsa::Scalar, sepcmyk8::NoThreshold>;

const KernelDispatchRow* const kSepCmyk8MainTable = Scalar::kMain.data();
const KernelDispatchRow* const kSepCmyk8AuxTable = Scalar::kAux.data();
const KernelDispatchRow* const kSepCmyk8BlankMainTable = Scalar::kBlankMain.data();
const KernelDispatchRow* const kSepCmyk8BlankAuxTable = Scalar::kBlankAux.data();

} // namespace halftone
