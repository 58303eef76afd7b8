// The RGB 16-bit dispatch tables of the AVX2 set (the walks call its vector runs).
#include "Sep16TableRows.h"

namespace halftone::sep16 {

template <>
FamilyTablePair Sep16Set<KernelIsa::Avx2, Rgb16Input>() {
  return Sep16SetOfRows<KernelIsa::Avx2, Rgb16Input>();
}

} // namespace halftone::sep16
