#pragma once
// The rows of the CMYK 8-bit dispatch tables in one instruction set, generated from the ink
// count lists; each set's tables are instantiated in a source of their own.
#include <array>
#include <utility>

#include "KernelDispatch.h"
#include "SeparationSets.h"
#include "SeparationWalks.h"

namespace halftone::sepcmyk8 {

inline constexpr KernelDispatchRow kEndRow = {-1, nullptr, nullptr, nullptr};

template <KernelIsa Isa, bool Blank, int N>
constexpr KernelDispatchRow MainRow() {
  if constexpr (Blank) {
    return {N, &SeparateSingleRow<N, true, NoThreshold, Isa>, &SeparateTwoRow<N, true, false, NoThreshold, Isa>,
            &KernelNoOp};
  } else {
    return {N, &SeparateSingleRow<N, false, NoThreshold, Isa>, &SeparateTwoRow<N, false, false, NoThreshold, Isa>,
            &SeparateScaled<N, NoThreshold, Isa>};
  }
}

template <KernelIsa Isa, bool Blank, int N>
constexpr KernelDispatchRow AuxRow() {
  return {N, &SeparateTwoRow<N, Blank, true, NoThreshold, Isa>, &SeparateTwoRow<N, Blank, true, NoThreshold, Isa>,
          &KernelNoOp};
}

template <KernelIsa Isa, bool Blank, size_t... I>
constexpr std::array<KernelDispatchRow, sizeof...(I) + 1> MainRows(std::index_sequence<I...>) {
  return {MainRow<Isa, Blank, kSepCmyk8FirstInkCount + static_cast<int>(I)>()..., kEndRow};
}

template <KernelIsa Isa, bool Blank, size_t... I>
constexpr std::array<KernelDispatchRow, sizeof...(I) + 1> AuxRows(std::index_sequence<I...>) {
  return {AuxRow<Isa, Blank, kSepCmyk8FirstInkCount + static_cast<int>(I)>()..., kEndRow};
}

using SepCmyk8InkCounts = std::make_index_sequence<kSepCmyk8LastInkCount - kSepCmyk8FirstInkCount + 1>;
using SepCmyk8BlankInkCounts = std::make_index_sequence<kSepCmyk8BlankLastInkCount - kSepCmyk8FirstInkCount + 1>;

// Both families' tables in one set.
template <KernelIsa Isa>
struct SepCmyk8Rows {
  static constexpr auto kMain = MainRows<Isa, false>(SepCmyk8InkCounts{});
  static constexpr auto kAux = AuxRows<Isa, false>(SepCmyk8InkCounts{});
  static constexpr auto kBlankMain = MainRows<Isa, true>(SepCmyk8BlankInkCounts{});
  static constexpr auto kBlankAux = AuxRows<Isa, true>(SepCmyk8BlankInkCounts{});
};

// Both families' tables of a set, {SepCmyk8, SepCmyk8Blank}; each set's source defines its own.
template <KernelIsa Isa>
std::array<FamilyTablePair, 2> SepCmyk8Sets();

template <KernelIsa Isa>
std::array<FamilyTablePair, 2> SepCmyk8SetsOfRows() {
  using Rows = SepCmyk8Rows<Isa>;
  return {FamilyTablePair{Rows::kMain.data(), Rows::kAux.data()},
          FamilyTablePair{Rows::kBlankMain.data(), Rows::kBlankAux.data()}};
}

} // namespace halftone::sepcmyk8
