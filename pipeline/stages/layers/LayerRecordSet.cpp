/*
 * Sizes the tables of derived page and band records, then fills them one entry at a time. Each
 * setter copies the caller's short lists into slots owned here and points the record at its slot.
 * ReservePage must come before the setters, which index the tables without a range check.
 * SetFactors must come after SetConversion for the same conversion, because SetConversion rewrites
 * the whole record with no parameters. Reserving again replaces the table contents, so pointers
 * taken earlier must not be kept.
 */
#include "LayerRecordSet.h"

#include <algorithm>
#include <new>

namespace pipeline {

namespace {

constexpr int32_t kMaskCode = kChColorConvertChannel;

// Keeps copies inside the fixed slots of TROV_INK_NUM_MAX entries. With a limit of 20, a count of
// 25 becomes 20 and -1 becomes 0.
int32_t ClampCount(int32_t n) { return std::clamp(n, 0, TROV_INK_NUM_MAX); }

} // namespace

TrovResult LayerRecordSet::ReservePage(int32_t groupCount, int32_t cccCount, int32_t imageCount, int32_t convCount) {
  try {
    // Negative counts give empty tables. Using assign rather than resize also overwrites whatever
    // the previous page left in the entries.
    groups.assign(static_cast<size_t>(std::max(groupCount, 0)), OUTGROUP{});
    groupInks.assign(groups.size(), CodeList{});
    groupConvs.assign(groups.size(), {});
    ccc.assign(static_cast<size_t>(std::max(cccCount, 0)), CCC{});
    cccConvs.assign(ccc.size(), {});
    cccValues.assign(ccc.size(), {});
    images.assign(static_cast<size_t>(std::max(imageCount, 0)), IMAGE_INFO{});
    imageCodes.assign(images.size(), CodeList{});
    convs.assign(static_cast<size_t>(std::max(convCount, 0)), TROV_CONVERT_INFO{});
    convInks.assign(convs.size(), CodeList{});
    factorParams.assign(convs.size(), TROV_CUSTOM_PARAM{});
    factors.assign(convs.size(), {});
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  // The base record is filled last, because the table addresses are settled only once the
  // allocations are done. An empty table is passed on as count 0 with a null pointer.
  base = BASE_INFO{};
  base.out_group_info_num = static_cast<int32_t>(groups.size());
  base.p_out_group_info = groups.empty() ? nullptr : groups.data();
  base.color_conv_ch_info_num = static_cast<int32_t>(ccc.size());
  base.p_color_conv_ch_info = ccc.empty() ? nullptr : ccc.data();
  return TROV_OK;
}

TrovResult LayerRecordSet::ReserveBand(int32_t count) {
  try {
    bitmaps.assign(static_cast<size_t>(std::max(count, 0)), BandBmpInfo2{});
    planes.assign(bitmaps.size(), {});
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  // Each bitmap gets its own row of plane pointers, which start out null until the band step fills
  // them.
  for (size_t j = 0; j < bitmaps.size(); ++j) bitmaps[j].pp_bits = planes[j].data();
  return TROV_OK;
}

void LayerRecordSet::SetGroup(int32_t g, const OUTGROUP& callers, const std::vector<int32_t>& conversions) {
  const auto at = static_cast<size_t>(g);
  const int32_t n = callers.p_out_ink_code != nullptr ? ClampCount(callers.out_ink_num) : 0;
  // A missing ink list gives n = 0, so nothing is read through the null pointer.
  std::copy_n(callers.p_out_ink_code, n, groupInks[at].begin());
  groupConvs[at] = conversions;
  groups[at] = {n, groupInks[at].data(), static_cast<int32_t>(groupConvs[at].size()),
                groupConvs[at].empty() ? nullptr : groupConvs[at].data()};
}

void LayerRecordSet::SetCcc(int32_t k, int32_t image, const std::vector<int32_t>& conversions,
                            const std::vector<int32_t>& values) {
  const auto at = static_cast<size_t>(k);
  cccConvs[at] = conversions;
  cccValues[at] = values;
  // One count serves both lists, so the values are brought to the length of the conversions:
  // conversions {0, 1} with values {255} become {255, 0}, and surplus values are dropped.
  cccValues[at].resize(conversions.size(), 0);
  ccc[at] = {image, static_cast<int32_t>(conversions.size()), cccConvs[at].empty() ? nullptr : cccConvs[at].data(),
             cccValues[at].empty() ? nullptr : cccValues[at].data()};
}

void LayerRecordSet::SetImage(int32_t i, const IMAGE_INFO& callers) {
  const auto at = static_cast<size_t>(i);
  IMAGE_INFO& image = images[at];
  // The whole record is copied first; the count and code pointer are then replaced, so that the
  // derived image no longer refers to the caller's code list.
  image = callers;
  const int32_t n = callers.p_data_ch_code != nullptr ? ClampCount(callers.data_ch_num) : 0;
  std::copy_n(callers.p_data_ch_code, n, imageCodes[at].begin());
  image.data_ch_num = n;
  image.p_data_ch_code = imageCodes[at].data();
  // A negative type turns positive and the pixel step becomes the channel count in bytes, so four
  // channels give a step of 4. Other images keep the caller's step.
  if (image.data_type == -kDataCmyk || image.data_type == -kDataInkDirect) {
    image.data_type = -image.data_type;
    image.bytes_for_next_pixel = image.data_ch_num;
  }
}

void LayerRecordSet::SetMaskImage(int32_t i, const IMAGE_INFO& first) {
  const auto at = static_cast<size_t>(i);
  imageCodes[at] = CodeList{};
  imageCodes[at][0] = kMaskCode;
  images[at] = {first.image_res_x, first.image_res_y, first.image_size_x, first.image_size_y, kDataMono, 1,
                imageCodes[at].data(), 1};
}

void LayerRecordSet::SetConversion(int32_t c, const TROV_CONVERT_INFO& callers, int32_t image) {
  const auto at = static_cast<size_t>(c);
  const int32_t n = callers.p_out_ink_code != nullptr ? ClampCount(callers.out_ink_num) : 0;
  std::copy_n(callers.p_out_ink_code, n, convInks[at].begin());
  // The parameter count starts at 0 with a null pointer; a conversion has no factors until they
  // are attached afterwards.
  convs[at] = {image, n, convInks[at].data(), callers.color_reproduction, 0, nullptr};
}

void LayerRecordSet::SetFactors(int32_t c, const std::vector<double>& values) {
  const auto at = static_cast<size_t>(c);
  const int32_t n = ClampCount(static_cast<int32_t>(values.size()));
  std::copy_n(values.begin(), n, factors[at].begin());
  // The conversion points at this parameter record, which in turn points at the value slot, so
  // neither table may be resized while the conversion is in use.
  factorParams[at] = {kCustomDutyF64, n, factors[at].data()};
  convs[at].custom_param_num = 1;
  convs[at].p_custom_param = &factorParams[at];
}

} // namespace pipeline
