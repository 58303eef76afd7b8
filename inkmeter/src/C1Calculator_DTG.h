#pragma once
// Calculator type 2: the LFP image length and scan count with a repeat count of its own.
#include "C1Calculator_LFP.h"

namespace sorvel {

class C1Calculator_DTG : public C1Calculator_LFP {
public:
  using C1Calculator_LFP::C1Calculator_LFP;
  // Scans over the scans that fit in one operation interval (doubled when printing in both
  // directions), plus one.
  int64_t GetOperationRepeatCount() const override;
};

} // namespace sorvel
