// The dispatch tables of the RGB 16-bit family in the scalar set (the exported constants) and the
// choice of a set's tables.
#include "Sep16TableRows.h"

namespace halftone {

namespace sep16 {

template <>
FamilyTablePair Sep16Set<KernelIsa::Scalar, Rgb16Input>() {
  return Sep16SetOfRows<KernelIsa::Scalar, Rgb16Input>();
}

FamilyTablePair SepRgb16SetIn(KernelIsa isa) { return Sep16SetChosen<Rgb16Input>(isa); }

} // namespace sep16

const KernelDispatchRow* const kSepRgb16MainTable = sep16::Sep16Rows<KernelIsa::Scalar, sep16::Rgb16Input>::kMain.data();
const KernelDispatchRow* const kSepRgb16AuxTable = sep16::Sep16Rows<KernelIsa::Scalar, sep16::Rgb16Input>::kAux.data();

} // namespace halftone
