// The dispatch tables of the CMYK 16-bit family, generated from its ink count list.
#include <array>
#include <utility>

#include "Sep16Dispatch.h"
#include "Separation16Walks.h"

namespace halftone {

namespace {

using sep16::Cmyk16Input;
using sep16::SeparateScaled16;
using sep16::SeparateSingleRow16;
using sep16::SeparateTwoRow16;

constexpr KernelDispatchRow kEndRow = {-1, nullptr, nullptr, nullptr};

template <int N>
constexpr KernelDispatchRow MainRow() {
  return {N, &SeparateSingleRow16<N, Cmyk16Input>, &SeparateTwoRow16<N, Cmyk16Input, false>,
          &SeparateScaled16<N, Cmyk16Input>};
}

template <int N>
constexpr KernelDispatchRow AuxRow() {
  return {N, &SeparateTwoRow16<N, Cmyk16Input, true>, &SeparateTwoRow16<N, Cmyk16Input, true>, &KernelNoOp};
}

template <size_t... I>
constexpr std::array<KernelDispatchRow, sizeof...(I) + 1> MainRows(std::index_sequence<I...>) {
  return {MainRow<kSepCmyk16FirstInkCount + static_cast<int>(I)>()..., kEndRow};
}

template <size_t... I>
constexpr std::array<KernelDispatchRow, sizeof...(I) + 1> AuxRows(std::index_sequence<I...>) {
  return {AuxRow<kSepCmyk16FirstInkCount + static_cast<int>(I)>()..., kEndRow};
}

using InkCounts = std::make_index_sequence<kSepCmyk16LastInkCount - kSepCmyk16FirstInkCount + 1>;

constexpr auto kMainRows = MainRows(InkCounts{});
constexpr auto kAuxRows = AuxRows(InkCounts{});

} // namespace

const KernelDispatchRow* const kSepCmyk16MainTable = kMainRows.data();
const KernelDispatchRow* const kSepCmyk16AuxTable = kAuxRows.data();

} // namespace halftone
