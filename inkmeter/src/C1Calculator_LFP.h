#pragma once
// Calculator type 1.
#include "C1Calculator.h"

namespace sorvel {

class C1Calculator_LFP : public C1Calculator {
public:
  using C1Calculator::C1Calculator;
  // The image height, plus the gap of every repeat after the first when both are given.
  double GetImageLengthMm() const override;
  // Feeds over the image length.
  int32_t GetScanCount() const override;
  // Time spent scanning (doubled when printing in one direction) over the operation interval.
  int64_t GetOperationRepeatCount() const override;
};

} // namespace sorvel
