// Ink limits and colour-conversion channels: the output ink order published after the engines
// start, the shared ink-limit and layer tables of values 1662-1665, their per-pixel use on the
// gathered rows, and the CCC masks that keep a conversion's dots only where its channel selects it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "ColorConvertData.h"
#include "HalftoneController.h"
#include "common/ToneTables.h"

namespace halftone {
namespace {

// Keys into the initialisation record, as passed to FindInitValue and setValue. The numbers are
// shared with whoever fills the store, so they cannot be renumbered here alone.
constexpr int32_t kValueLimitedCodes = 531, kValueLimitedCodesOld = 519, kValueLimitSet = 1662,
                  kValuePermille = 1663, kValueLayerSet = 1664, kValueMaxTotal = 1665, kValueLayerInks = 855,
                  kValueLayerKinds = 864, kValueHRes = 1566, kValueVRes = 1567, kValueInkOrder = 1626;

// Ties a layer kind to the keys of the two values whose first integers AddLayerTable gets as its
// parameters.
struct LayerKind {
  int32_t kind, first, second;
};
// Several kinds read the same pair: 3 and 10003 both use 845 and 847. The kind itself is still
// passed on, so the builder can tell them apart. A kind missing from this table is skipped in
// SetupInkLimits.
constexpr LayerKind kLayerKinds[] = {{1, 820, 846},     {2, 820, 846},     {3, 845, 847}, {10003, 845, 847},
                                     {4, 853, 854},     {10004, 853, 854}, {5, 851, 852}, {6, 856, 857}};

// A value's cells, writable: the shared tables live in the store and are filled in place.
uint8_t* CellsOf(const InitValue& v) { return static_cast<uint8_t*>(const_cast<void*>(v.data)); }

} // namespace

// Needs a started engine to ask for its ink order. The order then feeds everything after it: the
// double-gamma values, the colour data, the multi-duty values and finally the ink limits, which is
// why the steps cannot be swapped.
TrovResult HalftoneController::PublishInkOrder() {
  // The first engine is asked when it is enabled and exists, otherwise the second. That one may be
  // missing too; then the earlier ink order stays in place and the rest still runs with it.
  EngineApi* engine = enabled_[0] && engines_[0] ? engines_[0].get() : engines_[1].get();
  if (engine != nullptr) {
    uint8_t order[kMaxListCodes] = {};
    const int32_t count = engine->VEX_CPR_GetOutputColorOrder(order);
    // The engine's count is clamped before the copy because the gamma arrays below hold 16
    // entries: a reported 20 becomes 16, a negative count becomes 0.
    inkOrderCount = std::clamp(count, 0, 16);
    std::memcpy(inkOrder, order, static_cast<size_t>(inkOrderCount));
    if (record_.setValue != nullptr)
      record_.setValue(record_.storeContext, kValueInkOrder, inkOrder, inkOrderCount);
  }
  int32_t dg0[16] = {}, dg255[16] = {};
  if (const TrovResult r = GetDoubleGammaValues(inkOrderCount, dg0, dg255); r != TROV_OK) return r;
  ColorConvertData* colour = resources_ ? resources_->ColourData() : nullptr;
  if (colour != nullptr) colour->SetOutputInks(inkOrderCount, inkOrder, dg0, dg255);
  // The duties follow the second engine's options whenever that engine is enabled, even if the
  // order above came from the first.
  const int32_t* duties = options_[enabled_[1] ? 1 : 0].multi_duty;
  if (colour != nullptr) colour->SetMultiDuty(inkOrderCount, duties);
  // Without an ink limit or layers, or with stackIndex below stackBase, the work ends here
  // successfully and the colour data gets no tone table builder.
  if (record_.stackIndex < record_.stackBase || !limitOrLayers_) return TROV_OK;
  if (const TrovResult r = SetupInkLimits(inkOrderCount, dg0, dg255, duties); r != TROV_OK) return r;
  // Passed on only after the setup has succeeded, so the colour data does not work with a
  // half-built builder.
  if (colour != nullptr) colour->SetToneLutBuilder(&builder_);
  return TROV_OK;
}

TrovResult HalftoneController::SetupInkLimits(int32_t count, const int32_t* dg0, const int32_t* dg255,
                                              const int32_t* duties) {
  if (count == 0 || dg0 == nullptr || dg255 == nullptr || duties == nullptr) return TROV_ERR_PARAM;
  // Key 531 is tried first and 519 is the fallback. With neither present there is no telling which
  // inks are limited, so the setup stops with an internal error.
  InitValue limited = FindInitValue(record_, kValueLimitedCodes);
  if (!limited.Present()) limited = FindInitValue(record_, kValueLimitedCodesOld);
  if (!limited.Present()) return kInternalError;
  const int32_t k = std::min(limited.count, kMaxListCodes);
  int32_t limitedCodes[kMaxListCodes] = {};
  for (int32_t i = 0; i < k; ++i) limitedCodes[i] = static_cast<int32_t>(limited.At(i));
  // The builder needs the duties, gamma values and both code lists before BuildLimit or AddLayer
  // can be called on it.
  if (const TrovResult r = builder_.Setup(duties, dg0, dg255, count, htInputInks_.codes, k, limitedCodes);
      r != TROV_OK)
    return r;
  const int32_t percent = InkLimitPercent(record_);
  TrovResult result = TROV_OK;
  // Finds a shared table or has the store create one filled with zeros. An existing one with
  // enough elements is kept with its contents. After creating, the value is looked up again
  // because the cells to fill are the store's and the local buffer ends here. Without setValue
  // that lookup can still yield a missing or short value, so callers check the size.
  auto ensure = [&](int32_t id, int64_t elements, int64_t bytes) -> InitValue {
    InitValue v = FindInitValue(record_, static_cast<uint32_t>(id));
    if (v.Present() && v.count >= elements) return v;
    try {
      std::vector<uint8_t> zero(static_cast<size_t>(bytes), 0);
      if (record_.setValue != nullptr)
        record_.setValue(record_.storeContext, id, zero.data(), static_cast<int32_t>(elements));
    } catch (const std::bad_alloc&) {
      return InitValue{};
    }
    return FindInitValue(record_, static_cast<uint32_t>(id));
  };
  // A negative percentage means no limit, and the setup goes straight on to the layers.
  if (percent >= 0) {
    const InitValue maxTotal = FindInitValue(record_, kValueMaxTotal);
    maxTotal_ = maxTotal.Present() && maxTotal.elementSize == 4 ? static_cast<int32_t*>(const_cast<void*>(maxTotal.data))
                                                                 : nullptr;
    // Starts the shared maximum at 0 for this setup; RaiseMaxTotal then only moves it upwards.
    if (maxTotal_ != nullptr) *maxTotal_ = 0;
    const InitValue set = ensure(kValueLimitSet, tone::kLimitSetBytes, tone::kLimitSetBytes);
    if (!set.Present() || set.ByteSize() < static_cast<int64_t>(tone::kLimitSetBytes)) return TROV_ERR_MEMORY;
    // One run of entries per limited code, held as 4-byte integers, hence entries * 4 bytes. The
    // element size is checked below because the cells are then written as int32_t.
    const int64_t entries = static_cast<int64_t>(k) * tone::kPermilleEntriesPerInk;
    const InitValue permille = ensure(kValuePermille, entries, entries * 4);
    if (!permille.Present() || permille.count < entries || permille.elementSize != 4) return TROV_ERR_MEMORY;
    result = builder_.BuildLimit(percent, CellsOf(set), reinterpret_cast<int32_t*>(CellsOf(permille)),
                                 permille.count);
    if (result != TROV_OK) return result;
  }
  const InitValue codes = FindInitValue(record_, kValueLayerInks);
  const InitValue kinds = FindInitValue(record_, kValueLayerKinds);
  // The two lists are read in parallel, code i with kind i. If one is missing or their lengths
  // differ there are no layers to add, and the limit's result stands.
  if (!codes.Present() || !kinds.Present() || codes.count != kinds.count) return result;
  // Lives across the whole loop: once one layer has created the shared set, the later layers of
  // this setup are told so as well.
  bool created = false;
  for (int32_t i = 0; i < kinds.count; ++i) {
    const int64_t kind = kinds.At(i);
    const LayerKind* entry = nullptr;
    for (const LayerKind& l : kLayerKinds)
      if (l.kind == kind) entry = &l;
    if (entry == nullptr) continue;
    const InitValue first = FindInitValue(record_, static_cast<uint32_t>(entry->first));
    const InitValue second = FindInitValue(record_, static_cast<uint32_t>(entry->second));
    // A layer without both parameters is left out and the others go on.
    if (!first.Present() || !second.Present()) continue;
    result = AddLayerTable(entry->kind, first.FirstInt(), second.FirstInt(), static_cast<int32_t>(codes.At(i)),
                           &created);
  }
  return result;
}

TrovResult HalftoneController::AddLayerTable(int32_t kind, int32_t first, int32_t second, int32_t inkCode,
                                             bool* created) {
  // The layer set is shared through the store, so it is created, zeroed, just for the first layer
  // that finds none. A set that exists is reused, and created then keeps its value.
  InitValue set = FindInitValue(record_, kValueLayerSet);
  if (!set.Present()) {
    try {
      std::vector<uint8_t> zero(tone::kLayerSetBytes, 0);
      if (record_.setValue != nullptr)
        record_.setValue(record_.storeContext, kValueLayerSet, zero.data(), static_cast<int32_t>(zero.size()));
    } catch (const std::bad_alloc&) {
      return TROV_ERR_MEMORY;
    }
    set = FindInitValue(record_, kValueLayerSet);
    if (!set.Present()) return TROV_ERR_MEMORY;
    *created = true;
  }
  // The builder writes into these cells, so a set shorter than kLayerSetBytes is refused before it
  // gets the pointer.
  if (set.ByteSize() < static_cast<int64_t>(tone::kLayerSetBytes)) return TROV_ERR_MEMORY;
  // An ink that is not among the input inks has no plane to work on. That counts as success, so
  // the remaining layers are still added.
  const int32_t index = htInputInks_.Find(inkCode);
  if (index < 0) return TROV_OK;
  return builder_.AddLayer(kind, first, second, index, CellsOf(set), *created ? 1 : 0);
}

// Works in place on one gathered row: rows[first] onwards are the ink planes, and step is the
// distance between two pixels within a plane. First the ink limit lowers the pixel, then the
// layers change it further. The statistics in the limit table carry on from row to row.
TrovResult HalftoneController::ApplyInkLimitLine(int32_t n, const uint8_t* const* rows, int32_t first, int32_t left,
                                                 int32_t right, int32_t step) {
  if (image_.input_type <= 100 || rows == nullptr || n < 1 || step < 1) return TROV_OK;
  tone::InkLimitTable* limit = builder_.LimitTable();
  const auto& layers = builder_.Layers();
  const uint8_t* layerSet = builder_.LayerSet();
  if (limit == nullptr && layers.empty()) return TROV_OK;
  const int32_t inks = std::min(n, tone::kMaxInks);
  tone::InkSumMap* sums = limit != nullptr ? limit->map : nullptr;
  const bool limitOn = limit != nullptr && sums != nullptr && sums->curves != nullptr && limit->limitSet != nullptr;
  // Ink positions the sum map or a layer would read past the pixel are left out.
  if (sums != nullptr)
    for (int32_t i = 0; i < sums->count; ++i) {
      const int32_t p = sums->position[static_cast<size_t>(i)];
      // One position outside the row's inks, or outside the amount curves, leaves the whole row
      // unchanged, layers included. The loops below rely on this and index without further tests.
      if (p < 0 || p >= inks || (limitOn && static_cast<size_t>(p) >= sums->curves->amount.size())) return TROV_OK;
    }
  // Bounds arrive in unscaled pixels and scale_ is a percentage: left 10 at 200 gives 20. Both
  // ends are clamped, to 0 and to h_size_max, so the loop stays within the row.
  const int64_t from = std::max<int64_t>(static_cast<int64_t>(left) * scale_ / 100, 0);
  const int64_t to = std::min<int64_t>(static_cast<int64_t>(right) * scale_ / 100, image_.h_size_max);
  uint8_t* planes[tone::kMaxInks] = {};
  // The planes are written back in place, so the const of the row pointers is dropped. A null
  // plane is allowed: it reads as level 0 and is skipped when writing.
  for (int32_t i = 0; i < inks; ++i) planes[i] = const_cast<uint8_t*>(rows[first + i]);
  // The row's loop keeps the statistics in locals and writes a pixel back only when a limit or
  // a layer changed it: most pixels lie below the limit and are only read.
  const int32_t count = limitOn ? sums->count : 0;
  const int32_t* position = limitOn ? sums->position.data() : nullptr;
  const std::array<int32_t, 256>* amount = limitOn ? sums->curves->amount.data() : nullptr;
  const int64_t ceiling = limitOn ? limit->limit : 0;
  // When the shared set holds a different number of inks than this limit, pixels are measured but
  // not reduced.
  const bool reduces = limitOn && tone::LimitSetCount(limit->limitSet) == limit->inkCount;
  const bool layered = layerSet != nullptr && !layers.empty();
  // The locals start from the table's values, not from 0, so the maxima cover the rows seen before
  // this one.
  int64_t maxTotal = limitOn ? limit->maxTotal : 0, maxLimited = limitOn ? limit->maxLimitedTotal : 0;
  int64_t lastTotal = limitOn ? limit->lastTotal : 0;
  // Decided once per row so that the loop over the pixels can do without a null test when each
  // limited ink has its plane.
  bool allPlanes = true;
  for (int32_t i = 0; i < count; ++i) allPlanes = allPlanes && planes[position[i]] != nullptr;
  // Without layers a pixel's total needs only its limited inks: those are read from the planes
  // directly, and a pixel is gathered whole only when it must be reduced.
  auto totalOf = [&](int64_t at, auto everyPlane) {
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t* plane = planes[position[i]];
      // The flag is passed as a type, so its value is known at compile time and the null test
      // drops out of the true case. A missing plane still adds its curve's entry for level 0,
      // which need not be 0.
      total += amount[position[i]][everyPlane || plane != nullptr ? plane[at] : 0];
    }
    return total;
  };
  uint8_t pixel[tone::kMaxInks] = {};
  for (int64_t x = from; x < to; ++x) {
    const int64_t at = x * step;
    int64_t total = 0;
    if (!layered && limitOn) {
      total = allPlanes ? totalOf(at, std::true_type{}) : totalOf(at, std::false_type{});
      // A pixel at or below the ceiling needs no change, so its total counts as the limited total
      // too. The test on reduces sends pixels that cannot be reduced the same way.
      if (total <= ceiling || !reduces) {
        maxTotal = std::max(maxTotal, total);
        lastTotal = total;
        maxLimited = std::max(maxLimited, total);
        continue;
      }
    }
    for (int32_t i = 0; i < inks; ++i) pixel[i] = planes[i] != nullptr ? planes[i][at] : 0;
    // Stays at -1 when no limit has supplied a total; with a limit it holds that total for the
    // layers to use.
    int64_t cached = -1;
    bool changed = false;
    if (limitOn) {
      total = 0;
      for (int32_t i = 0; i < count; ++i) total += amount[position[i]][pixel[position[i]]];
      maxTotal = std::max(maxTotal, total);
      if (total > ceiling && reduces) {
        lastTotal = ceiling;
        // The unreduced total selects the reduction level, and all inks of the pixel share it, so
        // they are lowered together.
        const int32_t level = tone::PermilleAt(limit->permille, limit->permilleCount, total);
        int64_t sum = 0;
        for (int32_t i = 0; i < count; ++i) {
          const int32_t b = position[i];
          // The original level is kept because both lookups below need it, and pixel[b] is
          // overwritten between them.
          const uint8_t v = pixel[b];
          pixel[b] = tone::LimitReducedLevel(limit->limitSet, b, level, v);
          sum += tone::LimitReducedAmount(limit->limitSet, b, level, v);
        }
        // maxTotal records the demand before the reduction, maxLimited what is left after it.
        maxLimited = std::max(maxLimited, sum);
        changed = true;
      } else {
        lastTotal = total;
        maxLimited = std::max(maxLimited, total);
      }
      cached = lastTotal;
    }
    // Layers run in the order they were added, and each one sees the pixel as the limit and the
    // earlier layers left it, so their order affects the result. Table j of the shared set belongs
    // to layer j.
    for (size_t j = 0; layered && j < layers.size() && j < tone::kLayerSetMaxTables; ++j) {
      tone::LayerTable& layer = *layers[j];
      if (layer.inkIndex < 0 || layer.inkIndex >= inks) continue;
      pixel[layer.inkIndex] = layer.Evaluate(pixel, &cached, tone::LayerSetTable(layerSet, static_cast<int32_t>(j)));
      changed = true;
    }
    if (changed)
      for (int32_t i = 0; i < inks; ++i)
        if (planes[i] != nullptr) planes[i][at] = pixel[i];
  }
  // Stored once per row; the table is not updated while the row is running.
  if (limitOn) {
    limit->maxTotal = maxTotal;
    limit->maxLimitedTotal = maxLimited;
    limit->lastTotal = lastTotal;
  }
  return TROV_OK;
}

void HalftoneController::RaiseMaxTotal() {
  if (maxTotal_ == nullptr) return;
  const tone::InkLimitTable* limit = builder_.LimitTable();
  const int64_t seen = limit != nullptr ? limit->maxLimitedTotal : 0;
  // Turns the amount into thousandths, with 65536 as 1000: 98304 gives 98304000.5 / 65536, about
  // 1500.00001, truncated to 1500. The shared value is raised to it but not lowered, so it can
  // gather the maximum from several controllers or pages.
  const int32_t value = static_cast<int32_t>(std::trunc((static_cast<double>(seen) * 1000 + 0.5) / 65536));
  *maxTotal_ = std::max(*maxTotal_, value);
}

TrovResult HalftoneController::SetupColorConvChannels() {
  // Starts from an empty state, so an earlier setup leaves nothing behind when this one returns
  // early.
  ccc_ = CccState{};
  ccc_.count = record_.cccCount;
  if (record_.cccCount <= 0 || record_.cccEntries == nullptr) return TROV_OK;
  if (mode_ != kModeConvert) {
    // Masking becomes active as soon as one entry names this controller's conversion. In
    // kModeConvert the search is skipped and it stays off.
    for (int32_t e = 0; e < record_.cccCount && ccc_.active == 0; ++e) {
      const CCC& entry = record_.cccEntries[e];
      for (int32_t i = 0; i < entry.color_conv_index_value_num && entry.p_conv_info_index != nullptr; ++i)
        if (entry.p_conv_info_index[i] == convIndex_) ccc_.active = 1;
    }
  }
  if (ccc_.active == 0) return TROV_OK;
  ccc_.hRes = FindInitValue(record_, kValueHRes).FirstInt();
  ccc_.vRes = FindInitValue(record_, kValueVRes).FirstInt();
  const IMAGE_INFO* first = record_.cccImages.empty() ? nullptr : record_.cccImages[0];
  if (first == nullptr) {
    ErrorLog("HT: memory alloc error of ccc image pointer \n");
    return TROV_ERR_MEMORY;
  }
  // Resolutions divide the selection steps: one below 1 cannot select anything.
  if (first->image_res_x < 1 || ccc_.hRes < 1) return TROV_ERR_PARAM_OUTRANGE;
  // With halfWidth_ set, an odd width is rounded up to the next even one: 1001 becomes 1002.
  ccc_.width = halfWidth_ ? (first->image_size_x + 1) / 2 * 2 : first->image_size_x;
  try {
    ccc_.entries.resize(static_cast<size_t>(record_.cccCount));
    for (int32_t e = 0; e < record_.cccCount; ++e) {
      const CCC& entry = record_.cccEntries[e];
      CccEntryCopy& copy = ccc_.entries[static_cast<size_t>(e)];
      // The entries are copied so that MaskOutputByCcc does not depend on the caller's arrays
      // later. Conversion i and value i belong together; a missing array counts as zeros, which
      // keeps both lists the same length.
      copy.imageIndex = entry.image_index;
      for (int32_t i = 0; i < entry.color_conv_index_value_num; ++i) {
        copy.conversions.push_back(
            static_cast<uint8_t>(entry.p_conv_info_index != nullptr ? entry.p_conv_info_index[i] : 0));
        copy.values.push_back(
            static_cast<uint8_t>(entry.p_color_conv_ch_value != nullptr ? entry.p_color_conv_ch_value[i] : 0));
      }
    }
    // One output row of values and of mask bytes: every output pixel has its place.
    const int64_t pixels = std::max<int64_t>(image_.h_size_max, static_cast<int64_t>(outputRowBytesPerInk) * 8);
    ccc_.values.assign(static_cast<size_t>(pixels), kCccFill);
    // The expanded row's length, with scale_ as a percentage: a width of 1000 at 200 gives 2000
    // entries. MaskOutputByCcc uses it as the limit when reading such a row.
    cccRowEntries_ = static_cast<int64_t>(scale_) * ccc_.width / 100;
    ccc_.mask.assign(static_cast<size_t>(std::max<int64_t>(outputRowBytesPerInk, image_.h_size_max)), 0);
  } catch (const std::bad_alloc&) {
    ErrorLog("HT: color convert channel memory alloc error\n");
    return 0x09100000;
  }
  return TROV_OK;
}

// Runs on finished output, one channel row per output row. It first marks the pixels whose channel
// value selects this conversion, then packs the marks into mask bytes, then clears the rest in
// each ink. Without an active state or a usable entry the output is left alone.
TrovResult HalftoneController::MaskOutputByCcc(HTIF_DO_OUTPUT* output, int32_t entry, const int32_t* const* values,
                                               int32_t rows) {
  if (ccc_.active == 0 || output == nullptr || values == nullptr || entry < 0 ||
      entry >= static_cast<int32_t>(ccc_.entries.size()))
    return TROV_OK;
  const CccEntryCopy& copy = ccc_.entries[static_cast<size_t>(entry)];
  // Stays at -1 when the entry does not name this conversion, and then nothing is masked. If the
  // conversion is listed twice, the later value counts.
  int32_t h = -1;
  for (size_t i = 0; i < copy.conversions.size(); ++i)
    if (copy.conversions[i] == convIndex_) h = copy.values[i];
  if (h < 0) return TROV_OK;
  const int32_t bits = bits_ == 1 || bits_ == 2 ? bits_ : 8;
  const int32_t perByte = 8 / bits;
  // Masks run from the highest bits down, so the leftmost pixel of a byte is in its top bits. At 2
  // bits, selected pixels 0 and 3 give 192 + 3 = 195.
  static constexpr uint8_t kMasks[3][8] = {
      {255}, {192, 48, 12, 3}, {128, 64, 32, 16, 8, 4, 2, 1}};
  const uint8_t* masks = perByte == 1 ? kMasks[0] : perByte == 4 ? kMasks[1] : kMasks[2];
  const IMAGE_INFO* image = static_cast<size_t>(entry) < record_.cccImages.size() ? record_.cccImages[entry] : nullptr;
  const int32_t resX = image != nullptr ? image->image_res_x : 0;
  if (resX < 1 || ccc_.hRes < 1) return TROV_ERR_PARAM_OUTRANGE;
  int64_t c = 1, rowLength = 0, width = ccc_.width;
  if (perByte == 1) {
    rowLength = image_.h_size_max;
  } else {
    // Relates output and channel resolution as a percentage. Output 600 and channel 300 give 200,
    // which doubles the usable width. Output 300 and channel 600 give 50, so the width is kept and
    // every second entry is read instead, with c = 2. The 8-bit case does neither.
    int64_t g = static_cast<int64_t>(ccc_.hRes) * 100 / resX;
    if (g <= 99) {
      c = std::max<int64_t>(resX / ccc_.hRes, 1);
      g = 100;
    }
    rowLength = outputRowBytesPerInk;
    width = width * g / 100;
  }
  // Each channel entry covers this many output pixels; a factor outside 2 to 65535 counts as 1.
  const int32_t e = halftone_.h_expansion > 1 && halftone_.h_expansion <= 0xFFFF ? halftone_.h_expansion : 1;
  // Bounded by the buffers allocated in SetupColorConvChannels as well as by the row, so a longer
  // row is masked just as far as they reach.
  const int64_t pixels = std::min<int64_t>(rowLength * perByte, static_cast<int64_t>(ccc_.values.size()));
  const int64_t mbytes = std::min<int64_t>(rowLength, static_cast<int64_t>(ccc_.mask.size()));
  const int64_t cccEntries = cccRowEntries_;
  const int32_t inks = std::clamp(output->inkNum, 0, kHtifMaxInks);
  for (int32_t r = 0; r < rows && r < kRowsPerStep; ++r) {
    const int32_t* src = values[r];
    // A missing channel row leaves its output row unmasked.
    if (src == nullptr) continue;
    for (int64_t k = 0; k < pixels; ++k) {
      // With e = 2 and c = 2, pixel 5 reads entry (5 / 2) * 2 = 4. Pixels past the channel's width
      // or the expanded row take the fill value instead of reading beyond it.
      const int64_t s = (k / e) * c;
      const int32_t v = s < width && s < cccEntries ? src[s] : kCccFill;
      ccc_.values[static_cast<size_t>(k)] = v == h ? convIndex_ : kCccFill;
    }
    for (int64_t b = 0; b < mbytes; ++b) {
      uint8_t m = 0;
      for (int32_t p = 0; p < perByte; ++p)
        if (ccc_.values[static_cast<size_t>(b * perByte + p)] == convIndex_) m |= masks[p];
      ccc_.mask[static_cast<size_t>(b)] = m;
    }
    for (int32_t j = 0; j < inks && output->outputData != nullptr; ++j) {
      // Inks lie inkOffset bytes apart and rows outputRowBytesPerInk bytes apart within an ink.
      // The mask depends on the row alone, so it is built once and used for all inks.
      uint8_t* row = output->outputData + static_cast<int64_t>(j) * output->inkOffset +
                     static_cast<int64_t>(r) * outputRowBytesPerInk;
      // The AND can clear dots but not add them.
      for (int64_t b = 0; b < mbytes && b < outputRowBytesPerInk; ++b) row[b] &= ccc_.mask[static_cast<size_t>(b)];
    }
  }
  return TROV_OK;
}

// Fills d in three runs: fill values up to the left edge, channel values up to the right edge,
// fill values up to the full width. d must have room for the scaled width, or for the scaled right
// edge if that is larger.
TrovResult ExpandRowCcc(const RowMaps& maps, int32_t* d, const uint8_t* src, int32_t srcPixels, int32_t left,
                        int32_t right, int32_t width, int32_t xOffset) {
  if (d == nullptr || src == nullptr) return TROV_ERR_PARAM;
  const int64_t g = maps.scale;
  // The scale is a percentage held in 64 bits, so the products below cannot overflow. At 200, left
  // 10, right 50 and width 60 become 20, 100 and 120. Each bound is at least the one before it,
  // which keeps the three runs in order.
  const int64_t a = std::max<int64_t>(left * g / 100, 0);
  const int64_t b = std::max<int64_t>(right * g / 100, a);
  const int64_t end = std::max<int64_t>(width * g / 100, b);
  const int64_t last = std::max<int64_t>(end, 0);
  int64_t k = 0;
  for (; k < a && k < last; ++k) d[k] = kCccFill;
  // The source position is counted from the image's own start: with left 10, xOffset 4 and scale
  // 200 the first entry read is (10 - 4) * 2 = 12.
  int64_t i = static_cast<int64_t>(left - xOffset) * g / 100;
  for (; k < b && k < last; ++k, ++i) {
    // Positions before the image, past the index map or past the source row get the fill value, so
    // the image may be narrower than the area or shifted within it.
    const bool inside = i >= 0 && i < static_cast<int64_t>(maps.pixelIndex.size()) && maps.pixelIndex[i] < srcPixels;
    d[k] = inside ? src[maps.pixelIndex[i]] : kCccFill;
  }
  for (; k < end; ++k) d[k] = kCccFill;
  return TROV_OK;
}

} // namespace halftone
