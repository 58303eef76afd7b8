#pragma once
// Where the converter's data lies in an accepted calibration resource: a "KKCC" resource keeps
// it from 8 + h (h the u32 at byte 4) up to the u32 at byte 284; a block-coded one is used whole.
// The range is taken only when it lies inside the resource.
#include <cstddef>
#include <cstdint>

struct CalibDataRange {
  size_t offset = 0;
  size_t length = 0; // 0: no data
};

// For a resource that CalibResource::IsValid accepts; any other gives no data.
CalibDataRange LocateCalibData(const void* resource, size_t size);
