// The per-ink factors in their three forms (1591 percent, 1555 1/1024, 1669 doubles in 1/1024)
// and the three summary factors (1592 colour inks, 1593 white ink, 1594 metallic ink): whichever
// the caller stores, the others are derived so that the stages read consistent values. Per-ink
// forms follow the order of INKSET_ALL(prt).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "ParamStore.h"
#include "TrovParamIds.h"

namespace pipeline {

namespace {

constexpr int32_t kUnit1024 = 2;
constexpr int32_t kUnitPercent = 1;
constexpr int32_t kFullPercent = 100;
constexpr int32_t kFull1024 = 1024;

// Adds one half and cuts toward zero, so negative values do not round symmetrically: 2.5 gives 3,
// but -2.7 gives -2. NaN gives 0, and values beyond the 32-bit range stop at its ends, because
// casting them would be undefined.
int32_t RoundToInt32(double value) {
  if (std::isnan(value)) return 0;
  value += 0.5;
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value); // toward zero, as the factors have always been rounded
}

double ToScale1024Real(int32_t percent) { return percent * 1024.0 / 100.0; }
// 50 percent is 512, and 33 percent is 337.92, rounded to 338. ToPercent takes 338 back to 33.
int32_t ToScale1024(int32_t percent) { return RoundToInt32(ToScale1024Real(percent)); }
int32_t ToPercent(int32_t scaled) { return RoundToInt32(scaled * 100.0 / 1024.0); }

bool Contains(const std::vector<int32_t>& list, int32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

TrovResult ParamStore::StoreInkFactor1024(const void* data, int32_t count, bool check) {
  const auto* values = static_cast<const int32_t*>(data);
  // The percents, the doubles and the summary are derived first, then the caller's own values are
  // stored. The result returned is that of the caller's values alone.
  SetInkFactorTable(values, count, kUnit1024);
  const TrovResult result = table_->SetTypedValue(paramid::kInkFactor1024, data, count, check);
  // Runs last because it rewrites entries of both integer forms, which the stores above would
  // otherwise overwrite.
  if (data != nullptr) ForceInkListFactor(kFullPercent);
  return result;
}

TrovResult ParamStore::StoreInkFactorPercent(const void* data, int32_t count, bool check) {
  const auto* values = static_cast<const int32_t*>(data);
  TrovResult result = SetInkFactorTable(values, count, kUnitPercent);
  // The percents are stored only once the table has accepted their 1/1024 form.
  if (result == TROV_OK) result = table_->SetTypedValue(paramid::kInkFactorPercent, data, count, check);
  if (data != nullptr) ForceInkListFactor(kFullPercent);
  return result;
}

TrovResult ParamStore::StoreModeInkFactorPercent(const int32_t* values, int32_t count) {
  message_[0] = '\0';
  TrovResult result = SetInkFactorTable(values, count, kUnitPercent);
  // A mode's values are 32-bit integers whatever element type the file declares the factors in.
  if (result == TROV_OK) result = StoreInt32Values(paramid::kInkFactorPercent, values, count);
  if (values != nullptr) ForceInkListFactor(kFullPercent);
  return result;
}

TrovResult ParamStore::StoreSummaryInkFactor(int32_t id, const void* data, int32_t count, bool check) {
  if (data == nullptr || count == 0) return TROV_ERR_PARAM_NOT_SUPPORT;
  int32_t percent = 0;
  // Copied rather than read through a cast pointer, so `data` need not be aligned for a 32-bit
  // integer. Only the first value is used for the inks.
  std::memcpy(&percent, data, sizeof percent);
  // The per-ink forms change first, and the summary value is stored only if that succeeded.
  TrovResult result = id == paramid::kColorInkFactor ? SetColourInkFactor(percent)
                      : SetSingleInkFactor(percent, id == paramid::kWhiteInkFactor ? kWhiteInkCode : kMetallicInkCode);
  if (result == TROV_OK) result = table_->SetTypedValue(id, data, count, check);
  // The forced inks stay at full strength, whatever the summary factor.
  ForceInkListFactor(kFullPercent);
  return result;
}

TrovResult ParamStore::SetInkFactorTable(const int32_t* values, int32_t count, int32_t unit) {
  const bool from1024 = unit == kUnit1024;
  // The target is the integer form the caller did not give; the caller stores the given one
  // itself.
  const int32_t target = from1024 ? paramid::kInkFactorPercent : paramid::kInkFactor1024;
  TrovResult result = TROV_OK;
  if (values == nullptr || count <= 0) {
    result = table_->SetTypedValue(target, nullptr, 0, false);
  } else {
    std::vector<int32_t> converted;
    std::vector<double> reals;
    try {
      converted.resize(static_cast<size_t>(count));
      reals.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
      // Both arrays are allocated before the first store, so running out of memory leaves the
      // table as it was.
      return TROV_ERR_MEMORY;
    }
    for (int32_t i = 0; i < count; ++i) {
      const int32_t v = values[i];
      // The integer form is rounded and clamped to its parameter's range, while the double keeps
      // the exact value. A percent of 33 becomes 338 here and 337.92 in the doubles.
      converted[static_cast<size_t>(i)] = ClampToRange(target, from1024 ? ToPercent(v) : ToScale1024(v));
      reals[static_cast<size_t>(i)] = from1024 ? static_cast<double>(v) : ToScale1024Real(v);
    }
    result = table_->SetInt32Values(target, converted.data(), count, false);
    table_->SetTypedValue(paramid::kInkFactor1024Double, reals.data(), count, false);
  }
  // The percent values are the basis of the summary: the given ones, or those just derived.
  if (from1024 || values == nullptr || count <= 0)
    DeriveInkFactorSummary(nullptr, 0);
  else
    DeriveInkFactorSummary(values, count);
  return result;
}

int32_t ParamStore::ClampToRange(int32_t id, int32_t value) const {
  // A value the table accepts is returned as it is, even if it would lie outside the bounds.
  // Clamping is for refused values, and without known bounds the value stays unchanged.
  if (table_->CheckValue(id, &value, 1) == TROV_OK) return value;
  int32_t low = 0, high = 0;
  if (table_->GetValueBounds(id, &low, &high) != TROV_OK) return value;
  return std::clamp(value, low, high);
}

void ParamStore::DeriveInkFactorSummary(const int32_t* values, int32_t count) {
  std::vector<int32_t> printerInks, colourInks, stored;
  ReadInkCodes(paramid::KXIDS32_PRT_INKSET_ALL, printerInks, true);
  ReadInkCodes(paramid::kInksetColor, colourInks, true);
  if (values == nullptr) {
    if (ReadInt32s(paramid::kInkFactorPercent, stored) != TROV_OK) return;
    // `values` now points into `stored`, which must stay unchanged until the function ends.
    values = stored.data();
    count = static_cast<int32_t>(stored.size());
  }
  if (count <= 0) return;
  double sum = 0;
  // A printer without white or metallic ink reports 100 percent for it.
  int32_t white = kFullPercent, metallic = kFullPercent;
  // Values and inks are paired by position, so the shorter list sets the end.
  const int32_t n = std::min(count, static_cast<int32_t>(printerInks.size()));
  for (int32_t i = 0; i < n; ++i) {
    const int32_t code = printerInks[static_cast<size_t>(i)];
    if (Contains(colourInks, code)) sum += values[i];
    if (code == kWhiteInkCode) white = values[i];
    if (code == kMetallicInkCode) metallic = values[i];
  }
  // Without colour inks there is no mean, and the colour factor keeps its value.
  if (!colourInks.empty()) {
    // The mean divides by the number of colour inks, not by the number of values found. Four
    // colour inks at 100, 100, 100 and 80 give 380 / 4 = 95, and a colour ink without a value
    // counts as 0.
    const int32_t colour =
        ClampToRange(paramid::kColorInkFactor, RoundToInt32(sum / static_cast<double>(colourInks.size())));
    table_->SetInt32Values(paramid::kColorInkFactor, &colour, 1, false);
  }
  white = ClampToRange(paramid::kWhiteInkFactor, white);
  metallic = ClampToRange(paramid::kMetallicInkFactor, metallic);
  table_->SetInt32Values(paramid::kWhiteInkFactor, &white, 1, false);
  table_->SetInt32Values(paramid::kMetallicInkFactor, &metallic, 1, false);
}

std::vector<int32_t> ParamStore::MapToPrinterInkSet(const int32_t* values, const int32_t* codes, int32_t count,
                                                    int32_t id, int32_t defaultValue) const {
  std::vector<int32_t> printerInks, current;
  ReadInkCodes(paramid::KXIDS32_PRT_INKSET_ALL, printerInks, true);
  ReadInt32s(id, current);
  // Each ink takes the given value for its code, else the stored value at its position, else the
  // default. For printer inks {1, 2, 3}, stored {100, 90} and 80 given for code 2, the default 100
  // yields {100, 80, 100}.
  std::vector<int32_t> mapped(printerInks.size(), defaultValue);
  for (size_t i = 0; i < printerInks.size(); ++i) {
    if (i < current.size()) mapped[i] = current[i];
    for (int32_t j = 0; j < count; ++j) {
      if (codes[j] == printerInks[i]) {
        mapped[i] = values[j];
        // If a code is given twice, its first value counts.
        break;
      }
    }
  }
  return mapped;
}

// 1591 takes the percents at the given inks, then 1555 the same in 1/1024.
TrovResult ParamStore::StoreInkFactorPair(const int32_t* percents, const int32_t* codes, int32_t count) {
  std::vector<int32_t> percent = MapToPrinterInkSet(percents, codes, count, paramid::kInkFactorPercent, kFullPercent);
  // A failure here returns before the 1/1024 form is touched.
  if (TrovResult result = table_->SetInt32Values(paramid::kInkFactorPercent, percent.data(),
                                                static_cast<int32_t>(percent.size()), false);
      result != TROV_OK)
    return result;
  std::vector<int32_t> scaled(static_cast<size_t>(count));
  for (int32_t j = 0; j < count; ++j) scaled[static_cast<size_t>(j)] = ToScale1024(percents[j]);
  std::vector<int32_t> factor = MapToPrinterInkSet(scaled.data(), codes, count, paramid::kInkFactor1024, kFull1024);
  return table_->SetInt32Values(paramid::kInkFactor1024, factor.data(), static_cast<int32_t>(factor.size()), false);
}

TrovResult ParamStore::SetColourInkFactor(int32_t percent) {
  std::vector<int32_t> colourInks;
  ReadInkCodes(paramid::kInksetColor, colourInks, true);
  // Each colour ink gets the same percent. Inks outside the colour set keep their stored factors
  // through MapToPrinterInkSet.
  const std::vector<int32_t> percents(colourInks.size(), percent);
  return StoreInkFactorPair(percents.data(), colourInks.data(), static_cast<int32_t>(colourInks.size()));
}

TrovResult ParamStore::SetSingleInkFactor(int32_t percent, int32_t inkCode) {
  return StoreInkFactorPair(&percent, &inkCode, 1);
}

void ParamStore::ForceInkListFactor(int32_t percent) {
  std::vector<int32_t> forced;
  // If the list of forced inks cannot be read, no ink is forced.
  if (ReadInt32s(paramid::kForcedFactorInks, forced) != TROV_OK) return;
  // Each code rewrites both integer forms, and a code the printer set lacks alters no ink's
  // factor. The summary factors are not derived again here.
  for (int32_t code : forced) SetSingleInkFactor(percent, code);
}

} // namespace pipeline
