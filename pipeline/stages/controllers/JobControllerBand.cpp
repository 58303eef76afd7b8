// The job controller's band path: sampling, the area and image tables, 16-bit dithering, gap
// feeding and the hand-over from the halftone stage to the output stage.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "CPRTInfoSet.h"
#include "JobController.h"

namespace pipeline {

namespace {

bool AnyClipUnset(const TROV_RECT& clip) {
  return clip.left == kNoClip || clip.top == kNoClip || clip.right == kNoClip || clip.bottom == kNoClip;
}

} // namespace

// Builds the controller's own copy of the band, then thins it when the page asks for skipped
// pixels. Each bitmap gets its own table of plane pointers, so the later moves and the 16-bit
// conversion never write into the caller's table. Without sampling it returns true whatever the
// areas hold.
bool JobController::PrepareBand(int32_t areaNum, const AreaInfo* areas, int32_t bitmapNum,
                                const BandBmpInfo2* bitmaps, const IMAGE_INFO* images, int32_t imageNum) {
  areas_.assign(areas, areas + areaNum);
  bitmaps_.assign(bitmaps, bitmaps + bitmapNum);
  channels_.resize(static_cast<size_t>(bitmapNum));
  for (int32_t i = 0; i < bitmapNum; ++i) {
    // A bitmap with no image record beside it counts as having zero channels and gets a table with
    // one null pointer, so pp_bits still points at a valid entry.
    const int32_t n = i < imageNum ? std::clamp(images[i].data_ch_num, 0, kStageInkMax) : 0;
    std::vector<uint8_t*>& table = channels_[static_cast<size_t>(i)];
    table.assign(static_cast<size_t>(std::max(n, 1)), nullptr);
    if (bitmaps[i].pp_bits != nullptr) std::copy(bitmaps[i].pp_bits, bitmaps[i].pp_bits + n, table.begin());
    bitmaps_[static_cast<size_t>(i)].pp_bits = table.data();
  }
  const int32_t k = records_ != nullptr && records_->inkAmountOn != 0 ? records_->inkAmountSkipPixel : 0;
  if (k <= 0) return true;
  const int64_t step = static_cast<int64_t>(k) + 1;
  // Rounds up to the first sampled index at or after x: with step 3, 6 gives 2 and 7 gives 3.
  // Bands that share an edge get the same sampled edge, so they neither overlap nor leave a gap.
  auto D = [&](int32_t x) { return static_cast<int32_t>(std::trunc(static_cast<double>(x) / step + 0.9999)); };
  for (AreaInfo& area : areas_) {
    const TROV_RECT band = area.band_rect;
    area.band_rect = {D(band.left), D(band.top), D(band.right), D(band.bottom)};
    const TROV_RECT c = area.clip_rect;
    // The clip is relative to its band. One negative edge selects the whole sampled band;
    // otherwise the edges are made absolute, sampled and made relative again, so that they round
    // on the same grid as the band.
    if (c.left < 0 || c.top < 0 || c.right < 0 || c.bottom < 0) {
      area.clip_rect = {0, 0, area.band_rect.right - area.band_rect.left, area.band_rect.bottom - area.band_rect.top};
    } else {
      area.clip_rect = {D(c.left + band.left) - area.band_rect.left, D(c.top + band.top) - area.band_rect.top,
                        D(c.right + band.left) - area.band_rect.left, D(c.bottom + band.top) - area.band_rect.top};
    }
  }
  bool kept = false;
  for (int32_t i = 0; i < bitmapNum; ++i) {
    BandBmpInfo2& bitmap = bitmaps_[static_cast<size_t>(i)];
    const int32_t a = bitmap.area_info_index;
    if (a < 0 || a >= areaNum) continue;
    const TROV_RECT& original = areas[a].band_rect;
    const AreaInfo& sampled = areas_[static_cast<size_t>(a)];
    const int64_t pixelBytes = i < imageNum ? images[i].bytes_for_next_pixel : 0;
    // Moves the planes from the area's first pixel to its first sampled one: with step 3 and left
    // 7, the sampled left is 3, so the move is 3 * 3 - 7 = 2 pixels. It needs the line stride
    // before the multiplication below.
    const int64_t move = (sampled.band_rect.left * step - original.left) * pixelBytes +
                         (sampled.band_rect.top * step - original.top) * bitmap.bytes_for_next_line;
    bitmap.bytes_for_next_line = static_cast<int32_t>(bitmap.bytes_for_next_line * step);
    for (uint8_t*& plane : channels_[static_cast<size_t>(i)])
      if (plane != nullptr) plane += move;
    const TROV_RECT& b = sampled.band_rect;
    const TROV_RECT& c = sampled.clip_rect;
    // One bitmap whose area and clip both keep some size is enough to print the band; if none
    // does, BandOut returns success without touching the page position.
    if (b.right > b.left && b.bottom > b.top && c.right > c.left && c.bottom > c.top) kept = true;
  }
  return kept;
}

// Turns each image that CopyBandImages marked as 16-bit into interleaved 8-bit rows of full image
// width, so that call must come first. Bitmaps and image records are then rewritten to describe
// the new buffer.
TrovResult JobController::ConvertSixteenBit(int32_t imageNum, int32_t bitmapNum) {
  for (int32_t i = 0; i < imageNum && i < bitmapNum; ++i) {
    if (sixteenBit_[static_cast<size_t>(i)] == 0) continue;
    BandBmpInfo2& bitmap = bitmaps_[static_cast<size_t>(i)];
    const int32_t a = bitmap.area_info_index;
    if (a < 0 || a >= static_cast<int32_t>(areas_.size())) continue;
    const AreaInfo& area = areas_[static_cast<size_t>(a)];
    IMAGE_INFO& image = imageTable_[static_cast<size_t>(i)];
    const int64_t channels = std::clamp(image.data_ch_num, 1, kStageInkMax);
    const int64_t width = std::max(image.image_size_x, 0);
    const int64_t height = std::max(area.band_rect.bottom - area.band_rect.top, 0);
    const int64_t left = std::clamp<int64_t>(area.band_rect.left, 0, width);
    const int64_t right = std::clamp<int64_t>(area.band_rect.right, left, width);
    const int64_t pixelBytes = sixteenBitPixelBytes_[static_cast<size_t>(i)];
    if (bandBuffers_.size() <= static_cast<size_t>(i)) bandBuffers_.resize(static_cast<size_t>(i) + 1);
    std::vector<uint8_t>& buffer = bandBuffers_[static_cast<size_t>(i)];
    // Height x channels x width in 64 bits: a wide page overflows 32.
    const uint64_t need = static_cast<uint64_t>(height) * channels * width;
    try {
      // Buffers are kept from band to band and only grow, so the bytes in use must be cleared:
      // pixels outside the area and channels without a plane are not written below.
      if (buffer.size() < need) buffer.resize(need);
    } catch (const std::bad_alloc&) {
      return TROV_ERR_MEMORY;
    }
    std::memset(buffer.data(), 0, need);
    uint32_t& x = ditherStates_[static_cast<size_t>(i)];
    // Skipped rows use up their dither steps too, so the pattern depends on the position on the
    // page: a gap of 10 rows at width 1000 advances 10000 steps. This reads the bottom of the
    // previous band, which BandOut replaces only after the conversion.
    if (previousBottom_ < area.band_rect.top)
      x = AdvanceDither(x, static_cast<uint64_t>(area.band_rect.top - previousBottom_) * static_cast<uint64_t>(width));
    uint8_t** planes = bitmap.pp_bits;
    for (int64_t row = 0; row < height; ++row) {
      uint8_t* out = buffer.data() + row * width * channels;
      for (int64_t c = 0; c < width; ++c) {
        if (c >= left && c < right) {
          // The planes start at the area's left edge while c counts from the image's left edge,
          // hence c - left.
          const int64_t at = row * bitmap.bytes_for_next_line + (c - left) * pixelBytes;
          for (int64_t j = 0; j < channels; ++j) {
            if (planes[j] == nullptr) continue;
            uint16_t u = 0;
            std::memcpy(&u, planes[j] + at, sizeof u);
            // The top state byte t is a threshold from 0 to 255. For u = 32960 the sum is 32832 +
            // t, giving 128 below t = 192 and 129 from there on. Subtracting u / 256 keeps the
            // maximum in range: 65535 - 255 + 255 still gives 255.
            out[c * channels + j] = static_cast<uint8_t>((u + (x >> 24) - u / 256u) >> 8);
          }
        }
        // Advances once per pixel, also outside the area, and all channels of a pixel share the
        // threshold. This must match the width-based count used for skipped rows.
        x = x * 48828125u + 1u;
      }
    }
    // The channel pointers keep pointing at the area's first pixel, now in the 8-bit buffer.
    for (int64_t j = 0; j < channels; ++j)
      planes[j] = buffer.data() + left * channels + j;
    bitmap.bytes_for_next_line = static_cast<int32_t>(width * channels);
    image.bytes_for_next_pixel = static_cast<int32_t>(channels);
  }
  return TROV_OK;
}

TrovResult JobController::BandOut(int32_t areaNum, const AreaInfo* areas, int32_t bitmapNum,
                                  const BandBmpInfo2* bitmaps, int32_t imageNum, const IMAGE_INFO* images,
                                  int32_t convNum, int32_t) {
  if (areas == nullptr || bitmaps == nullptr || areaNum < 1 || bitmapNum < 0) return TROV_ERR_PARAM;
  if (images == nullptr) return TROV_ERR_PARAM;
  if (imageNum <= 0) return TROV_ERR_PARAM_OUTRANGE;
  try {
    if (!PrepareBand(areaNum, areas, bitmapNum, bitmaps, images, imageNum)) return TROV_OK;
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  for (AreaInfo& area : areas_) {
    // From here on clips are in page coordinates: a band top of 100 with a clip from 10 to 50
    // becomes 110 to 150. One unset edge makes the clip the whole band.
    if (AnyClipUnset(area.clip_rect)) {
      area.clip_rect = area.band_rect;
    } else {
      area.clip_rect.left += area.band_rect.left;
      area.clip_rect.right += area.band_rect.left;
      area.clip_rect.top += area.band_rect.top;
      area.clip_rect.bottom += area.band_rect.top;
    }
  }
  const int32_t P = previousBottom_;
  const int32_t T = areas_[0].clip_rect.top;
  // Only the first area decides whether the band follows on. After a bottom of 100, a top of 140
  // flushes and then feeds 100 to 140, while a top of 80 only flushes. The flush comes first so
  // that pending output precedes the feed.
  if (P != 0 && T != P) {
    if (TrovResult r = FlushPage(); r != TROV_OK) return r;
    if (T > P && output_ != nullptr)
      if (TrovResult r = output_->FeedLines(P, T); r != TROV_OK) return r | TROV_MODULE_OUTPUT;
  } else if (P == 0 && T > 0 && output_ != nullptr) {
    if (TrovResult r = output_->FeedLines(0, T); r != TROV_OK) return r | TROV_MODULE_OUTPUT;
  }
  if (TrovResult r = CopyBandImages(images, imageNum); r != TROV_OK) return r;
  if (TrovResult r = ConvertSixteenBit(imageNum, bitmapNum); r != TROV_OK) return r;
  // Set after the conversion, which still needs the old value, and before the stages run, so it
  // moves on even if one of them fails.
  previousBottom_ = areas_[0].clip_rect.bottom;
  BandBmpInfo2* bandBitmaps = bitmaps_.data();
  if (TrovResult r = LayerBand(areaNum, &bitmapNum, &bandBitmaps, &imageNum, &convNum); r != TROV_OK) return r;
  if (halftone_ == nullptr) return TROV_ERR_INTERNAL | TROV_MODULE_HALFTONE;
  int32_t produce = 1;
  // LayerBand may have refilled the image table and changed the bitmaps and counts, so the table's
  // address is taken only now.
  if (TrovResult r = halftone_->DetectEdgeAndPrepare(areaNum, areas_.data(), bitmapNum, bandBitmaps, imageNum,
                                                     imageTable_.data(), convNum, &produce, 0);
      r != TROV_OK)
    return r;
  if (produce == 1) {
    if (TrovResult r = halftone_->ProcessBand(); r != TROV_OK) return r | TROV_MODULE_HALFTONE;
    HalftoneBandResult& result = halftone_->GetBandResult();
    // A band may yield no lines; then nothing is handed over and a missing output stage is no
    // error.
    if (result.lineNum > 0) {
      if (output_ == nullptr) return TROV_ERR_INTERNAL | TROV_MODULE_OUTPUT;
      output_->AddBandArea(areas_[0]);
      if (TrovResult r = output_->OutputBand(result, halftone_->OutputInkCount(), halftone_->OutputInks(), 0);
          r != TROV_OK)
        return r | TROV_MODULE_OUTPUT;
    }
  }
  // Reached only when the whole band succeeded, unlike previousBottom_.
  lastBottom_ = areas_[0].clip_rect.bottom;
  return TROV_OK;
}

// The band's image records copied so that the stages may rewrite them: own channel code lists,
// and 16-bit images marked and described as 8-bit ones for the conversion that follows.
TrovResult JobController::CopyBandImages(const IMAGE_INFO* images, int32_t imageNum) {
  try {
    imageTable_.assign(images, images + imageNum);
    // Sized before any address is taken: the codes lie inside the vector's elements, so a later
    // reallocation would leave p_data_ch_code dangling.
    imageCodes_.resize(static_cast<size_t>(imageNum));
    sixteenBit_.assign(static_cast<size_t>(imageNum), 0);
    sixteenBitPixelBytes_.assign(static_cast<size_t>(imageNum), 0);
    // Grows but never shrinks or resets here, so known images carry their dither state into the
    // next band and new ones begin at kDitherStart.
    if (ditherStates_.size() < static_cast<size_t>(imageNum))
      ditherStates_.resize(static_cast<size_t>(imageNum), kDitherStart);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  for (int32_t i = 0; i < imageNum; ++i) {
    IMAGE_INFO& image = imageTable_[static_cast<size_t>(i)];
    auto& codes = imageCodes_[static_cast<size_t>(i)];
    const int32_t n = std::clamp(image.data_ch_num, 0, kStageInkMax);
    if (image.p_data_ch_code != nullptr) std::copy(image.p_data_ch_code, image.p_data_ch_code + n, codes.begin());
    image.p_data_ch_code = codes.data();
    // Types -4 to -1 become 4 to 1. The source pixel stride is saved first, because
    // ConvertSixteenBit needs it to walk the 16-bit data: three packed channels go from 6 bytes to
    // 3.
    if (image.data_type >= -4 && image.data_type <= -1) {
      sixteenBit_[static_cast<size_t>(i)] = 1;
      sixteenBitPixelBytes_[static_cast<size_t>(i)] = image.bytes_for_next_pixel;
      image.data_type = -image.data_type;
      image.bytes_for_next_pixel = image.data_ch_num;
    }
  }
  return TROV_OK;
}

} // namespace pipeline
