#include "PageCopies.h"

#include <cstring>

namespace halftone {
namespace {

// Copies `count` values into `pool` at `*used`; the copy's address, or null where the caller gave
// none or no values (as an empty list's storage would be).
int32_t* CopyInts(const int32_t* data, int32_t count, std::vector<int32_t>& pool, size_t* used) {
  if (data == nullptr || count <= 0) return nullptr;
  int32_t* at = pool.data() + *used;
  std::memcpy(at, data, static_cast<size_t>(count) * sizeof(int32_t));
  *used += static_cast<size_t>(count);
  return at;
}

size_t IntCount(const int32_t* data, int32_t count) { return data != nullptr && count > 0 ? static_cast<size_t>(count) : 0; }

size_t ValueWidth(const TROV_CUSTOM_PARAM& p) { return p.param_id == kCustomParamDutyF64 ? sizeof(double) : sizeof(int32_t); }

// Cells for a parameter's values, with one to spare.
size_t ValueCells(const TROV_CUSTOM_PARAM& p) { return (static_cast<size_t>(p.num) * ValueWidth(p) + 7) / 8 + 1; }

} // namespace

TrovResult PageCopies::Copy(const HTIF_INIT_PARAM& in) {
  *this = PageCopies{};
  param_ = in;
  if (in.image_info_num < 0 || in.conv_info_num < 0 || in.color_conv_ch_info_num < 0) return TROV_ERR_PARAM;
  if (in.p_base_info != nullptr) page_ = *in.p_base_info;
  param_.p_base_info = in.p_base_info != nullptr ? &page_ : nullptr;

  const int32_t imageCount = in.p_image_info != nullptr ? in.image_info_num : 0;
  images_.assign(in.p_image_info, in.p_image_info + imageCount);
  channelCodes_.assign(images_.size() * kMaxChannelCodes, 0);
  for (size_t i = 0; i < images_.size(); ++i) {
    IMAGE_INFO& image = images_[i];
    if (image.data_ch_num < 0 || image.data_ch_num > kMaxChannelCodes) return TROV_ERR_PARAM;
    int32_t* codes = channelCodes_.data() + i * kMaxChannelCodes;
    if (image.p_data_ch_code != nullptr && image.data_ch_num > 0)
      std::memcpy(codes, image.p_data_ch_code, static_cast<size_t>(image.data_ch_num) * sizeof(int32_t));
    image.p_data_ch_code = image.p_data_ch_code != nullptr ? codes : nullptr;
  }
  param_.p_image_info = imageCount > 0 ? images_.data() : nullptr;

  // Checked and sized first, so that the lists are filled in place.
  const int32_t convCount = in.p_conv_info != nullptr ? in.conv_info_num : 0;
  size_t inkTotal = 0, paramTotal = 0, cellTotal = 0;
  for (int32_t c = 0; c < convCount; ++c) {
    const TROV_CONVERT_INFO& conv = in.p_conv_info[c];
    if (conv.out_ink_num < 0 || conv.out_ink_num > kHtifMaxInks || conv.custom_param_num < 0) return TROV_ERR_PARAM;
    if (conv.image_index < 0 || conv.image_index >= imageCount) return TROV_ERR_PARAM;
    inkTotal += IntCount(conv.p_out_ink_code, conv.out_ink_num);
    const int32_t params = conv.p_custom_param != nullptr ? conv.custom_param_num : 0;
    paramTotal += static_cast<size_t>(params);
    for (int32_t k = 0; k < params; ++k) {
      if (conv.p_custom_param[k].num < 0) return TROV_ERR_PARAM;
      cellTotal += ValueCells(conv.p_custom_param[k]);
    }
  }
  conversions_.assign(in.p_conv_info, in.p_conv_info + convCount);
  inkCodes_.resize(inkTotal);
  customParams_.resize(paramTotal);
  customValues_.assign(cellTotal, 0);
  size_t inksUsed = 0, paramsUsed = 0, cellsUsed = 0;
  for (TROV_CONVERT_INFO& conv : conversions_) {
    conv.p_out_ink_code = CopyInts(conv.p_out_ink_code, conv.out_ink_num, inkCodes_, &inksUsed);
    const int32_t params = conv.p_custom_param != nullptr ? conv.custom_param_num : 0;
    TROV_CUSTOM_PARAM* copied = customParams_.data() + paramsUsed;
    if (params > 0) std::memcpy(copied, conv.p_custom_param, static_cast<size_t>(params) * sizeof(TROV_CUSTOM_PARAM));
    paramsUsed += static_cast<size_t>(params);
    for (int32_t k = 0; k < params; ++k) {
      TROV_CUSTOM_PARAM& p = copied[k];
      uint64_t* cells = customValues_.data() + cellsUsed;
      cellsUsed += ValueCells(p);
      if (p.the_value != nullptr && p.num > 0) std::memcpy(cells, p.the_value, static_cast<size_t>(p.num) * ValueWidth(p));
      p.the_value = p.the_value != nullptr ? cells : nullptr;
    }
    conv.p_custom_param = params > 0 ? copied : nullptr;
  }
  param_.p_conv_info = convCount > 0 ? conversions_.data() : nullptr;
  if (in.ht_conv_index < 0 || in.ht_conv_index >= convCount) return TROV_ERR_PARAM;

  const int32_t cccCount = in.p_color_conv_ch_info != nullptr ? in.color_conv_ch_info_num : 0;
  size_t cccTotal = 0;
  for (int32_t e = 0; e < cccCount; ++e) {
    const CCC& entry = in.p_color_conv_ch_info[e];
    if (entry.image_index < 0 || entry.image_index >= imageCount || entry.color_conv_index_value_num < 0 ||
        entry.color_conv_index_value_num > kHtifMaxInks)
      return TROV_ERR_PARAM;
    cccTotal += static_cast<size_t>(entry.color_conv_index_value_num);
  }
  cccEntries_.assign(in.p_color_conv_ch_info, in.p_color_conv_ch_info + cccCount);
  cccIndexes_.resize(cccTotal);
  cccValues_.resize(cccTotal);
  size_t indexesUsed = 0, valuesUsed = 0;
  for (CCC& entry : cccEntries_) {
    entry.p_conv_info_index = CopyInts(entry.p_conv_info_index, entry.color_conv_index_value_num, cccIndexes_, &indexesUsed);
    entry.p_color_conv_ch_value =
        CopyInts(entry.p_color_conv_ch_value, entry.color_conv_index_value_num, cccValues_, &valuesUsed);
  }
  param_.p_color_conv_ch_info = cccCount > 0 ? cccEntries_.data() : nullptr;
  param_.color_conv_ch_info_num = cccCount;
  param_.image_info_num = imageCount;
  param_.conv_info_num = convCount;
  return TROV_OK;
}

} // namespace halftone
