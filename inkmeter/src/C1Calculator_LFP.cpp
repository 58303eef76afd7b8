/*
 * Computes the image length with its repeats, the feeds that cover it, and how many operation
 * intervals the scanning time fills.
 */
#include "C1Calculator_LFP.h"

#include <cmath>

#include "CheckedNumbers.h"

namespace sorvel {

double C1Calculator_LFP::GetImageLengthMm() const {
  const std::vector<double>* gap = Dictionary().Get<double>(SVIDS32_SV_LENGTH_GAP);
  const std::vector<int32_t>* repeats = Dictionary().Get<int32_t>(SVIDS32_SV_LENGTH_REPEAT);
  const double height = GetImageLengthYMm();
  if (gap == nullptr || repeats == nullptr) return height;
  // Three repeats with a gap of 5 and a height of 100 give 2 * 5 + 100 = 110. Widening before the
  // subtraction keeps the smallest 32-bit repeat count from overflowing.
  return static_cast<double>(static_cast<int64_t>(repeats->front()) - 1) * gap->front() + height;
}

int32_t C1Calculator_LFP::GetScanCount() const {
  const double feed = GetFeedLengthMm();
  const double length = GetImageLengthMm();
  return CheckedInt32(std::ceil(length / feed));
}

int64_t C1Calculator_LFP::GetOperationRepeatCount() const {
  const double width = GetImageLengthXMm();
  const double margin = Dictionary().FirstOr<double>(SVIDS32_SV_SCAN_MARGIN, 0.0);
  const double scanDuration = (width + margin) / SelectByVsd(SVIDS32_SV_SCAN_SPEED);
  const int64_t scans = GetScanCount();
  const int64_t passes = CheckedInt32(IsBiDirection() ? scans : 2 * scans);
  // Ten passes of 3 over an interval of 4 give 7.5, truncated to 7. A zero speed or interval makes
  // the value non-finite, so the check throws.
  return CheckedInt64(static_cast<double>(passes) * scanDuration / GetOperationInterval());
}

} // namespace sorvel
