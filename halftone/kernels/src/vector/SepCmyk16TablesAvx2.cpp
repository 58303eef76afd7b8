// The CMYK 16-bit dispatch tables of the AVX2 set (the walks call its vector runs).
#include "Sep16TableRows.h"

namespace halftone::sep16 {

template <>
FamilyTablePair Sep16Set<KernelIsa::Avx2, Cmyk16Input>() {
  return Sep16SetOfRows<KernelIsa::Avx2, Cmyk16Input>();
}

} // namespace halftone::sep16
