// The value predicates that decide whether a job needs colour-conversion data.
#include <algorithm>
#include <cstring>

#include "ColorConvertData.h"
#include "HalftoneValueIds.h"
#include "common/CalibData.h"

namespace halftone {
namespace {

constexpr int32_t kInkDirectType = 3;
constexpr int32_t kSpoolTypeStacked = 5;

bool IsColourInput(const InitRecord& record) {
  const int32_t t = record.DataType();
  return t == 1 || t == 2 || t == -1 || t == -2;
}

bool InkDirectStacked(const InitRecord& record) {
  return record.DataType() == kInkDirectType &&
         FindInitValue(record, valueid::kDefSpoolType).FirstInt() == kSpoolTypeStacked;
}

} // namespace

bool CalibrationRequested(const InitRecord& record) {
  return FindInitValue(record, valueid::kCalibration).Present() &&
         FindInitValue(record, valueid::kCalibrationOn).FirstInt() != 0;
}

int32_t InkLimitPercent(const InitRecord& record) {
  if (InkDirectStacked(record)) return -1;
  return FindInitValue(record, valueid::kInkLimitPercent).FirstInt(-1);
}

bool HasLimitOrLayers(const InitRecord& record) {
  if (InkDirectStacked(record)) return false;
  if (InkLimitPercent(record) != -1) return true;
  return FindInitValue(record, valueid::kLayerInkCodes).Present();
}

int32_t CountListedCodes(const InitRecord& record, int32_t* others) {
  const InitValue codes = FindInitValue(record, valueid::kLayerInkCodes);
  int32_t n = 0;
  for (int32_t i = 0; i < codes.count; ++i)
    if (codes.At(i) != kExcludedLayerCode) ++n;
  if (others != nullptr) *others = n;
  return codes.count;
}

bool NeedsColorConvertData(const InitRecord& record) {
  if (!IsColourInput(record)) return false;
  if (CalibrationRequested(record)) return true;
  if (InkLimitPercent(record) == -1) {
    int32_t others = 0;
    CountListedCodes(record, &others);
    return others >= 1;
  }
  const InitValue geo = FindInitValue(record, valueid::kGeoEdge);
  return !geo.Present() || geo.FirstInt() < 1;
}

int32_t DualInitCheck(const InitRecord& record) { return DualInitCheck(record, HasLimitOrLayers(record)); }

int32_t DualInitCheck(const InitRecord& record, bool limitOrLayers) {
  if (!IsColourInput(record) || !limitOrLayers) return 0;
  const InitValue geo = FindInitValue(record, valueid::kGeoEdge);
  return !geo.Present() || geo.FirstInt() < 1 ? 1 : 0;
}

bool IsIdInList(const InitRecord& record, int32_t id, int32_t valueId) {
  const InitValue list = FindInitValue(record, static_cast<uint32_t>(valueId));
  for (int32_t i = 0; i < list.count; ++i)
    if (list.At(i) == id) return true;
  return false;
}

int32_t MergeInkLists(const InitRecord& record, int32_t count, const int32_t* values, int32_t (&destination)[16]) {
  int32_t total = 0;
  for (int32_t i = 0; values != nullptr && i < count && i < 16; ++i) destination[total++] = values[i];
  const int32_t given = total;
  const InitValue codes = FindInitValue(record, valueid::kLayerInkCodes);
  for (int32_t i = 0; i < codes.count; ++i) {
    const int32_t code = static_cast<int32_t>(codes.At(i));
    if (std::find(destination, destination + given, code) != destination + given) continue;
    if (total < 16) destination[total] = code;
    ++total;
  }
  return total;
}

CalibrationData LocateCalibration(const InitRecord& record) {
  const InitValue value = FindInitValue(record, valueid::kCalibration);
  const int64_t size = value.ByteSize();
  if (size <= 0) return {};
  const CalibDataRange range = LocateCalibData(value.data, static_cast<size_t>(size));
  if (range.length == 0 || range.length > INT32_MAX) return {};
  return {static_cast<const uint8_t*>(value.data) + range.offset, static_cast<int32_t>(range.length)};
}

std::array<uint8_t, kCalibCopyBytes> CalibrationPrefix(const InitRecord& record) {
  std::array<uint8_t, kCalibCopyBytes> prefix{};
  const InitValue value = FindInitValue(record, valueid::kCalibration);
  if (value.ByteSize() >= kCalibCopyBytes) std::memcpy(prefix.data(), value.data, kCalibCopyBytes);
  return prefix;
}

} // namespace halftone
