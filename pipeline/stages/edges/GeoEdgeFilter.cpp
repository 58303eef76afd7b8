// The filter's parameters and records, the band collector and the page pass.
#include "GeoEdgeFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace pipeline {

namespace {

// Code lists longer than this are cut when they are copied.
constexpr int32_t kCodeMax = 20;

// A bounded copy of a record's code list.
std::vector<int32_t> CopyCodes(int32_t count, const int32_t *codes) {
  std::vector<int32_t> out;
  if (codes == nullptr || count <= 0)
    return out;
  // Just the first 20 codes of a longer list are kept, without an error; a null list or a count of
  // 0 or less gives an empty one.
  out.assign(codes, codes + std::min(count, kCodeMax));
  return out;
}

} // namespace

// Called twice by the controller side: the factory passes the resolutions and the mode, and the
// page set-up later passes just the records with nulls for the rest, which refreshes the code
// lists and keeps resolutions, mode and scale.
int32_t GeoEdgeFilter::SetParameters(int32_t imageNum, const IMAGE_INFO *images, int32_t convNum,
                                     const TROV_CONVERT_INFO *convs, const int32_t *stacked, const int32_t *mode,
                                     const int32_t *outResX, const int32_t *outResY, const int32_t *procResX,
                                     const int32_t *procResY, const int32_t *printResX, const int32_t *printResY) {
  stacked_ = stacked != nullptr ? *stacked : 0;
  if (mode != nullptr)
    mode_ = *mode;
  // The mode is stored before this test, so a mode kept from an earlier call also decides whether
  // the rest is read.
  if (mode_ == 0)
    return 0;
  if (outResX != nullptr)
    outResX_ = *outResX;
  if (outResY != nullptr)
    outResY_ = *outResY;
  if (procResX != nullptr)
    procResX_ = *procResX;
  if (procResY != nullptr)
    procResY_ = *procResY;
  if (printResX != nullptr)
    printResX_ = *printResX;
  if (printResY != nullptr)
    printResY_ = *printResY;
  const IMAGE_INFO *image = imageNum > 0 ? images : nullptr;
  if (procResX != nullptr && procResY != nullptr && image != nullptr && image->image_res_x != 0 &&
      image->image_res_y != 0) {
    // Whole-number replication factors from the image to the processing resolution: an image at
    // 300 with processing at 600 gives 2, equal resolutions give 1. The quotient is exact only
    // when the resolutions divide, which the factory tests beforehand. Both processing pointers
    // must be given, otherwise the earlier factors stay.
    scaleX_ = procResX_ / image->image_res_x;
    scaleY_ = procResY_ / image->image_res_y;
  }
  // When memory runs out the copy fails before the assignment, so the earlier list stays whole and
  // the mode is still returned.
  try {
    if (image != nullptr)
      channelCodes_ = CopyCodes(image->data_ch_num, image->p_data_ch_code);
    if (convNum > 0 && convs != nullptr)
      outInkCodes_ = CopyCodes(convs->out_ink_num, convs->p_out_ink_code);
  } catch (const std::bad_alloc &) {
  }
  return mode_;
}

int32_t GeoEdgeFilter::SetGeometricImageInfo(const IMAGE_INFO &image) {
  // Cleared first, so that after a failure GeometricImages() gives null rather than a half-built
  // record.
  recordCount_ = 0;
  if (outResX_ == 0 || outResY_ == 0)
    return kGeoEdgeBadResolution;
  IMAGE_INFO record = image;
  record.image_res_x = outResX_;
  record.image_res_y = outResY_;
  // Single mode feeds an enlarged page, so its size is recomputed. With output at 1200, processing
  // at 600, a scale of 2 and an image 1000 wide, x is (1200 / 600) * 1000 * 2 = 4000. In stacked
  // mode the record keeps the image's size.
  if (mode_ == kGeoEdgeModeSingle) {
    if (procResX_ == 0 || procResY_ == 0)
      return kGeoEdgeBadResolution;
    // Left to right in integers, as the sizes the controller later feeds are computed.
    const int64_t x = static_cast<int64_t>(outResX_ / procResX_) * image.image_size_x * scaleX_;
    const int64_t y = static_cast<int64_t>(outResY_ / procResY_) * image.image_size_y * scaleY_;
    // The products are formed in 64 bits and tested before they are narrowed to the record's
    // 32-bit fields.
    if (x < 0 || y < 0 || x > INT32_MAX || y > INT32_MAX)
      return kGeoEdgeBadResolution;
    record.image_size_x = static_cast<int32_t>(x);
    record.image_size_y = static_cast<int32_t>(y);
  }
  // Stacked mode sends the source and the blurred page as two images, so it needs two equal
  // records.
  const int32_t count = mode_ == kGeoEdgeModeStacked ? 2 : 1;
  try {
    for (int32_t i = 0; i < count; ++i) {
      const size_t s = static_cast<size_t>(i);
      imageCodes_[s] = CopyCodes(image.data_ch_num, image.p_data_ch_code);
      imageInfo_[s] = record;
      // The record must not keep the caller's code pointer; it points into the filter's own copy,
      // which lives until the next call replaces it. An empty list becomes null.
      imageInfo_[s].p_data_ch_code = imageCodes_[s].empty() ? nullptr : imageCodes_[s].data();
    }
  } catch (const std::bad_alloc &) {
    return kGeoEdgeOutOfMemory;
  }
  recordCount_ = count;
  return 0;
}

// SetGeometricImageInfo has to succeed first: one conversion record is made for each image record,
// and with none this returns 0 while GeometricConverts() stays null.
int32_t GeoEdgeFilter::SetGeometricConvertInfo(const TROV_CONVERT_INFO &conv) {
  if (mode_ == 0)
    return 0;
  convertCount_ = 0;
  try {
    for (int32_t i = 0; i < recordCount_; ++i) {
      const size_t s = static_cast<size_t>(i);
      convertCodes_[s] = CopyCodes(conv.out_ink_num, conv.p_out_ink_code);
      convertInfo_[s] = conv;
      // Ties conversion i to image i; the caller's own index would refer to its own image list.
      convertInfo_[s].image_index = i;
      convertInfo_[s].p_out_ink_code = convertCodes_[s].empty() ? nullptr : convertCodes_[s].data();
    }
  } catch (const std::bad_alloc &) {
    return kGeoEdgeOutOfMemory;
  }
  // Set last, so a failed copy leaves no records visible.
  convertCount_ = recordCount_;
  return 0;
}

int32_t GeoEdgeFilter::CollectBand(void *userData, void **planes, int32_t inkNum, const int32_t *inkOrder,
                                   TROV_RECT *rect, int32_t, int32_t bytesPerLine, int32_t) {
  auto *image = static_cast<EdgeImage *>(userData);
  // An image that has not been allocated, or has been released, refuses the band instead of being
  // written.
  if (image == nullptr || image->Empty() || planes == nullptr || inkOrder == nullptr || rect == nullptr)
    return 0;
  const TROV_RECT r = *rect;
  const int32_t ch = image->channels;
  for (int32_t i = 0; i < inkNum; ++i) {
    // Planes are matched by ink code, not by position. With image codes {3, 5} and an ink order of
    // {5, 3}, plane 0 goes to channel 1 and plane 1 to channel 0. An ink the image does not hold
    // is skipped and does not fail the band.
    const auto code = std::find(image->codes.begin(), image->codes.end(), inkOrder[i]);
    if (code == image->codes.end())
      continue;
    const int32_t j = static_cast<int32_t>(code - image->codes.begin());
    const auto *plane = static_cast<const uint8_t *>(planes[i]);
    // The band must lie inside the page image: its columns as well as its rows.
    if (plane == nullptr || r.bottom - r.top > image->height || image->height < r.bottom ||
        image->width < r.right - r.left || r.left < 0 || r.top < 0 || r.right > image->width || r.left > r.right ||
        r.top > r.bottom || bytesPerLine < 0)
      return 0;
    for (int32_t row = 0; row < r.bottom - r.top; ++row) {
      // Plane rows count from the top of the band, but columns count from the left edge of the
      // page, hence s[x] and not s[x - r.left]. The right and bottom edges of the rectangle are
      // exclusive.
      const uint8_t *s = plane + static_cast<int64_t>(row) * bytesPerLine;
      uint8_t *d = image->Row(r.top + row);
      for (int32_t x = r.left; x < r.right; ++x)
        d[static_cast<int64_t>(x) * ch + j] = s[x];
    }
  }
  return 1;
}

// Runs the stages in a fixed order: replicate to the processing resolution, erode into a padded
// image, blur back to the unpadded size, then copy or merge. Each stage takes its size from the
// one before, and the first failure is returned.
int32_t GeoEdgeFilter::Process(const EdgeImage &input, EdgeImage &result, int32_t size, float sigma,
                               int32_t mergeMode) {
  const int32_t k = GeoEdgeKernelRows(size);
  kernelSize_ = k;
  sigma_ = sigma;
  // A sigma of 0 (or none at all) makes no kernel; the weights would not be numbers.
  if (!(sigma > 0.0f) || !std::isfinite(sigma))
    return kGeoEdgeBadScale;
  // Unequal resolutions get a kernel about twice as wide as it is high: k = 5 gives n = 9.
  // GeoEdgeKernel recognises this width and halves the column distances.
  const int32_t n = input.resX == input.resY ? k : 2 * k - 1;
  EdgeImage scaled;
  const EdgeImage *source = &input;
  // With both factors at 1 or less the input is used directly and no copy is made; otherwise
  // source is moved on to the enlarged image, which later steps also merge from.
  if (scaleX_ > 1 || scaleY_ > 1) {
    if (scaleX_ < 1)
      return kGeoEdgeBadScale;
    if (int32_t r = GeoEdgeReplicate(input, scaled, scaleX_, scaleY_); r != 0)
      return r;
    source = &scaled;
  }
  EdgeImage padded, blurred;
  if (int32_t r = GeoEdgeErode(*source, padded, k, n); r != 0)
    return r;
  if (blurred.Allocate(source->resX, source->resY, source->width, source->height, source->channels,
                       source->codes.data()) != 0)
    return kGeoEdgeOutOfMemory;
  std::vector<float> kernel;
  try {
    kernel = GeoEdgeKernel(k, n, sigma);
  } catch (const std::bad_alloc &) {
    return kGeoEdgeOutOfMemory;
  }
  if (int32_t r = GeoEdgeBlur(padded, blurred, kernel.data(), k, n); r != 0)
    return r;
  // The padded image is no longer read, and giving it back here lowers the peak before the result
  // is allocated.
  padded.Release();
  if (mergeMode == kGeoEdgeMergeCopy)
    return GeoEdgeReplicate(blurred, result, 1, 1);
  if (procResX_ <= 0 || procResY_ <= 0)
    return kGeoEdgeBadResolution;
  // Print pixels per processing pixel on each axis; printing at 1200 from a processing resolution
  // of 600 gives blocks of 2. The result is allocated at exactly the size GeoEdgeMerge addresses
  // with these factors.
  const int32_t a = printResX_ / procResX_, b = printResY_ / procResY_;
  const int64_t w = static_cast<int64_t>(a) * source->width, h = static_cast<int64_t>(b) * source->height;
  const int64_t rx = static_cast<int64_t>(a) * source->resX, ry = static_cast<int64_t>(b) * source->resY;
  if (a < 0 || b < 0 || w > INT32_MAX || h > INT32_MAX || rx > INT32_MAX || ry > INT32_MAX)
    return kGeoEdgeBadScale;
  if (result.Allocate(static_cast<int32_t>(rx), static_cast<int32_t>(ry), static_cast<int32_t>(w),
                      static_cast<int32_t>(h), source->channels, source->codes.data()) != 0)
    return kGeoEdgeOutOfMemory;
  GeoEdgeMerge(*source, blurred, result, a, b);
  return 0;
}

} // namespace pipeline
