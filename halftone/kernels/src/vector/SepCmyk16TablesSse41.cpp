// The CMYK 16-bit dispatch tables of the SSE4.1 set (the walks call its vector runs).
#include "Sep16TableRows.h"

namespace halftone::sep16 {

template <>
FamilyTablePair Sep16Set<KernelIsa::Sse41, Cmyk16Input>() {
  return Sep16SetOfRows<KernelIsa::Sse41, Cmyk16Input>();
}

} // namespace halftone::sep16
