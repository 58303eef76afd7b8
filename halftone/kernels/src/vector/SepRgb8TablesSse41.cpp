// The RGB 8-bit dispatch tables of the SSE4.1 set (the walks call its vector runs).
#include "SepRgb8TableRows.h"

namespace halftone::seprgb8 {

template <>
std::array<FamilyTablePair, 3> SepRgb8Sets<KernelIsa::Sse41>() {
  return SepRgb8SetsOfRows<KernelIsa::Sse41>();
}

} // namespace halftone::seprgb8
