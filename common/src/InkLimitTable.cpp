#include <algorithm>
#include <cmath>
#include <new>

#include "common/ToneLutBuilder.h"
#include "common/ToneTables.h"

namespace tone {

TrovResult InkSumMap::Build(const ToneCurveSet& curveSet, const std::vector<int32_t>& inkCodes,
                            const std::vector<int32_t>& limitedCodes) {
  curves = &curveSet;
  try {
    position.clear();
    for (int32_t code : limitedCodes) {
      const auto at = std::find(inkCodes.begin(), inkCodes.end(), code);
      // A limited code outside the ink list has no tone record: it is not counted.
      if (at != inkCodes.end()) position.push_back(static_cast<int32_t>(at - inkCodes.begin()));
    }
    amounts.assign(position.size(), 0);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  count = static_cast<int32_t>(position.size());
  total = 0;
  return TROV_OK;
}

template <int Stride> int64_t InkSumMap::Sum(const uint8_t* pixel) {
  total = 0;
  if (pixel == nullptr || count == 0) return 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t p = position[i];
    amounts[i] = curves->amount[p][pixel[static_cast<size_t>(p) * Stride]];
    total += amounts[i];
  }
  return total;
}

int64_t InkSumMap::Total(const uint8_t* pixel) { return Sum<1>(pixel); }
int64_t InkSumMap::TotalStride4(const uint8_t* pixel) { return Sum<4>(pixel); }

TrovResult InkLimitTable::Build(int32_t percent, uint8_t* set, int32_t* scale, int32_t scaleCount) {
  // A negative limit would make every total, 0 included, "above the limit" and divide by it.
  if (map == nullptr || curves == nullptr || set == nullptr || scale == nullptr || scaleCount <= 0 || percent < 0)
    return TROV_ERR_PARAM;
  limitPercent = percent;
  inkCount = map->count;
  limit = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(percent) * 65536 / 100, INT32_MAX));
  lastTotal = maxTotal = maxLimitedTotal = 0;
  permille = scale;
  permilleCount = scaleCount;
  limitSet = set;
  for (int32_t s = 0; s < scaleCount; ++s)
    scale[s] = s <= limit ? kPermilleFull
                          : static_cast<int32_t>(static_cast<double>(limit) * 1000.0 / s + 0.5);
  if (ReadI32(set) != 0) return TROV_OK; // built by an earlier call, here or in the other module
  if (inkCount > kMaxInks) return TROV_ERR_PARAM;
  WriteI32(set, inkCount);
  for (int32_t i = 0; i < inkCount; ++i) {
    const int32_t b = map->position[i];
    WriteI32(set + kLimitPositionsOffset + 4 * static_cast<size_t>(i), b);
    if (b >= kMaxInks) continue; // the set has room for 20 ink positions
    const ToneRecord& record = *curves->records[b];
    for (int32_t level = 0; level < kLimitLevels; ++level) {
      for (int32_t v = 0; v < 256; ++v) {
        const int64_t d = std::min<int64_t>(
            static_cast<int64_t>(static_cast<double>(record.curve256i[v]) * level / 1000.0 + 0.5), 65535);
        const uint8_t r = record.inverse256[std::max<int64_t>(d, 0)];
        set[LimitLevelOffset(b, level, static_cast<uint8_t>(v))] = r;
        WriteI32(set + LimitAmountOffset(b, level, static_cast<uint8_t>(v)), curves->amount[b][r]);
      }
    }
  }
  return TROV_OK;
}

int64_t InkLimitTable::Apply(uint8_t* pixel) {
  if (map == nullptr || pixel == nullptr) return 0;
  int64_t total = map->Total(pixel);
  maxTotal = std::max(maxTotal, total);
  if (total > limit && limitSet != nullptr && LimitSetCount(limitSet) == inkCount) {
    const int32_t level = PermilleAt(permille, permilleCount, total);
    total = 0;
    for (int32_t i = 0; i < inkCount; ++i) {
      const int32_t b = map->position[i];
      if (b >= kMaxInks) continue;
      const uint8_t v = pixel[b];
      pixel[b] = LimitReducedLevel(limitSet, b, level, v);
      total += LimitReducedAmount(limitSet, b, level, v);
    }
    maxLimitedTotal = std::max(maxLimitedTotal, total);
  }
  lastTotal = total;
  return total;
}

} // namespace tone
