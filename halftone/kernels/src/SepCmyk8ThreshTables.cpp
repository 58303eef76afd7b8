// The four dispatch tables of the CMYK 8-bit threshold families, generated from the ink count list.
#include <array>
#include <utility>

#include "SepCmyk8ThreshTables.h"
#include "SeparationWalks.h"
#include "ThresholdResample.h"

namespace halftone {

namespace {

using sepcmyk8::InkThresholdResample;
using sepcmyk8::SeparateScaled;
using sepcmyk8::SeparateSingleRow;
using sepcmyk8::SeparateTwoRow;

constexpr KernelDispatchRow kEndRow = {-1, nullptr, nullptr, nullptr};

template <bool Blank, int N>
constexpr KernelDispatchRow MainRow() {
  if constexpr (Blank) {
    return {N, &SeparateSingleRow<N, true, InkThresholdResample>,
            &SeparateTwoRow<N, true, false, InkThresholdResample>, &KernelNoOp};
  } else {
    return {N, &SeparateSingleRow<N, false, InkThresholdResample>,
            &SeparateTwoRow<N, false, false, InkThresholdResample>, &SeparateScaled<N, InkThresholdResample>};
  }
}

template <bool Blank, int N>
constexpr KernelDispatchRow AuxRow() {
  return {N, &SeparateTwoRow<N, Blank, true, InkThresholdResample>,
          &SeparateTwoRow<N, Blank, true, InkThresholdResample>, &KernelNoOp};
}

template <bool Blank, size_t... I>
constexpr std::array<KernelDispatchRow, sizeof...(I) + 1> MainRows(std::index_sequence<I...>) {
  return {MainRow<Blank, kSepCmyk8ThreshFirstInkCount + static_cast<int>(I)>()..., kEndRow};
}

template <bool Blank, size_t... I>
constexpr std::array<KernelDispatchRow, sizeof...(I) + 1> AuxRows(std::index_sequence<I...>) {
  return {AuxRow<Blank, kSepCmyk8ThreshFirstInkCount + static_cast<int>(I)>()..., kEndRow};
}

using ThreshInkCounts = std::make_index_sequence<kSepCmyk8ThreshLastInkCount - kSepCmyk8ThreshFirstInkCount + 1>;

constexpr auto kMainRows = MainRows<false>(ThreshInkCounts{});
constexpr auto kAuxRows = AuxRows<false>(ThreshInkCounts{});
constexpr auto kBlankMainRows = MainRows<true>(ThreshInkCounts{});
constexpr auto kBlankAuxRows = AuxRows<true>(ThreshInkCounts{});

} // namespace

const KernelDispatchRow* const kSepCmyk8ThreshMainTable = kMainRows.data();
const KernelDispatchRow* const kSepCmyk8ThreshAuxTable = kAuxRows.data();
const KernelDispatchRow* const kSepCmyk8ThreshBlankMainTable = kBlankMainRows.data();
const KernelDispatchRow* const kSepCmyk8ThreshBlankAuxTable = kBlankAuxRows.data();

} // namespace halftone
