#pragma once
// The rows of the CMYK 8-bit dispatch tables (SepCmyk8, SepCmyk8Blank and their threshold
// families) in one instruction set, generated from the ink count lists; each set's tables are
// instantiated in a source of their own.
#include <array>
#include <utility>

#include "KernelDispatch.h"
#include "SepCmyk8ThreshTables.h"
#include "SeparationSets.h"
#include "SeparationWalks.h"
#include "ThresholdResample.h"

namespace halftone::sepcmyk8 {

inline constexpr KernelDispatchRow kEndRow = {-1, nullptr, nullptr, nullptr};

template <KernelIsa Isa, bool Blank, class Threshold, int N>
constexpr KernelDispatchRow MainRow() {
  if constexpr (Blank) {
    return {N, &SeparateSingleRow<N, true, Threshold, Isa>, &SeparateTwoRow<N, true, false, Threshold, Isa>,
            &KernelNoOp};
  } else {
    return {N, &SeparateSingleRow<N, false, Threshold, Isa>, &SeparateTwoRow<N, false, false, Threshold, Isa>,
            &SeparateScaled<N, Threshold, Isa>};
  }
}

template <KernelIsa Isa, bool Blank, class Threshold, int N>
constexpr KernelDispatchRow AuxRow() {
  return {N, &SeparateTwoRow<N, Blank, true, Threshold, Isa>, &SeparateTwoRow<N, Blank, true, Threshold, Isa>,
          &KernelNoOp};
}

template <KernelIsa Isa, bool Blank, class Threshold, size_t... I>
constexpr std::array<KernelDispatchRow, sizeof...(I) + 1> MainRows(std::index_sequence<I...>) {
  return {MainRow<Isa, Blank, Threshold, kSepCmyk8FirstInkCount + static_cast<int>(I)>()..., kEndRow};
}

template <KernelIsa Isa, bool Blank, class Threshold, size_t... I>
constexpr std::array<KernelDispatchRow, sizeof...(I) + 1> AuxRows(std::index_sequence<I...>) {
  return {AuxRow<Isa, Blank, Threshold, kSepCmyk8FirstInkCount + static_cast<int>(I)>()..., kEndRow};
}

// The ink counts of each family: the plain one 4..16, the blank and threshold ones 4..12.
template <int Last>
using InkCountsTo = std::make_index_sequence<Last - kSepCmyk8FirstInkCount + 1>;
template <class Threshold>
inline constexpr int kPlainLastInkCount = Threshold::kSteps ? kSepCmyk8ThreshLastInkCount : kSepCmyk8LastInkCount;
template <class Threshold>
inline constexpr int kBlankLastInkCount = Threshold::kSteps ? kSepCmyk8ThreshLastInkCount : kSepCmyk8BlankLastInkCount;

// A family and its blank sibling in one set.
template <KernelIsa Isa, class Threshold>
struct SepCmyk8Rows {
  using Plain = InkCountsTo<kPlainLastInkCount<Threshold>>;
  using Blank = InkCountsTo<kBlankLastInkCount<Threshold>>;
  static constexpr auto kMain = MainRows<Isa, false, Threshold>(Plain{});
  static constexpr auto kAux = AuxRows<Isa, false, Threshold>(Plain{});
  static constexpr auto kBlankMain = MainRows<Isa, true, Threshold>(Blank{});
  static constexpr auto kBlankAux = AuxRows<Isa, true, Threshold>(Blank{});
};

// The tables of a set, {plain, blank}; each set's source defines its own.
template <KernelIsa Isa, class Threshold>
std::array<FamilyTablePair, 2> SepCmyk8Sets();

template <KernelIsa Isa, class Threshold>
std::array<FamilyTablePair, 2> SepCmyk8SetsOfRows() {
  using Rows = SepCmyk8Rows<Isa, Threshold>;
  return {FamilyTablePair{Rows::kMain.data(), Rows::kAux.data()},
          FamilyTablePair{Rows::kBlankMain.data(), Rows::kBlankAux.data()}};
}

// The tables of `isa` when it runs here, else the scalar ones.
template <class Threshold>
std::array<FamilyTablePair, 2> SepCmyk8SetsChosen(KernelIsa isa) {
  if constexpr (seprun::kVectorRunsBuilt) {
    if (KernelIsaRuns(isa) && isa == KernelIsa::Avx2) {
      return SepCmyk8Sets<KernelIsa::Avx2, Threshold>();
    }
    if (KernelIsaRuns(isa) && isa == KernelIsa::Sse41) {
      return SepCmyk8Sets<KernelIsa::Sse41, Threshold>();
    }
  }
  return SepCmyk8Sets<KernelIsa::Scalar, Threshold>();
}

} // namespace halftone::sepcmyk8
