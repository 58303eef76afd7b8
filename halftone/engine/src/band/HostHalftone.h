#pragma once
// Output kind 1: the host halftone object and the job pieces it completes (user colour table,
// blank planes, class LUT binding, dither rows, error diffusion, ink thresholds), and the two
// queries of a started job (double gammas, one colour's conversion).
#include <cstdint>

#include "BandStages.h"
#include "HalftoneStage.h"
#include "SeparationStage.h"

namespace halftone {

inline constexpr int32_t kUserColorEntries = 256;

// W-print output values.
inline constexpr int32_t kWPrintNormal = 0;
inline constexpr int32_t kWPrintBlankWhite = 2;     // blank the plane of ink code 10
inline constexpr int32_t kWPrintOnlyWhite = 4;      // blank every plane but ink code 10's
inline constexpr int32_t kWPrintOnlyWhiteColor = 5; // as 4 on the user colour table only

HostHalftoneOutput* CreateHostHalftone(BandStages* stages, BandProcessing* processing, const EngineImageRecord* image,
                                       const EngineHalftoneRecord* halftone, const EngineOptionRecord* option,
                                       EngineJobValues* values, const VEX_CPR_JOB_SETTING* setting,
                                       const InkSet* inkSet, EnginePool* pool);

// 256 entries of ceil(N / 4) words (format 0, 1) or ceil(N / 2) words (format 2), N the ink
// count of the ink list: the kernels read entries of that many inks. Null for a bad header,
// an ink count other than N, or no memory. `wordsPerEntry` receives the entry size when given.
uint32_t* BuildUserColorTable(const uint8_t* block, int32_t wprintValue, const InkSet* inkSet, EnginePool* pool,
                              int32_t* wordsPerEntry = nullptr);
// 1 accepted, 0 refused (values 1, 3, 5 for input other than RGB and CMYK).
int32_t PlaneBlankFlags(int32_t wprintValue, int32_t flags[32], int32_t inputType, const InkSet* inkSet);

// Maps every class's per-ink threshold onto the ink's own levels (DotLevelIndex) as the class
// chain's threshold of the ink's plane. 0, or 1 when an ink, an entry or a mapping is missing.
int32_t ApplyInkThresholds(BandStages* stages, BandProcessing* processing, const EngineJobValues* values,
                           const InkSet* inkSet, EnginePool* pool);
// *index = the level of the ink's resampled table nearest to the plain table's coverage at
// `level` (ties going up; -1 below half of level 0's). 0, or 1 (nothing stored) for a missing
// table, a level outside the table, or no memory. The resampled copy is freed on every return.
int32_t DotLevelIndex(const DotSizeEntry* entry, int32_t level, int32_t primaryIndex, int32_t inkCode,
                      const InkSet* inkSet, EnginePool* pool, int32_t* index);
// The level r of the table whose summed amounts are nearest to `coverage` (ties going up), -1
// below half of level 0's sum, the last level above them all.
int32_t NearestCoverageLevel(int64_t coverage, const SmlTable& table);

struct InkDoubleGammas {
  int32_t sml0[kMaxInks];
  int32_t sml255[kMaxInks];
  int32_t dec0[kMaxInks];
  int32_t dec255[kMaxInks];
};
// Ink 255: every ink of the ink list in order (returns the count); another ink: its primary
// index's values (1); an ink not found: -1 everywhere (0).
int32_t GetInkDoubleGamma(const DotSizeEntry* entry, const InkSet* inkSet, int32_t ink, InkDoubleGammas& out);
int32_t ComputeDoubleGamma(const BandProcessing* processing, const BandStages* stages, const InkSet* inkSet,
                           int32_t ink, int32_t* dgLut0, int32_t* dgLut255, InkDoubleGammas& out);
// One colour through class 0's LUT as the separation kernels read it (no jitter): `outputInks`
// bytes in the LUT's channel (plane) order. 1 for a count other than 1, a class-0 LUT that is
// not 8-bit or not of 64 (RGB) or 32 (CMYK) points per axis, or an output count it does not hold.
int32_t ConvertColorValues3(const SeparationKernelSet* set, uint8_t* out, const uint8_t colour[3], int32_t count,
                            int32_t outputInks);
int32_t ConvertColorValues4(const SeparationKernelSet* set, uint8_t* out, const uint8_t colour[4], int32_t count,
                            int32_t outputInks, const InkSet* inkSet);

} // namespace halftone
