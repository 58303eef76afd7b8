#pragma once
// The band loaders: gray from RGB for the monochrome intents, and ink planes copied plane by
// plane. Each input pixel is written `factor` times; the valid span is recorded in the band.
#include <cstdint>

#include "BandBuffer.h"
#include "EngineRecords.h"
#include "InkSet.h"
#include "JobTables.h"
#include "SeparationStage.h"

namespace halftone {

using GrayLoader = void (*)(BandBuffer* band, int32_t pixelOffset, int32_t elementSize, int32_t factor,
                            const uint8_t*** rows, const uint8_t* const* attributeRows, int32_t first, int32_t end);
using InkLoader = void (*)(int32_t inkCount, int32_t rowsIdentical, BandBuffer* band, int32_t pixelOffset,
                           int32_t elementSize, int32_t factor, const uint8_t*** rows,
                           const uint8_t* const* attributeRows, int32_t intentOffset, int32_t kindFlag, int32_t first,
                           int32_t end);

struct GrayLoaderSet {
  GrayLoader loaders[2]; // [1] while the band's rows are identical
  const ClassLutRecord* classes[kClassLutSlots]; // the classes' gray chains, for the halftone lines
  int32_t pixelOffset;
  int32_t elementSize;
  int32_t intentOffset;
  int32_t hSizeMax;
  int32_t factor;
};

struct InkLoaderSet {
  InkLoader loader;
  int32_t kindFlag; // 0: separation kind 5, 1: kind 6
  int32_t inkCount;
  int32_t pixelOffset;
  int32_t elementSize;
  int32_t intentOffset;
  int32_t hSizeMax;
  int32_t factor;
};

struct InkLoaderTableRow {
  int32_t inkCount; // -1 ends
  InkLoader integerFactor;
  InkLoader ratioFactor;
};
extern const InkLoaderTableRow kInkLoaderTable[];     // kind 5: 1, 4..16
extern const InkLoaderTableRow kInkLoaderTableMono[]; // kind 6: 6, 7, 8, 10, 11, 12

// Null for an empty ink list or no memory. A ratio factor (above 65536) has no gray loader, so
// such a job is refused here rather than at its first band.
GrayLoaderSet* SelectGrayLoaders(const EngineImageRecord* image, int32_t factor, int32_t sampleSize,
                                 const InkSet* inkSet, EnginePool* pool);
// Null when the ink count has no row in the kind's table or the factor is above 65536.
InkLoaderSet* SelectInkLoaders(int32_t kindFlag, const EngineImageRecord* image, int32_t factor,
                               const InkSet* inkSet, EnginePool* pool);
// The classes' gray chains (channel count 17); 1 when class 0 has none.
int32_t BindGrayClasses(GrayLoaderSet* set, const BandProcessing* processing);

int32_t RunGrayLoader(GrayLoaderSet* set, BandBuffer* band, LineRandomState* state, const BandInput& in);
int32_t RunInkLoader(InkLoaderSet* set, BandBuffer* band, LineRandomState* state, const BandInput& in);

void LoadGray8SingleRow(BandBuffer*, int32_t, int32_t, int32_t, const uint8_t***, const uint8_t* const*, int32_t,
                        int32_t);
void LoadGray8TwoRow(BandBuffer*, int32_t, int32_t, int32_t, const uint8_t***, const uint8_t* const*, int32_t,
                     int32_t);
void LoadGray16SingleRow(BandBuffer*, int32_t, int32_t, int32_t, const uint8_t***, const uint8_t* const*, int32_t,
                         int32_t);
void LoadGray16TwoRow(BandBuffer*, int32_t, int32_t, int32_t, const uint8_t***, const uint8_t* const*, int32_t,
                      int32_t);
void CopyInkPlanes(int32_t inkCount, int32_t rowsIdentical, BandBuffer* band, int32_t pixelOffset,
                   int32_t elementSize, int32_t factor, const uint8_t*** rows, const uint8_t* const* attributeRows,
                   int32_t intentOffset, int32_t kindFlag, int32_t first, int32_t end);

} // namespace halftone
