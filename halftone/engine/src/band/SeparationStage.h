#pragma once
// The separation stage: turns one band of input rows into ink levels in the band buffer, by
// separation kernels (RGB, CMYK) or by the band loaders (gray from RGB, ink planes).
#include <cstdint>

#include "BandBuffer.h"
#include "EngineInstance.h"
#include "EnginePool.h"
#include "InkSet.h"
#include "JobTables.h"
#include "KernelDispatch.h"
#include "LineRandom.h"
#include "SpecialInkSettings.h"

namespace halftone {

inline constexpr int32_t kSeparationRgb = 1;
inline constexpr int32_t kSeparationCmyk = 2;
inline constexpr int32_t kSeparationGray = 4;
inline constexpr int32_t kSeparationInk = 5;
inline constexpr int32_t kSeparationInkMono = 6;

inline constexpr int32_t kClassLutSlots = 64;
inline constexpr int32_t kRatioFactorMin = 65537; // factors from here on are m / n ratios

struct SeparationKernelSet {
  SeparationKernel mainPair[2]; // [1] while the band's rows are identical
  SeparationKernel auxPair[2];
  SeparationKernel specialPair[2];
  const PreparedLut* luts[kClassLutSlots]; // one per attribute class; 0 is the default
  const uint32_t* auxTable;                // the user colour table, or null
  int32_t pixelOffset;
  int32_t elementSize;
  int32_t intentOffset;
  int32_t hSizeMax;
  int32_t factor;
  int32_t blackEdgeMode;
  SpecialInkSettings special; // the job's, with the special ink's own limits cleared
  int32_t channels;           // 3 or 4
  int32_t planeSize;          // the ink planes' sample size (InkElement); the records' value size
  int32_t mainWrites;         // sample size of the planes the main (or special) pair writes: 1 or 2
  int32_t auxWrites;          // the same for the auxiliary pair
};

struct SeparationStage {
  int32_t kind;
  int32_t sampleSize; // the job's InkElement
  void* set;          // SeparationKernelSet, GrayLoaderSet or InkLoaderSet by kind
  const EngineImageRecord* image;
};

struct BandProcessing;
struct HostHalftoneOutput;

// Null for missing records; records 2010001 (image fields) or 2010002 (input type) when it
// refuses them; null without a kernel row, loader or memory.
SeparationStage* CreateSeparationObject(const EngineImageRecord* image, const EngineHalftoneRecord* halftone,
                                        EngineJobValues* values, const VEX_CPR_JOB_SETTING* setting,
                                        const InkSet* inkSet, EnginePool* pool);

// Kind 1 → 3, 2 → 4, 4 → 17, else 0.
int32_t GetSeparationChannelCount(const SeparationStage* stage);
// Kinds 1, 2, 4: the output sample size; 5, 6: the image's element size; else 0.
int32_t GetSeparationSampleSize(const SeparationStage* stage);

// The kernel pairs of a job. Only the plain families depend on the planes' size: threshold,
// blank and special-ink jobs take their 8-bit families for 16-bit planes too, and their bands are
// then refused (RunSeparation3/4 give 1). Null for an empty ink list, no row for the ink count,
// no ink 16 (or one at or past the ink count) for special ink, or no memory. Special ink writes
// the ink's plane-order index into `values` and clears that ink's two limits there.
SeparationKernelSet* SelectSeparationKernels(int32_t channels, const EngineImageRecord* image,
                                             EngineJobValues* values, int32_t factor, int32_t inkElement,
                                             const InkSet* inkSet, EnginePool* pool);

// Binds the class records of channel count 3 (4) after CheckPreparedLut3 (CheckPreparedLut) for
// the ink count accepts each and their value size is the planes'; auxiliary table = the host output's user colour table. 1 when class
// 0 has no such record or a record is refused.
int32_t BindBandLuts3(SeparationKernelSet* set, const HostHalftoneOutput* host, const BandProcessing* processing,
                      int32_t inkCount);
int32_t BindBandLuts4(SeparationKernelSet* set, const HostHalftoneOutput* host, const BandProcessing* processing,
                      int32_t inkCount);
// Kinds 1, 2 and 4 bind their class records; 5 and 6 need nothing; anything else 1.
int32_t PrepareSeparationStage(SeparationStage* stage, const HostHalftoneOutput* host,
                               const BandProcessing* processing, const InkSet* inkSet);

// The input of one band call.
struct BandInput {
  const uint8_t* const* rows;           // channels × v_size row pointers, row 0's first
  const uint8_t* const* attributeRows;  // v_size pointers, or null without intent data
  int32_t hSize;
  int32_t hOffset;
  int32_t vSize;
  int32_t vPosition;
  // The input pixels [wantedFrom, wantedTo) the caller reads back, inside the call's; -1: all
  // of them. Only a stretch around them is then separated (SeparationReach), with the values
  // the whole call gives them.
  int32_t wantedFrom = -1;
  int32_t wantedTo = -1;
};

// Input pixels [first, end).
struct PixelSpan {
  int32_t first = 0;
  int32_t end = 0;
};
// The input pixels a band call of `in` reads and writes: the call's own, or, with wanted
// pixels, the stretch their values need. A separation kernel's jitter and 2 x 2 blocks follow
// the columns from the call's first pixel, so the stretch begins where the whole call's walk
// begins a step with a fresh jitter draw, at or before the first wanted pixel, and ends a few
// pixels past the last (the last step of a walk differs); a factor of another ratio than 1:2
// separates the whole call.
PixelSpan SeparationReach(const SeparationStage* stage, const BandInput& in);
// The wanted pixels of `in` inside its call, or the whole call: what the band loaders, which read
// and write each pixel on its own, load.
PixelSpan WantedPixels(const BandInput& in);

int32_t CheckBandRowPointers(int32_t channels, const uint8_t* const* rows, const uint8_t* const* attributeRows,
                             int32_t vSize, int32_t intentOffset);
// outRows: channels × 2; row 1 repeats row 0 for one row. Without intent data the attribute
// pair points at `zeroWord` (or is null when zeroWord is null).
int32_t ExpandRowPointers(const uint8_t** outRows, const uint8_t* outAttributes[2], int32_t channels,
                          const uint8_t* const* rows, const uint8_t* const* attributeRows, const uint8_t* zeroWord,
                          int32_t vSize, int32_t intentOffset);
// 1 when every channel's row 1 is its row 0 (and, with intent data, the attribute pair agrees).
int32_t RowsIdentical(const uint8_t* const* expandedRows, const uint8_t* const attributes[2], int32_t channels,
                      bool withIntent);
// h_offset + h_size within h_size_max, compared in 64 bits.
bool SpanWithin(int32_t hOffset, int32_t hSize, int32_t hSizeMax);

int32_t RunSeparation3(SeparationKernelSet* set, BandBuffer* band, LineRandomState* state, const BandInput& in);
int32_t RunSeparation4(SeparationKernelSet* set, BandBuffer* band, LineRandomState* state, const BandInput& in);
// 0 done, 1 refused (nothing of the band changed).
int32_t RunSeparationStage(SeparationStage* stage, BandBuffer* band, LineRandomState* state, const BandInput& in);

} // namespace halftone
