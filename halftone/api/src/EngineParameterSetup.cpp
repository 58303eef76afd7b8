// The records the engines are created with: image and halftone records from the conversion and
// the store, one option record per engine with its colour-control copies, the white-print LUT
// adjustments sent after creation, and the checks that say whether a new record changes them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "ColorConvertData.h"
#include "EngineCallbacks.h"
#include "HalftoneController.h"

namespace halftone {
namespace {

constexpr int32_t kValueHRes = 1566, kValueVRes = 1567,
                  kValueHtType = 1536, kValueMedia = 1559, kValueStackMedia = 1641, kValueBits = 1568,
                  kValueOutputType = 1569, kValueInputCmyk = 1573, kValueInputRgb4 = 1574, kValueInputRgb = 1575,
                  kValueInputOther = 1577, kValueWhiteDuty = 1572, kValueDutyFrom = 1643,
                  kValueDutyFlags = 1644, kValueDutyScale = 1635, kValueDutyCap = 1666, kValueDutyOffset = 1667,
                  kValueUserColor = 1587, kValueWPrint = 1046, kValueWPrintSpool = 2357, kValueWPrintOn = 1597;
constexpr int32_t kColorAdjustIds[7] = {1543, 1537, 1538, 1539, 1540, 1541, 1542};
constexpr int32_t kColorControlIds[6] = {1549, 1585, 1555, 1669, 1631, 1633};
constexpr int32_t kAcceptedCustomIds[] = {601, 602, 603, 604, 605, 606, 607, 613, 615, 619, 656, 639, 641, 616, 617};
constexpr int32_t kDataTypeDirect = 8;
constexpr int32_t kDutyMax = 4096;

double AtDouble(const InitValue& v, int32_t i) {
  if (v.elementSize == 8 && (v.type == kParamDouble || v.type == -kParamDouble || v.type == kParamDoubleArray ||
                             v.type == -kParamDoubleArray)) {
    if (i < 0 || i >= v.count) return 0;
    double d;
    std::memcpy(&d, static_cast<const uint8_t*>(v.data) + static_cast<size_t>(i) * 8, 8);
    return std::isfinite(d) ? d : 0;
  }
  return static_cast<double>(v.At(i));
}

std::vector<uint8_t> BytesOf(const InitValue& v) {
  if (!v.Present() || v.ByteSize() <= 0) return {};
  const auto* p = static_cast<const uint8_t*>(v.data);
  return std::vector<uint8_t>(p, p + v.ByteSize());
}

// The value's bytes into `to`, which keeps its buffer where it is large enough.
void AssignBytes(std::vector<uint8_t>& to, const InitValue& v) {
  const auto* p = static_cast<const uint8_t*>(v.data);
  if (!v.Present() || v.ByteSize() <= 0) {
    to.clear();
  } else {
    to.assign(p, p + v.ByteSize());
  }
}

// The self-sized blocks the engine copies by their own length words: each must lie in its value.
bool PrinterIdFits(const std::vector<uint8_t>& b) {
  if (b.size() < 2) return false;
  if (b[0] == ' ') return b[1] >= 1 && static_cast<size_t>(b[1]) + 2 <= b.size();
  if (b[0] == '0') {
    if (b.size() < 3) return false;
    const size_t length = b[1] | static_cast<size_t>(b[2]) << 8;
    return length >= 1 && length + 3 <= b.size();
  }
  return true; // the engine refuses any other form itself
}

bool CalibTableFits(const std::vector<uint8_t>& b) {
  if (b.size() < 4) return false;
  uint32_t length = 0;
  std::memcpy(&length, b.data(), 4);
  return length >= 4 && length <= b.size();
}

bool UserColorFits(const std::vector<uint8_t>& b) {
  if (b.size() < 4) return false;
  const int64_t n = b[0], format = b[1], m = b[2] | b[3] << 8;
  if (n < 1 || n > 32 || format > 2 || m < 1 || m > 256) return true; // refused by the engine
  return n * m * (format == 2 ? 2 : 1) + 4 <= static_cast<int64_t>(b.size());
}

int32_t RecomputedExpansion(const InitRecord& record, int32_t mode) {
  if (mode == kModeConvert || mode == kModeConvertOnly) return 1;
  const int32_t hRes = FindInitValue(record, kValueHRes).FirstInt();
  const int32_t resX = record.image != nullptr ? record.image->image_res_x : 0;
  if (resX < 1) return -1;
  const int64_t r = static_cast<int64_t>(hRes) * 10 / resX;
  return r == 5 ? kHalfExpansion : static_cast<int32_t>(r / 10);
}

} // namespace

TrovResult HalftoneController::ComputeRecords(const InitRecord& record, ControllerImageRecord& image,
                                              EngineHalftoneRecord& halftone, int32_t& scale, int32_t& bits,
                                              int32_t (&codes)[16], int32_t& mapped) const {
  const IMAGE_INFO* info = record.image;
  if (info == nullptr || record.conversion == nullptr) return TROV_ERR_PARAM;
  const int32_t channels = info->data_ch_num;
  if (channels < 1 || channels > 16) return TROV_ERR_PARAM_OUTRANGE;
  int32_t own[16] = {};
  for (int32_t i = 0; i < channels; ++i) own[i] = info->p_data_ch_code != nullptr ? info->p_data_ch_code[i] : 0;
  if (info->data_type == 3 || info->data_type == -3) {
    int32_t merged[16] = {};
    mapped = std::min(MergeInkLists(record, channels, own, merged), 16);
    std::copy(merged, merged + 16, codes);
  } else {
    mapped = channels;
    std::copy(own, own + 16, codes);
  }
  int32_t inputId = 0;
  switch (info->data_type) {
  case 1: case -1: inputId = channels == 3 ? kValueInputRgb : channels == 4 ? kValueInputRgb4 : -1; break;
  case 2: case -2: inputId = channels == 4 || channels == 5 ? kValueInputCmyk : -1; break;
  case 3: case -3: case 7: case 8: inputId = kValueInputOther; break;
  case 4: case -4: inputId = 0; break;
  default: inputId = -2;
  }
  if (inputId < 0) return TROV_ERR_PARAM_NOT_SUPPORT;
  int32_t inputType = 0;
  if (inputId > 0) {
    const InitValue v = FindInitValue(record, static_cast<uint32_t>(inputId));
    if (!v.Present()) return TROV_ERR_PARAM;
    inputType = v.FirstInt();
  }
  const int32_t hRes = FindInitValue(record, kValueHRes).FirstInt();
  const int32_t vRes = FindInitValue(record, kValueVRes).FirstInt();
  const InitValue htType = FindInitValue(record, kValueHtType);
  const InitValue bitValue = FindInitValue(record, kValueBits);
  if (!htType.Present() || !bitValue.Present()) return TROV_ERR_PARAM;

  image.input_type = inputType;
  image.pixel_offset = info->data_type == kDataTypeDirect
                           ? 1
                           : static_cast<int32_t>(static_cast<int64_t>(info->bytes_for_next_pixel) * mapped / channels);
  image.element_size = 1;
  image.intent_offset = attributePlane_ ? 1 : 0;
  image.h_size_max = info->image_size_x;

  const InitValue outputType = FindInitValue(record, kValueOutputType);
  if (outputType.Present()) halftone.output_type = outputType.FirstInt();
  const InitValue media = FindInitValue(record, kValueMedia);
  if (media.Present()) halftone.media_type = media.FirstInt();
  const InitValue stackMedia = FindInitValue(record, kValueStackMedia);
  if (record.stackFlag != 0 && stackMedia.Present()) halftone.media_type = stackMedia.FirstInt();
  halftone.intent_type = record.conversion->color_reproduction;
  halftone.cm_sub_type = record.cmmSubtypeProper;
  halftone.ht_type = htType.FirstInt();
  halftone.h_resolution = hRes;
  halftone.v_resolution = vRes;
  halftone.bit_per_color = bitValue.FirstInt();
  halftone.ht_sub_type = 0;
  halftone.v_expansion = 1;
  if (mode_ == kModeConvert || mode_ == kModeConvertOnly) {
    halftone.h_expansion = 1;
    scale = 100;
    bits = 8;
  } else {
    if (info->image_res_x < 1) return TROV_ERR_PARAM_OUTRANGE;
    const int64_t r = static_cast<int64_t>(hRes) * 10 / info->image_res_x;
    if (r < 10 && r != 5) return TROV_ERR_PARAM_OUTRANGE;
    if (r > INT32_MAX / 10) return TROV_ERR_PARAM_OUTRANGE;
    scale = static_cast<int32_t>(r * 10);
    halftone.h_expansion = 1;
    if (r == 5 || r == 10 || r == 20 || r == 40 || r == 80) {
      halftone.h_expansion = r == 5 ? kHalfExpansion : static_cast<int32_t>(r / 10);
      scale = 100;
    }
    const int64_t scaled = static_cast<int64_t>(scale) * image.h_size_max / 100;
    if (scaled > INT32_MAX - 1) return TROV_ERR_PARAM_OUTRANGE;
    image.h_size_max = static_cast<int32_t>(scaled);
    bits = halftone.bit_per_color;
  }
  if (halftone.h_expansion == kHalfExpansion && image.h_size_max % 2 != 0) ++image.h_size_max;
  return TROV_OK;
}

TrovResult HalftoneController::SetupEngineRecords() {
  if (Image() == nullptr || record_.conversion == nullptr) return TROV_ERR_PARAM;
  const TrovResult r = ComputeRecords(record_, image_, halftone_, scale_, bits_, channelCodes_, mappedCount_);
  if (r != TROV_OK) {
    if (r == TROV_ERR_PARAM_NOT_SUPPORT) {
      ErrorLog("HT: input type is wrong\n");
      ErrorLog("HT: input type error\n");
    } else if (r == TROV_ERR_PARAM_OUTRANGE) {
      ErrorLog("HT: input resolution error\n");
    } else {
      ErrorLog("HT: input type error\n");
    }
    return r;
  }
  channelCount_ = Image()->data_ch_num;
  const TrovResult maps = PlanRowMaps(maps_, scale_, Image()->image_size_x, Image()->bytes_for_next_pixel,
                                       image_.h_size_max);
  if (maps != TROV_OK) return maps;
  if (const TrovResult o = SetupOptionRecords(); o != TROV_OK) return o;
  callbacks_ = MakeEngineCallbackSet(resources_ ? &*resources_ : nullptr);
  return TROV_OK;
}

TrovResult HalftoneController::SetupOptionRecords() {
  const TROV_CONVERT_INFO* conv = record_.conversion;
  for (int32_t i = 0; conv != nullptr && conv->p_custom_param != nullptr && i < conv->custom_param_num; ++i) {
    const int32_t id = conv->p_custom_param[i].param_id;
    if (std::find(std::begin(kAcceptedCustomIds), std::end(kAcceptedCustomIds), id) == std::end(kAcceptedCustomIds)) {
      ErrorLog("HT: CUSTOM_PARAM ID error\n");
      return TROV_ERR_PARAM_OUTRANGE;
    }
  }
  static const char* const kTexts[2][5] = {
      {"HT: Can't get default value\n", "HT: color adjust parameter error\n", "HT: color control parameter error\n",
       "HT: mdf adjust error\n", "HT: spot color table error\n"},
      {"HT: Can't get default value SLUT\n", "HT: color adjust parameter error SLUT\n",
       "HT: color control parameter error SLUT\n", "HT: mdf adjust error SLUT\n", "HT: spot color table error SLUT\n"}};
  // The colour-control values, looked up once for both engines and for both steps that read them.
  ColorControlValues values;
  for (int32_t k = 0; k < 6; ++k) values.control[k] = FindInitValue(record_, static_cast<uint32_t>(kColorControlIds[k]));
  if (record_.inputIsWhite == 1) values.whiteDuty = FindInitValue(record_, kValueWhiteDuty);
  for (int32_t engine : {1, 0}) {
    if (!enabled_[engine] || !engines_[engine]) continue;
    OptionSetting& option = options_[engine];
    const int32_t e = engines_[engine]->VEX_CPR_GetDefaultValue(&option);
    if (e != 0) {
      ErrorLog(kTexts[engine][0]);
      return EngineFailure(e);
    }
    TrovResult r = ReadColorAdjust(record_, option.color_adj);
    if (r != TROV_OK) {
      ErrorLog(kTexts[engine][1]);
      return r;
    }
    if ((r = ReadColorControl(engine, values)) != TROV_OK) {
      ErrorLog(kTexts[engine][2]);
      return r;
    }
    if ((r = ApplyMdfAdjust(engine, values)) != TROV_OK) {
      ErrorLog(kTexts[engine][3]);
      return r;
    }
    if ((r = StoreUserColorBlock(engine)) != TROV_OK) {
      ErrorLog(kTexts[engine][4]);
      return r;
    }
  }
  return TROV_OK;
}

TrovResult HalftoneController::ReadColorAdjust(const InitRecord& record, ColorAdjust& adjust) const {
  int32_t* fields[7] = {&adjust.gamma,      &adjust.brightness, &adjust.contrast,  &adjust.saturation,
                        &adjust.r_strength, &adjust.g_strength, &adjust.b_strength};
  for (int32_t i = 0; i < 7; ++i) {
    const InitValue v = FindInitValue(record, static_cast<uint32_t>(kColorAdjustIds[i]));
    if (!v.Present()) {
      const_cast<HalftoneController*>(this)->ErrorLog("HT: color control parameter error\n");
      return TROV_ERR_PARAM_OUTRANGE;
    }
    *fields[i] = v.FirstInt();
  }
  return TROV_OK;
}

TrovResult HalftoneController::ReadColorControl(int32_t engine, const ColorControlValues& values) {
  ColorControlCopies& copy = control_[engine];
  OptionSetting& option = options_[engine];
  const bool white = record_.inputIsWhite == 1;
  const InitValue& whiteDuty = values.whiteDuty;
  // Places of the printer list's non-negative codes: list entry j sets the duty at places[j].
  // Places rise at least as fast as j, so only those of the first 16 codes can name a duty.
  int32_t places[kDutyCount] = {};
  int32_t placeCount = 0;
  for (int32_t i = 0; i < printerValue_.count && i < kDutyCount; ++i)
    if (printerValue_.At(i) >= 0) places[placeCount++] = i;
  std::fill(std::begin(copy.duty), std::end(copy.duty), static_cast<double>(kDutyFull));
  try {
    for (int32_t k = 0; k < 6; ++k) {
      const int32_t id = kColorControlIds[k];
      const InitValue& v = values.control[k];
      int32_t count = v.Present() ? v.count : 0;
      if (id == 1555 && white && whiteDuty.Present()) count = whiteDuty.count;
      copy.counts[k] = count;
      switch (id) {
      case 1549:
      case 1585: {
        if (count != 0) AssignBytes(id == 1549 ? copy.printerId : copy.calibTable, v);
        const std::vector<uint8_t>& bytes = id == 1549 ? copy.printerId : copy.calibTable;
        if (count != 0 && !(id == 1549 ? PrinterIdFits(bytes) : CalibTableFits(bytes))) return TROV_ERR_PARAM_OUTRANGE;
        const uint8_t* at = count != 0 && !bytes.empty() ? bytes.data() : nullptr;
        if (id == 1585 && at != nullptr) trace_.DumpBlock("_CB", at, static_cast<int32_t>(bytes.size()));
        (id == 1549 ? option.printer_id : option.calib_table) = at;
        break;
      }
      case 1555:
      case 1669: {
        if (count == 0) break; // an absent list leaves the other's duties alone
        // Only 1555's values are kept, for the re-initialisation check to compare: a record that
        // holds 1669 counts as changed whatever its values.
        if (id == 1555) copy.duty1555.assign(static_cast<size_t>(count), kDutyFull);
        std::fill(std::begin(copy.duty), std::end(copy.duty), static_cast<double>(kDutyFull));
        for (int32_t j = 0; j < count; ++j) {
          const bool has = v.Present() && j < v.count;
          const double entry = has ? (id == 1669 ? AtDouble(v, j) : static_cast<double>(v.At(j))) : kDutyFull;
          if (id == 1555) copy.duty1555[static_cast<size_t>(j)] = static_cast<int32_t>(entry);
          // The j-th printer ink's place; places past the 16 duties or the white list are skipped.
          const int32_t l = j < placeCount ? places[j] : -1;
          if (l < 0 || l >= kDutyCount) continue;
          double a = entry;
          if (white && whiteDuty.Present()) {
            if (l >= whiteDuty.count) continue;
            a = has ? static_cast<double>(whiteDuty.At(l)) * entry / kDutyFull : static_cast<double>(whiteDuty.At(l));
          }
          a = std::clamp(a, 0.0, static_cast<double>(kDutyMax));
          copy.duty[l] = a;
          option.multi_duty[l] = static_cast<int32_t>(std::trunc(a + 0.5));
        }
        break;
      }
      case 1631:
        copy.first1631 = v.Present() ? static_cast<int32_t>(v.At(0)) : 0;
        break;
      case 1633: {
        const InitValue& v1631 = values.control[4];
        copy.first1633 = v1631.Present() && v1631.At(0) >= 0 ? 0 : (v.Present() ? static_cast<int32_t>(v.At(0)) : 0);
        break;
      }
      default:
        return kInternalError;
      }
    }
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  return TROV_OK;
}

TrovResult HalftoneController::ApplyMdfAdjust(int32_t engine, const ColorControlValues& values) {
  ColorControlCopies& copy = control_[engine];
  OptionSetting& option = options_[engine];
  const bool white = record_.inputIsWhite == 1;
  const InitValue& duty = values.control[2];
  int32_t n = duty.Present() ? duty.count : (white ? values.whiteDuty : printerValue_).count;
  if (n < 1) return kInternalError;
  const InitValue from = FindInitValue(record_, kValueDutyFrom);
  const InitValue flags = FindInitValue(record_, kValueDutyFlags);
  if (from.Present() && flags.Present()) {
    if (from.count != flags.count) return kInternalError;
    for (int32_t j = 0; j < from.count; ++j)
      if (from.At(j) < 0 || from.At(j) >= n) return kInternalError;
    int32_t oldDuty[kDutyCount];
    double oldDouble[kDutyCount];
    std::copy(option.multi_duty, option.multi_duty + kDutyCount, oldDuty);
    std::copy(copy.duty, copy.duty + kDutyCount, oldDouble);
    // Only the 16 duty places exist: remaps from or to a place past them are skipped.
    for (int32_t j = 0; j < from.count && j < kDutyCount; ++j) {
      const int64_t at = from.At(j);
      if (flags.At(j) == 0 || at >= kDutyCount) continue;
      option.multi_duty[j] = oldDuty[at];
      copy.duty[j] = oldDouble[at];
    }
  }
  const InitValue scale = FindInitValue(record_, kValueDutyScale);
  std::fill(std::begin(copy.scale1635), std::end(copy.scale1635), 0);
  if (!scale.Present()) {
    copy.scale1635[0] = -1;
    copy.scaleCount = 0;
    return TROV_OK;
  }
  copy.scaleCount = std::min(scale.count, kDutyCount);
  int32_t scaled[kDutyCount] = {};
  for (int32_t i = 0; i < copy.scaleCount; ++i) {
    copy.scale1635[i] = static_cast<int32_t>(scale.At(i));
    const double v = static_cast<double>(scale.At(i)) * copy.duty[i] / 100 + 0.5;
    scaled[i] = static_cast<int32_t>(std::clamp(std::trunc(v), -2e9, 2e9));
    option.multi_duty[i] = scaled[i];
  }
  const InitValue cap = FindInitValue(record_, kValueDutyCap);
  const InitValue offset = FindInitValue(record_, kValueDutyOffset);
  if (cap.Present() && offset.Present() && cap.count == scale.count && offset.count == scale.count) {
    for (int32_t i = 0; i < copy.scaleCount; ++i) {
      const int64_t v = static_cast<int64_t>(scaled[i]) - offset.At(i);
      option.multi_duty[i] = v < 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(v, cap.At(i)));
    }
  }
  return TROV_OK;
}

TrovResult HalftoneController::StoreUserColorBlock(int32_t engine) {
  ColorControlCopies& copy = control_[engine];
  copy.userColor.clear();
  copy.userColorStored = false;
  options_[engine].user_spec_color = nullptr;
  const InitValue v = FindInitValue(record_, kValueUserColor);
  if (!v.Present()) return TROV_OK;
  try {
    AssignBytes(copy.userColor, v);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  copy.userColorStored = true;
  if (!UserColorFits(copy.userColor)) return TROV_ERR_PARAM_OUTRANGE;
  trace_.DumpBlock("_USC", copy.userColor.data(), static_cast<int32_t>(copy.userColor.size()));
  if (attributePlane_) options_[engine].user_spec_color = copy.userColor.data();
  return TROV_OK;
}

int32_t HalftoneController::WhitePrintOutputType(const InitRecord& record) {
  auto map = [](int64_t v) { return v == 1 ? 0 : v == 2 ? 2 : 1; };
  const InitValue w = FindInitValue(record, kValueWPrint);
  if (w.Present() && w.At(0) >= 0 && w.At(0) <= 2) return map(w.At(0));
  const InitValue spool = FindInitValue(record, kValueWPrintSpool);
  return spool.Present() ? map(spool.At(0)) : 1;
}

TrovResult HalftoneController::SetLutAdjustValues() {
  whitePrint_ = WhitePrintOutputType(record_);
  const InitValue on = FindInitValue(record_, kValueWPrintOn);
  if (!on.Present() || on.At(0) != 1) return TROV_OK;
  struct CalcW {
    int32_t reduction_rate[16], reduction_w_min[16], w_max, w_min, rate;
  } calc{};
  struct ReductionInk {
    int32_t dimension, target_color[4], range_color[4], reduction_color_idx, reduction_white_idx, reserved;
    const uint8_t* reduction_table;
  } reduction{};
  const InitValue v1598 = FindInitValue(record_, 1598), v1599 = FindInitValue(record_, 1599),
                  v1600 = FindInitValue(record_, 1600), v1601 = FindInitValue(record_, 1601),
                  v1602 = FindInitValue(record_, 1602);
  const bool calcComplete = v1598.Present() && v1599.Present() && v1600.Present() && v1601.Present() && v1602.Present();
  // The record has 16 places per list: entries past them are not sent.
  for (int32_t i = 0; i < v1598.count && i < 16; ++i) calc.reduction_rate[i] = static_cast<int32_t>(v1598.At(i));
  for (int32_t i = 0; i < v1599.count && i < 16; ++i) calc.reduction_w_min[i] = static_cast<int32_t>(v1599.At(i));
  calc.w_max = v1600.FirstInt();
  calc.w_min = v1601.FirstInt();
  calc.rate = v1602.FirstInt();
  const InitValue target = FindInitValue(record_, 1604), range = FindInitValue(record_, 1605);
  const bool reductionComplete = target.Present() && range.Present();
  if (reductionComplete) {
    for (int32_t i = 0; i < 4; ++i) {
      reduction.target_color[i] = static_cast<int32_t>(target.At(i));
      reduction.range_color[i] = static_cast<int32_t>(range.At(i));
    }
    reduction.dimension = FindInitValue(record_, 1603).FirstInt();
    reduction.reduction_color_idx = FindInitValue(record_, 1606).FirstInt();
    reduction.reduction_white_idx = FindInitValue(record_, 1607).FirstInt();
    if (reductionTable_.empty()) {
      uint32_t size = 0;
      uint8_t* item = nullptr;
      ColorConvertData* colour = resources_ ? resources_->ColourData() : nullptr;
      if (colour != nullptr)
        item = colour->ReadConvertedResource(kControllerItemTag, 0, &size);
      else if (resources_ && resources_->Current() != nullptr)
        item = resources_->Current()->Read(kControllerItemTag, 0, &size);
      if (item != nullptr && size > 0) reductionTable_.assign(item, item + size);
      if (item != nullptr) resources_->ReleaseResource(item);
      if (reductionTable_.empty()) return kInternalError;
    }
    reduction.reduction_table = reductionTable_.data();
  }
  for (int32_t engine = 0; engine < 2; ++engine) {
    if (!enabled_[engine] || !engines_[engine]) continue;
    struct Send {
      int32_t kind;
      const void* data;
      bool send;
    };
    const Send sends[3] = {{VEX_LUT_ADJUST_W_PRINT_OUTPUT, &whitePrint_, true},
                           {VEX_LUT_ADJUST_W_PRINT_CALC_W, &calc, calcComplete},
                           {VEX_LUT_ADJUST_W_PRINT_REDUCTION_INK, &reduction, reductionComplete}};
    for (const Send& s : sends) {
      if (!s.send) continue;
      const int32_t e = engines_[engine]->VEX_CPR_SetValue(s.kind, s.data);
      if (e != 0) {
        int32_t detail = 0;
        engines_[engine]->GetDetailError(&detail);
        std::snprintf(message_, sizeof message_, "HT: Halftone Module SetValue(%d) Error(%d:%d)\n", s.kind, e, detail);
        return EngineFailure(e);
      }
    }
  }
  return TROV_OK;
}

bool HalftoneController::ImageRecordChanged(const InitRecord& record) const {
  const IMAGE_INFO* info = record.image;
  if (info == nullptr || info->data_ch_num != channelCount_) return true;
  ControllerImageRecord image{};
  EngineHalftoneRecord halftone = halftone_;
  int32_t scale = 0, bits = 0, codes[16] = {}, mapped = 0;
  if (ComputeRecords(record, image, halftone, scale, bits, codes, mapped) != TROV_OK) return true;
  if (image.input_type != image_.input_type || image_.element_size != 1) return true;
  // The recomputed width already has the scale and the even rounding of a half-width job.
  if (image.h_size_max != image_.h_size_max) return true;
  return image.pixel_offset != image_.pixel_offset;
}

bool HalftoneController::HalftoneRecordChanged(const InitRecord& record) const {
  if (record.image == nullptr || record.conversion == nullptr) return true;
  const struct {
    int32_t id;
    int32_t kept;
  } fields[] = {{kValueHRes, halftone_.h_resolution},
                {kValueVRes, halftone_.v_resolution},
                {kValueMedia, halftone_.media_type},
                {kValueHtType, halftone_.ht_type},
                {kValueOutputType, halftone_.output_type}};
  for (const auto& f : fields) {
    const InitValue v = FindInitValue(record, static_cast<uint32_t>(f.id));
    if (!v.Present() || v.FirstInt() != f.kept) return true;
  }
  if (record.conversion->color_reproduction != halftone_.intent_type || record.cmmSubtypeProper != halftone_.cm_sub_type)
    return true;
  const InitValue bitsValue = FindInitValue(record, kValueBits);
  if (!bitsValue.Present() || (bitsValue.FirstInt() & 0xFFFF) != halftone_.bit_per_color) return true;
  if (record.image->image_res_x <= 0) return true;
  return RecomputedExpansion(record, mode_) != halftone_.h_expansion;
}

bool HalftoneController::ColorAdjustChanged(const InitRecord& record) {
  const ColorAdjust& kept = options_[enabled_[1] ? 1 : 0].color_adj;
  const int32_t values[7] = {kept.gamma,      kept.brightness, kept.contrast,  kept.saturation,
                             kept.r_strength, kept.g_strength, kept.b_strength};
  for (int32_t i = 0; i < 7; ++i) {
    const InitValue v = FindInitValue(record, static_cast<uint32_t>(kColorAdjustIds[i]));
    if (!v.Present()) {
      ErrorLog("HT: color control parameter error\n");
      return false;
    }
    if (v.FirstInt() != values[i]) return true;
  }
  return false;
}

bool HalftoneController::ColorControlChanged(const InitRecord& record) const {
  const ColorControlCopies& kept = StoredControl();
  for (int32_t k = 0; k < 6; ++k) {
    const int32_t id = kColorControlIds[k];
    const InitValue v = FindInitValue(record, static_cast<uint32_t>(id));
    if (!v.Present()) continue;
    if (id == 1669) return true;
    if (v.count != kept.counts[k]) return true;
    switch (id) {
    case 1549:
    case 1585: {
      const std::vector<uint8_t>& bytes = id == 1549 ? kept.printerId : kept.calibTable;
      if (BytesOf(v) != bytes) return true;
      break;
    }
    case 1555:
      for (int32_t j = 0; j < v.count; ++j)
        if (j >= static_cast<int32_t>(kept.duty1555.size()) || v.At(j) != kept.duty1555[static_cast<size_t>(j)])
          return true;
      break;
    default: {
      const int32_t first = *static_cast<const uint8_t*>(v.data);
      if (first != (id == 1631 ? kept.first1631 : kept.first1633)) return true;
    }
    }
  }
  const InitValue scale = FindInitValue(record, kValueDutyScale);
  if (scale.Present()) {
    for (int32_t i = 0; i < scale.count && i < kDutyCount; ++i)
      if (scale.At(i) != kept.scale1635[i]) return true;
    return false;
  }
  return kept.scale1635[0] != -1;
}

} // namespace halftone
