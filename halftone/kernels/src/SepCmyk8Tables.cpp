// The four dispatch tables of the CMYK 8-bit families, generated from the ink count lists.
#include <array>
#include <utility>

#include "KernelDispatch.h"
#include "SeparationWalks.h"

namespace halftone {

namespace {

using sepcmyk8::SeparateScaled;
using sepcmyk8::SeparateSingleRow;
using sepcmyk8::SeparateTwoRow;

constexpr KernelDispatchRow kEndRow = {-1, nullptr, nullptr, nullptr};

template <bool Blank, int N>
constexpr KernelDispatchRow MainRow() {
  if constexpr (Blank) {
    return {N, &SeparateSingleRow<N, true>, &SeparateTwoRow<N, true, false>, &KernelNoOp};
  } else {
    return {N, &SeparateSingleRow<N, false>, &SeparateTwoRow<N, false, false>, &SeparateScaled<N>};
  }
}

template <bool Blank, int N>
constexpr KernelDispatchRow AuxRow() {
  return {N, &SeparateTwoRow<N, Blank, true>, &SeparateTwoRow<N, Blank, true>, &KernelNoOp};
}

template <bool Blank, size_t... I>
constexpr std::array<KernelDispatchRow, sizeof...(I) + 1> MainRows(std::index_sequence<I...>) {
  return {MainRow<Blank, kSepCmyk8FirstInkCount + static_cast<int>(I)>()..., kEndRow};
}

template <bool Blank, size_t... I>
constexpr std::array<KernelDispatchRow, sizeof...(I) + 1> AuxRows(std::index_sequence<I...>) {
  return {AuxRow<Blank, kSepCmyk8FirstInkCount + static_cast<int>(I)>()..., kEndRow};
}

using SepCmyk8InkCounts = std::make_index_sequence<kSepCmyk8LastInkCount - kSepCmyk8FirstInkCount + 1>;
using SepCmyk8BlankInkCounts = std::make_index_sequence<kSepCmyk8BlankLastInkCount - kSepCmyk8FirstInkCount + 1>;

constexpr auto kMainRows = MainRows<false>(SepCmyk8InkCounts{});
constexpr auto kAuxRows = AuxRows<false>(SepCmyk8InkCounts{});
constexpr auto kBlankMainRows = MainRows<true>(SepCmyk8BlankInkCounts{});
constexpr auto kBlankAuxRows = AuxRows<true>(SepCmyk8BlankInkCounts{});

} // namespace

const KernelDispatchRow* const kSepCmyk8MainTable = kMainRows.data();
const KernelDispatchRow* const kSepCmyk8AuxTable = kAuxRows.data();
const KernelDispatchRow* const kSepCmyk8BlankMainTable = kBlankMainRows.data();
const KernelDispatchRow* const kSepCmyk8BlankAuxTable = kBlankAuxRows.data();

} // namespace halftone
