#pragma once
// The rows of the RGB 8-bit dispatch tables (SepRgb8, SepRgb8Special, SepRgb8Thresh) in one
// instruction set, generated from the ink count lists; each set's tables are instantiated in a
// source of their own.
#include <array>
#include <utility>

#include "SepRgb8Dispatch.h"
#include "SepRgb8Walks.h"
#include "SeparationSets.h"

namespace halftone::seprgb8 {

inline constexpr KernelDispatchRow kEndRow = {-1, nullptr, nullptr, nullptr};
inline constexpr KernelDispatchRow kNullOneInkRow = {1, nullptr, nullptr, nullptr};

// Row i of the plain tables: 1 ink, then 4, 5, ...
constexpr int InkCountOfRow(size_t i) { return i == 0 ? 1 : static_cast<int>(i) + 3; }

template <KernelIsa Isa, Rgb8Family F, int N>
constexpr KernelDispatchRow MainRow() {
  return {N, &SeparateRgbSingleRow<N, F, Isa>, &SeparateRgbTwoRow<N, F, false, Isa>, &SeparateRgbScaled<N, F, Isa>};
}

template <KernelIsa Isa, Rgb8Family F, int N>
constexpr KernelDispatchRow AuxRow() {
  return {N, &SeparateRgbTwoRow<N, F, true, Isa>, &SeparateRgbTwoRow<N, F, true, Isa>, &KernelNoOp};
}

template <KernelIsa Isa, int N>
constexpr KernelDispatchRow SpecialRow() {
  return {N, &SeparateRgbSingleRow<N, Rgb8Family::Special, Isa>, &SeparateRgbTwoRow<N, Rgb8Family::Special, false, Isa>,
          &KernelNoOp};
}

template <KernelIsa Isa, size_t... I>
constexpr std::array<KernelDispatchRow, sizeof...(I) + 1> PlainMainRows(std::index_sequence<I...>) {
  return {MainRow<Isa, Rgb8Family::Plain, InkCountOfRow(I)>()..., kEndRow};
}

template <KernelIsa Isa, size_t... I>
constexpr std::array<KernelDispatchRow, sizeof...(I) + 1> PlainAuxRows(std::index_sequence<I...>) {
  return {AuxRow<Isa, Rgb8Family::Plain, InkCountOfRow(I)>()..., kEndRow};
}

template <KernelIsa Isa, size_t... I>
constexpr std::array<KernelDispatchRow, sizeof...(I) + 1> SpecialRows(std::index_sequence<I...>) {
  return {SpecialRow<Isa, InkCountOfRow(I)>()..., kEndRow};
}

template <KernelIsa Isa, size_t... I>
constexpr std::array<KernelDispatchRow, sizeof...(I) + 2> ThreshMainRows(std::index_sequence<I...>) {
  return {kNullOneInkRow, MainRow<Isa, Rgb8Family::Thresh, 4 + static_cast<int>(I)>()..., kEndRow};
}

template <KernelIsa Isa, size_t... I>
constexpr std::array<KernelDispatchRow, sizeof...(I) + 2> ThreshAuxRows(std::index_sequence<I...>) {
  return {kNullOneInkRow, AuxRow<Isa, Rgb8Family::Thresh, 4 + static_cast<int>(I)>()..., kEndRow};
}

using PlainRows = std::make_index_sequence<kSepRgb8LastInkCount - 4 + 2>;
using SpecialTableRows = std::make_index_sequence<kSepRgb8SpecialLastInkCount - 4 + 2>;
using ThreshRows = std::make_index_sequence<kSepRgb8ThreshLastInkCount - 4 + 1>;

// The three families' tables in one set.
template <KernelIsa Isa>
struct SepRgb8Rows {
  static constexpr auto kMain = PlainMainRows<Isa>(PlainRows{});
  static constexpr auto kAux = PlainAuxRows<Isa>(PlainRows{});
  static constexpr auto kSpecial = SpecialRows<Isa>(SpecialTableRows{});
  static constexpr auto kThreshMain = ThreshMainRows<Isa>(ThreshRows{});
  static constexpr auto kThreshAux = ThreshAuxRows<Isa>(ThreshRows{});
};

// {SepRgb8, SepRgb8Special (main only), SepRgb8Thresh} of a set; each set's source defines its own.
template <KernelIsa Isa>
std::array<FamilyTablePair, 3> SepRgb8Sets();

template <KernelIsa Isa>
std::array<FamilyTablePair, 3> SepRgb8SetsOfRows() {
  using Rows = SepRgb8Rows<Isa>;
  return {FamilyTablePair{Rows::kMain.data(), Rows::kAux.data()}, FamilyTablePair{Rows::kSpecial.data(), nullptr},
          FamilyTablePair{Rows::kThreshMain.data(), Rows::kThreshAux.data()}};
}

} // namespace halftone::seprgb8
