#pragma once
// The sources that hold each family's tables in every instruction set: the tables of a set when it
// runs here, else the scalar ones.
#include <array>

#include "KernelDispatch.h"

namespace halftone {

namespace sepcmyk8 {
std::array<FamilyTablePair, 2> SepCmyk8SetsIn(KernelIsa isa);       // {SepCmyk8, SepCmyk8Blank}
std::array<FamilyTablePair, 2> SepCmyk8ThreshSetsIn(KernelIsa isa); // {SepCmyk8Thresh, SepCmyk8ThreshBlank}
} // namespace sepcmyk8

namespace sep16 {
FamilyTablePair SepCmyk16SetIn(KernelIsa isa);
FamilyTablePair SepRgb16SetIn(KernelIsa isa);
} // namespace sep16

namespace seprgb8 {
std::array<FamilyTablePair, 3> SepRgb8SetsIn(KernelIsa isa); // {SepRgb8, SepRgb8Special, SepRgb8Thresh}
} // namespace seprgb8

} // namespace halftone
