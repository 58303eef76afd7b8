#pragma once
// Rework of a sampled CMYK-to-CMYK link with the source side's CMYK-to-Lab proof table: black
// regeneration and ink scaling, or re-separation under a total ink limit, and single-ink axes.
#include <cstdint>

#include "icc/transform/PipelineSampling.h"
#include "icc/transform/StageEvaluation.h"

namespace icc {

inline constexpr int32_t kProofGrid = 17;
inline constexpr int32_t kLinkGrid = 9;

int32_t ConvertClutXyzToLab(SampledClut& record, int32_t majorVersion);
int32_t PrecomputeCmykLut(const SampledClut& proof, SampledClut& link, const MaxInkNode& maxInk);
int32_t ApplyTotalInkLimit(const SampledClut& proof, SampledClut& link, const MaxInkNode& maxInk);
int32_t ApplyCmykOptions(uint32_t options, SampledClut& proof, SampledClut& link, int32_t majorVersion);

int32_t LightnessToBlackRamp(const SampledClut& proof, SampledClut& link);
int32_t RebuildCmykFromLab(const SampledClut& proof, SampledClut& link, const MaxInkNode& maxInk);
int32_t BuildCmykTable17(SampledClut& link);
// Step of RebuildCmykFromLab (public for its tests): subgrid nodes flagged in `flags` (9^4, C
// outermost, K innermost) take C, M, Y interpolated from their nearest unflagged neighbours.
void FillFailedNodes(SampledClut& link, int32_t* flags);

// Searches (public for their tests). Lab table: [K][C][M][Y] rows of 17 entries of {L, a, b}.
using LabTable = const int32_t (*const*)[3];
int32_t LocateInTetrahedron(const int32_t point[3], const int32_t vertices[4][3], int32_t out[6]);
int32_t TetrahedronIsProper(const int32_t vertices[4][3]);
void CellCorners(int32_t grid, int32_t c, int32_t m, int32_t y, int32_t out[8][3]);
int32_t SearchInverse(LabTable lab, double x, int32_t a, const MaxInkNode& maxInk, double targetK,
                      const SampledClut& proof, const int32_t target[3], int32_t out[3]);

} // namespace icc
