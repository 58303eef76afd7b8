/*
 * Steps a band past lines already sent by changing its fields in place; both byte counts stop at
 * zero instead of going negative.
 */
#include "PacketBand.h"

#include <algorithm>
#include <limits>

namespace htm2 {

void PacketBand::Advance(int32_t n) {
  if (data != nullptr) data += int64_t{n} * stride;
  lines -= n;
  y += n;
  j += n;
  height -= n;
  const int64_t sent = int64_t{n} * width * elementSize;
  bytes = static_cast<int32_t>(std::max<int64_t>(0, bytes - sent));
  packedBytes = static_cast<int32_t>(std::clamp<int64_t>(ComputePackedBytes(), 0, std::numeric_limits<int32_t>::max()));
}

} // namespace htm2
