#include <algorithm>
#include <new>

#include "common/ToneLutBuilder.h"
#include "common/ToneTables.h"

namespace tone {
namespace {

constexpr int32_t kWhiteCode = 231; // the channel read by the channel layer kinds

uint8_t RaisedInverse(const ToneRecord& record, int64_t d) {
  const uint8_t r = record.inverse256[std::clamp<int64_t>(d, 0, 65535)];
  return r == 0 ? 1 : r;
}

} // namespace

int32_t LayerOutputCode(int32_t type) {
  switch (type) {
    case 1: return 224;
    case 2: return 240;
    case 3: return 231;
    case 4: return 237;
    case 5: return 238;
    case 6: return 239;
    case 10003: return 231;
    case 10004: return 237;
    default: return 0;
  }
}

TrovResult LayerTable::Setup(InkSumMap* sumMap, const ToneCurveSet* curveSet, int32_t layerType, int32_t a,
                             int32_t b, const std::vector<int32_t>& inkCodes, int32_t index, int32_t code) {
  if (sumMap == nullptr || curveSet == nullptr) return TROV_ERR_PARAM;
  map = sumMap;
  curves = curveSet;
  type = layerType;
  paramA = a;
  paramB = static_cast<uint8_t>(b & 0xFF);
  inkCount = static_cast<int32_t>(inkCodes.size());
  inkIndex = index;
  outCode = code;
  channel = 0;
  if (type == 10003 || type == 10004) {
    const auto at = std::find(inkCodes.begin(), inkCodes.end(), kWhiteCode);
    if (at != inkCodes.end()) channel = static_cast<int32_t>(at - inkCodes.begin());
  }
  // The inverse table read is the ink's own: an index outside the list has none.
  if (inkIndex < 0 || inkIndex >= inkCount || static_cast<size_t>(inkIndex) >= curves->records.size())
    return TROV_ERR_PARAM;
  return Build();
}

uint8_t SumLayerTable::Evaluate(const uint8_t* pixel, int64_t* cachedTotal, const uint8_t* bytes) {
  if (*cachedTotal < 0) *cachedTotal = map->Total(pixel);
  return LayerByte(bytes, SumLayerBytes(inkCount), *cachedTotal);
}

TrovResult SumLayerTable::Build() {
  const int64_t size = SumLayerBytes(inkCount);
  try {
    table.assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  if (size == 0) return TROV_OK;
  if (paramA < 0) {
    std::fill(table.begin() + 1, table.end(), static_cast<uint8_t>(-static_cast<int64_t>(paramA) & 0xFF));
    table[0] = paramB;
    return TROV_OK;
  }
  const ToneRecord& record = *curves->records[inkIndex];
  for (int64_t s = 0; s < size; ++s) {
    const int64_t d = static_cast<int64_t>(static_cast<double>(static_cast<int64_t>(paramA) * s) / 100.0 + 0.5);
    table[s] = d == 0 ? paramB : RaisedInverse(record, std::min<int64_t>(d, 65535));
  }
  return TROV_OK;
}

uint8_t ChannelLayerTable::Evaluate(const uint8_t* pixel, int64_t*, const uint8_t* bytes) {
  return bytes[pixel[channel]];
}

TrovResult ChannelLayerTable::Build() {
  try {
    table.assign(kChannelLayerBytes, 0);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  if (paramA < 0) {
    std::fill(table.begin() + 1, table.end(), static_cast<uint8_t>(-static_cast<int64_t>(paramA) & 0xFF));
    return TROV_OK;
  }
  const ToneRecord& record = *curves->records[inkIndex];
  for (int32_t v = 0; v < 256; ++v) {
    const int64_t num = static_cast<int64_t>(paramA) * v - static_cast<int64_t>(paramB) * 255;
    const int64_t d = static_cast<int64_t>(static_cast<double>(num) / 100.0 + 0.5);
    table[v] = d <= 0 ? 0 : RaisedInverse(record, std::min<int64_t>(d * 256, 65535));
  }
  return TROV_OK;
}

} // namespace tone
