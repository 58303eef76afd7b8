// The dispatch tables of the RGB 16-bit family, generated from its ink count list.
#include <array>
#include <utility>

#include "Sep16Dispatch.h"
#include "Separation16Walks.h"

namespace halftone {

namespace {

using sep16::Rgb16Input;
using sep16::SeparateScaled16;
using sep16::SeparateSingleRow16;
using sep16::SeparateTwoRow16;

constexpr KernelDispatchRow kEndRow = {-1, nullptr, nullptr, nullptr};

// Row i: 1 ink, then 4, 5, ...
constexpr int InkCountOfRow(size_t i) { return i == 0 ? 1 : static_cast<int>(i) + 3; }

template <int N>
constexpr KernelDispatchRow MainRow() {
  return {N, &SeparateSingleRow16<N, Rgb16Input>, &SeparateTwoRow16<N, Rgb16Input, false>,
          &SeparateScaled16<N, Rgb16Input>};
}

template <int N>
constexpr KernelDispatchRow AuxRow() {
  return {N, &SeparateTwoRow16<N, Rgb16Input, true>, &SeparateTwoRow16<N, Rgb16Input, true>, &KernelNoOp};
}

template <size_t... I>
constexpr std::array<KernelDispatchRow, sizeof...(I) + 1> MainRows(std::index_sequence<I...>) {
  return {MainRow<InkCountOfRow(I)>()..., kEndRow};
}

template <size_t... I>
constexpr std::array<KernelDispatchRow, sizeof...(I) + 1> AuxRows(std::index_sequence<I...>) {
  return {AuxRow<InkCountOfRow(I)>()..., kEndRow};
}

using InkCounts = std::make_index_sequence<kSepRgb16LastInkCount - 4 + 2>;

constexpr auto kMainRows = MainRows(InkCounts{});
constexpr auto kAuxRows = AuxRows(InkCounts{});

} // namespace

const KernelDispatchRow* const kSepRgb16MainTable = kMainRows.data();
const KernelDispatchRow* const kSepRgb16AuxTable = kAuxRows.data();

} // namespace halftone
