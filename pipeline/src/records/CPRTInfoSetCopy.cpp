// CopyFrom and StorePageInfo: the multi-layer builder's way to derive a layer page from the job's.
#include <algorithm>
#include <new>

#include "CPRTInfoSet.h"
#include "TrovMessages.h"

namespace pipeline {

namespace {

// A pointer into one of the other set's tables becomes the same place in ours.
template <typename T, typename Table>
void Rebase(T*& pointer, const Table& theirs, Table& ours) {
  // The range is half open, and a null pointer or one from outside the other table is left alone.
  // An element keeps its index: a pointer to slot 3 of theirs becomes a pointer to slot 3 of ours,
  // so both tables must have the same size.
  if (pointer != nullptr && theirs.data() != nullptr && pointer >= theirs.data() &&
      pointer < theirs.data() + theirs.size())
    pointer = ours.data() + (pointer - theirs.data());
}

template <typename T, typename Table>
void RebaseValue(void*& pointer, const Table& theirs, Table& ours) {
  // The cast to T makes the offset count whole elements, so T has to be the element type of the
  // table.
  T* typed = static_cast<T*>(pointer);
  Rebase(typed, theirs, ours);
  pointer = typed;
}

} // namespace

// Works in two passes: the members are copied with their pointers as they stand, then pointers
// into the other set's tables are moved to the same place in this one. A new member that points
// into a table needs a line in both passes.
TrovResult CPRTInfoSet::CopyFrom(const CPRTInfoSet& other) {
  if (&other == this) return TROV_OK;
  try {
    store_ = other.store_;
    base = other.base;
    outGroupNum = other.outGroupNum;
    outGroups = other.outGroups;
    outGroupInkCodes = other.outGroupInkCodes;
    outGroupConvIndexes = other.outGroupConvIndexes;
    outFlags = other.outFlags;
    cccNum = other.cccNum;
    cccImageNum = other.cccImageNum;
    cccImages = other.cccImages;
    ch18ImageNum = other.ch18ImageNum;
    ch18Images = other.ch18Images;
    imageNum = other.imageNum;
    images = other.images;
    imageCodes = other.imageCodes;
    convNum = other.convNum;
    convs = other.convs;
    convInkCodes = other.convInkCodes;
    convInkNumBeforeFilter = other.convInkNumBeforeFilter;
    customParams = other.customParams;
    dutyI32 = other.dutyI32;
    convDoubleTable = other.convDoubleTable;
    whiteInput = other.whiteInput;
    areaNum = other.areaNum;
    areas = other.areas;
    bandBmpNum = other.bandBmpNum;
    bandBmps = other.bandBmps;
    bandChannels = other.bandChannels;
    extraPageLines = other.extraPageLines;
    limits = other.limits;
    inksetAll = other.inksetAll;
    inksetColor = other.inksetColor;
    inksetTintedWhite = other.inksetTintedWhite;
    printModeInkSet = other.printModeInkSet;
    inksetAllSrc = other.inksetAllSrc;
    inksetColorSrc = other.inksetColorSrc;
    inksetAllHtIn = other.inksetAllHtIn;
    inksetAllHtOut = other.inksetAllHtOut;
    extraInks = other.extraInks;
    halftoneDirect = other.halftoneDirect;
    spoolType_ = other.spoolType_;
    inkAmountOn = other.inkAmountOn;
    inkAmountCalcMode = other.inkAmountCalcMode;
    inkAmountSkipPixel = other.inkAmountSkipPixel;
    std::copy(std::begin(other.message_), std::end(other.message_), std::begin(message_));
    edgeKind_ = other.edgeKind_;
    profiler_ = other.profiler_;
  } catch (const std::bad_alloc&) {
    // A throw midway leaves some members copied and their pointers still in the other set's
    // tables, so the half-built state is dropped rather than kept.
    Reset();
    return TROV_ERR_MEMORY;
  }

  // Copies that pointed into the other set's tables point into ours; a caller's arrays stay.
  if (base.p_out_group_info == other.outGroups.data()) base.p_out_group_info = outGroups.data();
  // Runs over the whole table rather than up to outGroupNum, so slots beyond the used ones are
  // redirected too. The code and index tables need a row for each slot.
  for (size_t g = 0; g < outGroups.size(); ++g) {
    Rebase(outGroups[g].p_out_ink_code, other.outGroupInkCodes[g], outGroupInkCodes[g]);
    Rebase(outGroups[g].p_use_conv_index, other.outGroupConvIndexes[g], outGroupConvIndexes[g]);
  }
  for (size_t i = 0; i < images.size(); ++i) Rebase(images[i].p_data_ch_code, other.imageCodes[i], imageCodes[i]);
  for (size_t c = 0; c < convs.size(); ++c) {
    Rebase(convs[c].p_out_ink_code, other.convInkCodes[c], convInkCodes[c]);
    // An address the caller supplied, as StoreConversions keeps when there are no parameters to
    // convert, lies outside customParams[c] and does not move.
    Rebase(convs[c].p_custom_param, other.customParams[c], customParams[c]);
    for (TROV_CUSTOM_PARAM& param : customParams[c]) {
      // the_value may address the i32 row, the double table or a caller's array. The two calls try
      // the first two in turn, and a pointer that matches neither stays.
      RebaseValue<int32_t>(param.the_value, other.dutyI32[c], dutyI32[c]);
      RebaseValue<double>(param.the_value, other.convDoubleTable, convDoubleTable);
    }
  }
  // Only the pointer to the channel array is redirected; the entries of bandChannels keep the
  // values they were copied with.
  for (size_t b = 0; b < bandBmps.size(); ++b) Rebase(bandBmps[b].pp_bits, other.bandChannels[b], bandChannels[b]);
  return TROV_OK;
}

// Stores a page as given, without the support checks of CheckImages and CheckConversions and
// without expanding group codes. The counts and pointers are examined before Reserve, so input
// refused up to there leaves the set as it was.
TrovResult CPRTInfoSet::StorePageInfo(const BASE_INFO* base_info, int32_t image_info_num,
                                      const IMAGE_INFO* p_image_info, int32_t conv_info_num,
                                      const TROV_CONVERT_INFO* p_conv_info) {
  // A null array is accepted when its count is zero.
  if (base_info == nullptr || (image_info_num > 0 && p_image_info == nullptr) ||
      (conv_info_num > 0 && p_conv_info == nullptr))
    return TROV_ERR_PARAM;
  // Nothing is checked but what the tables must hold.
  const int32_t groups = base_info->out_group_info_num;
  const int32_t cccCount = base_info->color_conv_ch_info_num;
  if (image_info_num < 0 || conv_info_num < 0 || groups < 0 || groups > kMaxOutGroups || cccCount < 0 ||
      (groups > 0 && base_info->p_out_group_info == nullptr) ||
      (cccCount > 0 && base_info->p_color_conv_ch_info == nullptr))
    return TROV_ERR_PARAM_OUTRANGE;
  // Ends up as the largest use_conv_num, which is the length Reserve is asked for: groups using 2,
  // 5 and 3 conversions give 5.
  int64_t indexCount = 0;
  for (int32_t g = 0; g < groups; ++g) {
    const OUTGROUP& group = base_info->p_out_group_info[g];
    // The ink codes go into rows of fixed length, so a longer list has to be refused before the
    // copy below.
    if (group.out_ink_num < 0 || group.out_ink_num > TROV_INK_NUM_MAX || group.use_conv_num < 0 ||
        (group.out_ink_num > 0 && group.p_out_ink_code == nullptr) ||
        (group.use_conv_num > 0 && group.p_use_conv_index == nullptr))
      return TROV_ERR_PARAM_OUTRANGE;
    indexCount = std::max<int64_t>(indexCount, group.use_conv_num);
  }
  for (int32_t i = 0; i < image_info_num; ++i)
    if (p_image_info[i].data_ch_num < 0 || p_image_info[i].data_ch_num > TROV_INK_NUM_MAX ||
        (p_image_info[i].data_ch_num > 0 && p_image_info[i].p_data_ch_code == nullptr))
      return TROV_ERR_PARAM_OUTRANGE;
  for (int32_t c = 0; c < conv_info_num; ++c)
    if (p_conv_info[c].out_ink_num < 0 || p_conv_info[c].out_ink_num > TROV_INK_NUM_MAX ||
        (p_conv_info[c].out_ink_num > 0 && p_conv_info[c].p_out_ink_code == nullptr))
      return TROV_ERR_PARAM_OUTRANGE;
  // cccImages is filled by the position in the colour conversion list, which may be longer than
  // the image list: 2 images and 3 entries reserve 3.
  if (TrovResult result = Reserve(std::max(image_info_num, cccCount), conv_info_num, indexCount); result != TROV_OK)
    return result;

  base = *base_info;
  base.p_out_group_info = outGroups.data();
  outGroupNum = groups;
  for (int32_t g = 0; g < groups; ++g) {
    const OUTGROUP& group = base_info->p_out_group_info[g];
    outGroups[static_cast<size_t>(g)] = group;
    // With a count of zero the source pointer may be null; the range is then empty and nothing is
    // read.
    std::copy(group.p_out_ink_code, group.p_out_ink_code + group.out_ink_num,
              outGroupInkCodes[static_cast<size_t>(g)].begin());
    std::copy(group.p_use_conv_index, group.p_use_conv_index + group.use_conv_num,
              outGroupConvIndexes[static_cast<size_t>(g)].begin());
  }
  // The image indexes come from the base record here, whereas CheckImages finds them by scanning
  // the channel codes. Both counters therefore take the same value.
  cccNum = cccImageNum = cccCount;
  for (int32_t i = 0; i < cccCount; ++i) cccImages[static_cast<size_t>(i)] = base_info->p_color_conv_ch_info[i].image_index;
  imageNum = image_info_num;
  for (int32_t i = 0; i < image_info_num; ++i) {
    const IMAGE_INFO& image = p_image_info[i];
    images[static_cast<size_t>(i)] = image;
    // A group code stays a single entry, unlike in StoreImageCodes, so data_ch_num remains the
    // caller's count.
    std::copy(image.p_data_ch_code, image.p_data_ch_code + image.data_ch_num, imageCodes[static_cast<size_t>(i)].begin());
  }
  convNum = conv_info_num;
  for (int32_t c = 0; c < conv_info_num; ++c) {
    const TROV_CONVERT_INFO& conv = p_conv_info[c];
    TROV_CONVERT_INFO& copy = convs[static_cast<size_t>(c)];
    copy = conv;
    std::copy(conv.p_out_ink_code, conv.p_out_ink_code + conv.out_ink_num, convInkCodes[static_cast<size_t>(c)].begin());
    // A slot may still hold the list of an earlier page, which would otherwise survive when this
    // conversion has no parameters.
    customParams[static_cast<size_t>(c)].clear();
    if (conv.custom_param_num > 0 && conv.p_custom_param != nullptr) {
      // Percentages are spread over inksetAll and inksetColor as this set holds them now, so the
      // ink sets have to be in place before the call.
      if (TrovResult result = ConvertCustomParams(c, conv.custom_param_num, conv.p_custom_param); result != TROV_OK)
        return result;
      if (!customParams[static_cast<size_t>(c)].empty()) {
        copy.p_custom_param = customParams[static_cast<size_t>(c)].data();
        copy.custom_param_num = static_cast<int32_t>(customParams[static_cast<size_t>(c)].size());
      }
    }
  }
  return TROV_OK;
}

} // namespace pipeline
