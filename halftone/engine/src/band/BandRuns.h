#pragma once
// The per-band operations of a started job: halftoning a band into the caller's output rows,
// and converting a band into ink levels for the caller.
#include <cstdint>

#include "BandStages.h"
#include "HalftoneStage.h"

namespace halftone {

// Output rows: entry (v_size × E + i) × inks + l for screen line E, band row i and ink l of the
// attribute list. 0 or 1520051-1520055; rows already written stay written.
int32_t RunHalftoneBand(BandStages* stages, uint8_t* const* outRows, int32_t* generateFlag,
                        const uint8_t* const* inputRows, const uint8_t* const* intentRows, int32_t hSize,
                        int32_t hOffset, int32_t vSize, int32_t vPosition);
int32_t RunHalftoneLines(DitherObject* object, BandBuffer* band, LineRandomState* generator, uint8_t* const* outRows,
                         int32_t* generateFlag, int32_t vSize, int32_t vPosition,
                         const ClassLutRecord* const* grayClasses);
int32_t CheckLineTables(const DitherObject* object, int32_t planeCount, int32_t line);

int32_t SelectBlackEdge(BandStages* stages, const uint8_t* const* inputRows, uint8_t* const* outRows, int32_t hSize,
                        int32_t hOffset, int32_t vSize);
int32_t BlackEdgePostProcess(int32_t mode, BandStages* stages, const uint8_t* const* inputRows,
                             uint8_t* const* outRows, int32_t hSize, int32_t hOffset, int32_t vSize, int32_t inks,
                             int32_t blackInk);

// Ink buffers: N per band row (row-major), each receiving its plane's samples at the band's
// positions. 0 or 1520061-1520065. With wanted input pixels [wantedFrom, wantedTo) only the
// stretch SeparationReach gives is read and written, the wanted pixels with the values of the
// whole call (the refusals are the whole call's).
int32_t RunConvertBand(BandStages* stages, void* const* inkBuffers, int32_t* startOffset, int32_t* dataSize,
                       const uint8_t* const* inputRows, const uint8_t* const* intentRows, int32_t hSize,
                       int32_t hOffset, int32_t vSize, int32_t vPosition, int32_t wantedFrom = -1,
                       int32_t wantedTo = -1);
int32_t CopyBandPlanes8(void* const* buffers, int32_t* start, int32_t* size, int32_t vSize, const BandBuffer* band);
int32_t CopyBandPlanes16(void* const* buffers, int32_t* start, int32_t* size, int32_t vSize, const BandBuffer* band);
int32_t CopyGrayPlane8(void* const* buffers, int32_t* start, int32_t* size, int32_t vSize, const BandBuffer* band);
int32_t CopyGrayPlane16(void* const* buffers, int32_t* start, int32_t* size, int32_t vSize, const BandBuffer* band);

} // namespace halftone
