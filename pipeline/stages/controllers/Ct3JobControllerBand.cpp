// The spool-type-5 controller's band path: the area and image tables of the default, the planes
// interleaved into pixels, the dot-count halftoning and the hand-over of the band images.
#include <algorithm>
#include <cstring>
#include <new>

#include "Ct3JobController.h"
#include "Ct3OutputStage.h"
#include "StackedHalftoneStage.h"

namespace pipeline {

namespace {

// One unset edge is enough to make the whole rectangle count as unset, and BandOut then uses the
// full band instead.
bool AnyClipUnset(const TROV_RECT& clip) {
  return clip.left == kNoClip || clip.top == kNoClip || clip.right == kNoClip || clip.bottom == kNoClip;
}

} // namespace

// Works in three steps: choose an output position for each channel, size the buffer, then fill it
// by whole rows or sample by sample. Until built is set the image record is unchanged, so a caller
// that sees false can go on using the original planes.
TrovResult Ct3JobController::InterleavePlanes(const BandBmpInfo2& bitmap, IMAGE_INFO& image, int32_t bytesPerLine,
                                              int32_t rows, int32_t pixels, std::vector<uint8_t>& out,
                                              bool* built) const {
  *built = false;
  const int32_t type = image.data_type;
  // The clamp keeps k within the fixed position table.
  const int32_t channels = std::clamp(image.data_ch_num, 0, kStageInkMax);
  if (channels <= 1 || type == -1 || type == -2) return TROV_OK;
  // Other kinds are left as they come rather than sent as a blank band.
  if (type != 1 && type != 2 && type != 3 && type != -3) return TROV_OK;
  if (bitmap.pp_bits == nullptr || records_ == nullptr || rows <= 0 || pixels <= 0) return TROV_OK;
  // Type -3 carries two bytes a sample, the other accepted types one.
  const int64_t sample = type == -3 ? 2 : 1;
  int32_t outChannels = channels;
  std::array<int32_t, kStageInkMax> position{};
  for (int32_t k = 0; k < channels; ++k) position[static_cast<size_t>(k)] = k;
  if (type == 3 || type == -3) {
    // Without spot colour the output has one slot per reference ink. For reference codes 10, 20,
    // 30, 40 and image codes 30, 10 the positions are 2 and 0, and slots 1 and 3 stay zero. A code
    // outside the list gets -1 and its plane is skipped.
    const InkSet& reference = spotColour_ ? records_->inksetAllSrc : records_->inksetAllHtIn;
    outChannels = spotColour_ ? channels : std::min(reference.Size(), kStageInkMax);
    bool kept = true;
    for (int32_t k = 0; k < channels; ++k) {
      const int32_t at = image.p_data_ch_code != nullptr ? reference.IndexOf(image.p_data_ch_code[k]) : -1;
      position[static_cast<size_t>(k)] = at < outChannels ? at : -1;
      kept = kept && at == k;
    }
    // A 16-bit image whose channels already stand in reference order is left to its own planes; an
    // 8-bit one goes on to be packed.
    if (kept && type == -3) return TROV_OK;
    if (outChannels <= 0) return TROV_OK;
  }
  const size_t need = static_cast<size_t>(rows) * static_cast<size_t>(pixels) * static_cast<size_t>(outChannels) *
                      static_cast<size_t>(sample);
  const int64_t pixelBytes = image.bytes_for_next_pixel;
  const int64_t outPixel = outChannels * sample;
  // Planes that are the channels of one interleaved image, in their own order and with no bytes
  // between pixels, are that image's rows as they stand.
  bool interleaved = outChannels == channels && pixelBytes == outPixel && bitmap.pp_bits[0] != nullptr;
  for (int32_t k = 0; k < channels && interleaved; ++k)
    interleaved = position[static_cast<size_t>(k)] == k && bitmap.pp_bits[k] == bitmap.pp_bits[0] + k * sample;
  try {
    // The row copy fills the whole buffer, so zeroing would be wasted. The plane loop may skip
    // null or unmapped planes, and their samples have to read as zero.
    if (interleaved)
      out.resize(need); // every byte is written below
    else
      out.assign(need, 0);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  if (interleaved) {
    const auto rowBytes = static_cast<size_t>(pixels * outPixel);
    // The 64-bit row counter makes the line offsets 64-bit products, so a tall band with long
    // lines does not overflow them.
    for (int64_t y = 0; y < rows; ++y)
      std::memcpy(out.data() + static_cast<size_t>(y) * rowBytes, bitmap.pp_bits[0] + y * bytesPerLine, rowBytes);
    image.data_ch_num = outChannels;
    *built = true;
    return TROV_OK;
  }
  for (int32_t k = 0; k < channels; ++k) {
    const uint8_t* plane = bitmap.pp_bits[k];
    const int32_t at = position[static_cast<size_t>(k)];
    if (plane == nullptr || at < 0) continue;
    for (int64_t y = 0; y < rows; ++y) {
      const uint8_t* in = plane + y * bytesPerLine;
      // With 3 pixels a row, 4 bytes a pixel and position 2, row 1 starts at 1 * 3 * 4 + 2 = 14,
      // and the channel's next sample is at 18.
      uint8_t* line = out.data() + y * pixels * outPixel + at * sample;
      // A byte a sample is stored as such: a copy of a size known only at run time is a call.
      if (sample == 1) {
        for (int64_t x = 0; x < pixels; ++x) line[x * outPixel] = in[x * pixelBytes];
      } else {
        for (int64_t x = 0; x < pixels; ++x) std::memcpy(line + x * outPixel, in + x * pixelBytes, 2);
      }
    }
  }
  image.data_ch_num = outChannels;
  *built = true;
  return TROV_OK;
}

// Points the band tables at packed pixels wherever InterleavePlanes built some. The caller's image
// table is only read; the new channel count and pixel step go to imageTable_, which the later
// steps of BandOut use. An image with no bitmap or an invalid area index is passed over.
TrovResult Ct3JobController::InterleaveBand(int32_t imageNum, const IMAGE_INFO* images) {
  const int32_t bitmapNum = static_cast<int32_t>(bitmaps_.size());
  // Sized once before the loop, because growing it later could move the buffers out of step with
  // the tables being filled.
  ownBuffers_.resize(static_cast<size_t>(std::max(imageNum, 0)));
  for (int32_t i = 0; i < imageNum && i < bitmapNum; ++i) {
    BandBmpInfo2& bitmap = bitmaps_[static_cast<size_t>(i)];
    const int32_t a = bitmap.area_info_index;
    if (a < 0 || a >= static_cast<int32_t>(areas_.size())) continue;
    const TROV_RECT& band = areas_[static_cast<size_t>(a)].band_rect;
    const int32_t rows = std::max(band.bottom - band.top, 0);
    // The bitmap holds the area's columns only: no more pixels are read than it has.
    const int32_t pixels = std::min(std::max(images[i].image_size_x, 0), std::max(band.right - band.left, 0));
    // InterleavePlanes overwrites the channel count, so it gets a scratch record and the original
    // stays readable.
    IMAGE_INFO record = images[i];
    bool built = false;
    std::vector<uint8_t>& buffer = ownBuffers_[static_cast<size_t>(i)];
    if (TrovResult r = InterleavePlanes(bitmap, record, bitmap.bytes_for_next_line, rows, pixels, buffer, &built);
        r != TROV_OK)
      return r;
    if (!built) continue;
    const int32_t sample = images[i].data_type == -3 ? 2 : 1;
    const int32_t channels = record.data_ch_num;
    std::vector<uint8_t*>& planes = channels_[static_cast<size_t>(i)];
    // The pointers lead into ownBuffers_ and hold until FreeTemporaryBuffers; the buffer must not
    // be resized in between.
    planes.assign(static_cast<size_t>(channels), nullptr);
    for (int32_t j = 0; j < channels; ++j) planes[static_cast<size_t>(j)] = buffer.data() + j * sample;
    bitmap.pp_bits = planes.data();
    // Rows are packed without padding: 100 pixels of 4 channels at 2 bytes take 800 bytes.
    bitmap.bytes_for_next_line = pixels * channels * sample;
    IMAGE_INFO& copy = imageTable_[static_cast<size_t>(i)];
    copy.data_ch_num = channels;
    copy.bytes_for_next_pixel = channels * sample;
    // A 16-bit image is dithered to 8 bits from the interleaved samples.
    if (sixteenBit_[static_cast<size_t>(i)] != 0) {
      // Source and result steps differ: 4 channels are read 8 bytes apart and, once dithered, lie
      // 4 bytes apart.
      sixteenBitPixelBytes_[static_cast<size_t>(i)] = channels * sample;
      copy.bytes_for_next_pixel = channels;
    }
  }
  return TROV_OK;
}

// Ink-direct tones of the stacked stage, applied to a copy the controller owns.
TrovResult Ct3JobController::ToneInkDirect(int32_t imageNum) {
  auto* stacked = dynamic_cast<StackedHalftoneStage*>(halftone_.get());
  if (stacked == nullptr) return TROV_OK;
  const int32_t bitmapNum = static_cast<int32_t>(bitmaps_.size());
  for (int32_t i = 0; i < imageNum && i < bitmapNum; ++i) {
    BandBmpInfo2& bitmap = bitmaps_[static_cast<size_t>(i)];
    const int32_t a = bitmap.area_info_index;
    if (a < 0 || a >= static_cast<int32_t>(areas_.size()) || bitmap.pp_bits == nullptr || bitmap.pp_bits[0] == nullptr)
      continue;
    const TROV_RECT& band = areas_[static_cast<size_t>(a)].band_rect;
    const int32_t rows = std::max(band.bottom - band.top, 0);
    uint8_t* bits = bitmap.pp_bits[0];
    std::vector<uint8_t>& own = ownBuffers_[static_cast<size_t>(i)];
    const bool converted = i < static_cast<int32_t>(bandBuffers_.size()) && sixteenBit_[static_cast<size_t>(i)] != 0;
    // An interleaved or converted image already lies in controller memory and can be toned in
    // place. Any other still has its original bits, which must not be altered, so a single-plane
    // image is copied first and one with several planes is skipped.
    if (own.empty() && !converted) {
      if (channels_[static_cast<size_t>(i)].size() != 1) continue;
      const size_t bytes = static_cast<size_t>(rows) * static_cast<size_t>(std::max(bitmap.bytes_for_next_line, 0));
      try {
        own.assign(bits, bits + bytes);
      } catch (const std::bad_alloc&) {
        return TROV_ERR_MEMORY;
      }
      // The plane table must follow the copy, or the output stage would send the untoned bits.
      channels_[static_cast<size_t>(i)][0] = own.data();
      bits = own.data();
    }
    if (TrovResult r = stacked->ApplyInkDirectTone(bits, imageTable_[static_cast<size_t>(i)], bitmap.bytes_for_next_line,
                                                   rows);
        r != TROV_OK)
      return r | TROV_MODULE_HALFTONE;
  }
  return TROV_OK;
}

TrovResult Ct3JobController::CountBandDots(int32_t areaNum, int32_t bitmapNum, int32_t imageNum, int32_t convNum) {
  if (imageNum <= 0) return TROV_ERR_PARAM_OUTRANGE | TROV_MODULE_HALFTONE;
  // Preparation takes the band's tables and must come before ProcessBand, which is called without
  // arguments.
  if (TrovResult r = halftone_->DetectEdgeAndPrepare(areaNum, areas_.data(), bitmapNum, bitmaps_.data(), imageNum,
                                                     imageTable_.data(), convNum, nullptr, 0);
      r != TROV_OK)
    return r;
  if (TrovResult r = halftone_->ProcessBand(); r != TROV_OK) return r | TROV_MODULE_HALFTONE;
  HalftoneBandResult& result = halftone_->GetBandResult();
  if (result.lineNum <= 0) return TROV_OK;
  if (TrovResult r = output_->OutputBand(result, halftone_->OutputInkCount(), halftone_->OutputInks(), 0); r != TROV_OK)
    return r | TROV_MODULE_OUTPUT;
  return TROV_OK;
}

void Ct3JobController::FreeTemporaryBuffers() {
  // Swapping with an empty vector gives the memory back, which clear() would not; the outer table
  // keeps its length.
  for (std::vector<uint8_t>& buffer : ownBuffers_) std::vector<uint8_t>().swap(buffer);
}

TrovResult Ct3JobController::BandOut(int32_t areaNum, const AreaInfo* areas, int32_t bitmapNum,
                                     const BandBmpInfo2* bitmaps, int32_t imageNum, const IMAGE_INFO* images,
                                     int32_t convNum, int32_t) {
  if (areas == nullptr || bitmaps == nullptr || areaNum < 1 || bitmapNum < 0) return TROV_ERR_PARAM;
  if (images == nullptr) return TROV_ERR_PARAM;
  if (imageNum <= 0) return TROV_ERR_PARAM_OUTRANGE;
  try {
    // A false answer ends the call successfully with no output and leaves lastBottom_ as it was.
    if (!PrepareBand(areaNum, areas, bitmapNum, bitmaps, images, imageNum)) return TROV_OK;
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  // The base class can adopt any OutputStage, while the image hand-over below needs this
  // particular one.
  auto* output = dynamic_cast<Ct3OutputStage*>(output_.get());
  if (output == nullptr) return TROV_ERR_INTERNAL;
  // Clip rectangles arrive relative to their band and are moved to page coordinates: a clip from
  // 10 to 50 in a band whose left edge is 100 becomes 110 to 150.
  for (AreaInfo& area : areas_) {
    if (AnyClipUnset(area.clip_rect)) {
      area.clip_rect = area.band_rect;
    } else {
      area.clip_rect.left += area.band_rect.left;
      area.clip_rect.right += area.band_rect.left;
      area.clip_rect.top += area.band_rect.top;
      area.clip_rect.bottom += area.band_rect.top;
    }
  }
  // A band that does not start where the last one ended closes the run before it. After a bottom
  // of 300 a top of 400 flushes and a top of 300 does not; a last bottom of 0 also skips the
  // flush.
  if (lastBottom_ != 0 && lastBottom_ != areas_[0].clip_rect.top)
    if (TrovResult r = FlushPage(); r != TROV_OK) return r;
  if (TrovResult r = CopyBandImages(images, imageNum); r != TROV_OK) return r;
  // The order matters: conversion reads the pixel step set by interleaving, and toning must find
  // the final 8-bit samples. Each step runs only if the one before it succeeded.
  TrovResult result = InterleaveBand(imageNum, images);
  if (result == TROV_OK) result = ConvertSixteenBit(imageNum, bitmapNum);
  // Only the stacked stage tones ink-direct images; a normal stage leaves them as they are.
  if (result == TROV_OK) result = ToneInkDirect(imageNum);
  if (result == TROV_OK && output_->DotCountingEnabled()) {
    result = halftone_ != nullptr ? CountBandDots(areaNum, bitmapNum, imageNum, convNum)
                                  : TROV_ERR_INTERNAL | TROV_MODULE_HALFTONE;
  }
  if (result == TROV_OK) {
    output_->AddBandArea(areas_[0]);
    result = output->OutputPageImage(areaNum, areas_.data(), bitmapNum, bitmaps_.data(), imageNum, imageTable_.data());
  }
  // Reached on success and failure alike. The band tables still point into these buffers, so
  // nothing may read them after this until the next band has rebuilt them.
  FreeTemporaryBuffers();
  if (result != TROV_OK) return result;
  // Only a band that was output moves the position, so a failed one leaves the gap test unchanged.
  previousBottom_ = areas_[0].clip_rect.bottom;
  lastBottom_ = areas_[0].clip_rect.bottom;
  return TROV_OK;
}

} // namespace pipeline
