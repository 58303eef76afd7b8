// The CMYK 8-bit threshold families' dispatch tables of the SSE4.1 set (the walks call its
// vector runs, which hand the threshold step back to the walk).
#include "SepCmyk8TableRows.h"

namespace halftone::sepcmyk8 {

template <>
std::array<FamilyTablePair, 2> SepCmyk8Sets<KernelIsa::Sse41, InkThresholdResample>() {
  return SepCmyk8SetsOfRows<KernelIsa::Sse41, InkThresholdResample>();
}

} // namespace halftone::sepcmyk8
