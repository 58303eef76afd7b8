#pragma once
// Error diffusion whose decision threshold follows the ink's screen matrix. Units: one dot is
// 16320 (4 × 4080). A pixel's amount A comes from its level table (1-bit: the level's value;
// 2-bit of dot class c: the level's Tc); its input B is 0 when A < 8, else 4·A. Amounts lie in
// 0..4080; for any other value the kernels still read only inside their tables.
//
// A kernel walks pixels x0 .. x0+n-1 of line y from left to right (8-bit planes only). The
// matrix is tiled as for screening, placed at x0 rounded down to 8 (1-bit) or 4 (2-bit).
//
// The error line (errorLine points at pixel 0; the line object keeps 30 spare cells at both
// ends) holds on entry, from x0 on, the error carried into this row. On return:
// - cells x0-3 .. x0+n-1 hold only the next-line shares this span sent there;
// - cells before x0-3 hold their earlier contents plus the next-line shares sent there;
// - cells from x0+n on hold their earlier contents plus the current-line shares sent there by
//   pixels at least 3 to their left; current-line shares at dx 1 or 2 beyond the span and the
//   last pixel's next-line share to x0+n are dropped.
// Cells x0 .. x0+n+1 are read; none outside x0-15 .. x0+n+14 is written.
//
// Output bytes are finished with the screening kernels' edge merge: pixels of the first byte
// before x0 keep what the row held, pixels of the last byte from x0+n on become 0, so a row
// drawn in several spans keeps every span.
#include <cstdint>

#include "LevelThresholdTable.h"
#include "ScreenMatrix.h"
#include "SpreadShapes.h"

namespace halftone {

inline constexpr int32_t kDotError = 16320;
inline constexpr int32_t kMinAmount = 8;

// thresholds: the error-diffusion state's tables, entries 0..511 (table 0, then table 1).
using ErrorDiffusionKernel = void (*)(uint8_t* out, int32_t reserved, const uint8_t* levels, const uint8_t* attributes,
                                      int32_t* errorLine, LevelThresholdPair tables, const ScreenMatrix* matrix,
                                      const MatrixOrigin* origin, const int32_t* thresholds, int32_t x0, int32_t n,
                                      int32_t y);

// One body for the twenty members: OutputBits 1 or 2, DotClass 0..2 (2-bit only; 1-bit members
// use 0), Family the spreading shapes of the resolution ratio.
template <int OutputBits, int DotClass, int Family>
void ErrorDiffuseSpan(uint8_t* out, int32_t reserved, const uint8_t* levels, const uint8_t* attributes,
                      int32_t* errorLine, LevelThresholdPair tables, const ScreenMatrix* matrix,
                      const MatrixOrigin* origin, const int32_t* thresholds, int32_t x0, int32_t n, int32_t y);

#define HALFTONE_DECLARE_ED(bits, cls, family)                                                                   \
  extern template void ErrorDiffuseSpan<bits, cls, family>(uint8_t*, int32_t, const uint8_t*, const uint8_t*,    \
                                                           int32_t*, LevelThresholdPair, const ScreenMatrix*,     \
                                                           const MatrixOrigin*, const int32_t*, int32_t, int32_t, \
                                                           int32_t);
#define HALFTONE_DECLARE_ED_CLASS(bits, cls)   \
  HALFTONE_DECLARE_ED(bits, cls, kSpreadEqualT6) \
  HALFTONE_DECLARE_ED(bits, cls, kSpreadEqual)   \
  HALFTONE_DECLARE_ED(bits, cls, kSpreadWide2)   \
  HALFTONE_DECLARE_ED(bits, cls, kSpreadWide4)   \
  HALFTONE_DECLARE_ED(bits, cls, kSpreadTall2)
HALFTONE_DECLARE_ED_CLASS(1, 0)
HALFTONE_DECLARE_ED_CLASS(2, 0)
HALFTONE_DECLARE_ED_CLASS(2, 1)
HALFTONE_DECLARE_ED_CLASS(2, 2)
#undef HALFTONE_DECLARE_ED_CLASS
#undef HALFTONE_DECLARE_ED

inline constexpr ErrorDiffusionKernel ErrDiff1Bit_1x1_T6 = &ErrorDiffuseSpan<1, 0, kSpreadEqualT6>;
inline constexpr ErrorDiffusionKernel ErrDiff1Bit_1x1 = &ErrorDiffuseSpan<1, 0, kSpreadEqual>;
inline constexpr ErrorDiffusionKernel ErrDiff1Bit_2x1 = &ErrorDiffuseSpan<1, 0, kSpreadWide2>;
inline constexpr ErrorDiffusionKernel ErrDiff1Bit_4x1 = &ErrorDiffuseSpan<1, 0, kSpreadWide4>;
inline constexpr ErrorDiffusionKernel ErrDiff1Bit_1x2 = &ErrorDiffuseSpan<1, 0, kSpreadTall2>;
inline constexpr ErrorDiffusionKernel ErrDiff2Bit_Dot0_1x1_T6 = &ErrorDiffuseSpan<2, 0, kSpreadEqualT6>;
inline constexpr ErrorDiffusionKernel ErrDiff2Bit_Dot0_1x1 = &ErrorDiffuseSpan<2, 0, kSpreadEqual>;
inline constexpr ErrorDiffusionKernel ErrDiff2Bit_Dot0_2x1 = &ErrorDiffuseSpan<2, 0, kSpreadWide2>;
inline constexpr ErrorDiffusionKernel ErrDiff2Bit_Dot0_4x1 = &ErrorDiffuseSpan<2, 0, kSpreadWide4>;
inline constexpr ErrorDiffusionKernel ErrDiff2Bit_Dot0_1x2 = &ErrorDiffuseSpan<2, 0, kSpreadTall2>;
inline constexpr ErrorDiffusionKernel ErrDiff2Bit_Dot1_1x1_T6 = &ErrorDiffuseSpan<2, 1, kSpreadEqualT6>;
inline constexpr ErrorDiffusionKernel ErrDiff2Bit_Dot1_1x1 = &ErrorDiffuseSpan<2, 1, kSpreadEqual>;
inline constexpr ErrorDiffusionKernel ErrDiff2Bit_Dot1_2x1 = &ErrorDiffuseSpan<2, 1, kSpreadWide2>;
inline constexpr ErrorDiffusionKernel ErrDiff2Bit_Dot1_4x1 = &ErrorDiffuseSpan<2, 1, kSpreadWide4>;
inline constexpr ErrorDiffusionKernel ErrDiff2Bit_Dot1_1x2 = &ErrorDiffuseSpan<2, 1, kSpreadTall2>;
inline constexpr ErrorDiffusionKernel ErrDiff2Bit_Dot2_1x1_T6 = &ErrorDiffuseSpan<2, 2, kSpreadEqualT6>;
inline constexpr ErrorDiffusionKernel ErrDiff2Bit_Dot2_1x1 = &ErrorDiffuseSpan<2, 2, kSpreadEqual>;
inline constexpr ErrorDiffusionKernel ErrDiff2Bit_Dot2_2x1 = &ErrorDiffuseSpan<2, 2, kSpreadWide2>;
inline constexpr ErrorDiffusionKernel ErrDiff2Bit_Dot2_4x1 = &ErrorDiffuseSpan<2, 2, kSpreadWide4>;
inline constexpr ErrorDiffusionKernel ErrDiff2Bit_Dot2_1x2 = &ErrorDiffuseSpan<2, 2, kSpreadTall2>;

// Resolution-ratio codes (0 = no kernel): 1 equal, 2 horizontal twice vertical, 3 horizontal
// four times vertical, 4 vertical twice horizontal.
inline constexpr int32_t kRatioEqual = 1;
inline constexpr int32_t kRatioWide2 = 2;
inline constexpr int32_t kRatioWide4 = 3;
inline constexpr int32_t kRatioTall2 = 4;

// A row of an error-diffusion kernel table; ratio code 0 ends the table. The 1-bit tables are
// matched on the ratio only (their rows carry dot class 0), the 2-bit tables on class and ratio.
struct ErrorDiffusionTableRow {
  int32_t dotClass;
  int32_t ratioCode;
  ErrorDiffusionKernel kernel;
};

inline constexpr int32_t kErrorDiffusionTable1BitRows = 5;  // 4 ratios and the end row
inline constexpr int32_t kErrorDiffusionTable2BitRows = 13; // 3 classes × 4 ratios and the end row
extern const ErrorDiffusionTableRow kErrorDiffusionTable1BitT6[kErrorDiffusionTable1BitRows];
extern const ErrorDiffusionTableRow kErrorDiffusionTable1Bit[kErrorDiffusionTable1BitRows];
extern const ErrorDiffusionTableRow kErrorDiffusionTable2BitT6[kErrorDiffusionTable2BitRows];
extern const ErrorDiffusionTableRow kErrorDiffusionTable2Bit[kErrorDiffusionTable2BitRows];

} // namespace halftone
