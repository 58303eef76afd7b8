#pragma once
// Where a band's ink plane rows start. Row 1 reads as row 0 while the band's rows are
// identical; a plane row that does not exist, or a plane of the other sample size, gives null.
#include <cstdint>

namespace halftone {

struct BandBuffer;

uint8_t* GetPlane8(const BandBuffer* band, int32_t plane, int32_t row);
uint16_t* GetPlane16(const BandBuffer* band, int32_t plane, int32_t row);

} // namespace halftone
