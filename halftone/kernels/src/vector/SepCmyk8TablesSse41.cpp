// The CMYK 8-bit dispatch tables of the SSE4.1 set (the walks call its vector runs).
#include "SepCmyk8TableRows.h"

namespace halftone::sepcmyk8 {

template <>
std::array<FamilyTablePair, 2> SepCmyk8Sets<KernelIsa::Sse41, NoThreshold>() {
  return SepCmyk8SetsOfRows<KernelIsa::Sse41, NoThreshold>();
}

} // namespace halftone::sepcmyk8
