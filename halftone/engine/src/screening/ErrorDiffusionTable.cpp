/*
 * Builds the constant tables that map a dot class and resolution ratio to a kernel. Templates
 * generate four ratio rows per class, and each table strings these groups together and closes with
 * an end row.
 */
#include "ErrorDiffusionKernels.h"

namespace halftone {

namespace {

// Ratio code 1 takes the equal-resolution shapes of its halftone type; the others share theirs.
constexpr int32_t FamilyOf(int32_t ratio, bool type6) {
  switch (ratio) {
  case kRatioEqual: return type6 ? kSpreadEqualT6 : kSpreadEqual;
  case kRatioWide2: return kSpreadWide2;
  case kRatioWide4: return kSpreadWide4;
  default: return kSpreadTall2;
  }
}

// The kernel bodies are instantiated in ErrorDiffusionKernels.cpp, so a new combination must be
// added there too or it will not link.
template <int Bits, int Class, int Ratio, bool Type6>
constexpr ErrorDiffusionTableRow kRow{Class, Ratio, &ErrorDiffuseSpan<Bits, Class, FamilyOf(Ratio, Type6)>};

template <int Bits, int Class, bool Type6>
struct RatioRows {
  ErrorDiffusionTableRow rows[4] = {kRow<Bits, Class, kRatioEqual, Type6>, kRow<Bits, Class, kRatioWide2, Type6>,
                                    kRow<Bits, Class, kRatioWide4, Type6>, kRow<Bits, Class, kRatioTall2, Type6>};
};

// Must stay last: its ratio code 0 is what ends a table.
constexpr ErrorDiffusionTableRow kEnd{0, 0, nullptr};

template <bool Type6>
constexpr RatioRows<1, 0, Type6> kOneBit{};
template <int Class, bool Type6>
constexpr RatioRows<2, Class, Type6> kTwoBit{};

} // namespace

#define HALFTONE_RATIO_ROWS(r) r.rows[0], r.rows[1], r.rows[2], r.rows[3]
const ErrorDiffusionTableRow kErrorDiffusionTable1BitT6[kErrorDiffusionTable1BitRows] = {
    HALFTONE_RATIO_ROWS(kOneBit<true>), kEnd};
const ErrorDiffusionTableRow kErrorDiffusionTable1Bit[kErrorDiffusionTable1BitRows] = {
    HALFTONE_RATIO_ROWS(kOneBit<false>), kEnd};
// Rows run class by class, so class 1 with ratio code 3 is row 1 × 4 + 2 = 6. The extra
// parentheses keep the template's comma from splitting the macro argument.
const ErrorDiffusionTableRow kErrorDiffusionTable2BitT6[kErrorDiffusionTable2BitRows] = {
    HALFTONE_RATIO_ROWS((kTwoBit<0, true>)), HALFTONE_RATIO_ROWS((kTwoBit<1, true>)),
    HALFTONE_RATIO_ROWS((kTwoBit<2, true>)), kEnd};
const ErrorDiffusionTableRow kErrorDiffusionTable2Bit[kErrorDiffusionTable2BitRows] = {
    HALFTONE_RATIO_ROWS((kTwoBit<0, false>)), HALFTONE_RATIO_ROWS((kTwoBit<1, false>)),
    HALFTONE_RATIO_ROWS((kTwoBit<2, false>)), kEnd};
#undef HALFTONE_RATIO_ROWS

} // namespace halftone
