// The dispatch tables of the RGB 8-bit families, generated from the ink count lists.
#include <array>
#include <utility>

#include "SepRgb8Dispatch.h"
#include "SepRgb8Walks.h"

namespace halftone {

namespace {

using seprgb8::Rgb8Family;
using seprgb8::SeparateRgbScaled;
using seprgb8::SeparateRgbSingleRow;
using seprgb8::SeparateRgbTwoRow;

constexpr KernelDispatchRow kEndRow = {-1, nullptr, nullptr, nullptr};
constexpr KernelDispatchRow kNullOneInkRow = {1, nullptr, nullptr, nullptr};

// Row i of the plain tables: 1 ink, then 4, 5, ...
constexpr int InkCountOfRow(size_t i) { return i == 0 ? 1 : static_cast<int>(i) + 3; }

template <Rgb8Family F, int N>
constexpr KernelDispatchRow MainRow() {
  return {N, &SeparateRgbSingleRow<N, F>, &SeparateRgbTwoRow<N, F, false>, &SeparateRgbScaled<N, F>};
}

template <Rgb8Family F, int N>
constexpr KernelDispatchRow AuxRow() {
  return {N, &SeparateRgbTwoRow<N, F, true>, &SeparateRgbTwoRow<N, F, true>, &KernelNoOp};
}

template <size_t... I>
constexpr std::array<KernelDispatchRow, sizeof...(I) + 1> PlainMainRows(std::index_sequence<I...>) {
  return {MainRow<Rgb8Family::Plain, InkCountOfRow(I)>()..., kEndRow};
}

template <size_t... I>
constexpr std::array<KernelDispatchRow, sizeof...(I) + 1> PlainAuxRows(std::index_sequence<I...>) {
  return {AuxRow<Rgb8Family::Plain, InkCountOfRow(I)>()..., kEndRow};
}

template <int N>
constexpr KernelDispatchRow SpecialRow() {
  return {N, &SeparateRgbSingleRow<N, Rgb8Family::Special>, &SeparateRgbTwoRow<N, Rgb8Family::Special, false>,
          &KernelNoOp};
}

template <size_t... I>
constexpr std::array<KernelDispatchRow, sizeof...(I) + 1> SpecialRows(std::index_sequence<I...>) {
  return {SpecialRow<InkCountOfRow(I)>()..., kEndRow};
}

template <size_t... I>
constexpr std::array<KernelDispatchRow, sizeof...(I) + 2> ThreshMainRows(std::index_sequence<I...>) {
  return {kNullOneInkRow, MainRow<Rgb8Family::Thresh, 4 + static_cast<int>(I)>()..., kEndRow};
}

template <size_t... I>
constexpr std::array<KernelDispatchRow, sizeof...(I) + 2> ThreshAuxRows(std::index_sequence<I...>) {
  return {kNullOneInkRow, AuxRow<Rgb8Family::Thresh, 4 + static_cast<int>(I)>()..., kEndRow};
}

using PlainRows = std::make_index_sequence<kSepRgb8LastInkCount - 4 + 2>;
using SpecialTableRows = std::make_index_sequence<kSepRgb8SpecialLastInkCount - 4 + 2>;
using ThreshRows = std::make_index_sequence<kSepRgb8ThreshLastInkCount - 4 + 1>;

constexpr auto kMainRows = PlainMainRows(PlainRows{});
constexpr auto kAuxRows = PlainAuxRows(PlainRows{});
constexpr auto kSpecialRows = SpecialRows(SpecialTableRows{});
constexpr auto kThreshMainRows = ThreshMainRows(ThreshRows{});
constexpr auto kThreshAuxRows = ThreshAuxRows(ThreshRows{});

} // namespace

const KernelDispatchRow* const kSepRgb8MainTable = kMainRows.data();
const KernelDispatchRow* const kSepRgb8AuxTable = kAuxRows.data();
const KernelDispatchRow* const kSepRgb8SpecialTable = kSpecialRows.data();
const KernelDispatchRow* const kSepRgb8ThreshMainTable = kThreshMainRows.data();
const KernelDispatchRow* const kSepRgb8ThreshAuxTable = kThreshAuxRows.data();

} // namespace halftone
