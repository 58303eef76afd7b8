#pragma once
// Which screening or error-diffusion member serves an ink, from the job's settings.
#include <cstdint>
#include <optional>

#include "halftone_reference/ErrorDiffusion.h"
#include "halftone_reference/MatrixScreen.h"

namespace halftone::reference {

// The screening member for a separation kind, level sample size (1 or 2) and bit_per_color
// (1, 2 or 34); none for any other size or key.
std::optional<ScreenVariant> SelectScreenKernel(int32_t separationKind, int32_t levelSampleSize, int32_t bitPerColor);

// 1 equal resolutions, 2 horizontal twice vertical, 3 horizontal four times vertical, 4 vertical
// twice horizontal, 0 none of these.
int32_t ResolutionRatioCode(int32_t hResolution, int32_t vResolution);

// The amounts of one dot table, level by level, `kinds` per level.
struct AmountTable {
  int32_t levels = 0;
  int32_t kinds = 0;
  const int32_t* amounts = nullptr;
};

// The smallest, over the four tables, of the first of dot kinds 0, 1 and 2 with a non-zero
// amount; none when a table uses none of these kinds.
std::optional<int32_t> DotClassOf(const AmountTable (&tables)[4]);

// The error-diffusion member for the job; none for separation kinds 4 and 6, a bit_per_color
// other than 1 and 2, or a ratio code of 0.
std::optional<DiffusionVariant> SelectDiffusionKernel(int32_t separationKind, int32_t bitPerColor, int32_t htType,
                                                      int32_t dotClass, int32_t ratioCode);

} // namespace halftone::reference
