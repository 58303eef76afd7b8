// The output stage's dot counting and ink amount: the counter's set-up at page start, the count
// of every band, the page's handover to the ink consumption module (or the stage's own amount
// from the droplet sizes), the ink amount value across pages and the amounts read at job end.
#include <algorithm>
#include <new>
#include <vector>

#include "CPRTInfoSet.h"
#include "DiagnosticLog.h"
#include "InkMessages.h"
#include "OutputStageBase.h"
#include "ParamStore.h"
#include "ParamTable.h"
#include "StageMessages.h"
#include "StageValues.h"
#include "TrovParamIds.h"

namespace pipeline {

namespace {

// Whole-table writes of counts as the bytes of value 1296 / 1305.
TrovResult StoreCounts(ParamStore* store, int32_t id, const std::vector<uint64_t>& counts) {
  if (store == nullptr) return TROV_ERR_INTERNAL;
  const uint64_t bytes = counts.size() * sizeof(uint64_t);
  // The store takes its length as a 32-bit byte count, so the size is checked before the cast;
  // each count takes 8 bytes.
  if (bytes > INT32_MAX) return TROV_ERR_PARAM_OUTRANGE;
  return store->SetValue(id, counts.data(), static_cast<int32_t>(bytes), false);
}

// An empty vector goes down as a null pointer with count 0, which is how ResetInkAmountData
// empties the amount table.
TrovResult StoreInts(ParamStore* store, int32_t id, const std::vector<int32_t>& values) {
  if (store == nullptr || store->Table() == nullptr) return TROV_ERR_INTERNAL;
  return store->Table()->SetInt32Values(id, values.empty() ? nullptr : values.data(),
                                        static_cast<int32_t>(values.size()), false);
}

// A value that cannot be read counts as 0 entries, the same as an empty one, so callers can test
// for both with one comparison.
int32_t ValueCount(const ParamStore* store, int32_t id) {
  std::vector<int32_t> values;
  return ReadStageInts(store, id, values) == TROV_OK ? static_cast<int32_t>(values.size()) : 0;
}

} // namespace

// Amounts are kept only while dots are counted and the mode value reads 1 or 2; a missing value or
// another number turns them off. ResetInkAmountData and AddBandArea both depend on this answer.
bool OutputStageBase::InkConsumptionEnabled() const {
  if (!DotCountingEnabled()) return false;
  int32_t mode = 0;
  return ReadStageInt(store_, outid::kInkAmountCalc, &mode) == TROV_OK && (mode == 1 || mode == 2);
}

// Having no module path is not an error: no client is made, and without one HandOverPageDotCounts
// works out the amounts itself from the droplet sizes. A module path without a resource path is
// refused.
TrovResult OutputStageBase::CreateInkConsumptionClient() {
  const std::optional<std::string> module = ReadStageString(store_, paramid::kInkMeterModulePath);
  if (!module) return TROV_OK;
  const std::optional<std::string> resource = ReadStageString(store_, paramid::kInkMeterResourcePath);
  if (!resource) {
    Report("%s", msg::kInkResourcePathNull);
    return TROV_ERR_PARAM;
  }
  // The former client is destroyed before the next one is allocated, so the two never exist side
  // by side, and client_ is null if the allocation fails.
  client_.reset();
  client_.reset(new (std::nothrow) InkConsumptionClient);
  if (client_ == nullptr) {
    Report("%s", msg::kInkMemory);
    return TROV_ERR_MEMORY;
  }
  return client_->Create(module->c_str(), resource->c_str(), log_, message_);
}

// Decides whether the running amounts survive into this page. With consumption off the table is
// emptied unless the keep value is set and not 0. With it on the table gets one zero per ink,
// except within a job when the page mode or the reset rule lets the old amounts stand.
TrovResult OutputStageBase::ResetInkAmountData(int32_t pageMode, int32_t atJobStart) {
  if (store_ == nullptr) return TROV_OK;
  if (!InkConsumptionEnabled()) {
    int32_t keep = 0;
    if (ReadStageInt(store_, outid::kInkAmountKeep, &keep) != TROV_OK || keep == 0)
      StoreInts(store_, outid::kInkAmount, {});
    return TROV_OK;
  }
  // The number of amounts comes from the first source that has any: the meter's ink order, the
  // page's ink set, then value 786.
  int32_t n = ValueCount(store_, paramid::kInkMeterInkOrder);
  if (n < 1 && records_ != nullptr) n = records_->inksetAll.Size();
  if (n < 1) n = ValueCount(store_, 786);
  if (atJobStart == 0) {
    int32_t rule = 0;
    if (ReadStageInt(store_, outid::kInkAmountReset, &rule) != TROV_OK) rule = 0;
    // Old amounts stay only if their number still fits. With n = 6, a table of 4 entries is
    // replaced by six zeros even when the rule is 2.
    if ((pageMode != 0 || rule >= 2) && ValueCount(store_, outid::kInkAmount) == n) return TROV_OK;
  }
  StoreInts(store_, outid::kInkAmount, std::vector<int32_t>(static_cast<size_t>(std::max(n, 0)), 0));
  return TROV_OK;
}

// Starts from the default adjustment and overwrites only what the store supplies, so a missing
// value leaves its default. On TROV_ERR_PARAM_OUTRANGE the result may be partly filled and must
// not be used.
TrovResult OutputStageBase::BuildDotCountAdjust(int32_t inkCount, DotCountAdjust* adjust) const {
  if (adjust == nullptr) return TROV_ERR_PARAM;
  *adjust = DotCountAdjust{};
  std::vector<int32_t> factors;
  if (ReadStageInts(store_, outid::kCountFactors, factors) == TROV_OK && !factors.empty()) {
    // The factors fill a table of one per ink of the output set.
    if (factors.size() > static_cast<size_t>(kDotCountInkMax)) return TROV_ERR_PARAM_OUTRANGE;
    int32_t scale = 0;
    const bool scaled = ReadStageInt(store_, outid::kCountFactorScale, &scale) == TROV_OK;
    const size_t copied = std::min(static_cast<size_t>(std::max(inkCount, 0)), factors.size());
    // The stored scale is one less than the multiplier: factor 5 with scale 3 becomes 20, and
    // without a scale value it stays 5. Inks past the stored factors keep the default factor.
    for (size_t i = 0; i < copied; ++i)
      adjust->factor[i] = static_cast<uint32_t>(factors[i]) * (scaled ? static_cast<uint32_t>(scale + 1) : 1u);
  }
  int32_t divisor = 0;
  if (ReadStageInt(store_, outid::kCountDivisor, &divisor) == TROV_OK && divisor != 0)
    adjust->divisor = static_cast<uint32_t>(divisor);
  int32_t d = 1, f = 1, l = 0, t = 0;
  // A missing or zero divisor becomes 1, so the integer divisions of the resolution below cannot
  // divide by zero.
  if (ReadStageInt(store_, outid::kAreaDivisorX, &d) != TROV_OK || d == 0) d = 1;
  if (ReadStageInt(store_, outid::kAreaDivisorY, &f) != TROV_OK || f == 0) f = 1;
  if (ReadStageInt(store_, outid::kAreaUnitsX, &l) != TROV_OK) l = 0;
  if (ReadStageInt(store_, outid::kAreaUnitsY, &t) != TROV_OK) t = 0;
  const IMAGE_INFO* first = records_ != nullptr && !records_->images.empty() ? &records_->images[0] : nullptr;
  if (l != 0 && t != 0 && first != nullptr) {
    // The resolution is divided first, in whole numbers, and the product is formed in 64 bits so
    // that the range check sees the true value. Units 10, resolution 600 and divisor 25 give 10 *
    // 24 = 240; a page 120 pixels wide then gets scaleX 2.0.
    const int64_t sizeX = static_cast<int64_t>(l) * (first->image_res_x / d);
    const int64_t sizeY = static_cast<int64_t>(t) * (first->image_res_y / f);
    if (sizeX > INT32_MAX || sizeX < INT32_MIN || sizeY > INT32_MAX || sizeY < INT32_MIN) return TROV_ERR_PARAM_OUTRANGE;
    adjust->sizeX = static_cast<int32_t>(sizeX);
    adjust->sizeY = static_cast<int32_t>(sizeY);
    // A page without pixels keeps its counts as they are.
    if (first->image_size_x != 0) adjust->scaleX = static_cast<double>(sizeX) / first->image_size_x;
    if (first->image_size_y != 0) adjust->scaleY = static_cast<double>(sizeY) / first->image_size_y;
  } else if (records_ != nullptr && records_->inkAmountSkipPixel > 0) {
    // One skipped pixel gives a scale of 2.0 on both axes, the same step HandOverPageDotCounts
    // uses as e.
    adjust->scaleX = adjust->scaleY = static_cast<double>(records_->inkAmountSkipPixel) + 1.0;
  }
  return TROV_OK;
}

// Sizes and zeroes the tables, stores them, then builds the ink map and the adjustment, and hands
// everything to the counter last. The counter receives pointers into pageCounts_ and bandCounts_,
// so neither vector may be resized between this call and the end of the page.
TrovResult OutputStageBase::InitDotCounting(int32_t inkNum, const int32_t* printInkCodes,
                                            const uint8_t* halftoneInkCodes) {
  if (printInkCodes == nullptr || halftoneInkCodes == nullptr) return TROV_ERR_PARAM;
  std::vector<int32_t> outSet;
  if (ReadStageInts(store_, paramid::IDS32_H_OUT_INKSET_ALL, outSet) != TROV_OK || outSet.empty())
    ReadStageInts(store_, 786, outSet);
  int32_t bits = 0;
  if (ReadStageInt(store_, paramid::IDS32_H_PRT_BIT_P_COLOR, &bits) != TROV_OK || (bits != 1 && bits != 2)) {
    Report("%s", msg::kDotCountBits);
    return TROV_ERR_INTERNAL;
  }
  // The counter's per-ink tables hold one row per ink of the output set.
  if (outSet.size() > static_cast<size_t>(kDotCountInkMax)) return TROV_ERR_PARAM_OUTRANGE;
  const int32_t n = static_cast<int32_t>(outSet.size());
  // At 1 bit an ink has one count; at 2 bits it has kDotCountsPerInk counts side by side, so ink j
  // starts at j * kDotCountsPerInk.
  const size_t entries = static_cast<size_t>(n) * (bits == 1 ? 1u : static_cast<size_t>(kDotCountsPerInk));
  try {
    pageCounts_.assign(entries, 0);
    bandCounts_.assign(entries, 0);
  } catch (const std::bad_alloc&) {
    Report("%s", msg::kDotCountInit);
    return TROV_ERR_MEMORY;
  }
  if (TrovResult r = StoreCounts(store_, outid::kDotCounts, pageCounts_); r != TROV_OK) {
    Report("%s", msg::kDotCountInit);
    return r;
  }
  // Without a band count value the bands are counted straight into the page counts.
  bandCountsStored_ = StoreCounts(store_, outid::kBandDotCounts, bandCounts_) == TROV_OK;
  // Indexed by halftone ink code, giving the ink's row in the output set, or -1 for a code without
  // one. With output set {5, 7, 9}, a printer ink 9 whose halftone code is 4 sets map[4] = 2.
  std::array<int32_t, 256> map;
  map.fill(-1);
  for (int32_t i = 0; i < inkNum && i < kStageInkMax; ++i) {
    const auto at = std::find(outSet.begin(), outSet.end(), printInkCodes[i]);
    if (at != outSet.end()) map[halftoneInkCodes[i]] = static_cast<int32_t>(at - outSet.begin());
  }
  if (n == 0) {
    Report("%s", msg::kDotCountAdjust);
    return TROV_ERR_PARAM;
  }
  if (TrovResult r = BuildDotCountAdjust(n, &adjust_); r != TROV_OK) return r;
  // Kept for later steps: CountBandDots limits its inks by the set size, and HandOverPageDotCounts
  // compares the depth before it uses pageCounts_.
  outSetCount_ = n;
  bitsPerColour_ = bits;
  if (TrovResult r = dotCount_.Setup(pageCounts_.data(), bandCountsStored_ ? bandCounts_.data() : nullptr, bits,
                                     map.data(), n, &adjust_);
      r != TROV_OK) {
    Report("%s", msg::kDotCountInit);
    return r;
  }
  return TROV_OK;
}

// Builds one table of line pointers per output group and lets the counter add the dots of all its
// inks to the target. InitDotCounting must have set up the counter first, otherwise the result is
// TROV_ERR_INTERNAL.
TrovResult OutputStageBase::CountBandDots(const HTIF_DO_OUTPUT* groupOutputs, int32_t groupCount) {
  if (groupOutputs == nullptr) return TROV_ERR_PARAM;
  const DotCounter* counter = dotCount_.Counter();
  if (counter == nullptr || dotCount_.PageCounts() == nullptr) return TROV_ERR_INTERNAL;
  uint64_t* target = dotCount_.BandCounts() != nullptr ? dotCount_.BandCounts() : dotCount_.PageCounts();
  std::vector<const uint8_t*> table;
  // A group count of 0 or less still reads the first record, so groupOutputs must hold at least
  // one.
  for (int32_t g = 0; g < std::max(groupCount, 1); ++g) {
    const HTIF_DO_OUTPUT& o = groupOutputs[g];
    // Groups without lines or data are skipped before the ink check, so an empty group with no
    // inks is not an error.
    if (o.outputLineNum <= 0 || o.outputData == nullptr) continue;
    if (o.inkNum <= 0) {
      Report("%s", msg::kOutputInkNumZero);
      return TROV_ERR_INTERNAL;
    }
    const int32_t heads = std::max(o.outputHeadNum, 1);
    // outputLineSize spans one line of all inks: 400 bytes with 4 inks make 100 bytes per ink.
    const int64_t lineBytes = o.outputLineSize / o.inkNum;
    // Each head's lines follow the previous head's planes.
    const int64_t headBlock = static_cast<int64_t>(o.inkOffset) * o.inkNum;
    try {
      table.resize(static_cast<size_t>(o.outputLineNum) * static_cast<size_t>(heads));
    } catch (const std::bad_alloc&) {
      return TROV_ERR_MEMORY;
    }
    for (int32_t line = 0; line < o.outputLineNum; ++line)
      for (int32_t h = 0; h < heads; ++h)
        table[static_cast<size_t>(line) * static_cast<size_t>(heads) + static_cast<size_t>(h)] =
            o.outputData + h * headBlock + line * lineBytes;
    // The smallest limit wins, so a record with 4 inks is counted for 4 even when the output set
    // has 6.
    const int32_t inks = std::min({outSetCount_, o.inkNum, inkNum_, kStageInkMax});
    // Negative sizes are raised to 0 first, because the cast to size_t would turn them into huge
    // strides.
    counter->CountLines(table.data(), o.outputLineNum, inks, halftoneInks_.data(), heads,
                        static_cast<size_t>(std::max<int64_t>(lineBytes, 0)), static_cast<size_t>(std::max(o.inkOffset, 0)),
                        target);
  }
  return TROV_OK;
}

// With several sets the last one is left out of the count: of three sets, 0 and 1 are counted. A
// single set is counted itself.
TrovResult OutputStageBase::CountSetDots(const HalftoneBandResult& result) {
  if (result.sets.empty()) return TROV_OK;
  const size_t sets = result.sets.size() == 1 ? 1 : result.sets.size() - 1;
  const int32_t groups = records_ != nullptr ? records_->outGroupNum : 1;
  for (size_t s = 0; s < sets; ++s) {
    const std::vector<HTIF_DO_OUTPUT>& outputs = result.sets[s].groupOutputs;
    if (outputs.empty()) continue;
    // The page's group number is held to the records the set really has, so CountBandDots does not
    // read past the vector.
    const int32_t count = std::min(std::max(groups, 1), static_cast<int32_t>(outputs.size()));
    if (TrovResult r = CountBandDots(outputs.data(), count); r != TROV_OK) return r;
  }
  return TROV_OK;
}

// Does nothing unless the counter is set up on this stage's own page table. EndPage has to run
// before the writes, so that the stored values show the tables as it leaves them.
TrovResult OutputStageBase::FinishPageDotCounts() {
  if (dotCount_.Counter() == nullptr || dotCount_.PageCounts() != pageCounts_.data()) return TROV_OK;
  dotCount_.EndPage();
  StoreCounts(store_, outid::kDotCounts, pageCounts_);
  if (bandCountsStored_) StoreCounts(store_, outid::kBandDotCounts, bandCounts_);
  return TROV_OK;
}

// Checks every value it needs, then takes one of two ways: with a client the page's counts go to
// it and the amount table is not added to here; without one the amounts are worked out from the
// droplet sizes and added to the table. It reads pageCounts_, so FinishPageDotCounts must come
// first.
TrovResult OutputStageBase::HandOverPageDotCounts() {
  const int32_t prtInks = records_ != nullptr ? records_->inksetAll.Size() : 0;
  // A missing amount table is created with zeros. Presence is tested again because the result of
  // the write itself is not looked at.
  if (!StageHasValue(store_, outid::kInkAmount)) {
    StoreInts(store_, outid::kInkAmount, std::vector<int32_t>(static_cast<size_t>(prtInks), 0));
    if (!StageHasValue(store_, outid::kInkAmount)) {
      Report("%s", msg::kInkAmountPointer);
      return TROV_ERR_INTERNAL;
    }
  }
  std::vector<int32_t> amounts;
  ReadStageInts(store_, outid::kInkAmount, amounts);
  // A longer table is accepted; the entries past the page's inks are written back unchanged.
  if (static_cast<int32_t>(amounts.size()) < prtInks) {
    Report(msg::kInkAmountSize, static_cast<int32_t>(amounts.size()));
    return TROV_ERR_INTERNAL;
  }
  int32_t bits = 0;
  if (ReadStageInt(store_, paramid::IDS32_H_PRT_BIT_P_COLOR, &bits) != TROV_OK) {
    Report("%s", msg::kBitPerColorPointer);
    return TROV_ERR_INTERNAL;
  }
  if (bits != 1 && bits != 2) {
    Report(msg::kBitPerPixel, bits);
    return TROV_ERR_INTERNAL;
  }
  const size_t k = bits == 1 ? 1 : kDotCountsPerInk;
  std::vector<int32_t> outSet;
  if (ReadStageInts(store_, paramid::IDS32_H_OUT_INKSET_ALL, outSet) != TROV_OK || outSet.empty()) {
    Report("%s", msg::kOutInksetPointer);
    return TROV_ERR_INTERNAL;
  }
  const size_t n = outSet.size();
  if (!StageHasValue(store_, outid::kDotCounts)) {
    Report("%s", msg::kDotCountPointer);
    return TROV_ERR_INTERNAL;
  }
  // The counts as stored at page end; a depth changed since the page start counts nothing.
  std::vector<uint64_t> counts(n * k, 0);
  if (bits == bitsPerColour_)
    std::copy_n(pageCounts_.begin(), std::min(counts.size(), pageCounts_.size()), counts.begin());
  if (client_ != nullptr) {
    std::vector<uint64_t> triples;
    try {
      triples.assign(n * kDotCountsPerInk, 0);
    } catch (const std::bad_alloc&) {
      Report("%s", msg::kDotCountMemory);
      return TROV_ERR_INTERNAL;
    }
    // The client's table has the same width per ink at both depths. At 1 bit the count goes to the
    // first slot and the others stay 0, so counts {7, 9} become {7, 0, 0, 9, 0, 0}.
    for (size_t j = 0; j < n; ++j)
      for (size_t v = 0; v < k; ++v) triples[j * kDotCountsPerInk + v] = counts[j * k + v];
    return client_->AddPageDotCount(static_cast<int32_t>(n), triples.data(), adjust_.sizeX, adjust_.sizeY);
  }
  std::vector<int32_t> droplets;
  if (ReadStageInts(store_, paramid::IDS32_PRT_INK_DROPLET_SIZE, droplets) != TROV_OK || droplets.empty()) {
    Report("%s", msg::kDropletPointer);
    return TROV_ERR_INTERNAL;
  }
  // There must be one droplet size for each count of each ink, since both tables are indexed alike
  // below.
  if (droplets.size() != k * n) {
    Report(msg::kDropletCount, static_cast<int32_t>(droplets.size()));
    return TROV_ERR_INTERNAL;
  }
  // The step between counted pixels on one axis. It is squared below to cover both axes: skipping
  // 1 pixel gives e = 2, so each counted dot stands for 4.
  const uint64_t e = static_cast<uint64_t>(records_ != nullptr ? records_->inkAmountSkipPixel : 0) + 1;
  // Going through uint32_t keeps a size with its top bit set from being sign-extended to 64 bits.
  const auto drop = [&](size_t at) { return static_cast<uint64_t>(static_cast<uint32_t>(droplets[at])); };
  // Without page records prtInks is 0, so the loop body may use records_ without a check.
  for (int32_t i = 0; i < prtInks; ++i) {
    const auto at = std::find(outSet.begin(), outSet.end(), records_->inksetAll.codes[static_cast<size_t>(i)]);
    if (at == outSet.end()) continue;
    const size_t j = static_cast<size_t>(at - outSet.begin());
    uint64_t h = 0;
    if (bits == 1) {
      const uint64_t c = counts[j];
      // With e = 1, 2,000,000 dots of size 400 give 800,000,000 / 10,000,000 = 80, which adds 8
      // below. The minimum of 10 makes an ink with even one dot add at least 1.
      if (c != 0) h = std::max<uint64_t>(10, e * e * c * drop(j) / 10000000u);
    } else {
      // The sizes run against the counts: c[0] goes with size entry 2, c[1] with entry 1 and c[2]
      // with entry 0. Pairing them by equal index would weight the dots wrongly.
      const uint64_t* c = &counts[3 * j];
      if (c[0] != 0 || c[1] != 0 || c[2] != 0)
        h = std::max<uint64_t>(
            10, e * e * (drop(3 * j + 1) * c[1] + drop(3 * j) * c[2] + drop(3 * j + 2) * c[0]) / 10000000u);
    }
    // Rounds to the nearest ten, so 84 adds 8 and 85 adds 9. The sum is formed unsigned because
    // signed overflow would be undefined.
    amounts[static_cast<size_t>(i)] =
        static_cast<int32_t>(static_cast<uint32_t>(amounts[static_cast<size_t>(i)]) + static_cast<uint32_t>((h + 5) / 10));
  }
  StoreInts(store_, outid::kInkAmount, amounts);
  return TROV_OK;
}

// Ends the client's job before reading its amounts. Without a channel map they go straight to the
// destination; with one, each channel's amount is added to the slot the map names.
TrovResult OutputStageBase::ReadInkAmounts(int32_t* destination, int32_t count) {
  if (client_ == nullptr) return TROV_ERR_INTERNAL;
  if (destination == nullptr || count < 0) return TROV_ERR_PARAM;
  if (TrovResult r = client_->EndJob(); r != TROV_OK) return r;
  std::vector<int32_t> channelMap;
  if (ReadStageInts(store_, paramid::kInkMeterChannelMap2, channelMap) != TROV_OK || channelMap.empty()) {
    int32_t num = count;
    return client_->GetValue(SVIDS32_SV_INK_AMOUNT, destination, &num);
  }
  int32_t channels = 0;
  // The call with a null buffer only asks how many channels there are, to size the table for the
  // real read.
  if (TrovResult r = client_->GetValue(SVIDS32_SV_INK_ORDER, nullptr, &channels); r != TROV_OK) return r;
  channels = std::max(channels, 0);
  std::vector<int32_t> amounts;
  try {
    amounts.assign(static_cast<size_t>(channels), 0);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  int32_t num = channels;
  if (channels > 0)
    if (TrovResult r = client_->GetValue(SVIDS32_SV_INK_AMOUNT, amounts.data(), &num); r != TROV_OK) return r;
  std::fill_n(destination, count, 0);
  // Several channels may share a slot: map {0, 1, 1} with amounts {5, 7, 2} gives {5, 9}. Channels
  // mapped outside 0 to count - 1 are dropped, and slots nobody names stay 0.
  for (size_t j = 0; j < channelMap.size() && j < amounts.size(); ++j) {
    const int32_t to = channelMap[j];
    if (to >= 0 && to < count) destination[to] += amounts[j];
  }
  return TROV_OK;
}

void OutputStageBase::AddBandArea(const AreaInfo& area) {
  if (client_ == nullptr || !InkConsumptionEnabled()) return;
  client_->WidenExtent(area.clip_rect.left, area.clip_rect.top, area.clip_rect.right, area.clip_rect.bottom);
}

} // namespace pipeline
