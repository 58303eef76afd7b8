// The CMYK 8-bit dispatch tables of the AVX2 set (the walks call its vector runs).
#include "SepCmyk8TableRows.h"

namespace halftone::sepcmyk8 {

template <>
std::array<FamilyTablePair, 2> SepCmyk8Sets<KernelIsa::Avx2, NoThreshold>() {
  return SepCmyk8SetsOfRows<KernelIsa::Avx2, NoThreshold>();
}

} // namespace halftone::sepcmyk8
