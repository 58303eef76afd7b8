#include "PageCopies.h"

#include <algorithm>
#include <cstring>

namespace halftone {
namespace {

// The lists a record of `count` entries gives: none for a null pointer.
int32_t Listed(const void* data, int32_t count) { return data != nullptr ? count : 0; }

size_t ValueWidth(const TROV_CUSTOM_PARAM& p) { return p.param_id == kCustomParamDutyF64 ? sizeof(double) : sizeof(int32_t); }

// Cells for a parameter's values, with one to spare.
size_t ValueCells(const TROV_CUSTOM_PARAM& p) { return (static_cast<size_t>(p.num) * ValueWidth(p) + 7) / 8 + 1; }

// Room for `n` items: the array in place where they fit, else the vector, sized for them.
template <typename T, size_t N> T* RoomFor(T (&inPlace)[N], std::vector<T>& beyond, size_t n) {
  if (n <= N) return inPlace;
  beyond.resize(n);
  return beyond.data();
}

// Copies `count` values to `to`; the copy's address, or null where the caller gave none or no
// values (as an empty list's storage would be).
int32_t* CopyInts(const int32_t* data, int32_t count, int32_t* to) {
  if (data == nullptr || count <= 0) return nullptr;
  std::memcpy(to, data, static_cast<size_t>(count) * sizeof(int32_t));
  return to;
}

// Every record of the page within its lists: the checks hold for the records the controller does
// not copy as well, so a malformed page is refused whichever conversion a controller performs.
// Each list is checked in one pass that gathers its faults (a count or index read unsigned is
// outside its range in both directions at once).
bool WellFormed(const HTIF_INIT_PARAM& in) {
  const int32_t imageCount = Listed(in.p_image_info, in.image_info_num);
  const auto images = static_cast<uint32_t>(imageCount);
  bool bad = false;
  for (int32_t i = 0; i < imageCount; ++i)
    bad |= static_cast<uint32_t>(in.p_image_info[i].data_ch_num) > static_cast<uint32_t>(kMaxChannelCodes);
  const int32_t convCount = Listed(in.p_conv_info, in.conv_info_num);
  for (int32_t k = 0; k < convCount; ++k) {
    const TROV_CONVERT_INFO& conv = in.p_conv_info[k];
    bad |= static_cast<uint32_t>(conv.out_ink_num) > static_cast<uint32_t>(kHtifMaxInks);
    bad |= static_cast<uint32_t>(conv.image_index) >= images;
    // A negative parameter count or value count sets the sign bit.
    int32_t signs = conv.custom_param_num;
    const TROV_CUSTOM_PARAM* params = conv.p_custom_param;
    const int32_t paramCount = params != nullptr ? conv.custom_param_num : 0;
    for (int32_t j = 0; j < paramCount; ++j) signs |= params[j].num;
    bad |= signs < 0;
  }
  const int32_t cccCount = Listed(in.p_color_conv_ch_info, in.color_conv_ch_info_num);
  for (int32_t e = 0; e < cccCount; ++e) {
    const CCC& entry = in.p_color_conv_ch_info[e];
    bad |= static_cast<uint32_t>(entry.image_index) >= images;
    bad |= static_cast<uint32_t>(entry.color_conv_index_value_num) > static_cast<uint32_t>(kHtifMaxInks);
  }
  return !bad && in.ht_conv_index >= 0 && in.ht_conv_index < convCount;
}

} // namespace

const IMAGE_INFO* PageCopies::ImageCopyOf(const HTIF_INIT_PARAM& in, int32_t index) {
  if (in.p_image_info == nullptr || index < 0 || index >= in.image_info_num) return nullptr;
  if (index == conversionImage_.index) return &conversionImage_.info;
  for (ImageCopy& other : otherImages_)
    if (other.index == index) return &other.info;
  ImageCopy* copy = conversionImage_.index < 0 ? &conversionImage_ : &otherImages_.emplace_back();
  const IMAGE_INFO& image = in.p_image_info[index];
  copy->index = index;
  copy->info = image;
  // The list is padded to the most channels.
  std::memset(copy->codes, 0, sizeof copy->codes);
  if (image.p_data_ch_code != nullptr && image.data_ch_num > 0)
    std::memcpy(copy->codes, image.p_data_ch_code, static_cast<size_t>(image.data_ch_num) * sizeof(int32_t));
  copy->info.p_data_ch_code = image.p_data_ch_code != nullptr ? copy->codes : nullptr;
  return &copy->info;
}

TrovResult PageCopies::Copy(const HTIF_INIT_PARAM& in, InitRecord& record) {
  if (in.image_info_num < 0 || in.conv_info_num < 0 || in.color_conv_ch_info_num < 0) return TROV_ERR_PARAM;
  if (!WellFormed(in)) return TROV_ERR_PARAM;
  record = CopyInitParam(&in);

  if (record.page != nullptr) {
    page_ = *record.page;
    record.page = &page_;
  }

  const TROV_CONVERT_INFO& conv = *record.conversion;
  conversion_ = conv;
  conversion_.p_out_ink_code = CopyInts(conv.p_out_ink_code, conv.out_ink_num, inkCodes_);
  const int32_t params = Listed(conv.p_custom_param, conv.custom_param_num);
  TROV_CUSTOM_PARAM* copied = RoomFor(paramsInPlace_, customParams_, static_cast<size_t>(params));
  std::copy(conv.p_custom_param, conv.p_custom_param + params, copied);
  size_t cells = 0;
  for (int32_t j = 0; j < params; ++j) cells += ValueCells(copied[j]);
  uint64_t* at = RoomFor(cellsInPlace_, customValues_, cells);
  std::fill(at, at + cells, 0);
  for (int32_t j = 0; j < params; ++j) {
    TROV_CUSTOM_PARAM& p = copied[j];
    if (p.the_value != nullptr && p.num > 0) std::memcpy(at, p.the_value, static_cast<size_t>(p.num) * ValueWidth(p));
    p.the_value = p.the_value != nullptr ? at : nullptr;
    at += ValueCells(p);
  }
  conversion_.p_custom_param = params > 0 ? copied : nullptr;
  record.conversion = &conversion_;

  conversionImage_.index = -1;
  otherImages_.clear();
  otherImages_.reserve(record.cccImages.size() + record.code18Images.size());
  record.image = ImageCopyOf(in, conv.image_index);
  for (size_t e = 0; e < record.cccImages.size(); ++e)
    record.cccImages[e] = ImageCopyOf(in, record.cccEntries[e].image_index);
  for (Code18Image& image : record.code18Images) image.image = ImageCopyOf(in, image.imageIndex);

  cccEntries_.assign(record.cccEntries, record.cccEntries + (record.cccEntries != nullptr ? record.cccCount : 0));
  size_t listed = 0;
  for (const CCC& entry : cccEntries_) listed += 2 * static_cast<size_t>(entry.color_conv_index_value_num);
  cccLists_.resize(listed);
  int32_t* list = cccLists_.data();
  for (CCC& entry : cccEntries_) {
    const int32_t n = entry.color_conv_index_value_num;
    entry.p_conv_info_index = CopyInts(entry.p_conv_info_index, n, list);
    entry.p_color_conv_ch_value = CopyInts(entry.p_color_conv_ch_value, n, list + n);
    list += 2 * static_cast<size_t>(n);
  }
  if (record.cccEntries != nullptr) record.cccEntries = cccEntries_.data();
  return TROV_OK;
}

} // namespace halftone
