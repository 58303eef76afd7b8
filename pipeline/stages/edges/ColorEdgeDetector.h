#pragma once
// Colour edge detection in front of the halftone call: every CMYK image of the page gets a fifth
// plane whose byte is 0x40 at an edge pixel (the edge plane, handed on as the attribute plane).
// A row is classified once the row below it has arrived, so each band is handed on one row later
// than it came and the page's last row leaves through DetectEdgeFlush. Images of other kinds are
// delayed the same way, unchanged.
//
// Used on the halftone stage's thread; DetectEdge forks up to 16 workers that write only the edge
// bytes of their own rows and read the window no one writes while they run.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "TrovBandRecords.h"
#include "TrovErrors.h"
#include "TrovPageRecords.h"

namespace pipeline {

class DiagnosticLog;

inline constexpr int32_t kColorEdgeCodeMax = 20;

struct EdgeImageState {
  int32_t active = 0;
  int32_t channels = 0;
  int32_t planes = 0;
  int32_t width = 0;
  int32_t newSegment = 1;
  int32_t keptRows = 0;
  int32_t lastBottom = -1;
  TROV_RECT band{};
  std::array<int32_t, kColorEdgeCodeMax> codes{4, 5, 6, 7, 3};
  std::vector<uint8_t> keptRowsBuffer;
  std::vector<uint8_t> window;
  std::vector<uint8_t *> planePointers;
  int32_t pixelStep = 1;
  int32_t outStep = 1;
  int32_t rowLength = 0;
  int64_t planeStride = 0;
  int32_t windowRows = 0;
  int32_t flushed = 0;
  int32_t index = 0;
  std::string cmykDump;
  std::string edgeDump;
};

class ColorEdgeDetector {
public:
  // Page start: copies the records; with at least one CMYK image *records is pointed at the
  // detector's copies, which describe the planes handed on. TROV_ERR_MEMORY, TROV_ERR_PARAM (a
  // CMYK image without 1..20 channels), else 0.
  TrovResult Setup(int32_t imageCount, const IMAGE_INFO **records, DiagnosticLog *log);
  // One band: areas, bitmaps and images are the stage's working copies, rewritten to the band
  // handed on; out gets the rows that can be halftoned now (top == bottom: none). workers is the
  // halftone thread count (below 1 counts as 1).
  TrovResult DetectEdge(AreaInfo *areas, int32_t areaNum, int32_t count, BandBmpInfo2 *bitmaps, IMAGE_INFO *images,
                        int32_t workers, TROV_RECT *out);
  // Page end: hands on the last row of every image as a one-row band.
  TrovResult DetectEdgeFlush(TROV_RECT *out, IMAGE_INFO *images, int32_t count, AreaInfo *area, BandBmpInfo2 *bitmaps);
  // Frees the page data; the detector is off until the next Setup.
  void Release();

  bool Active() const { return active_ != 0; }
  bool RowsPending() const;
  const IMAGE_INFO *Images() const { return imageInfo_.data(); }
  int32_t ImageCount() const { return static_cast<int32_t>(imageInfo_.size()); }

private:
  TrovResult InitImage(EdgeImageState &s, int32_t index, const IMAGE_INFO &image);
  TrovResult LoadBand(EdgeImageState &s, const AreaInfo *area, const BandBmpInfo2 *bitmap, bool flush);
  TrovResult Classify(int32_t workers, int32_t bandRows);
  TrovResult ClassifyRows(EdgeImageState &s, int32_t firstRow, int32_t endRow) const;
  void KeepRows(EdgeImageState &s);
  void HandOn(EdgeImageState &s, BandBmpInfo2 &bitmap, IMAGE_INFO &image);
  void Dump(const EdgeImageState &s) const;

  struct Share {
    ColorEdgeDetector *detector;
    int32_t firstBandRow;
    int32_t endBandRow;
    TrovResult result;
  };
  static uint32_t WorkerProc(void *argument);

  int32_t active_ = 0;
  std::vector<EdgeImageState> states_;
  std::vector<IMAGE_INFO> imageInfo_;
  int32_t firstWidth_ = 0;
  TROV_RECT bandRect_{};
  TROV_RECT clipRect_{};
  int32_t previousBottom_ = -1;
  int32_t newSegment_ = 1;
  int32_t keptRows_ = 0;
  int32_t flushed_ = 0;
  int32_t clipEndsInside_ = 0;
  std::vector<uint8_t> zeroRow_;
  DiagnosticLog *log_ = nullptr;
};

} // namespace pipeline
