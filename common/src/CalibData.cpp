#include "common/CalibData.h"

#include <cstring>

#include "common/CalibResource.h"

namespace {

uint32_t ReadU32(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

} // namespace

CalibDataRange LocateCalibData(const void* resource, size_t size) {
  if (resource == nullptr || size == 0) return {};
  CalibResource check(resource, size);
  if (check.IsValid() != 1) return {};
  const auto* bytes = static_cast<const uint8_t*>(resource);
  if (std::memcmp(bytes, "KKCC", 4) != 0) return {0, size};
  const uint64_t h = ReadU32(bytes + 4);
  const uint64_t end = ReadU32(bytes + 284);
  if (end <= h + 8 || end > size) return {};
  return {static_cast<size_t>(8 + h), static_cast<size_t>(end - h - 8)};
}
