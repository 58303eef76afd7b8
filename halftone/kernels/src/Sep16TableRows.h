#pragma once
// The rows of the dispatch tables with 16-bit ink planes (SepCmyk16, SepRgb16) in one instruction
// set, generated from the ink count lists; each set's tables are instantiated in a source of their
// own.
#include <array>
#include <utility>

#include "Sep16Dispatch.h"
#include "Separation16Walks.h"
#include "SeparationSets.h"

namespace halftone::sep16 {

inline constexpr KernelDispatchRow kEndRow = {-1, nullptr, nullptr, nullptr};

// Row i of a family: CMYK 4, 5, ...; RGB 1, then 4, 5, ...
template <class In>
constexpr int InkCountOfRow(size_t i) {
  if constexpr (In::kChannels == 4) {
    return kSepCmyk16FirstInkCount + static_cast<int>(i);
  } else {
    return i == 0 ? 1 : static_cast<int>(i) + 3;
  }
}

template <KernelIsa Isa, class In, int N>
constexpr KernelDispatchRow MainRow() {
  return {N, &SeparateSingleRow16<N, In, Isa>, &SeparateTwoRow16<N, In, false, Isa>, &SeparateScaled16<N, In, Isa>};
}

template <KernelIsa Isa, class In, int N>
constexpr KernelDispatchRow AuxRow() {
  return {N, &SeparateTwoRow16<N, In, true, Isa>, &SeparateTwoRow16<N, In, true, Isa>, &KernelNoOp};
}

template <KernelIsa Isa, class In, size_t... I>
constexpr std::array<KernelDispatchRow, sizeof...(I) + 1> MainRows(std::index_sequence<I...>) {
  return {MainRow<Isa, In, InkCountOfRow<In>(I)>()..., kEndRow};
}

template <KernelIsa Isa, class In, size_t... I>
constexpr std::array<KernelDispatchRow, sizeof...(I) + 1> AuxRows(std::index_sequence<I...>) {
  return {AuxRow<Isa, In, InkCountOfRow<In>(I)>()..., kEndRow};
}

template <class In>
using InkCounts16 = std::make_index_sequence<In::kChannels == 4 ? kSepCmyk16LastInkCount - kSepCmyk16FirstInkCount + 1
                                                                : kSepRgb16LastInkCount - 4 + 2>;

template <KernelIsa Isa, class In>
struct Sep16Rows {
  static constexpr auto kMain = MainRows<Isa, In>(InkCounts16<In>{});
  static constexpr auto kAux = AuxRows<Isa, In>(InkCounts16<In>{});
};

// A family's tables of a set; each set's source defines its own.
template <KernelIsa Isa, class In>
FamilyTablePair Sep16Set();

template <KernelIsa Isa, class In>
FamilyTablePair Sep16SetOfRows() {
  return {Sep16Rows<Isa, In>::kMain.data(), Sep16Rows<Isa, In>::kAux.data()};
}

// The tables of `isa` when it runs here, else the scalar ones.
template <class In>
FamilyTablePair Sep16SetChosen(KernelIsa isa) {
  if constexpr (seprun::kVectorRunsBuilt) {
    if (KernelIsaRuns(isa) && isa == KernelIsa::Avx2) {
      return Sep16Set<KernelIsa::Avx2, In>();
    }
    if (KernelIsaRuns(isa) && isa == KernelIsa::Sse41) {
      return Sep16Set<KernelIsa::Sse41, In>();
    }
  }
  return Sep16Set<KernelIsa::Scalar, In>();
}

} // namespace halftone::sep16
