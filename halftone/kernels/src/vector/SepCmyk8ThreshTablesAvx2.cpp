// The CMYK 8-bit threshold families' dispatch tables of the AVX2 set (the walks call its
// vector runs, which hand the threshold step back to the walk).
#include "SepCmyk8TableRows.h"

namespace halftone::sepcmyk8 {

template <>
std::array<FamilyTablePair, 2> SepCmyk8Sets<KernelIsa::Avx2, InkThresholdResample>() {
  return SepCmyk8SetsOfRows<KernelIsa::Avx2, InkThresholdResample>();
}

} // namespace halftone::sepcmyk8
