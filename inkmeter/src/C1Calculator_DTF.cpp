/*
 * Derives scan and repeat counts from dictionary values, refusing results that do not fit 32 bits.
 */
#include "C1Calculator_DTF.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "CheckedNumbers.h"

namespace sorvel {

double C1Calculator_DTF::GetImageLengthMm() const { return GetImageLengthYMm(); }

int32_t C1Calculator_DTF::GetScanCount() const {
  double extraScans = 0.0;
  try {
    extraScans = SelectByPrintUnit<double>(SVIDS32_SV_EXTRA_SCANS_REAL);
  } catch (const std::exception&) {
    // Older resources carry the whole-number table only.
    extraScans = SelectByPrintUnit<int32_t>(SVIDS32_SV_EXTRA_SCANS);
  }
  const double feed = GetFeedLengthMm();
  const double length = GetImageLengthMm();
  // A length of 100 over a feed of 30 rounds up to 4 feeds; 2 extra scans make the result 5. A
  // zero feed gives a non-finite quotient, which the check refuses.
  return CheckedInt32(std::ceil(length / feed) + extraScans - 1.0);
}

int64_t C1Calculator_DTF::GetOperationRepeatCount() const {
  const double interval = GetOperationInterval();
  const double scanTime = GetScanTime();
  const int32_t scansPerInterval = CheckedInt32(std::floor(interval / scanTime));
  const int64_t scans = GetScanCount();
  const int64_t passes = CheckedInt32(IsBiDirection() ? scans : 2 * scans);
  // The lower bound of 1 avoids dividing by zero when one scan outlasts the interval. Remainders
  // are dropped: 11 passes at 4 per interval give 2.
  return passes / std::max(scansPerInterval, 1);
}

} // namespace sorvel
