// Steps 5 and 6 of SetPageInfo: the image records' checks and their expanded copies.
#include <algorithm>
#include <cmath>
#include <limits>

#include "CPRTInfoSet.h"
#include "TrovMessages.h"
#include "TrovParamIds.h"

namespace pipeline {

namespace {

// These two are the fallback when the store gives no usable list of resolutions.
constexpr int32_t kResolution360 = 360;
constexpr int32_t kResolution720 = 720;

bool Contains(const std::vector<int32_t>& list, int32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Takes 64 bits so that a result can be tested before it is narrowed.
bool FitsInt32(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

} // namespace

// Goes from cheap to detailed: the number of images, the rules for the page as a whole, the images
// one by one, then the images against each other. On the way it fills halftoneDirect and
// cccImages; the records themselves are copied later by StoreImages.
TrovResult CPRTInfoSet::CheckImages(int32_t image_info_num, const IMAGE_INFO* p_images) {
  const int32_t n = image_info_num;
  if (n < 1) return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kImageNumBelow1, n);
  // The two limits are added in 64 bits, so their sum cannot overflow before the comparison.
  const int64_t maximum =
      int64_t{limits.support_image_info_max} + int64_t{limits.support_color_convert_channel_info_max};
  if (n > maximum) return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kImageNumAboveMax, n, static_cast<int32_t>(maximum));
  // The tables must have their size before the scan below, which writes into cccImages.
  if (TrovResult result = Reserve(n, 0, 0); result != TROV_OK) return result;

  // One halftone-direct image is enough to set the flag, and CheckHalftoneDirect then demands that
  // the rest are of the same type.
  halftoneDirect = 0;
  for (int32_t i = 0; i < n; ++i)
    if (p_images[i].data_type == TROV_HALFTONE_DIRECT) halftoneDirect = 1;
  if (halftoneDirect != 0)
    if (TrovResult result = CheckHalftoneDirect(n, p_images); result != TROV_OK) return result;

  cccImageNum = 0;
  for (int32_t i = 0; i < n; ++i) {
    const IMAGE_INFO& image = p_images[i];
    if (image.data_ch_num > TROV_INK_NUM_MAX) continue; // refused in the per-image checks below
    // A negative count skips this loop and is refused later by CheckImage.
    for (int32_t k = 0; k < image.data_ch_num; ++k) {
      if (image.p_data_ch_code == nullptr) return Fail(TROV_ERR_PARAM_NOT_SUPPORT, msg::kImageChCodeNull, i);
      if (image.p_data_ch_code[k] != kChColorConvertChannel) continue;
      // The channel has to be alone in its record, so an image is entered in cccImages at most
      // once and the counter cannot pass n, the size asked of Reserve.
      if (image.data_ch_num > 1) return Fail(TROV_ERR_PARAM_NOT_SUPPORT, msg::kImageCccNotAlone, i);
      cccImages[static_cast<size_t>(cccImageNum++)] = i;
    }
  }
  // The count and the pointer are tested before the code is read, because CheckImage has not run
  // yet.
  if (n == 1 && p_images[0].data_ch_num == 1 && p_images[0].p_data_ch_code != nullptr &&
      p_images[0].p_data_ch_code[0] == kChColorConvertChannel)
    return Fail(TROV_ERR_PARAM_NOT_SUPPORT, msg::kImageCccOnly);
  if (cccImageNum > limits.support_color_convert_channel_info_max)
    return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kImageCccTooMany, cccImageNum,
                limits.support_color_convert_channel_info_max);

  // Carried from image to image, since the order of the data types matters as well as the types
  // themselves.
  bool secondKindSeen = false;
  for (int32_t i = 0; i < n; ++i)
    if (TrovResult result = CheckImage(i, p_images[i], &secondKindSeen); result != TROV_OK) return result;
  return CheckImageConsistency(n, p_images);
}

// Requires the whole page to be halftone direct and compares the first image with the printer's
// values. Resolution and size of the other images are held to a reference image by
// CheckImageConsistency.
TrovResult CPRTInfoSet::CheckHalftoneDirect(int32_t n, const IMAGE_INFO* p_images) {
  for (int32_t i = 0; i < n; ++i)
    if (p_images[i].data_type != TROV_HALFTONE_DIRECT)
      return Fail(TROV_ERR_PARAM_NOT_SUPPORT, msg::kImageNotHalftoneDirect);
  // Only 1 and 2 bits prescribe a pixel step here; with another value the step is left to
  // CheckImage.
  int32_t bits = 0;
  if (ReadValue(paramid::IDS32_H_PRT_BIT_P_COLOR, &bits) != TROV_OK)
    return Fail(TROV_ERR_INTERNAL, msg::kBitPerColorCantGet);
  const IMAGE_INFO& first = p_images[0];
  if (bits == 1 && first.bytes_for_next_pixel != TROV_HALFTONE_1BIT_PER_PIXEL)
    return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kNot1BitPerPixel, first.bytes_for_next_pixel);
  if (bits == 2 && first.bytes_for_next_pixel != TROV_HALFTONE_2BIT_PER_PIXEL)
    return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kNot2BitPerPixel, first.bytes_for_next_pixel);
  int32_t resX = 0, resY = 0;
  if (ReadValue(paramid::kHalftoneResX, &resX) != TROV_OK) return Fail(TROV_ERR_INTERNAL, msg::kHalftoneResXCantGet);
  if (ReadValue(paramid::kHalftoneResY, &resY) != TROV_OK) return Fail(TROV_ERR_INTERNAL, msg::kHalftoneResYCantGet);
  if (first.image_res_x != resX || first.image_res_y != resY)
    return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kImageResolution, 0, first.image_res_x, first.image_res_y);
  if (first.image_size_x < 1) return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kImage0SizeX, first.image_size_x);
  if (first.image_size_y < 1) return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kImage0SizeY, first.image_size_y);
  return TROV_OK;
}

// Tries its sources in order: the halftone resolution, which is the only one open to
// halftone-direct data, then edge kind 4, which accepts anything, then the store's list, then the
// two standard values.
bool CPRTInfoSet::ResolutionSupported(const IMAGE_INFO& image) const {
  int32_t resX = 0, resY = 0;
  // If either value cannot be read this source is skipped, not treated as an error.
  if (ReadValue(paramid::kHalftoneResX, &resX) == TROV_OK && ReadValue(paramid::kHalftoneResY, &resY) == TROV_OK &&
      image.image_res_x == resX && image.image_res_y == resY)
    return true;
  if (image.data_type == TROV_HALFTONE_DIRECT) return false;
  if (edgeKind_ == 4) return true;
  std::vector<int32_t> pairs;
  // The list is flat, x before y: {360, 360, 720, 720} accepts 720 by 720 but not 360 by 720. A
  // usable list is final, while an unreadable, empty or odd-sized one falls through to the
  // standard values.
  if (ReadValues(paramid::kSupportImageResolutions, pairs) == TROV_OK && !pairs.empty() && pairs.size() % 2 == 0) {
    for (size_t k = 0; k + 1 < pairs.size(); k += 2)
      if (pairs[k] == image.image_res_x && pairs[k + 1] == image.image_res_y) return true;
    return false;
  }
  auto standard = [](int32_t r) { return r == kResolution360 || r == kResolution720; };
  // The axes are judged separately, so 360 by 720 passes here.
  return standard(image.image_res_x) && standard(image.image_res_y);
}

// The channel count is bounded and the pointer tested before the codes are read. StoreImages
// relies on this, because StoreImageCodes reads the first code without asking.
TrovResult CPRTInfoSet::CheckImage(int32_t i, const IMAGE_INFO& image, bool* secondKindSeen) {
  constexpr TrovResult OUTRANGE = TROV_ERR_PARAM_OUTRANGE;
  constexpr TrovResult NOT_SUPPORT = TROV_ERR_PARAM_NOT_SUPPORT;
  if (image.data_ch_num > TROV_INK_NUM_MAX) return Fail(OUTRANGE, msg::kImageChNumAbove20, i, image.data_ch_num);
  if (image.data_ch_num < 1) return Fail(OUTRANGE, msg::kImageChNumBelow1, i, image.data_ch_num);
  if (image.p_data_ch_code == nullptr) return Fail(NOT_SUPPORT, msg::kImageChCodeNull, i);
  for (int32_t k = 0; k < image.data_ch_num; ++k) {
    const int32_t code = image.p_data_ch_code[k];
    if (!Contains(limits.support_input_data_ch, code)) return Fail(NOT_SUPPORT, msg::kImageChCodeUnsupported, i);
    // Compares with the codes before it, so {4, 5, 4} fails at the third one. The count is already
    // limited, which keeps the double loop short.
    for (int32_t j = 0; j < k; ++j)
      if (image.p_data_ch_code[j] == code) return Fail(NOT_SUPPORT, msg::kImageChCodeTwice, i, code);
  }
  if (image.image_res_x < 1) return Fail(OUTRANGE, msg::kImageResX, i, image.image_res_x);
  if (image.image_res_y < 1) return Fail(OUTRANGE, msg::kImageResY, i, image.image_res_y);
  if (image.image_size_x < 1) return Fail(OUTRANGE, msg::kImageSizeX, i, image.image_size_x);
  if (image.image_size_y < 1) return Fail(OUTRANGE, msg::kImageSizeY, i, image.image_size_y);
  const int32_t step = image.bytes_for_next_pixel;
  if (step == 0) return Fail(OUTRANGE, msg::kImagePixelZero, i, step);
  // Negative steps are accepted for halftone-direct data alone; the next test sets how low they
  // may go.
  if (step < 0 && image.data_type != TROV_HALFTONE_DIRECT) return Fail(OUTRANGE, msg::kImagePixelNegative, i, step);
  if (step < TROV_HALFTONE_2BIT_PER_PIXEL) return Fail(OUTRANGE, msg::kImagePixelBelow2Bit, i, step);
  if (!ResolutionSupported(image))
    return Fail(OUTRANGE, msg::kImageResolution, i, image.image_res_x, image.image_res_y);
  if (Contains(limits.support_input_data_type, image.data_type)) {
    // Types from support_input_data_type must come before those from second_data_type: first,
    // first, second passes, and first, second, first fails at index 2. A type in both lists counts
    // as the first kind.
    if (*secondKindSeen) return Fail(NOT_SUPPORT, msg::kImageTypeOrder, i);
  } else if (Contains(limits.second_data_type, image.data_type)) {
    *secondKindSeen = true;
  } else {
    return Fail(NOT_SUPPORT, msg::kImageTypeUnsupported, i);
  }
  if (spoolType_ == 2 && image.data_type == TROV_HALFTONE_DIRECT) return NOT_SUPPORT;
  if (!Contains(limits.support_input_data_ch_num, image.data_ch_num))
    return Fail(NOT_SUPPORT, msg::kImageChNumUnsupported, i);
  return TROV_OK;
}

// Measures the images against one reference, the first that is not of type kDataPrinterResX.
// Images of that type have the printer's horizontal resolution, so their width is compared after
// conversion; the others must match the reference exactly.
TrovResult CPRTInfoSet::CheckImageConsistency(int32_t n, const IMAGE_INFO* p_images) {
  constexpr TrovResult OUTRANGE = TROV_ERR_PARAM_OUTRANGE;
  int32_t printerResX = 0;
  if (TrovResult result = ReadValue(paramid::KXIDS32_PRT_RES_X, &printerResX); result != TROV_OK)
    return Fail(result, msg::kPrinterResXCantGet);
  int32_t r = 0;
  while (r < n && p_images[r].data_type == kDataPrinterResX) ++r;
  // When the page has no other type, image 0 serves as the reference.
  if (r == n) r = 0;
  const IMAGE_INFO& ref = p_images[r];
  for (int32_t i = 0; i < n; ++i) {
    if (i == r) continue;
    const IMAGE_INFO& image = p_images[i];
    if (image.data_type == kDataPrinterResX) {
      if (image.image_res_x != printerResX)
        return Fail(OUTRANGE, msg::kPrinterResX, printerResX, i, image.image_res_x);
      if (image.image_res_y != ref.image_res_y)
        return Fail(OUTRANGE, msg::kType7ResY, r, ref.image_res_y, i, image.image_res_y);
      // 64 bits: the width times a printer resolution overflows 32.
      const int64_t width = int64_t{ref.image_size_x} * printerResX / ref.image_res_x;
      // A reference 1001 pixels wide at 720 gives 500 at a printer resolution of 360, as the
      // division drops the fraction. CheckImage has refused resolutions below 1, so the divisor is
      // not zero. A width too large for the message is shown as -1.
      if (width != image.image_size_x)
        return Fail(OUTRANGE, msg::kType7SizeX, r, FitsInt32(width) ? static_cast<int32_t>(width) : -1, i,
                    image.image_size_x);
      continue;
    }
    if (image.image_res_x != ref.image_res_x)
      return Fail(OUTRANGE, msg::kSameResX, r, ref.image_res_x, i, image.image_res_x);
    if (image.image_res_y != ref.image_res_y)
      return Fail(OUTRANGE, msg::kSameResY, r, ref.image_res_y, i, image.image_res_y);
    if (image.image_size_x != ref.image_size_x)
      return Fail(OUTRANGE, msg::kSameSizeX, r, ref.image_size_x, i, image.image_size_x);
    if (image.image_size_y != ref.image_size_y)
      return Fail(OUTRANGE, msg::kSameSizeY, r, ref.image_size_y, i, image.image_size_y);
  }
  return TROV_OK;
}

// Writes the expanded codes of image i into imageCodes and their number into images. carriesAll is
// only ever set to true, so the caller has to start it at false.
TrovResult CPRTInfoSet::StoreImageCodes(int32_t i, const IMAGE_INFO& image, bool* carriesAll) {
  constexpr TrovResult NOT_SUPPORT = TROV_ERR_PARAM_NOT_SUPPORT;
  CodeList& out = imageCodes[static_cast<size_t>(i)];
  int32_t n = 0;
  // There is no bounds test here: the lists passed in are at most five codes long and must fit the
  // row.
  auto put = [&](std::initializer_list<int32_t> codes) {
    for (int32_t code : codes) out[static_cast<size_t>(n++)] = code;
  };
  const int32_t first = image.p_data_ch_code[0];
  switch (image.data_type) {
    case kDataRgb: case -kDataRgb:
      if (image.data_ch_num != 1 || first != kChRgb)
        return Fail(NOT_SUPPORT, msg::kStoreRgb, i, image.data_ch_num, first);
      // The single group code turns into four channel codes, so data_ch_num grows from 1 to 4.
      put({0, 1, 2, 3});
      break;
    case kDataCmyk: case -kDataCmyk:
      if (image.data_ch_num != 1 || (first != kChCmyk && first != kChCmykPlusOne))
        return Fail(NOT_SUPPORT, msg::kStoreCmyk, i, image.data_ch_num, first);
      if (first == kChCmyk) put({4, 5, 6, 7});
      else put({4, 5, 6, 7, 3});
      break;
    case kDataInkDirect: case -kDataInkDirect: case TROV_HALFTONE_DIRECT: {
      if (image.data_ch_num > TROV_INK_NUM_MAX) return Fail(NOT_SUPPORT, msg::kStoreInkDirectNum, i, image.data_ch_num);
      // Group codes may expand past the list: counted before anything is written.
      int64_t total = 0;
      // This pass also refuses unknown codes, so the writing pass below can take whatever is not a
      // group for a single ink. A group of 6 inks plus one single code counts as 7.
      for (int32_t k = 0; k < image.data_ch_num; ++k) {
        const int32_t code = image.p_data_ch_code[k];
        if (code == kInkAll) total += inksetAllSrc.Size();
        else if (code == kInkColor) total += inksetColorSrc.Size();
        else if (code == kInkTintedWhite) total += inksetTintedWhite.Size();
        else if (code >= kInkCodeFirst && code <= kInkCodeLast) total += 1;
        else return Fail(NOT_SUPPORT, msg::kStoreInkDirectCode, i, code);
      }
      if (total > TROV_INK_NUM_MAX)
        return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kStoreInkDirectExpanded, i, static_cast<int32_t>(total));
      auto putSet = [&](const InkSet& set) {
        for (int32_t k = 0; k < set.Size(); ++k) out[static_cast<size_t>(n++)] = set.codes[static_cast<size_t>(k)];
      };
      for (int32_t k = 0; k < image.data_ch_num; ++k) {
        const int32_t code = image.p_data_ch_code[k];
        if (code == kInkAll) {
          // The whole source set has just been written, which spares StoreImages its search for
          // missing inks.
          putSet(inksetAllSrc);
          *carriesAll = true;
        } else if (code == kInkColor) {
          putSet(inksetColorSrc);
        } else if (code == kInkTintedWhite) {
          putSet(inksetTintedWhite);
        } else {
          out[static_cast<size_t>(n++)] = code;
        }
      }
      break;
    }
    case -kDataMono:
    case kDataMono:
      if (image.data_type == -kDataMono && first == kChColorConvertChannel)
        return Fail(NOT_SUPPORT, msg::kStoreMono16Group, i, first);
      if (image.data_ch_num != 1) return Fail(NOT_SUPPORT, msg::kStoreMonoNum, i, image.data_ch_num);
      // A mono image has one channel, so a code that stands for several cannot describe it.
      if (first == kInkAll || first == kInkColor || first == kInkTintedWhite || first == kChRgb || first == kChCmyk)
        return Fail(NOT_SUPPORT, msg::kStoreMonoGroup, i, first);
      put({first});
      // Notes the image's index for later use; StoreImages resets the counter before its first
      // image.
      if (first == kChMonoListed) ch18Images[static_cast<size_t>(ch18ImageNum++)] = i;
      break;
    default:
      return Fail(NOT_SUPPORT, msg::kStoreTypeUnknown, i, image.data_type);
  }
  // This is the number of codes after expansion, and StoreImages uses it as the end of its search.
  images[static_cast<size_t>(i)].data_ch_num = n;
  return TROV_OK;
}

// Expects the page to have passed CheckImages, which also sized the tables. It expands the codes,
// copies or thins the dimensions, and lets ApplyPageHeight adjust the finished copies.
TrovResult CPRTInfoSet::StoreImages(int32_t n, const IMAGE_INFO* p_images) {
  // Cleared first, so that a page refused midway does not leave the flag of an earlier page
  // behind.
  WriteValue(paramid::kImageCarriesAllInks, 0);
  ch18ImageNum = 0;
  bool pageCarriesAll = false;
  for (int32_t i = 0; i < n; ++i) {
    const IMAGE_INFO& image = p_images[i];
    bool carriesAll = false;
    if (TrovResult result = StoreImageCodes(i, image, &carriesAll); result != TROV_OK) return result;
    IMAGE_INFO& copy = images[static_cast<size_t>(i)];
    const CodeList& codes = imageCodes[static_cast<size_t>(i)];
    copy.image_res_x = image.image_res_x;
    copy.image_res_y = image.image_res_y;
    copy.data_type = image.data_type;
    // Ink amount mode looks at every factor-th pixel: the step grows and the size shrinks.
    // Skipping 1 pixel with a step of 4 gives a factor of 2 and a step of 8.
    if (inkAmountOn != 0) {
      const int64_t factor = int64_t{inkAmountSkipPixel} + 1;
      const int64_t step = factor * image.bytes_for_next_pixel;
      if (!FitsInt32(step))
        return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kStoreSizeTooLarge, i, image.bytes_for_next_pixel, inkAmountSkipPixel);
      // Adding 0.9999 before truncating counts a partial last step as a whole one: with a factor
      // of 2, 1001 pixels become 501 and 1000 become 500.
      copy.image_size_x = static_cast<int32_t>(std::trunc(image.image_size_x / static_cast<double>(factor) + 0.9999));
      copy.image_size_y = static_cast<int32_t>(std::trunc(image.image_size_y / static_cast<double>(factor) + 0.9999));
      copy.bytes_for_next_pixel = static_cast<int32_t>(step);
    } else {
      copy.image_size_x = image.image_size_x;
      copy.image_size_y = image.image_size_y;
      copy.bytes_for_next_pixel = image.bytes_for_next_pixel;
    }
    // Inks listed one by one can also cover the whole source set, so each is looked up. The search
    // ends at data_ch_num because the rest of the row does not belong to this image.
    if (!carriesAll) {
      carriesAll = true;
      for (int32_t k = 0; k < inksetAllSrc.Size(); ++k)
        if (std::find(codes.begin(), codes.begin() + copy.data_ch_num, inksetAllSrc.codes[static_cast<size_t>(k)]) ==
            codes.begin() + copy.data_ch_num)
          carriesAll = false;
    }
    // One image has to carry the full set by itself; inks divided between two images do not count.
    pageCarriesAll = pageCarriesAll || carriesAll;
  }
  // Must be set before ApplyPageHeight, which loops up to imageNum.
  imageNum = n;
  if (pageCarriesAll) WriteValue(paramid::kImageCarriesAllInks, 1);
  return ApplyPageHeight();
}

// Replaces the height of the stored images by one computed from four store values. Unless those
// are non-zero and the second equals 2, the heights stay and extraPageLines is 0.
TrovResult CPRTInfoSet::ApplyPageHeight() {
  extraPageLines = 0;
  int32_t v839 = 0, v840 = 0, v843 = 0, v844 = 0;
  if (!HasNonZero(paramid::kPageHeightIds[0], &v839) || !HasNonZero(paramid::kPageHeightIds[1], &v840) ||
      !HasNonZero(paramid::kPageHeightIds[2], &v843) || !HasNonZero(paramid::kPageHeightIds[3], &v844) || v840 != 2)
    return TROV_OK;
  const IMAGE_INFO& first = images[0];
  // The division is done first, in whole numbers: a resolution of 720 with v844 at 10 and v843 at
  // 300 gives 72 * 300 = 21600. HasNonZero has already ruled out a zero divisor.
  const int64_t height = int64_t{first.image_res_y / v844} * v843;
  const int64_t extra = height - first.image_size_y;
  // The height is 0 when v844 is larger than the resolution, and that is refused like a negative
  // one.
  if (height < 1 || !FitsInt32(height) || !FitsInt32(extra))
    return Fail(TROV_ERR_PARAM_OUTRANGE, msg::kPageHeightTooLarge, static_cast<long long>(height));
  // Holds the difference to the first image's old height, so it must be computed before the loop
  // overwrites that height. 21600 against 21000 gives 600; a page shorter than the image gives a
  // negative number.
  extraPageLines = static_cast<int32_t>(extra);
  for (int32_t i = 0; i < imageNum; ++i) images[static_cast<size_t>(i)].image_size_y = static_cast<int32_t>(height);
  return TROV_OK;
}

} // namespace pipeline
