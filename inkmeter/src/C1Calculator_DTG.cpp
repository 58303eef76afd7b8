#include "C1Calculator_DTG.h"

#include "Except.h"

namespace sorvel {

int64_t C1Calculator_DTG::GetOperationRepeatCount() const {
  const bool bothDirections = IsBiDirection();
  const int64_t perInterval = GetScansPerInterval();
  const int64_t divisor = bothDirections ? 2 * perInterval : perInterval;
  const int64_t scans = GetScanCount();
  // Resource values can make the scans per interval truncate to 0: there is no count then.
  if (divisor == 0) throw InvalidResource(std::string(msg::kZeroScansPerInterval));
  return scans / divisor + 1;
}

} // namespace sorvel
