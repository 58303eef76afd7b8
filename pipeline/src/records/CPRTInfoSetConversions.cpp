// Steps 7 and 8 of SetPageInfo: the conversion records, their custom parameters and the duties
// per ink they are converted into.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "CPRTInfoSet.h"
#include "ParamStore.h"
#include "ParamTable.h"
#include "TrovMessages.h"

namespace pipeline {

namespace {

// Duties use a scale on which 1024 stands for 100 percent.
constexpr double kFullDuty = 1024.0;
constexpr int32_t kFullDutyI32 = 1024;
constexpr int32_t kWhiteInk = 218;
constexpr int32_t kMetallicInk = 219;

bool Contains(const std::vector<int32_t>& list, int32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Ids listed here become a pair of duty entries in ConvertCustomParams; other ids pass through it
// unchanged. A new percentage id also needs its branch there and its limits in CheckCustomParams.
bool ConvertsIntoDuties(int32_t id) {
  return id == kCustomDutyPercent || id == kCustomColorPercent || id == kCustomWhitePercent ||
         id == kCustomMetallicPercent || id == kCustomDutyF64;
}

// A duty of the i32 table: what does not fit is refused rather than cast.
bool RoundedDuty(double duty, int32_t* out) {
  // Adding one half before truncating rounds a positive duty to the nearest whole number: 337.92
  // becomes 338.42 and then 338.
  const double rounded = std::trunc(duty + 0.5);
  // The test is negated so that NaN, for which both comparisons are false, is refused along with
  // infinities and values outside int32_t.
  if (!(rounded >= std::numeric_limits<int32_t>::min() && rounded <= std::numeric_limits<int32_t>::max()))
    return false;
  *out = static_cast<int32_t>(rounded);
  return true;
}

// The product is formed in double, so a large percent cannot overflow int32_t: 50 gives 512 and 33
// gives 337.92.
double PercentDuty(int32_t percent) { return percent * kFullDuty / 100; }

// Whether every value of a converting entry gives an i32 duty.
bool DutiesFit(const TROV_CUSTOM_PARAM& param) {
  int32_t unused = 0;
  for (int32_t j = 0; j < param.num; ++j) {
    double duty = 0;
    if (param.param_id == kCustomDutyF64) {
      std::memcpy(&duty, static_cast<const double*>(param.the_value) + j, sizeof duty);
    } else {
      int32_t v = 0;
      std::memcpy(&v, static_cast<const int32_t*>(param.the_value) + j, sizeof v);
      duty = PercentDuty(v);
    }
    if (!RoundedDuty(duty, &unused)) return false;
  }
  return true;
}

} // namespace

// Stops at the first failure and leaves the conversion tables untouched; StoreConversions then
// walks the same arrays without repeating these tests. limits and inksetAll must already be filled
// for the page.
TrovResult CPRTInfoSet::CheckConversions(int32_t image_info_num, int32_t conv_info_num,
                                         const TROV_CONVERT_INFO* p_convs) {
  constexpr TrovResult OUTRANGE = TROV_ERR_PARAM_OUTRANGE;
  constexpr TrovResult NOT_SUPPORT = TROV_ERR_PARAM_NOT_SUPPORT;
  if (conv_info_num > limits.support_conv_info_max)
    return Fail(OUTRANGE, msg::kConvNumAboveMax, limits.support_conv_info_max, conv_info_num);
  if (conv_info_num < 1) return Fail(OUTRANGE, msg::kConvNumBelow1, conv_info_num);
  for (int32_t c = 0; c < conv_info_num; ++c) {
    const TROV_CONVERT_INFO& conv = p_convs[c];
    if (conv.image_index < 0) return Fail(OUTRANGE, msg::kConvImageBelow0, conv.image_index);
    if (conv.image_index > limits.support_image_info_max)
      return Fail(OUTRANGE, msg::kConvImageAboveMax, conv.image_index, limits.support_image_info_max);
    // Indexes start at zero, so with two images 0 and 1 pass and 2 is refused.
    if (conv.image_index >= image_info_num)
      return Fail(OUTRANGE, msg::kConvImageAboveNum, conv.image_index, image_info_num);
    if (conv.out_ink_num < 1 || conv.out_ink_num > inksetAll.Size())
      return Fail(OUTRANGE, msg::kConvInkNum, conv.out_ink_num);
    if (conv.p_out_ink_code == nullptr) return Fail(NOT_SUPPORT, msg::kConvInkCodeNull, c);
    for (int32_t k = 0; k < conv.out_ink_num; ++k)
      if (!Contains(limits.support_ink_code, conv.p_out_ink_code[k]))
        return Fail(OUTRANGE, msg::kConvInkCode, c, conv.p_out_ink_code[k]);
    if (store_->IsColorReproductionSupported(conv.color_reproduction) != TROV_OK)
      return Fail(OUTRANGE, msg::kConvColorReproduction, c, conv.color_reproduction);
    if (TrovResult result = CheckCustomParams(c, conv); result != TROV_OK) return result;
  }
  return TROV_OK;
}

// A count of zero is valid and needs no array. An entry has to pass the store's own value check
// first and then the limits that the duty rows add.
TrovResult CPRTInfoSet::CheckCustomParams(int32_t c, const TROV_CONVERT_INFO& conv) {
  if (conv.custom_param_num < 0) return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kConvCustomNumBelow0, c);
  if (conv.custom_param_num > 0 && conv.p_custom_param == nullptr)
    return Fail(TROV_ERR_PARAM_NOT_SUPPORT, msg::kConvCustomNull, c);
  for (int32_t k = 0; k < conv.custom_param_num; ++k) {
    const TROV_CUSTOM_PARAM& param = conv.p_custom_param[k];
    if (param.num < 1) return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kConvCustomValueNum, c, k);
    if (param.the_value == nullptr) return Fail(TROV_ERR_PARAM_NOT_SUPPORT, msg::kConvCustomValueNull, c, k);
    int32_t internalId = 0;
    if (TrovResult result = store_->ConvertParamID(param.param_id, &internalId); result != TROV_OK)
      return Fail(result, msg::kConvCustomId, c, k);
    ParamTable* table = store_->Table();
    if (table == nullptr) return Fail(TROV_ERR_INTERNAL, msg::kConvCustomInvalid, c, k);
    if (TrovResult result = table->CheckValue(internalId, param.the_value, param.num); result != TROV_OK)
      return Fail(result, msg::kConvCustomInvalid, c, k);
    // The converted duties have one table row per conversion.
    if ((param.param_id == kCustomDutyPercent || param.param_id == kCustomDutyF64) && param.num > TROV_INK_NUM_MAX)
      return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kConvCustomTooMany, c, k, param.num);
    // A value the parameter table accepts may still leave int32_t once scaled: 300000000 percent
    // would be a duty of 3072000000.
    if ((param.param_id == kCustomDutyPercent || param.param_id == kCustomDutyF64 ||
         param.param_id == kCustomColorPercent || param.param_id == kCustomWhitePercent ||
         param.param_id == kCustomMetallicPercent) &&
        !DutiesFit(param))
      return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kConvCustomInvalid, c, k);
  }
  return TROV_OK;
}

// Reserve comes first because the loop writes into table slots by index. convNum is set after the
// last record is stored, so a failure on the way does not announce the new count.
TrovResult CPRTInfoSet::StoreConversions(int32_t conv_info_num, const TROV_CONVERT_INFO* p_convs) {
  if (TrovResult result = Reserve(0, conv_info_num, 0); result != TROV_OK) return result;
  for (int32_t c = 0; c < conv_info_num; ++c) {
    const TROV_CONVERT_INFO& conv = p_convs[c];
    TROV_CONVERT_INFO& copy = convs[static_cast<size_t>(c)];
    copy.image_index = conv.image_index;
    copy.color_reproduction = conv.color_reproduction;
    copy.custom_param_num = conv.custom_param_num;
    // Without custom parameters the caller's pointer and count stay; otherwise both are replaced
    // below.
    copy.p_custom_param = conv.p_custom_param;
    int32_t count = 0, before = 0;
    if (TrovResult result = ExpandInkCodes(conv.p_out_ink_code, conv.out_ink_num, convInkCodes[static_cast<size_t>(c)],
                                           &count, &before);
        result != TROV_OK)
      return result;
    copy.out_ink_num = count;
    convInkNumBeforeFilter[static_cast<size_t>(c)] = before;
    if (conv.custom_param_num != 0 && conv.p_custom_param != nullptr) {
      if (TrovResult result = ConvertCustomParams(c, conv.custom_param_num, conv.p_custom_param); result != TROV_OK)
        return result;
      // The address is taken once the list is complete, as growing a vector can move its storage.
      // The count comes from the list too, because a converting entry becomes two: three entries
      // with one percentage among them give four.
      copy.p_custom_param = customParams[static_cast<size_t>(c)].data();
      copy.custom_param_num = static_cast<int32_t>(customParams[static_cast<size_t>(c)].size());
    }
  }
  convNum = conv_info_num;
  return TROV_OK;
}

// Rebuilds the parameter list of conversion c. Entries that are not converted keep their the_value
// pointer, so the caller's values must outlive the list; converted ones point into the duty rows
// of c.
TrovResult CPRTInfoSet::ConvertCustomParams(int32_t c, int32_t num, const TROV_CUSTOM_PARAM* params) {
  std::vector<TROV_CUSTOM_PARAM>& list = customParams[static_cast<size_t>(c)];
  int32_t* dutyI32Row = dutyI32[static_cast<size_t>(c)].data();
  // convDoubleTable is one flat array, so the row of conversion 2 starts at 2 * TROV_INK_NUM_MAX.
  double* dutyF64Row = convDoubleTable.data() + static_cast<size_t>(c) * TROV_INK_NUM_MAX;
  list.clear();
  try {
    for (int32_t k = 0; k < num; ++k) {
      const TROV_CUSTOM_PARAM& param = params[k];
      if (!ConvertsIntoDuties(param.param_id)) {
        list.push_back(param);
        continue;
      }
      int32_t count = 0;
      // Both rows are written together, and only when the rounded duty fits, so index j holds the
      // same duty in either.
      auto set = [&](int32_t j, double duty) {
        int32_t rounded = 0;
        if (!RoundedDuty(duty, &rounded)) return false;
        dutyI32Row[j] = rounded;
        dutyF64Row[j] = duty;
        return true;
      };
      bool fits = true;
      if (param.param_id == kCustomDutyPercent || param.param_id == kCustomDutyF64) {
        // StorePageInfo gets here without CheckCustomParams, so the row limit and the pointer are
        // tested again before the row is written.
        if (param.num > TROV_INK_NUM_MAX || param.num < 0 || param.the_value == nullptr)
          return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kConvCustomTooMany, c, k, param.num);
        count = param.num;
        for (int32_t j = 0; j < count && fits; ++j) {
          double duty = 0;
          if (param.param_id == kCustomDutyF64) {
            std::memcpy(&duty, static_cast<const double*>(param.the_value) + j, sizeof duty);
          } else {
            int32_t percent = 0;
            std::memcpy(&percent, static_cast<const int32_t*>(param.the_value) + j, sizeof percent);
            duty = PercentDuty(percent);
          }
          fits = set(j, duty);
        }
      } else {
        if (param.the_value == nullptr) return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kConvCustomInvalid, c, k);
        int32_t percent = 0;
        // These ids carry one percentage for a class of inks, so just the first value is read.
        std::memcpy(&percent, param.the_value, sizeof percent);
        count = inksetAll.Size();
        for (int32_t j = 0; j < count && fits; ++j) {
          const int32_t ink = inksetAll.codes[static_cast<size_t>(j)];
          // Only colour, white and metallic ids arrive here, which makes the last branch metallic.
          // Inks outside the class get full duty: a white percentage of 50 puts 512 at ink 218 and
          // 1024 at the others.
          const bool takes = param.param_id == kCustomColorPercent   ? inksetColor.Contains(ink)
                             : param.param_id == kCustomWhitePercent ? ink == kWhiteInk
                                                                     : ink == kMetallicInk;
          fits = takes ? set(j, PercentDuty(percent)) : set(j, kFullDuty);
          if (!takes) dutyI32Row[j] = kFullDutyI32;
        }
      }
      if (!fits) return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kConvCustomInvalid, c, k);
      // The entries hold addresses of the rows, so dutyI32 and convDoubleTable must not be
      // reallocated while the list is in use.
      list.push_back(TROV_CUSTOM_PARAM{kCustomDutyI32, count, dutyI32Row});
      list.push_back(TROV_CUSTOM_PARAM{kCustomDutyF64, count, dutyF64Row});
    }
  } catch (const std::bad_alloc&) {
    // The size for the message is multiplied in 64 bits and capped, so a num of 200000000 reports
    // 2147483647 instead of overflowing.
    return Fail(TROV_ERR_MEMORY, msg::kConvCustomMemory, c,
                static_cast<int32_t>(std::min<int64_t>(int64_t{num} * 16, std::numeric_limits<int32_t>::max())));
  }
  return TROV_OK;
}

} // namespace pipeline
