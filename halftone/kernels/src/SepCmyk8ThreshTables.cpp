// The dispatch tables of the CMYK 8-bit threshold families in the scalar set (the exported
// constants) and the choice of a set's tables.
#include "SepCmyk8TableRows.h"

namespace halftone {

namespace sepcmyk8 {

template <>
std::array<FamilyTablePair, 2> SepCmyk8Sets<KernelIsa::Scalar, InkThresholdResample>() {
  return SepCmyk8SetsOfRows<KernelIsa::Scalar, InkThresholdResample>();
}

std::array<FamilyTablePair, 2> SepCmyk8ThreshSetsIn(KernelIsa isa) {
  return SepCmyk8SetsChosen<InkThresholdResample>(isa);
}

} // namespace sepcmyk8

using Scalar = sepcmyk8::SepCmyk8Rows<KernelIsa::Scalar, sepcmyk8::InkThresholdResample>;

const KernelDispatchRow* const kSepCmyk8ThreshMainTable = Scalar::kMain.data();
const KernelDispatchRow* const kSepCmyk8ThreshAuxTable = Scalar::kAux.data();
const KernelDispatchRow* const kSepCmyk8ThreshBlankMainTable = Scalar::kBlankMain.data();
const KernelDispatchRow* const kSepCmyk8ThreshBlankAuxTable = Scalar::kBlankAux.data();

} // namespace halftone
