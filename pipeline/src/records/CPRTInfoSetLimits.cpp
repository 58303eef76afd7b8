// Step 4 of SetPageInfo: the ink sets, support limits, ink-amount mode and print-mode ink set
// the page is checked against.
#include <algorithm>

#include "CPRTInfoSet.h"
#include "ParamStore.h"
#include "PrintModeResource.h"
#include "TrovMessages.h"
#include "TrovParamIds.h"

namespace pipeline {

namespace {

// Every place is set to -1 before the copy, so no code of an earlier load stays behind: codes 4
// and 7 give count 2 and the places 4, 7, -1 and so on. The copy checks no bounds, so the caller
// must pass no more codes than the set holds.
void CopyInto(InkSet& set, const std::vector<int32_t>& codes) {
  set.count = static_cast<int32_t>(codes.size());
  set.codes.fill(-1);
  std::copy(codes.begin(), codes.end(), set.codes.begin());
}

} // namespace

// Checks the stored count, reads the list, drops its negative places and stores the rest. The set
// is written only at the end, so a failure leaves it as it was.
TrovResult CPRTInfoSet::LoadInkSet(int32_t id, const char* name, InkSet& set, bool emptyAllowed,
                                   const InkSet* emptyCopy) {
  int32_t count = 0;
  if (TrovResult result = store_->GetValueCount(id, &count, false); result != TROV_OK)
    return Fail(result, msg::kInksetCantGet, name);
  // CopyInto relies on this limit, which applies to the stored count with unused places included.
  if (count > TROV_INK_NUM_MAX) return Fail(TROV_ERR_PARAM, msg::kInksetTooMany, name, count);
  if (count <= 0 && !emptyAllowed) return Fail(TROV_ERR_RESOURCE, msg::kInksetEmpty, name);
  std::vector<int32_t> codes;
  if (count > 0) {
    if (TrovResult result = ReadValues(id, codes); result != TROV_OK) return Fail(result, msg::kInksetCantGet, name);
    // Unused places of a list hold negative codes.
    std::erase_if(codes, [](int32_t code) { return code < 0; });
  }
  // Tests the filtered list, not the count: a stored -1, -1 counts 2 but is empty by now, and
  // takes emptyCopy just as a count of 0 does.
  if (codes.empty() && emptyCopy != nullptr) {
    set = *emptyCopy;
    return TROV_OK;
  }
  CopyInto(set, codes);
  return TROV_OK;
}

// The ink sets come first because the print-mode set falls back on one of them. The first failure
// ends the load, and sets read before it keep their new contents.
TrovResult CPRTInfoSet::LoadLimits() {
  struct SetRead {
    int32_t id;
    const char* name;
    InkSet* set;
    bool emptyAllowed;
    const InkSet* emptyCopy;
  };
  // The rows are read top to bottom. The last two copy a set filled by an earlier row when their
  // own list is empty, so inksetAllSrc and inksetAll must stay above them. The tinted white set
  // may be empty too, but has no substitute and then ends with count 0.
  const SetRead reads[] = {
      {paramid::KXIDS32_PRT_INKSET_ALL, "INKSET_ALL", &inksetAll, false, nullptr},
      {paramid::kInksetColor, "INKSET_COLOR", &inksetColor, false, nullptr},
      {paramid::kInksetTintedWhite, "INKSET_TINTED_WHITE", &inksetTintedWhite, true, nullptr},
      {paramid::kInksetAllSrc, "INKSET_ALL(src)", &inksetAllSrc, false, nullptr},
      {paramid::kInksetColorSrc, "INKSET_COLOR(src)", &inksetColorSrc, false, nullptr},
      {paramid::kInksetAllHtIn, "INKSET_ALL(ht in)", &inksetAllHtIn, true, &inksetAllSrc},
      {paramid::IDS32_H_OUT_INKSET_ALL, "INKSET_ALL(ht out)", &inksetAllHtOut, true, &inksetAll},
  };
  for (const SetRead& read : reads)
    if (TrovResult result = LoadInkSet(read.id, read.name, *read.set, read.emptyAllowed, read.emptyCopy);
        result != TROV_OK)
      return result;
  if (TrovResult result = LoadSupportLimits(); result != TROV_OK) return result;
  if (TrovResult result = LoadInkAmountMode(); result != TROV_OK) return result;
  LoadPrintModeInkSet();
  return TROV_OK;
}

TrovResult CPRTInfoSet::LoadSupportLimits() {
  const bool haveTable = store_->Table() != nullptr;
  // One limit: missing table INTERNAL, failed read the store's code, then the lower bound.
  auto limit = [&](int32_t id, int32_t* value, const char* cantGet, int32_t minimum, const char* below) {
    if (!haveTable) return Fail(TROV_ERR_INTERNAL, "%s", cantGet);
    if (TrovResult result = ReadValue(id, value); result != TROV_OK) return Fail(result, "%s", cantGet);
    if (*value < minimum) return Fail(TROV_ERR_PARAM_OUTRANGE, below, *value);
    return TROV_OK;
  };
  if (TrovResult r = limit(paramid::out_group_info_max, &limits.out_group_info_max, msg::kOutGroupMaxCantGet, 1,
                           msg::kOutGroupMaxBelow1);
      r != TROV_OK)
    return r;

  if (!haveTable) return Fail(TROV_ERR_INTERNAL, msg::kSupportInkCodeCantGet);
  int32_t inkCodeNum = 0;
  if (TrovResult r = store_->GetValueCount(paramid::support_ink_code, &inkCodeNum, false); r != TROV_OK)
    return Fail(r, msg::kSupportInkCodeCantGet);
  if (inkCodeNum < 1) return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kSupportInkCodeBelow1, inkCodeNum);
  // A count below 1 was out of range; a list that cannot be read or comes back empty is reported
  // as not supported instead.
  if (ReadValues(paramid::support_ink_code, limits.support_ink_code) != TROV_OK || limits.support_ink_code.empty())
    return Fail(TROV_ERR_PARAM_NOT_SUPPORT, msg::kSupportInkCodeNull);

  // This limit and the conversion limit must be read and pass their bounds even for edge modes 3
  // and 4, whose fixed 2 replaces them only afterwards.
  if (TrovResult r = limit(paramid::support_image_info_max, &limits.support_image_info_max, msg::kImageMaxCantGet, 1,
                           msg::kImageMaxBelow1);
      r != TROV_OK)
    return r;
  // Zero is valid here, while the other single limits start at 1.
  if (TrovResult r = limit(paramid::support_color_convert_channel_info_max,
                           &limits.support_color_convert_channel_info_max, msg::kCccMaxCantGet, 0, msg::kCccMaxBelow0);
      r != TROV_OK)
    return r;
  if (TrovResult r = limit(paramid::support_conv_info_max, &limits.support_conv_info_max, msg::kConvMaxCantGet, 1,
                           msg::kConvMaxBelow1);
      r != TROV_OK)
    return r;
  if (TrovResult r = limit(paramid::support_area_info_max, &limits.support_area_info_max, msg::kAreaMaxCantGet, 1,
                           msg::kAreaMaxBelow1);
      r != TROV_OK)
    return r;
  // The geometric edge modes 3 and 4 work on two images and two conversions.
  if (edgeKind_ == 3 || edgeKind_ == 4) limits.support_image_info_max = limits.support_conv_info_max = 2;

  if (ReadValues(paramid::support_input_data_type, limits.support_input_data_type) != TROV_OK)
    return Fail(TROV_ERR_PARAM_NOT_SUPPORT, msg::kDataTypeNull);
  if (limits.support_input_data_type.empty())
    return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kDataTypeNumBelow1, 0);
  // This list is optional: a failed read leaves it empty and the load goes on.
  if (ReadValues(paramid::kSupportInputDataType2, limits.second_data_type) != TROV_OK) limits.second_data_type.clear();

  if (ReadValues(paramid::kSupportInputDataChNum, limits.support_input_data_ch_num) != TROV_OK)
    return Fail(TROV_ERR_PARAM_NOT_SUPPORT, msg::kDataChNull);
  if (limits.support_input_data_ch_num.empty()) return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kDataChNumBelow1, 0);
  if (ReadValues(paramid::support_input_data_ch, limits.support_input_data_ch) != TROV_OK)
    return Fail(TROV_ERR_PARAM_NOT_SUPPORT, msg::kDataChNull);
  if (limits.support_input_data_ch.empty()) return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kDataChBelow1, 0);
  return TROV_OK;
}

// The three results are cleared first and set only after their checks, so a failure leaves them
// all at 0.
TrovResult CPRTInfoSet::LoadInkAmountMode() {
  inkAmountOn = 0;
  inkAmountCalcMode = 0;
  inkAmountSkipPixel = 0;
  int32_t mode = 0;
  if (store_->Table() == nullptr || ReadValue(paramid::KXIDS32_J_INKAMOUNT_CALC_MODE, &mode) != TROV_OK)
    return Fail(TROV_ERR_INTERNAL, msg::kCalcModeCantGet);
  // Another mode is no error and leaves the ink amount off.
  if (mode != 1 && mode != 2) return TROV_OK;
  // Mode 1 keeps a skip of 0. In mode 2 a skip of 3 gives the divisor 4, while -1 would give a
  // division by zero.
  if (mode == 2) {
    int32_t skip = 0;
    if (ReadValue(paramid::KXIDS32_J_INKAMOUNT_SKIP_PIXEL, &skip) != TROV_OK)
      return Fail(TROV_ERR_INTERNAL, msg::kSkipPixelCantGet);
    // skip + 1 divides the image size.
    if (skip < 0) return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kSkipPixelBelow0, skip);
    inkAmountSkipPixel = skip;
  }
  inkAmountOn = 1;
  inkAmountCalcMode = mode;
  return TROV_OK;
}

// Prefers the set the resource lists for the current print mode, else takes inksetAllHtOut, which
// must be loaded by then. A missing resource, an unreadable index, a failed lookup or a count out
// of range leads to that fallback and does not fail the page.
void CPRTInfoSet::LoadPrintModeInkSet() {
  int32_t mode = 0;
  PrintModeResource* resource = store_->Resource();
  if (resource != nullptr && ReadValue(paramid::kPrintModeIndex, &mode) == TROV_OK) {
    int32_t codes[TROV_INK_NUM_MAX] = {};
    int32_t count = 0;
    // A count of 0 passes and gives an empty set, not the fallback. The upper bound keeps the copy
    // inside the local buffer.
    if (resource->GetListedPmInfoValue(mode, paramid::KXIDS32_PRT_INKSET_ALL, codes, TROV_INK_NUM_MAX, &count) ==
            TROV_OK &&
        count >= 0 && count <= TROV_INK_NUM_MAX) {
      printModeInkSet.count = count;
      printModeInkSet.codes.fill(-1);
      std::copy(codes, codes + count, printModeInkSet.codes.begin());
      return;
    }
  }
  printModeInkSet = inksetAllHtOut;
}

} // namespace pipeline
