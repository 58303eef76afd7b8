/*
 * Chooses the concrete calculator from the type held in the dictionary.
 */
#include "Calculator.h"

#include "C1Calculator_DTF.h"
#include "C1Calculator_DTG.h"
#include "C1Calculator_LFP.h"
#include "Except.h"

namespace sorvel {

std::unique_ptr<Calculator> CreateCalculator(ParamDict& dictionary) {
  // The type is read only here, so changing it later leaves an existing calculator as it is. A
  // type stored as anything but int32_t also selects DTF.
  switch (const int32_t type = dictionary.FirstOr<int32_t>(SVIDS32_SV_CALCULATOR_TYPE, kSvCalculatorDtf)) {
    case kSvCalculatorDtf: return std::make_unique<C1Calculator_DTF>(dictionary);
    case kSvCalculatorLfp: return std::make_unique<C1Calculator_LFP>(dictionary);
    case kSvCalculatorDtg: return std::make_unique<C1Calculator_DTG>(dictionary);
    default: throw InvalidResource(msg::kCalculatorType, type);
  }
}

} // namespace sorvel
