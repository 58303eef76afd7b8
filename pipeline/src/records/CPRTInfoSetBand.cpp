// SetBandInfo: a band's areas and bitmaps checked against the stored page, copied and moved by
// the page's extra lines.
#include <algorithm>
#include <limits>
#include <new>

#include "CPRTInfoSet.h"
#include "TrovMessages.h"

namespace pipeline {

namespace {

constexpr TrovResult OUTRANGE = TROV_ERR_PARAM_OUTRANGE;
constexpr TrovResult NOT_SUPPORT = TROV_ERR_PARAM_NOT_SUPPORT;

// One edge equal to kNoClip is enough to mark the whole rectangle as unclipped, whatever the other
// three hold.
bool AnyNoClip(const TROV_RECT& r) {
  return r.left == kNoClip || r.top == kNoClip || r.right == kNoClip || r.bottom == kNoClip;
}

// Band edges are shifted in 64 bits and tested here before they are narrowed back to int32_t.
bool FitsInt32(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

} // namespace

// Tests each band rectangle against the stored image at the same position, so the caller must
// already have limited area_info_num to imageNum. Right and bottom are exclusive: an image 1000
// lines high accepts top 900 with bottom 1000, a band of 100 lines.
TrovResult CPRTInfoSet::CheckAreas(int32_t area_info_num, const AreaInfo* p_areas) {
  for (int32_t i = 0; i < area_info_num; ++i) {
    const TROV_RECT& r = p_areas[i].band_rect;
    const IMAGE_INFO& image = images[static_cast<size_t>(i)];
    if (r.left < 0) return Fail(OUTRANGE, msg::kBandLeft, i, r.left);
    if (r.top < 0) return Fail(OUTRANGE, msg::kBandTop, i, r.top);
    if (r.right < 1) return Fail(OUTRANGE, msg::kBandRight, i, r.right);
    if (r.bottom < 1) return Fail(OUTRANGE, msg::kBandBottom, i, r.bottom);
    // Equality passes here and is caught later: with image_size_x 1000 and left 1000, right can be
    // at most 1000, so the width check sees 0 and refuses.
    if (image.image_size_x < r.left) return Fail(OUTRANGE, msg::kBandImageLeft, i, image.image_size_x, r.left);
    if (image.image_size_y < r.top) return Fail(OUTRANGE, msg::kBandImageTop, i, image.image_size_y, r.top);
    if (image.image_size_x < r.right) return Fail(OUTRANGE, msg::kBandImageRight, i, image.image_size_x, r.right);
    if (image.image_size_y < r.bottom) return Fail(OUTRANGE, msg::kBandImageBottom, i, image.image_size_y, r.bottom);
    // The sign checks above have to come first; with left at least 0 and right at least 1 the
    // subtraction cannot overflow.
    if (r.right - r.left < 1) return Fail(OUTRANGE, msg::kBandWidth, i, r.right, r.left);
    if (r.bottom - r.top < 1) return Fail(OUTRANGE, msg::kBandHeight, i, r.bottom, r.top);
    // Area 0 sets the height that every other area of the band must share; widths may differ.
    const TROV_RECT& first = p_areas[0].band_rect;
    if (r.bottom - r.top != first.bottom - first.top)
      return Fail(OUTRANGE, msg::kBandHeightDiffers, 0, first.bottom - first.top, i, r.bottom - r.top);
  }
  return TROV_OK;
}

// Clip edges are relative to their own band rectangle, not to the image, so they are compared with
// the band's width and height. This relies on CheckAreas having run, which guarantees that both
// are at least 1.
TrovResult CPRTInfoSet::CheckClips(int32_t area_info_num, const AreaInfo* p_areas) {
  // The count is tested first so that an empty list is not read. Area 0 decides for the whole
  // band: if it is unclipped, no clip rectangle is checked.
  if (area_info_num < 1 || AnyNoClip(p_areas[0].clip_rect)) return TROV_OK;
  const TROV_RECT& firstClip = p_areas[0].clip_rect;
  for (int32_t i = 0; i < area_info_num; ++i) {
    const TROV_RECT& c = p_areas[i].clip_rect;
    const int32_t bandWidth = p_areas[i].band_rect.right - p_areas[i].band_rect.left;
    const int32_t bandHeight = p_areas[i].band_rect.bottom - p_areas[i].band_rect.top;
    if (c.left < 0) return Fail(OUTRANGE, msg::kClipLeft, i, c.left);
    if (c.top < 0) return Fail(OUTRANGE, msg::kClipTop, i, c.top);
    if (c.right < 1) return Fail(OUTRANGE, msg::kClipRight, i, c.right);
    if (c.bottom < 1) return Fail(OUTRANGE, msg::kClipBottom, i, c.bottom);
    if (bandWidth < c.left) return Fail(OUTRANGE, msg::kClipBandLeft, i, bandWidth, c.left);
    if (bandWidth < c.right) return Fail(OUTRANGE, msg::kClipBandRight, i, bandWidth, c.right);
    if (bandHeight < c.top) return Fail(OUTRANGE, msg::kClipBandTop, i, bandHeight, c.top);
    if (bandHeight < c.bottom) return Fail(OUTRANGE, msg::kClipBandBottom, i, bandHeight, c.bottom);
    if (c.right - c.left < 1) return Fail(OUTRANGE, msg::kClipWidth, i, c.left, c.right);
    if (c.bottom - c.top < 1) return Fail(OUTRANGE, msg::kClipHeight, i, c.top, c.bottom);
    // Clip heights must match area 0's as well, because one band advances by the same number of
    // lines in all its areas.
    if (c.bottom - c.top != firstClip.bottom - firstClip.top)
      return Fail(OUTRANGE, msg::kClipHeightDiffers, 0, firstClip.bottom - firstClip.top, i, c.bottom - c.top);
  }
  return TROV_OK;
}

// Refuses a band before SetBandInfo changes any stored record. The order matters: the counts are
// settled first, because the later loops use them to index the images and the caller's arrays.
TrovResult CPRTInfoSet::CheckBandRecords(int32_t area_info_num, const AreaInfo* p_areas, int32_t bandbmp_info_num,
                                         const BandBmpInfo2* p_bmps) {
  // An empty type list would leave no image to count, so the band is refused at once, without a
  // message.
  if (limits.support_input_data_type.empty()) return TROV_ERR_PARAM;
  if (p_areas == nullptr) return Fail(NOT_SUPPORT, msg::kBandAreaNull);
  if (p_bmps == nullptr) return Fail(NOT_SUPPORT, msg::kBandBmpNull);
  if (imageNum < 1) return Fail(NOT_SUPPORT, msg::kBandImageNull);
  // Counts the stored images whose data type is listed; exactly that many bitmaps must arrive.
  // With three images of which two have listed types, n is 2 and a count of 3 is refused.
  int32_t n = 0;
  for (int32_t i = 0; i < imageNum; ++i)
    if (std::find(limits.support_input_data_type.begin(), limits.support_input_data_type.end(),
                  images[static_cast<size_t>(i)].data_type) != limits.support_input_data_type.end())
      ++n;
  if (n != bandbmp_info_num)
    return Fail(OUTRANGE, n == imageNum ? msg::kBandBmpNum : msg::kBandBmpNumSupported, n, bandbmp_info_num);
  // Fewer areas than bitmaps is allowed, since several bitmaps can name one area. The upper bound
  // keeps both images[i] in CheckAreas and p_bmps[i] in the next loop within range.
  if (n < area_info_num) return Fail(OUTRANGE, msg::kBandAreaNum, n, area_info_num);
  if (area_info_num < 0) return Fail(OUTRANGE, msg::kBandAreaNumBelow0, area_info_num);
  if (TrovResult result = CheckAreas(area_info_num, p_areas); result != TROV_OK) return result;
  if (TrovResult result = CheckClips(area_info_num, p_areas); result != TROV_OK) return result;
  for (int32_t i = 0; i < area_info_num; ++i) {
    const int32_t index = p_bmps[i].area_info_index;
    if (index < 0) return Fail(OUTRANGE, msg::kBandAreaIndexBelow0, i, index);
    if (index >= area_info_num) return Fail(OUTRANGE, msg::kBandAreaIndexAboveNum, i, index, area_info_num);
  }
  for (int32_t i = 0; i < bandbmp_info_num; ++i) {
    const BandBmpInfo2& bmp = p_bmps[i];
    if (bmp.pp_bits == nullptr) return Fail(NOT_SUPPORT, msg::kBandBitsNull, i);
    // The line stride must be positive because SetBandInfo multiplies it by the skipped lines to
    // move the channel pointers forward.
    if (bmp.bytes_for_next_line < 1) return Fail(OUTRANGE, msg::kBandLineBytes, i, bmp.bytes_for_next_line);
    if (bmp.area_info_index < 0) return Fail(OUTRANGE, msg::kBandAreaIndexBelow0, i, bmp.area_info_index);
    if (bmp.area_info_index >= area_info_num)
      return Fail(OUTRANGE, msg::kBandAreaIndexAboveNum, i, bmp.area_info_index, area_info_num);
  }
  return TROV_OK;
}

// Both pointer arguments are read on entry and written only at the very end, so a refused band
// leaves the caller's pointers as they were. Only the records and channel pointer lists are
// copied; the pixels stay in the caller's buffers, which must outlive the use of the band.
TrovResult CPRTInfoSet::SetBandInfo(int32_t area_info_num, AreaInfo** pp_area_info, int32_t bandbmp_info_num,
                                    BandBmpInfo2** pp_bandbmp_info) {
  if (pp_area_info == nullptr || pp_bandbmp_info == nullptr) return TROV_ERR_PARAM;
  const AreaInfo* p_areas = *pp_area_info;
  const BandBmpInfo2* p_bmps = *pp_bandbmp_info;
  if (TrovResult result = CheckBandRecords(area_info_num, p_areas, bandbmp_info_num, p_bmps); result != TROV_OK)
    return result;

  try {
    if (areas.size() < static_cast<size_t>(area_info_num)) areas.resize(static_cast<size_t>(area_info_num));
    if (bandBmps.size() < static_cast<size_t>(bandbmp_info_num)) bandBmps.resize(static_cast<size_t>(bandbmp_info_num));
    if (bandChannels.size() < static_cast<size_t>(bandbmp_info_num))
      bandChannels.resize(static_cast<size_t>(bandbmp_info_num));
    // Each list gets one slot per channel of the image at the bitmap's position, and its size
    // later decides how many pointers are read from pp_bits.
    for (int32_t i = 0; i < bandbmp_info_num; ++i)
      bandChannels[static_cast<size_t>(i)].resize(static_cast<size_t>(images[static_cast<size_t>(i)].data_ch_num));
  } catch (const std::bad_alloc&) {
    return Fail(TROV_ERR_MEMORY, msg::kBandMemory);
  }
  // Set only after all tables have grown, so a failed allocation keeps the previous counts.
  areaNum = area_info_num;
  bandBmpNum = bandbmp_info_num;

  // Lines above the page (extra lines below 0) are skipped: k per area, taken before any area is
  // moved, so that every bitmap naming an area advances by the same k.
  std::vector<int32_t> skipped(static_cast<size_t>(area_info_num), 0);
  // With extraPageLines -30, a band from 10 to 110 becomes -20 to 80. Its skipped count is 20, its
  // bitmaps start 20 lines later, a clip bottom of 100 becomes 80, and top is finally raised to 0.
  for (int32_t i = 0; i < area_info_num; ++i) {
    AreaInfo& copy = areas[static_cast<size_t>(i)];
    copy = p_areas[i];
    const int64_t top = int64_t{copy.band_rect.top} + extraPageLines;
    const int64_t bottom = int64_t{copy.band_rect.bottom} + extraPageLines;
    // A band moved wholly above the page would be stored with no lines, or fewer than none.
    if (!FitsInt32(top) || !FitsInt32(bottom) || bottom < 1)
      return Fail(OUTRANGE, msg::kBandShiftTooLarge, i, extraPageLines);
    copy.band_rect.top = static_cast<int32_t>(top);
    copy.band_rect.bottom = static_cast<int32_t>(bottom);
    // The negation cannot overflow: bottom is at least 1 here, which keeps the shift, and so top,
    // above the lowest int32_t.
    if (copy.band_rect.top < 0) skipped[static_cast<size_t>(i)] = -copy.band_rect.top;
  }
  std::vector<bool> named(static_cast<size_t>(area_info_num), false);
  for (int32_t i = 0; i < bandbmp_info_num; ++i) {
    BandBmpInfo2& copy = bandBmps[static_cast<size_t>(i)];
    std::vector<uint8_t*>& channels = bandChannels[static_cast<size_t>(i)];
    copy = p_bmps[i];
    std::copy(p_bmps[i].pp_bits, p_bmps[i].pp_bits + channels.size(), channels.begin());
    // The copied record still holds the caller's pp_bits, so it is redirected to the set's own
    // list; advancing the channels then leaves the caller's pointer array untouched.
    copy.pp_bits = channels.data();
    named[static_cast<size_t>(copy.area_info_index)] = true;
    const int64_t k = skipped[static_cast<size_t>(copy.area_info_index)];
    // A null channel stays null, so a stage can still tell that it is absent.
    if (k > 0)
      for (uint8_t*& channel : channels)
        if (channel != nullptr) channel += k * copy.bytes_for_next_line;
  }
  for (int32_t i = 0; i < area_info_num; ++i) {
    AreaInfo& copy = areas[static_cast<size_t>(i)];
    const int32_t k = skipped[static_cast<size_t>(i)];
    // The clip is measured from the band's top, which has lost k lines, so its bottom moves up by
    // k. Areas that no bitmap names keep their clip.
    if (k > 0 && named[static_cast<size_t>(i)] && copy.clip_rect.bottom > 0) copy.clip_rect.bottom -= k;
    if (copy.band_rect.top < 0) copy.band_rect.top = 0;
  }
  *pp_area_info = areas.data();
  *pp_bandbmp_info = bandBmps.data();
  return TROV_OK;
}

} // namespace pipeline
