// The band operations: TROV_BandOut's conversion into per-channel pointers and the band body the
// three band exports share.
#include <algorithm>

#include "PipelineInstance.h"
#include "TrovMessages.h"
#include "TrovParamIds.h"

namespace pipeline {

namespace {

// The ink list that stands behind a group channel code, 0 for none.
int32_t GroupListId(int32_t code) {
  // A code without a list of its own gives 0, and BandOut then keeps the channel count stored with
  // the image.
  switch (code) {
    case kChRgb: return paramid::RGBSET_ALL;
    case kChCmyk: return paramid::CMYKSET_ALL;
    case kChCmykPlusOne: return paramid::kInksetCmykPlusOne;
    case kInkAll: return paramid::kInksetAllSrc;
    case kInkColor: return paramid::kInksetColorSrc;
    case kInkTintedWhite: return paramid::kInksetTintedWhiteSrc;
    default: return 0;
  }
}

// Clip edges count from the top of the band, and a negative edge means the band's own edge. A
// band_rect from 100 to 356 with both clip edges at -1 has height 256 and a clip of 0 to 256, so
// it is not empty, while a clip of 40 to 40 is. Left and right edges play no part.
bool EmptyArea(const AreaInfo& area) {
  const int32_t height = area.band_rect.bottom - area.band_rect.top;
  const int32_t clipBottom = area.clip_rect.bottom < 0 ? height : area.clip_rect.bottom;
  const int32_t clipTop = area.clip_rect.top < 0 ? 0 : area.clip_rect.top;
  return height <= 0 || clipBottom - clipTop <= 0;
}

} // namespace

// Both vectors are resized together and never shrink here. The request is clamped to 0 through
// 65536, so a negative count changes nothing. Growing bandChannels_ can move its arrays, so the
// pointers kept in bandTable_ have to be filled in after this call, as BandBody does.
void PipelineInstance::SizeBandTables(int64_t bitmaps) {
  const size_t wanted = static_cast<size_t>(std::clamp<int64_t>(bitmaps, 0, 1 << 16));
  if (bandTable_.size() < wanted) {
    bandTable_.resize(wanted);
    bandChannels_.resize(wanted);
  }
}

// Refreshes bandBmpLimit_, which BandBody compares with the bitmap count, so this has to run
// before BandBody. On either error the previous limit stays in place; a missing value fails
// without a message.
TrovResult PipelineInstance::ReadBandBmpLimit() {
  std::vector<int32_t> limit;
  ReadInts(paramid::kBandBmpInfoMax, limit);
  if (limit.empty()) return TROV_ERR_PARAM_OUTRANGE;
  if (limit.front() < 1) {
    MessageF(msg::kBandBmpNumAtLeast1, limit.front());
    return TROV_ERR_PARAM_OUTRANGE;
  }
  bandBmpLimit_ = limit.front();
  return TROV_OK;
}

TrovResult PipelineInstance::BandOut(int32_t areaNum, const AreaInfo* areas, int32_t bmpNum, const BandBmpInfo* bmps) {
  Mark("TROV_BandOut \t In");
  const CPRTInfoSet& page = CurrentPage();
  ClearText();
  if (TrovResult refused = order_.Check(kEventBand, 0); refused != TROV_OK) return refused;
  if (bmps == nullptr) {
    Message(msg::kBandOutBmpNull);
    return TROV_ERR_PARAM_NOT_SUPPORT;
  }
  // The count must match exactly here, while BandBody only sets an upper bound, because the loop
  // below pairs bitmap i with page.images[i].
  if (bmpNum != page.imageNum) {
    MessageF(msg::kBandBmpNum, page.imageNum, bmpNum);
    return TROV_ERR_PARAM_OUTRANGE;
  }
  // Sized before the loop because convertTable_ stores pointers into convertChannels_; a resize
  // between two entries could leave the earlier ones dangling.
  if (convertTable_.size() < static_cast<size_t>(bmpNum)) {
    convertTable_.resize(static_cast<size_t>(bmpNum));
    convertChannels_.resize(static_cast<size_t>(bmpNum));
  }
  std::vector<int32_t> skip;
  ReadInts(paramid::KXIDS32_J_INKAMOUNT_SKIP_PIXEL, skip);
  // Zero unless the page has inkAmountOn set and the parameter holds a value, so the pixel size
  // below is then used undivided.
  const int32_t skipPixels = page.inkAmountOn != 0 && !skip.empty() ? skip.front() : 0;
  for (int32_t i = 0; i < bmpNum; ++i) {
    const BandBmpInfo& in = bmps[i];
    if (in.p_bits == nullptr) {
      Message(msg::kBandOutBitsNull);
      return TROV_ERR_PARAM_NOT_SUPPORT;
    }
    const IMAGE_INFO& image = page.images[static_cast<size_t>(i)];
    int32_t n = image.data_ch_num;
    // A lone group code stands for a whole ink list, so the length of that list replaces the count
    // of 1. If kChCmyk names a list of four inks, n becomes 4 and four pointers are built from one
    // p_bits.
    if (n == 1 && image.p_data_ch_code != nullptr) {
      if (const int32_t list = GroupListId(image.p_data_ch_code[0]); list != 0) {
        std::vector<int32_t> inks;
        if (TrovResult result = ReadInts(list, inks); result != TROV_OK) return result;
        n = static_cast<int32_t>(inks.size());
      }
    }
    // The band body copies the stored image's channel count of pointers: fewer would be read past.
    if (n < 1 || n > kChannelPointersPerBitmap || n < image.data_ch_num) {
      MessageF(msg::kBandOutChannels, i, n, image.data_ch_num);
      return TROV_ERR_PARAM_OUTRANGE;
    }
    // The stored pixel step is divided by the skip count plus one to get the step of a single
    // pixel: 8 bytes with a skip of 1 gives 4.
    int64_t pixelSize = image.bytes_for_next_pixel;
    if (skipPixels > 0) pixelSize /= static_cast<int64_t>(skipPixels) + 1;
    auto& channels = convertChannels_[static_cast<size_t>(i)];
    channels.fill(nullptr);
    // Channels share the pixel evenly, and multiplying before dividing keeps the fractions: 8
    // bytes over 4 channels gives offsets 0, 2, 4 and 6. Slots from n upward stay null from the
    // fill above.
    for (int32_t c = 0; c < n; ++c) channels[static_cast<size_t>(c)] = in.p_bits + (c * pixelSize) / n;
    convertTable_[static_cast<size_t>(i)] = {channels.data(), in.bytes_for_next_line, in.area_info_index};
  }
  if (TrovResult result = ReadBandBmpLimit(); result != TROV_OK) return result;
  // The converted table drives the band, and the caller's own bitmaps go along only for the trace.
  // The last band argument is fixed at 0 because this call has no such parameter.
  const TrovResult result = BandBody(areaNum, areas, bmpNum, convertTable_.data(), 0, bmps);
  if (result == TROV_OK) Mark("TROV_BandOut \t Out");
  return result;
}

TrovResult PipelineInstance::BandOut2(int32_t areaNum, const AreaInfo* areas, int32_t bmpNum, const BandBmpInfo2* bmps,
                                      int32_t lastBand) {
  Mark("TROV_BandOut \t In");
  ClearText();
  if (TrovResult refused = order_.Check(kEventBand, 0); refused != TROV_OK) return refused;
  if (TrovResult result = ReadBandBmpLimit(); result != TROV_OK) return result;
  const TrovResult result = BandBody(areaNum, areas, bmpNum, bmps, lastBand, nullptr, true);
  if (result == TROV_OK) Mark("TROV_BandOut \t Out");
  return result;
}

TrovResult PipelineInstance::HtBandOut(int32_t areaNum, const AreaInfo* areas, int32_t bmpNum, const BandBmpInfo2* bmps,
                                       int32_t lastBand) {
  ClearText();
  if (TrovResult refused = order_.Check(kEventBand, 0); refused != TROV_OK) return refused;
  // A fixed limit of 1 replaces the parameter read by the other two band calls; BandBody still
  // adds the page's cccImageNum to it.
  bandBmpLimit_ = 1;
  return BandBody(areaNum, areas, bmpNum, bmps, lastBand);
}

// Expects bandBmpLimit_ to have been set by the calling method. Arguments are checked before
// anything is copied, then the page set checks the copied table, and the controller comes last.
// The order check runs again here although the callers have made it.
TrovResult PipelineInstance::BandBody(int32_t areaNum, const AreaInfo* areas, int32_t bmpNum, const BandBmpInfo2* bmps,
                                      int32_t lastBand, const BandBmpInfo* interleaved, bool perChannelData) {
  ClearText();
  if (TrovResult refused = order_.Check(kEventBand, 0); refused != TROV_OK) return refused;
  if (areas == nullptr) {
    Message(msg::kBandAreaNull);
    return TROV_ERR_PARAM_NOT_SUPPORT;
  }
  if (bmps == nullptr) {
    Message(msg::kBandBmpNull);
    return TROV_ERR_PARAM_NOT_SUPPORT;
  }
  std::vector<int32_t> areaLimit;
  ReadInts(paramid::support_area_info_max, areaLimit);
  if (areaLimit.empty()) return TROV_ERR_PARAM;
  areaLimit_ = areaLimit.front();
  if (areaLimit_ < 1) {
    MessageF(msg::kAreaNumAtLeast1, areaLimit_);
    return TROV_ERR_PARAM_OUTRANGE;
  }
  if (areaNum > areaLimit_) {
    MessageF(msg::kAreaNumAtMost, areaNum, areaLimit_);
    return TROV_ERR_PARAM_OUTRANGE;
  }
  if (areaNum < 1) {
    MessageF(msg::kAreaNumAtLeast1, areaNum);
    return TROV_ERR_PARAM_OUTRANGE;
  }
  const CPRTInfoSet& page = CurrentPage();
  // The page's cccImageNum raises the limit: with a limit of 1 and a cccImageNum of 2, three
  // bitmaps pass and four are refused. The sum is 64-bit so that it cannot overflow.
  if (static_cast<int64_t>(bmpNum) > static_cast<int64_t>(bandBmpLimit_) + page.cccImageNum) {
    MessageF(msg::kBandBmpNumAtMost, bmpNum, bandBmpLimit_);
    return TROV_ERR_PARAM_OUTRANGE;
  }
  if (bmpNum < 1) {
    MessageF(msg::kBandBmpNumAtLeast1, bmpNum);
    return TROV_ERR_PARAM_OUTRANGE;
  }
  for (int32_t i = 0; i < bmpNum; ++i) {
    if (bmps[i].bytes_for_next_line < 1) {
      MessageF(msg::kBandBmpLineBytes, i, bmps[i].bytes_for_next_line);
      return TROV_ERR_PARAM_OUTRANGE;
    }
  }
  // The table grows to what the limits admitted; only bitmaps paired with a stored image have
  // channels to copy, and never more than the image stores.
  SizeBandTables(bmpNum);
  for (int32_t i = 0; i < bmpNum; ++i) {
    auto& channels = bandChannels_[static_cast<size_t>(i)];
    channels.fill(nullptr);
    // Bitmaps beyond the stored images get a row of null pointers, since no channel count is known
    // for them.
    const bool paired = i < page.imageNum && bmps[i].pp_bits != nullptr;
    if (paired) {
      const int32_t n = std::clamp(page.images[static_cast<size_t>(i)].data_ch_num, 0, kChannelPointersPerBitmap);
      std::copy_n(bmps[i].pp_bits, n, channels.begin());
    }
    // A null pp_bits stays null instead of becoming a pointer to a row of nulls, so later code can
    // still tell the two apart.
    bandTable_[static_cast<size_t>(i)] = {bmps[i].pp_bits == nullptr ? nullptr : channels.data(),
                                          bmps[i].bytes_for_next_line, bmps[i].area_info_index};
  }
  JobControllerInterface* controller = Controller();
  if (controller == nullptr) {
    Message(msg::kJobCtrlNull);
    return TROV_ERR_INTERNAL;
  }
  // SetBandInfo receives the address of both pointers, so the steps after it use checkedAreas and
  // checkedBmps, while the trace gets the caller's arrays.
  AreaInfo* checkedAreas = const_cast<AreaInfo*>(areas);
  BandBmpInfo2* checkedBmps = bandTable_.data();
  if (TrovResult result = pageSet_.SetBandInfo(areaNum, &checkedAreas, bmpNum, &checkedBmps); result != TROV_OK) {
    Message(pageSet_.Message());
    return result;
  }
  if (interleaved != nullptr)
    trace_.BandData(areaNum, areas, bmpNum, interleaved);
  else if (perChannelData)
    trace_.BandData2(areaNum, areas, bmpNum, bmps, page.imageNum, page.images.data());
  // One empty area ends the whole call with TROV_OK: the controller sees none of the areas, and
  // the band is not reported to order_ as done.
  for (int32_t a = 0; a < areaNum; ++a)
    if (EmptyArea(checkedAreas[a])) return TROV_OK;
  const TrovResult result = controller->BandOut(areaNum, checkedAreas, bmpNum, checkedBmps, page.imageNum,
                                                page.images.data(), page.convNum, lastBand);
  // The first Check, with 0, asks whether the call is allowed; this one, with 1, reports it as
  // done and so follows success only.
  if (result == TROV_OK) order_.Check(kEventBand, 1);
  return result;
}

} // namespace pipeline
