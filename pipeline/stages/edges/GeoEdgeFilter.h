#pragma once
// The geometric edge filter: collects a page's ink-amount bands into one image, resamples it to
// the processing resolution, erodes it, blurs it with a Gaussian kernel on four workers and
// merges source and blurred pixels in a checkerboard at the print resolution. It also builds the
// image and conversion records the wrapped controller halftones the result with.
//
// Results: 0, 1 (out of memory), 2 (a scale factor below 1), 3 (a zero resolution in the
// records). Process runs on the controller's thread; only the blur forks workers, which share a
// row counter under a lock and write their own rows.
#include <array>
#include <cstdint>
#include <vector>

#include "EdgeImage.h"
#include "TrovBandRecords.h"
#include "TrovPageRecords.h"

namespace pipeline {

inline constexpr int32_t kGeoEdgeOutOfMemory = 1;
inline constexpr int32_t kGeoEdgeBadScale = 2;
inline constexpr int32_t kGeoEdgeBadResolution = 3;
inline constexpr int32_t kGeoEdgeBlurWorkers = 4;
inline constexpr int32_t kGeoEdgeModeSingle = 1;
inline constexpr int32_t kGeoEdgeModeStacked = 3;
inline constexpr int32_t kGeoEdgeMergeCopy = 1;
inline constexpr int32_t kGeoEdgeMergeChecker = 2;

// The blur kernel's size: k odd and at least 3 (an even size is lowered by 1).
int32_t GeoEdgeKernelRows(int32_t size);
// k rows by n columns, row-major, normalised to sum 1; f = 0.25 when n = 2k - 1, else 1.
std::vector<float> GeoEdgeKernel(int32_t k, int32_t n, float sigma);
// The source eroded into a padded image of n + width columns and k + height rows, margins
// filled by wrap-around. 0 or 1 (out of memory).
int32_t GeoEdgeErode(const EdgeImage &source, EdgeImage &padded, int32_t k, int32_t n);
// Rows [firstRow, endRow) of B from the padded image; the per-pixel sum runs over kernel rows,
// then columns, in f32, and is rounded by + 0.5. 0 or 1 (out of memory).
int32_t GeoEdgeBlurRows(const EdgeImage &padded, EdgeImage &blurred, const float *kernel, int32_t k, int32_t n,
                        int32_t firstRow, int32_t endRow);
// The whole of B on up to `workers` threads taking rows from a shared counter; when no worker
// can be started the rows are blurred on the calling thread. 0 or 1 (out of memory).
int32_t GeoEdgeBlur(const EdgeImage &padded, EdgeImage &blurred, const float *kernel, int32_t k, int32_t n,
                    int32_t workers = kGeoEdgeBlurWorkers);
// Pixel replication by (fx, fy) into a new image; 0, 1 or 2 (a factor below 1).
int32_t GeoEdgeReplicate(const EdgeImage &source, EdgeImage &target, int32_t fx, int32_t fy);
// Every a x b block of the result: its 2 x 2 cells hold source, blurred, blurred, source.
void GeoEdgeMerge(const EdgeImage &source, const EdgeImage &blurred, EdgeImage &result, int32_t a, int32_t b);

class GeoEdgeFilter {
public:
  GeoEdgeFilter() = default;
  GeoEdgeFilter(const GeoEdgeFilter &) = delete;
  GeoEdgeFilter &operator=(const GeoEdgeFilter &) = delete;

  // A null pointer leaves its field as it is, except stacked (null counts as 0). Returns the
  // mode; with mode 0 nothing else is stored.
  int32_t SetParameters(int32_t imageNum, const IMAGE_INFO *images, int32_t convNum, const TROV_CONVERT_INFO *convs,
                        const int32_t *stacked, const int32_t *mode, const int32_t *outResX, const int32_t *outResY,
                        const int32_t *procResX, const int32_t *procResY, const int32_t *printResX,
                        const int32_t *printResY);
  int32_t SetGeometricImageInfo(const IMAGE_INFO &image);
  int32_t SetGeometricConvertInfo(const TROV_CONVERT_INFO &conv);
  int32_t Process(const EdgeImage &source, EdgeImage &result, int32_t size, float sigma, int32_t mergeMode);

  // The inner controller's band function (TROV_BAND_FUNC form); user data is the page EdgeImage.
  // 0 refuses a band that does not fit the image or has a null plane.
  static int32_t CollectBand(void *userData, void **planes, int32_t inkNum, const int32_t *inkOrder, TROV_RECT *rect,
                             int32_t bitsPerPixel, int32_t bytesPerLine, int32_t layer);

  int32_t Mode() const { return mode_; }
  int32_t RecordCount() const { return recordCount_; }
  const IMAGE_INFO *GeometricImages() const { return recordCount_ > 0 ? imageInfo_.data() : nullptr; }
  const TROV_CONVERT_INFO *GeometricConverts() const { return convertCount_ > 0 ? convertInfo_.data() : nullptr; }
  int32_t PrintResX() const { return printResX_; }
  int32_t PrintResY() const { return printResY_; }
  int32_t ScaleX() const { return scaleX_; }
  int32_t ScaleY() const { return scaleY_; }
  const std::vector<int32_t> &ChannelCodes() const { return channelCodes_; }
  const std::vector<int32_t> &OutInkCodes() const { return outInkCodes_; }

private:
  int32_t kernelSize_ = 0;
  float sigma_ = 0.0f;
  int32_t mode_ = 0;
  std::vector<int32_t> channelCodes_;
  std::vector<int32_t> outInkCodes_;
  std::array<IMAGE_INFO, 2> imageInfo_{};
  int32_t recordCount_ = 0;
  std::array<std::vector<int32_t>, 2> imageCodes_;
  std::array<TROV_CONVERT_INFO, 2> convertInfo_{};
  int32_t convertCount_ = 0;
  std::array<std::vector<int32_t>, 2> convertCodes_;
  int32_t stacked_ = 0;
  int32_t procResX_ = 0, procResY_ = 0;
  int32_t printResX_ = 0, printResY_ = 0;
  int32_t outResX_ = 0, outResY_ = 0;
  int32_t scaleX_ = 0, scaleY_ = 0;
};

} // namespace pipeline
