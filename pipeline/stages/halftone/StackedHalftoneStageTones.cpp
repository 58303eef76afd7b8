// The stacked stage's ink-direct tone tables: built at the page start from the module's double
// gamma and the print mode's curve values, applied to ink-direct band images (slot 21).
#include <algorithm>
#include <new>
#include <vector>

#include "CPRTInfoSet.h"
#include "InkDirectTone.h"
#include "ParamStore.h"
#include "ParamTable.h"
#include "StackedHalftoneStage.h"
#include "StageValues.h"
#include "TrovParamIds.h"
#include "common/ToneLutBuilder.h"
#include "common/ToneTables.h"

namespace pipeline {

namespace {
// Table entries for each element of the levels list. Four elements need 1048576 entries, which at
// 4 bytes each take 4194304 bytes.
constexpr int32_t kIndexTablePerLevel = 262144;
constexpr int32_t kInkDirectSpool = 5;

// b and a are parameter ids, not curve values. The initializers follow this order, so type 1 reads
// b from value 820 and a from value 846.
struct CurveValues {
  int32_t type, b, a;
};
// The value pair each curve type reads its two parameters from.
constexpr CurveValues kCurveValues[] = {{1, 820, 846}, {2, 820, 846}, {3, 845, 847},
                                        {4, 853, 854}, {5, 851, 852}, {6, 856, 857}};
} // namespace

// Hands out the table's own pointer to value id, so what the tone builder writes through it lands
// in the stored value. A value that is already large enough keeps its contents; otherwise it is
// replaced by zeros and created is set. elements counts entries, not bytes.
TrovResult StackedHalftoneStage::EnsureValueBytes(int32_t id, int64_t elements, uint8_t** data, bool* created) {
  *data = nullptr;
  if (created != nullptr) *created = false;
  int32_t count = 0;
  void* pointer = nullptr;
  ParamTable* table = store_ != nullptr ? store_->Table() : nullptr;
  if (table == nullptr) return TROV_ERR_INTERNAL;
  // A value stored smaller than the tables need (a caller may set it) is made again at full size.
  if (store_->GetValueCount(id, &count, false) != TROV_OK || count < elements ||
      table->GetValuePointer(id, &pointer, false) != TROV_OK || pointer == nullptr) {
    // SetValue takes an int32 count, so a larger request is refused before anything is allocated.
    if (elements > INT32_MAX) return TROV_ERR_MEMORY;
    // Value 1663 holds int32 entries and the other work tables hold bytes, so 262144 elements mean
    // 1048576 bytes for 1663 and 262144 for the rest.
    const int64_t width = id == paramid::kHtWorkTable1663 ? 4 : 1;
    std::vector<uint8_t> zeros;
    try {
      zeros.assign(static_cast<size_t>(elements * width), 0);
    } catch (const std::bad_alloc&) {
      return TROV_ERR_MEMORY;
    }
    if (store_->SetValue(id, zeros.data(), static_cast<int32_t>(elements), false) != TROV_OK) return TROV_ERR_MEMORY;
    // The count and pointer must be fetched again, because those read before SetValue belong to
    // the missing or too small value.
    if (store_->GetValueCount(id, &count, false) != TROV_OK || count < elements ||
        table->GetValuePointer(id, &pointer, false) != TROV_OK || pointer == nullptr)
      return TROV_ERR_MEMORY;
    if (created != nullptr) *created = true;
  }
  *data = static_cast<uint8_t*>(pointer);
  return TROV_OK;
}

// Runs in a fixed order: Setup with the ink data, BuildLimit for the total limit, then AddLayer
// for each extra ink with curve values. A page that does not qualify returns TROV_OK without
// building anything.
TrovResult StackedHalftoneStage::BuildToneTables() {
  if (records_ == nullptr || records_->images.empty()) return TROV_OK;
  const int32_t firstType = records_->images[0].data_type;
  // Stays negative when the value is absent, which skips the build; a stored limit of 0 still
  // builds.
  int32_t limit = -1;
  // spoolType_ is value 308 as the page start read it.
  if ((firstType != 3 && firstType != -3) || spoolType_ != kInkDirectSpool ||
      ReadStageInt(store_, paramid::kInkLimitPercent, &limit) != TROV_OK || limit < 0)
    return TROV_OK;
  std::vector<int32_t> outSet, htIn, levels, factors, printInks;
  ReadStageInts(store_, paramid::IDS32_H_OUT_INKSET_ALL, outSet);
  ReadStageInts(store_, paramid::kInksetAllHtIn, htIn);
  // The stage's own ink count stands in when the output ink set is empty.
  const int32_t inks = outSet.empty() ? inkSetCount_ : static_cast<int32_t>(outSet.size());
  if (inks < 1) return TROV_ERR_INTERNAL;
  // An ink for which no factor is found keeps 1024.
  std::vector<int32_t> dblg0(static_cast<size_t>(inks), 0), dblg255(static_cast<size_t>(inks), 0),
      duty(static_cast<size_t>(inks), 1024);
  // What the module did not write stays 0.
  (void)Ht().HTIF_GetDoubleGamma()(Handle(0, 0, stackCount_), inks, dblg0.data(), dblg255.data());
  ReadStageInts(store_, paramid::kInkFactor1024, factors);
  if (!factors.empty()) {
    ReadStageInts(store_, paramid::KXIDS32_PRT_INKSET_ALL, printInks);
    // Factors come in the order of printInks but duty follows outSet, so they are matched by ink
    // code. With print inks 7, 9, factors 900, 1000 and output set 9, 7, duty becomes 1000, 900.
    // Codes missing from outSet are passed over.
    for (size_t j = 0; j < printInks.size() && j < factors.size(); ++j) {
      const auto at = std::find(outSet.begin(), outSet.end(), printInks[j]);
      if (at != outSet.end() && at - outSet.begin() < inks) duty[static_cast<size_t>(at - outSet.begin())] = factors[j];
    }
  }
  ReadStageInts(store_, paramid::kStackedInkSet, levels);
  // Fallback source for the list whose length k also sizes the index table below.
  if (levels.empty()) ReadStageInts(store_, paramid::kInksetColorSrc, levels);
  if (levels.empty()) return TROV_ERR_INTERNAL;
  const int32_t k = static_cast<int32_t>(levels.size());
  // The builder is created once and kept; later calls run Setup on the same object.
  if (!tones_) {
    tones_.reset(new (std::nothrow) tone::ToneLutBuilder);
    if (!tones_) return TROV_ERR_MEMORY;
  }
  // Value 1595 names the inks' codes; a shorter list sets up only the inks it names (a padded
  // code 0 would be a real ink), and without any there is nothing to set up.
  const int32_t named = std::min(inks, static_cast<int32_t>(htIn.size()));
  if (named < 1) return TROV_ERR_INTERNAL;
  if (TrovResult r = tones_->Setup(duty.data(), dblg0.data(), dblg255.data(), named, htIn.data(), k, levels.data());
      r != TROV_OK)
    return r;
  std::vector<int32_t> maxTotal;
  ReadStageInts(store_, paramid::kMaxTotalInk, maxTotal);
  if (!maxTotal.empty()) {
    // Only the first entry is cleared; the others are written back as read.
    maxTotal[0] = 0;
    (void)store_->SetValue(paramid::kMaxTotalInk, maxTotal.data(), static_cast<int32_t>(maxTotal.size()), false);
  }
  uint8_t* limitSet = nullptr;
  uint8_t* indexTable = nullptr;
  if (TrovResult r = EnsureValueBytes(paramid::kHtWorkTable1662, static_cast<int64_t>(tone::kLayerSetBytes), &limitSet);
      r != TROV_OK)
    return r;
  // Computed in 64 bits. The cast to int32 below is sound because EnsureValueBytes succeeds only
  // for counts that fit.
  const int64_t indexCount = static_cast<int64_t>(k) * kIndexTablePerLevel;
  if (TrovResult r = EnsureValueBytes(paramid::kHtWorkTable1663, indexCount, &indexTable); r != TROV_OK) return r;
  if (TrovResult r = tones_->BuildLimit(limit, limitSet, reinterpret_cast<int32_t*>(indexTable),
                                        static_cast<int32_t>(indexCount));
      r != TROV_OK)
    return r;
  std::vector<int32_t> extra, types;
  ReadStageInts(store_, paramid::kLayerInkCodes, extra);
  ReadStageInts(store_, paramid::kLayerTypes, types);
  // Without a type for each extra ink code there are no layers to add, and the limit tables alone
  // are the result.
  if (extra.empty() || types.size() != extra.size()) return TROV_OK;
  TrovResult result = TROV_OK;
  int32_t newTable = 0;
  uint8_t* layerSet = nullptr;
  for (size_t i = 0; i < extra.size(); ++i) {
    const int32_t type = types[i];
    const CurveValues* pair = nullptr;
    for (const CurveValues& v : kCurveValues)
      if (v.type == type) pair = &v;
    // Types outside 1 to 6 have no value pair, so the layer is skipped.
    if (pair == nullptr) continue;
    std::vector<int32_t> b, a;
    ReadStageInts(store_, pair->b, b);
    ReadStageInts(store_, pair->a, a);
    if (b.empty() || a.empty()) continue;
    // Value 1664 is fetched at the first layer that has curve values and shared by the later ones,
    // so pages without such layers do not create it here.
    if (layerSet == nullptr) {
      bool created = false;
      if (TrovResult r =
              EnsureValueBytes(paramid::kHtWorkTable1664, static_cast<int64_t>(tone::kLayerSetBytes), &layerSet, &created);
          r != TROV_OK)
        return r;
      if (created) newTable = 1;
    }
    // AddLayer takes a position, not a code: with htIn 3, 5, 8, the code 5 gives 1. This is the
    // same list that Setup received.
    const auto at = std::find(htIn.begin(), htIn.end(), extra[i]);
    if (at == htIn.end()) {
      result = TROV_OK;
      continue;
    }
    result = tones_->AddLayer(type, b[0], a[0], static_cast<int32_t>(at - htIn.begin()), layerSet, newTable);
  }
  return result;
}

TrovResult StackedHalftoneStage::ApplyInkDirectTone(uint8_t* bits, const IMAGE_INFO& image, int64_t rowBytes,
                                                    int32_t rows) {
  // Until BuildToneTables has created the builder, the band is left unchanged and this counts as
  // success.
  if (!tones_) return TROV_OK;
  // The qualifier is needed: the bare name would find this member and hide the free function.
  return pipeline::ApplyInkDirectTone(*tones_, bits, image, rowBytes, rows);
}

} // namespace pipeline
