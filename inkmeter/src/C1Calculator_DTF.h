#pragma once
// Calculator type 0 (also used when the type is absent).
#include "C1Calculator.h"

namespace sorvel {

class C1Calculator_DTF : public C1Calculator {
public:
  using C1Calculator::C1Calculator;
  // The image height.
  double GetImageLengthMm() const override;
  // Feeds over the image length plus the print unit's extra scans, less one.
  int32_t GetScanCount() const override;
  // Scans (doubled when printing in one direction) per operation interval's worth of scan times.
  int64_t GetOperationRepeatCount() const override;
};

} // namespace sorvel
