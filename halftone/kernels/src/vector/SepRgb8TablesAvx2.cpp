// The RGB 8-bit dispatch tables of the AVX2 set (the walks call its vector runs).
#include "SepRgb8TableRows.h"

namespace halftone::seprgb8 {

template <>
std::array<FamilyTablePair, 3> SepRgb8Sets<KernelIsa::Avx2>() {
  return SepRgb8SetsOfRows<KernelIsa::Avx2>();
}

} // namespace halftone::seprgb8
