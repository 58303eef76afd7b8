#include "PageCopies.h"

#include <cstring>

namespace halftone {
namespace {

std::vector<int32_t> CopyInts(const int32_t* data, int32_t count) {
  if (data == nullptr || count <= 0) return {};
  return std::vector<int32_t>(data, data + count);
}

} // namespace

TrovResult PageCopies::Copy(const HTIF_INIT_PARAM& in) {
  param_ = in;
  *this = PageCopies{};
  param_ = in;
  if (in.image_info_num < 0 || in.conv_info_num < 0 || in.color_conv_ch_info_num < 0) return TROV_ERR_PARAM;
  if (in.p_base_info != nullptr) page_ = *in.p_base_info;
  param_.p_base_info = in.p_base_info != nullptr ? &page_ : nullptr;

  const int32_t imageCount = in.p_image_info != nullptr ? in.image_info_num : 0;
  images_.assign(in.p_image_info, in.p_image_info + imageCount);
  channelCodes_.resize(images_.size());
  for (size_t i = 0; i < images_.size(); ++i) {
    IMAGE_INFO& image = images_[i];
    if (image.data_ch_num < 0 || image.data_ch_num > kMaxChannelCodes) return TROV_ERR_PARAM;
    channelCodes_[i] = CopyInts(image.p_data_ch_code, image.data_ch_num);
    channelCodes_[i].resize(kMaxChannelCodes, 0);
    image.p_data_ch_code = image.p_data_ch_code != nullptr ? channelCodes_[i].data() : nullptr;
  }
  param_.p_image_info = imageCount > 0 ? images_.data() : nullptr;

  const int32_t convCount = in.p_conv_info != nullptr ? in.conv_info_num : 0;
  conversions_.assign(in.p_conv_info, in.p_conv_info + convCount);
  inkCodes_.resize(conversions_.size());
  customParams_.resize(conversions_.size());
  customValues_.clear();
  for (size_t c = 0; c < conversions_.size(); ++c) {
    TROV_CONVERT_INFO& conv = conversions_[c];
    if (conv.out_ink_num < 0 || conv.out_ink_num > kHtifMaxInks || conv.custom_param_num < 0) return TROV_ERR_PARAM;
    if (conv.image_index < 0 || conv.image_index >= imageCount) return TROV_ERR_PARAM;
    inkCodes_[c] = CopyInts(conv.p_out_ink_code, conv.out_ink_num);
    conv.p_out_ink_code = conv.p_out_ink_code != nullptr ? inkCodes_[c].data() : nullptr;
    const int32_t params = conv.p_custom_param != nullptr ? conv.custom_param_num : 0;
    customParams_[c].assign(conv.p_custom_param, conv.p_custom_param + params);
    for (TROV_CUSTOM_PARAM& p : customParams_[c]) {
      if (p.num < 0) return TROV_ERR_PARAM;
      const size_t width = p.param_id == kCustomParamDutyF64 ? sizeof(double) : sizeof(int32_t);
      std::vector<uint64_t> cells((p.num * width + 7) / 8 + 1, 0);
      if (p.the_value != nullptr && p.num > 0) std::memcpy(cells.data(), p.the_value, p.num * width);
      customValues_.push_back(std::move(cells));
      p.the_value = p.the_value != nullptr ? customValues_.back().data() : nullptr;
    }
    conv.p_custom_param = params > 0 ? customParams_[c].data() : nullptr;
  }
  param_.p_conv_info = convCount > 0 ? conversions_.data() : nullptr;
  if (in.ht_conv_index < 0 || in.ht_conv_index >= convCount) return TROV_ERR_PARAM;

  const int32_t cccCount = in.p_color_conv_ch_info != nullptr ? in.color_conv_ch_info_num : 0;
  cccEntries_.assign(in.p_color_conv_ch_info, in.p_color_conv_ch_info + cccCount);
  cccIndexes_.resize(cccEntries_.size());
  cccValues_.resize(cccEntries_.size());
  for (size_t e = 0; e < cccEntries_.size(); ++e) {
    CCC& entry = cccEntries_[e];
    if (entry.image_index < 0 || entry.image_index >= imageCount || entry.color_conv_index_value_num < 0 ||
        entry.color_conv_index_value_num > kHtifMaxInks)
      return TROV_ERR_PARAM;
    cccIndexes_[e] = CopyInts(entry.p_conv_info_index, entry.color_conv_index_value_num);
    cccValues_[e] = CopyInts(entry.p_color_conv_ch_value, entry.color_conv_index_value_num);
    entry.p_conv_info_index = entry.p_conv_info_index != nullptr ? cccIndexes_[e].data() : nullptr;
    entry.p_color_conv_ch_value = entry.p_color_conv_ch_value != nullptr ? cccValues_[e].data() : nullptr;
  }
  param_.p_color_conv_ch_info = cccCount > 0 ? cccEntries_.data() : nullptr;
  param_.color_conv_ch_info_num = cccCount;
  param_.image_info_num = imageCount;
  param_.conv_info_num = convCount;
  return TROV_OK;
}

} // namespace halftone
