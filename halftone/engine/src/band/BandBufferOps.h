#pragma once
// Creation of a job's band buffer and the per-band accessors the loaders and runners use beside
// GetPlane8 / GetPlane16.
#include <cstdint>

#include "BandBuffer.h"
#include "BandPlanes.h"
#include "EnginePool.h"

namespace halftone {

// Samples per plane row for a width: (width + 8) / 8 × 8 (8-bit), (width + 4) / 4 × 4 (16-bit);
// -1 for another sample size or a width outside 1..INT32_MAX - 8.
int64_t BandStrideFor(int64_t width, int32_t sampleSize);

// The band of N planes × 2 rows × stride samples, and the attribute plane after them when asked.
// Null for N outside 1..32, a width below 1, an attribute argument other than 0/1, a sample size
// other than 1/2, a buffer past what one pool block holds, or no memory for the record. The
// planes themselves are made by the first band run that writes them (EnsureBandPlanes). `blank`
// may be null.
BandBuffer* CreateBandBuffer(int32_t planeCount, int64_t width, int32_t sampleSize, int32_t hasAttributes,
                             const int32_t* blank, int32_t ink10Index, int32_t imageNormalize, EnginePool* pool);
// Makes the band's planes (zeroed) from its pool unless it has them: 0, or 1 for a null band or
// no memory (the band then stays without planes). CreateBandBuffer checked their size.
int32_t EnsureBandPlanes(BandBuffer* band);

// The attribute row of a 16-bit band (row 0 again while the rows are identical); null without an
// attribute plane, for an 8-bit band, or for a row other than 0 and 1.
uint16_t* GetAttributePlane(const BandBuffer* band, int32_t row);
// The attribute row of an 8-bit band, the same rules.
uint8_t* GetAttributePlane8(const BandBuffer* band, int32_t row);

// rows: N × rowCount input row pointers, row 0's first. A plane row is valid when its input row
// pointer is; with one row every plane's row 1 becomes not valid. 0 done, 1 for a null band or
// table or a row count other than 1 and 2 (nothing changed).
int32_t SetRowValidFlags(BandBuffer* band, const void* const* rows, int32_t rowCount);

} // namespace halftone
