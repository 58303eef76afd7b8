// Steps 10 to 13 of SetPageInfo: out-groups, colour-convert-channel entries, the stored BASE_INFO
// with its groups and output flags, and the paper fitted to the first image.
#include <algorithm>
#include <cmath>
#include <limits>

#include "CPRTInfoSet.h"
#include "TrovMessages.h"
#include "TrovParamIds.h"

namespace pipeline {

namespace {

// Used for each paper margin that cannot be read from the parameter store. A margin that reads as
// 0 stays 0.
constexpr int32_t kDefaultMargin = 71;

bool Contains(const std::vector<int32_t>& list, int32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

// Checks the caller's out-groups without storing anything. StoreBase depends on it: it copies
// lists by the counts given here and indexes the fixed group tables without testing them again.
TrovResult CPRTInfoSet::CheckOutGroups(const BASE_INFO& b, int32_t conv_info_num) {
  constexpr TrovResult OUTRANGE = TROV_ERR_PARAM_OUTRANGE;
  constexpr TrovResult NOT_SUPPORT = TROV_ERR_PARAM_NOT_SUPPORT;
  const int32_t n = b.out_group_info_num;
  if (n < 0) return Fail(OUTRANGE, msg::kOutGroupNumBelow0, n);
  // The fixed tables hold kMaxOutGroups entries, so this bound applies even when the resource's
  // own limit is higher.
  if (n > kMaxOutGroups) return Fail(OUTRANGE, msg::kOutGroupNumAbove3, n);
  if (n > limits.out_group_info_max) return Fail(OUTRANGE, msg::kOutGroupNumAboveMax, n, limits.out_group_info_max);
  int32_t headSplit = 1, anySplit = 0;
  if (ReadValue(paramid::kHeadSplitNum, &headSplit) != TROV_OK) headSplit = 1;
  if (ReadValue(paramid::kOutGroupCountCheck, &anySplit) != TROV_OK) anySplit = 0;
  const bool splitFree = spoolType_ == 2 || spoolType_ == 3 || spoolType_ == 7 || spoolType_ == 8 || anySplit == 1;
  // No groups count as one, since StoreBase then builds a single group. With a head split of 1, n
  // of 0 or 1 passes and 2 is refused, unless the spool type is 2, 3, 7 or 8 or the count-check
  // parameter reads 1.
  if (std::max(n, 1) != headSplit && !splitFree) return Fail(OUTRANGE, msg::kOutGroupHeadSplit, n, headSplit);
  if (n > 0 && b.p_out_group_info == nullptr) return Fail(NOT_SUPPORT, msg::kOutGroupNull, n);
  for (int32_t i = 0; i < n; ++i) {
    const OUTGROUP& group = b.p_out_group_info[i];
    if (group.out_ink_num < 0) return Fail(OUTRANGE, msg::kOutGroupInkNumBelow0, i, group.out_ink_num);
    if (group.out_ink_num > TROV_INK_NUM_MAX)
      return Fail(TROV_ERR_PARAM, msg::kOutGroupInkNumAbove20, i, group.out_ink_num, TROV_INK_NUM_MAX);
    if (group.out_ink_num > inksetAll.Size())
      return Fail(OUTRANGE, msg::kOutGroupInkNumAboveAll, i, group.out_ink_num, inksetAll.Size());
    // The list pointer is required even when out_ink_num is 0, the count that stands for all inks.
    if (group.p_out_ink_code == nullptr) return Fail(NOT_SUPPORT, msg::kOutGroupInkCodeNull, i);
    for (int32_t k = 0; k < group.out_ink_num; ++k)
      if (!Contains(limits.support_ink_code, group.p_out_ink_code[k]))
        return Fail(OUTRANGE, msg::kOutGroupInkCode, i, group.p_out_ink_code[k]);
    if (group.use_conv_num < 1) return Fail(OUTRANGE, msg::kOutGroupUseConvBelow1, i, group.use_conv_num);
    // A group may use every conversion the page may have.
    if (group.use_conv_num > limits.support_conv_info_max)
      return Fail(OUTRANGE, msg::kOutGroupUseConvAboveMax, i, group.use_conv_num, limits.support_conv_info_max);
    if (group.p_use_conv_index == nullptr) return Fail(NOT_SUPPORT, msg::kOutGroupUseConvNull, i);
    for (int32_t k = 0; k < group.use_conv_num; ++k) {
      const int32_t index = group.p_use_conv_index[k];
      if (index < 0) return Fail(OUTRANGE, msg::kOutGroupConvIndexBelow0, i, k, index);
      // The bound is the number of conversions on this page, not the resource's limit: with three
      // conversions, index 3 is refused even if the limit is 10.
      if (index >= conv_info_num) return Fail(OUTRANGE, msg::kOutGroupConvIndexAboveNum, i, k, index, conv_info_num);
    }
  }
  return TROV_OK;
}

// Checks the colour-convert-channel entries against cccImages, so that list and cccImageNum must
// already describe the current page.
TrovResult CPRTInfoSet::CheckCcc(const BASE_INFO& b, int32_t conv_info_num) {
  constexpr TrovResult OUTRANGE = TROV_ERR_PARAM_OUTRANGE;
  constexpr TrovResult NOT_SUPPORT = TROV_ERR_PARAM_NOT_SUPPORT;
  const int32_t c = b.color_conv_ch_info_num;
  const int32_t cccMax = limits.support_color_convert_channel_info_max;
  if (c > cccMax) return Fail(OUTRANGE, msg::kCccNumAboveMax, c, cccMax);
  if (c < 0) return Fail(OUTRANGE, msg::kCccNumBelow0, c);
  if (c > 0 && b.p_color_conv_ch_info == nullptr) return Fail(NOT_SUPPORT, msg::kCccNull, c);
  const int32_t convMax = limits.support_conv_info_max;
  for (int32_t i = 0; i < c; ++i) {
    const CCC& entry = b.p_color_conv_ch_info[i];
    // The table never shrinks and may hold entries of an earlier page past cccImageNum, so the
    // search stops at the count and not at the end of the vector.
    const auto listed = cccImages.begin() + cccImageNum;
    if (std::find(cccImages.begin(), listed, entry.image_index) == listed)
      return Fail(OUTRANGE, msg::kCccImage, i, entry.image_index, cccImageNum > 0 ? cccImages[0] : -1);
    const int32_t num = entry.color_conv_index_value_num;
    if (num < 1) return Fail(OUTRANGE, msg::kCccValueNumBelow1, i, num);
    if (num > convMax) return Fail(OUTRANGE, msg::kCccValueNumAboveMax, i, num, convMax);
    if (entry.p_conv_info_index == nullptr) return Fail(NOT_SUPPORT, msg::kCccConvIndexNull, i);
    if (entry.p_color_conv_ch_value == nullptr) return Fail(NOT_SUPPORT, msg::kCccValueNull, i);
    for (int32_t j = 0; j < num; ++j) {
      const int32_t index = entry.p_conv_info_index[j];
      const int32_t value = entry.p_color_conv_ch_value[j];
      if (index < 0) return Fail(OUTRANGE, msg::kCccConvIndexBelow0, i, j, index);
      // An index must pass both bounds; this one reports a value no page could use, the next one a
      // value beyond this page's conversions.
      if (index >= convMax) return Fail(OUTRANGE, msg::kCccConvIndexAboveMax, i, j, index, convMax);
      if (index >= conv_info_num) return Fail(OUTRANGE, msg::kCccConvIndexAboveNum, i, j, index, conv_info_num);
      if (value < 0) return Fail(OUTRANGE, msg::kCccValueBelow0, i);
      if (value > 255) return Fail(OUTRANGE, msg::kCccValueAbove255, i);
    }
  }
  return TROV_OK;
}

// Builds the stored BASE_INFO and its groups from records that CheckOutGroups and CheckCcc have
// accepted. Ink codes are expanded first, then narrowed by the group's ink set, and the output
// flags are derived last.
TrovResult CPRTInfoSet::StoreBase(const BASE_INFO& b, int32_t conv_info_num) {
  const int32_t n = b.out_group_info_num;
  // The index lists are sized for the largest group: groups using 2, 5 and 1 conversions need 5.
  // Without groups, the single built one needs room for every conversion.
  int64_t indexCount = n == 0 ? conv_info_num : 0;
  for (int32_t i = 0; i < n; ++i) indexCount = std::max<int64_t>(indexCount, b.p_out_group_info[i].use_conv_num);
  // Has to precede the writes below, which store into the index lists by position and do not grow
  // them.
  if (TrovResult result = Reserve(0, 0, indexCount); result != TROV_OK) return result;
  base.paper_size_id = b.paper_size_id;
  base.paper_size_x = b.paper_size_x;
  base.paper_size_y = b.paper_size_y;
  base.out_group_info_num = n;
  base.color_conv_ch_info_num = b.color_conv_ch_info_num;
  base.p_color_conv_ch_info = b.p_color_conv_ch_info;
  base.p_out_group_info = outGroups.data();
  cccNum = b.color_conv_ch_info_num;
  // A page without groups is stored as one group that prints all inks and uses each conversion in
  // order. For three conversions its indexes are 0, 1, 2, and the stored group count becomes 1
  // instead of the caller's 0.
  if (n == 0) {
    OUTGROUP& group = outGroups[0];
    int32_t count = 0, before = 0;
    if (TrovResult result = ExpandInkCodes(nullptr, 0, outGroupInkCodes[0], &count, &before); result != TROV_OK)
      return result;
    group.out_ink_num = count;
    group.use_conv_num = conv_info_num;
    for (int32_t k = 0; k < conv_info_num; ++k) outGroupConvIndexes[0][static_cast<size_t>(k)] = k;
    base.out_group_info_num = 1;
  } else {
    for (int32_t i = 0; i < n; ++i) {
      const OUTGROUP& given = b.p_out_group_info[i];
      OUTGROUP& group = outGroups[static_cast<size_t>(i)];
      int32_t count = 0, before = 0;
      if (TrovResult result = ExpandInkCodes(given.p_out_ink_code, given.out_ink_num,
                                             outGroupInkCodes[static_cast<size_t>(i)], &count, &before);
          result != TROV_OK)
        return result;
      // The expanded count replaces the given one, because a group code can stand for several inks
      // and the output filter can drop some.
      group.out_ink_num = count;
      group.use_conv_num = given.use_conv_num;
      std::copy(given.p_use_conv_index, given.p_use_conv_index + given.use_conv_num,
                outGroupConvIndexes[static_cast<size_t>(i)].begin());
    }
  }
  // Taken from the stored record, so that it includes the group built when the caller gave none.
  outGroupNum = base.out_group_info_num;
  for (int32_t i = 0; i < outGroupNum; ++i) {
    // Must come before SetOutputFlags, which reads the codes and count that this call may replace.
    if (TrovResult result = ApplyGroupInkSet(i); result != TROV_OK) return result;
    SetOutputFlags(i);
  }
  return TROV_OK;
}

// Narrows a group to the ink set held under its own parameter id, one id per group counted up from
// the first. If the parameter cannot be read or is empty, the group stays as it is.
TrovResult CPRTInfoSet::ApplyGroupInkSet(int32_t i) {
  std::vector<int32_t> inkSet;
  if (ReadValues(paramid::kOutGroupInkSet0 + i, inkSet) != TROV_OK || inkSet.empty()) return TROV_OK;
  // This limit keeps the copy into the fixed list below within bounds when the whole set is taken
  // over.
  if (inkSet.size() > static_cast<size_t>(TROV_INK_NUM_MAX))
    return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kInkListTooMany, paramid::kOutGroupInkSet0 + i,
                static_cast<int32_t>(inkSet.size()));
  OUTGROUP& group = outGroups[static_cast<size_t>(i)];
  CodeList& codes = outGroupInkCodes[static_cast<size_t>(i)];
  CodeList kept;
  // Positions past the final count hold -1 instead of codes left from the longer list.
  kept.fill(-1);
  int32_t n = 0;
  // The group's own order is kept: codes 200, 201, 202 with the set 202, 200 give 200, 202.
  for (int32_t k = 0; k < group.out_ink_num; ++k)
    if (Contains(inkSet, codes[static_cast<size_t>(k)])) kept[static_cast<size_t>(n++)] = codes[static_cast<size_t>(k)];
  // With no code in common, the group takes over the whole set, so a group never ends up without
  // inks here.
  if (n == 0) {
    std::copy(inkSet.begin(), inkSet.end(), kept.begin());
    n = static_cast<int32_t>(inkSet.size());
  }
  codes = kept;
  group.out_ink_num = n;
  return TROV_OK;
}

// Flags are indexed by position in inksetAllHtOut, not by position in the group. If that set is
// 200, 201, 202 and the group prints 202 and 200, both also in inksetAll, the flags become 1, 0,
// 1.
void CPRTInfoSet::SetOutputFlags(int32_t i) {
  CodeList& flags = outFlags[static_cast<size_t>(i)];
  // Clears what the previous page left; positions past the set's size are not touched.
  for (int32_t p = 0; p < inksetAllHtOut.Size(); ++p) flags[static_cast<size_t>(p)] = 0;
  const OUTGROUP& group = outGroups[static_cast<size_t>(i)];
  for (int32_t k = 0; k < group.out_ink_num; ++k) {
    const int32_t code = outGroupInkCodes[static_cast<size_t>(i)][static_cast<size_t>(k)];
    const int32_t position = inksetAllHtOut.IndexOf(code);
    // A code missing from inksetAllHtOut has no position and is passed over. One that is present
    // must also belong to inksetAll or to the extra inks to be flagged.
    if (position >= 0 && (inksetAll.Contains(code) || extraInks.Contains(code))) flags[static_cast<size_t>(position)] = 1;
  }
}

// Scales the first image from its own resolution to the printer's, adds the margins and enlarges
// the paper if needed. It works on the stored paper size, so it must run after StoreBase, which
// would otherwise overwrite the result.
TrovResult CPRTInfoSet::FitPaperSize(const IMAGE_INFO& first) {
  auto valueOr = [&](int32_t id, int32_t fallback) {
    int32_t v = 0;
    return ReadValue(id, &v) == TROV_OK ? v : fallback;
  };
  const int32_t resX = valueOr(paramid::kResolutionX, 0);
  const int32_t resY = valueOr(paramid::kResolutionY, 0);
  if (resX == 0 || resY == 0) return TROV_ERR_INTERNAL;
  // For 1000 pixels at 300 with resX 600 this gives 2000, and two default margins make 2142. The
  // arithmetic is in double because the product can exceed int32_t, and a partial dot is rounded
  // up.
  const double width = std::ceil(static_cast<double>(first.image_size_x) * resX / first.image_res_x) +
                       valueOr(paramid::kPaperMargin530, kDefaultMargin) +
                       valueOr(paramid::kPaperMargin529, kDefaultMargin);
  const double height = std::ceil(static_cast<double>(first.image_size_y) * resY / first.image_res_y) +
                        valueOr(paramid::kPaperMarginBottom, kDefaultMargin) +
                        valueOr(paramid::kPaperMarginTop, kDefaultMargin);
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  constexpr double kMin = std::numeric_limits<int32_t>::min();
  // The range is tested before the casts below, because converting a double that int32_t cannot
  // hold is undefined.
  if (!(width <= kMax && width >= kMin && height <= kMax && height >= kMin))
    return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kPaperFitTooLarge, static_cast<long long>(std::clamp(width, -9e18, 9e18)),
                static_cast<long long>(std::clamp(height, -9e18, 9e18)));
  // The paper only grows: a fitted width of 2142 raises 2000 to 2142 but leaves 3000 alone.
  base.paper_size_x = std::max(base.paper_size_x, static_cast<int32_t>(width));
  base.paper_size_y = std::max(base.paper_size_y, static_cast<int32_t>(height));
  return TROV_OK;
}

} // namespace pipeline
