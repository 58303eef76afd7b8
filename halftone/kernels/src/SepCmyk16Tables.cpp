// The dispatch tables of the CMYK 16-bit family in the scalar set (the exported constants) and the
// choice of a set's tables.
#include "Sep16TableRows.h"

namespace halftone {

namespace sep16 {

template <>
FamilyTablePair Sep16Set<KernelIsa::Scalar, Cmyk16Input>() {
  return Sep16SetOfRows<KernelIsa::Scalar, Cmyk16Input>();
}

FamilyTablePair SepCmyk16SetIn(KernelIsa isa) { return Sep16SetChosen<Cmyk16Input>(isa); }

} // namespace sep16

const KernelDispatchRow* const kSepCmyk16MainTable = sep16::Sep16Rows<KernelIsa::Scalar, sep16::Cmyk16Input>::kMain.data();
const KernelDispatchRow* const kSepCmyk16AuxTable = sep16::Sep16Rows<KernelIsa::Scalar, sep16::Cmyk16Input>::kAux.data();

} // namespace halftone
