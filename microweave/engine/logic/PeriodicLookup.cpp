// The periodic lookup: a row or phase number through a constant, or through keys and values of
// one period plus a step per whole period, with a separate half for negative numbers.
#include <cstdlib>

#include "RowTable.h"
#include "WeaveCodes.h"

namespace weave {

uint32_t PeriodicLookup(const PeriodicMapPair& pair, int32_t row, int32_t& value) {
  const bool negative = row < 0;
  const PeriodicMap& map = negative ? pair.negative : pair.positive;
  const int64_t r = negative ? -int64_t{row} : int64_t{row};
  if (map.map_mode == 1) {
    value = map.map_constant;
    return kOk;
  }
  if (map.map_mode != 0) return logiccode::kLookupMode;
  if (map.map_period < 1) return logiccode::kLookupPeriod;
  int64_t q = r / map.map_period;
  if (negative) q = -q;
  const int64_t m = r % map.map_period;
  int64_t v = 0;
  for (int32_t i = 0; i < map.map_count && map.map_keys != nullptr && map.map_values != nullptr; ++i) {
    if (map.map_keys[i] < 0 || map.map_keys[i] >= m) {
      v = map.map_values[i];
      break;
    }
  }
  const int64_t result = v + q * map.map_step;
  // Resource values may not wrap: a result beyond 32 bits is bad data.
  if (result < INT32_MIN || result > INT32_MAX) return logiccode::kLookupOverflow;
  value = static_cast<int32_t>(result);
  return kOk;
}

} // namespace weave
