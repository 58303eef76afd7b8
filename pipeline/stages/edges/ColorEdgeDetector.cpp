/*
 * Keeps a window of rows per image so that pixels can be compared with the rows above and below
 * them across band borders. Setup decides whether the page needs this and sizes the buffers.
 * DetectEdge then joins kept and new rows in the window, writes the edge bytes, points the
 * caller's records into the window and saves the last two rows for the next call. DetectEdgeFlush
 * does the same for the held row, with zeros below it. The pointers handed on last no longer than
 * the window, which the next band or flush rebuilds.
 */
#include "ColorEdgeDetector.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "ColorEdgeKernel.h"
#include "DiagnosticLog.h"
#include "ThreadKit.h"
#include "platform/FileSystem.h"

namespace pipeline {

namespace {

constexpr int32_t kCmykChannels = 4;
constexpr int32_t kCmyk = 2;

bool IsSixteenBit(int32_t type) { return type == -1 || type == -2 || type == -3; }

// A step of 1 means a separate plane per channel; a larger step means channels interleaved in one
// buffer.
bool Planar(const EdgeImageState &s) { return s.pixelStep == 1; }

int32_t Margin(const EdgeImageState &s) { return s.active != 0 ? 1 : 0; }

// An active image has a zero column on both sides, so that its outermost pixels have a left and a
// right neighbour to read: a width of 100 gives 102 columns.
int32_t Columns(const EdgeImageState &s) { return s.width + 2 * Margin(s); }

int64_t KeptPlaneBytes(const EdgeImageState &s) { return 2 * static_cast<int64_t>(s.rowLength); }

int64_t KeptBytes(const EdgeImageState &s) { return Planar(s) ? KeptPlaneBytes(s) * s.planes : KeptPlaneBytes(s); }

// Planar images reach a plane by a whole plane stride, interleaved ones by a byte offset inside
// the pixel.
uint8_t *RowPtr(EdgeImageState &s, int32_t plane, int32_t windowRow) {
  return s.window.data() + (Planar(s) ? plane * s.planeStride : plane) + static_cast<int64_t>(windowRow) * s.rowLength;
}

const uint8_t *RowPtr(const EdgeImageState &s, int32_t plane, int32_t windowRow) {
  return s.window.data() + (Planar(s) ? plane * s.planeStride : plane) + static_cast<int64_t>(windowRow) * s.rowLength;
}

// Row r (0 or 1) of a plane in the kept-rows buffer; interleaved rows hold every plane.
uint8_t *KeptRow(EdgeImageState &s, int32_t plane, int32_t r) {
  return s.keptRowsBuffer.data() + (Planar(s) ? plane * KeptPlaneBytes(s) : 0) + static_cast<int64_t>(r) * s.rowLength;
}

TROV_RECT NonEmpty(const TROV_RECT &r) { return r.top < r.bottom && r.left < r.right ? r : TROV_RECT{0, 0, 0, 0}; }

} // namespace

bool ColorEdgeDetector::RowsPending() const {
  if (active_ == 0)
    return false;
  return std::any_of(states_.begin(), states_.end(), [](const EdgeImageState &s) { return s.keptRows > 0; });
}

void ColorEdgeDetector::Release() {
  active_ = 0;
  states_.clear();
  imageInfo_.clear();
  zeroRow_.clear();
  keptRows_ = 0;
  previousBottom_ = -1;
  flushed_ = 0;
  clipEndsInside_ = 0;
}

TrovResult ColorEdgeDetector::InitImage(EdgeImageState &s, int32_t index, const IMAGE_INFO &image) {
  s.index = index;
  s.channels = image.data_ch_num;
  s.width = image.image_size_x;
  // The codes array has kColorEdgeCodeMax entries, so a larger channel count would overrun the
  // copy below.
  if (s.channels < 0 || s.channels > kColorEdgeCodeMax || s.width < 0)
    return TROV_ERR_PARAM;
  s.pixelStep = image.bytes_for_next_pixel;
  if (IsSixteenBit(image.data_type)) {
    // The controller hands such images on as 8-bit pixels of one byte per channel.
    s.pixelStep = image.bytes_for_next_pixel / 2;
    // A halved step of 1 comes from separate 16-bit planes, which are read here as interleaved
    // bytes: 2 bytes and 4 channels give a step of 4.
    if (s.pixelStep == 1)
      s.pixelStep = image.data_ch_num;
  }
  s.pixelStep = std::max(s.pixelStep, 1);
  s.active = image.data_type == kCmyk || image.data_type == -kCmyk ? 1 : 0;
  if (s.active != 0) {
    if (s.channels < 1)
      return TROV_ERR_PARAM;
    s.planes = s.channels + 1;
    if (log_ != nullptr && log_->IsOn(kDiagColorEdgeData)) {
      const std::string prefix = log_->View().trace_prefix;
      // Opening the files with "wb" empties them once per page, because Dump appends to them band
      // after band.
      s.cmykDump = prefix + "EGDCT_CMYK_IMG" + std::to_string(index + 1) + ".raw";
      s.edgeDump = prefix + "EGDCT_EDGE_IMG" + std::to_string(index + 1) + ".raw";
      for (const std::string &path : {s.cmykDump, s.edgeDump})
        if (std::FILE *f = platform::OpenStreamNoFollow(path, "wb"))
          std::fclose(f);
    }
  } else {
    s.planes = s.channels;
    // Images of other kinds keep their own channel codes, while an active one uses the defaults of
    // EdgeImageState.
    s.codes.fill(0);
    if (image.p_data_ch_code != nullptr)
      std::copy(image.p_data_ch_code, image.p_data_ch_code + s.channels, s.codes.begin());
  }
  if (Planar(s)) {
    s.outStep = 1;
    s.rowLength = Columns(s);
  } else {
    // Room for the channels and the edge byte whatever the source's pixel step.
    s.outStep = std::max(s.pixelStep + s.active, s.planes);
    s.rowLength = Columns(s) * s.outStep;
  }
  try {
    s.keptRowsBuffer.assign(static_cast<size_t>(KeptBytes(s)), 0);
    s.planePointers.assign(static_cast<size_t>(s.planes), nullptr);
  } catch (const std::bad_alloc &) {
    return TROV_ERR_MEMORY;
  }
  return TROV_OK;
}

TrovResult ColorEdgeDetector::Setup(int32_t imageCount, const IMAGE_INFO **records, DiagnosticLog *log) {
  Release();
  log_ = log;
  if (imageCount <= 0)
    return TROV_OK;
  if (records == nullptr || *records == nullptr)
    return TROV_ERR_PARAM;
  try {
    states_.assign(static_cast<size_t>(imageCount), EdgeImageState{});
    imageInfo_.assign(*records, *records + imageCount);
  } catch (const std::bad_alloc &) {
    Release();
    return TROV_ERR_MEMORY;
  }
  bool any = false;
  int32_t longest = 0;
  for (int32_t j = 0; j < imageCount; ++j) {
    EdgeImageState &s = states_[static_cast<size_t>(j)];
    IMAGE_INFO &copy = imageInfo_[static_cast<size_t>(j)];
    if (TrovResult r = InitImage(s, j, copy); r != TROV_OK) {
      Release();
      return r;
    }
    // The record may change only now, after InitImage has read the source values from it. The code
    // pointer leads into states_, which must not be resized while the records are in use.
    copy.p_data_ch_code = s.codes.data();
    copy.data_ch_num = s.planes;
    // An interleaved pixel grows by the edge byte; a planar step of 1 stays as it is.
    if (s.active != 0 && copy.bytes_for_next_pixel > 1)
      ++copy.bytes_for_next_pixel;
    any = any || s.active != 0;
    longest = std::max(longest, s.rowLength);
  }
  // With no CMYK image on the page the detector switches itself off and leaves the caller's
  // records untouched.
  if (!any) {
    Release();
    return TROV_OK;
  }
  try {
    // This row stands in for missing channels and is read with the same step as real rows, so it
    // must be as long as the longest of them.
    zeroRow_.assign(static_cast<size_t>(longest), 0);
  } catch (const std::bad_alloc &) {
    Release();
    return TROV_ERR_MEMORY;
  }
  firstWidth_ = states_.front().width;
  active_ = 1;
  keptRows_ = 0;
  previousBottom_ = -1;
  *records = imageInfo_.data();
  return TROV_OK;
}

TrovResult ColorEdgeDetector::LoadBand(EdgeImageState &s, const AreaInfo *area, const BandBmpInfo2 *bitmap,
                                       bool flush) {
  int32_t bandRows = 0;
  if (flush) {
    s.band = {0, s.lastBottom, s.width, s.lastBottom};
  } else {
    s.band = area->band_rect;
    bandRows = s.band.bottom - s.band.top;
    if (bandRows < 0 || bitmap->pp_bits == nullptr)
      return TROV_ERR_PARAM;
    // A band continues the segment if it starts where the last one ended and no flush came
    // between. Otherwise a single row of zeros is put above it, so its first row is compared with
    // 0.
    const bool continues = s.band.top == s.lastBottom && s.flushed == 0;
    s.newSegment = continues ? 0 : 1;
    if (!continues) {
      s.keptRows = 1;
      std::fill(s.keptRowsBuffer.begin(), s.keptRowsBuffer.end(), 0);
    }
    s.flushed = 0;
  }
  // A first band of 8 rows gives 1 + 8 = 9 window rows, the next one 2 + 8 = 10, and a flush 2 + 0
  // + 1 = 3, where the extra row is the zero row below the last one.
  s.windowRows = s.keptRows + bandRows + (flush ? 1 : 0);
  const int64_t planeBytes = static_cast<int64_t>(s.rowLength) * s.windowRows;
  s.planeStride = Planar(s) ? planeBytes : 1;
  try {
    // The zero fill is needed: margins, columns outside the area and the flush row must read as 0,
    // and the kernel ORs its bit into the edge bytes without clearing them.
    s.window.assign(static_cast<size_t>(Planar(s) ? planeBytes * s.planes : planeBytes), 0);
  } catch (const std::bad_alloc &) {
    return TROV_ERR_MEMORY;
  }
  const int32_t rowPlanes = Planar(s) ? s.planes : 1;
  // Kept rows sit at the end of the two-row buffer, so one kept row is read from index 1 and two
  // from 0 and 1.
  for (int32_t w = 0; w < s.keptRows; ++w)
    for (int32_t p = 0; p < rowPlanes; ++p)
      std::memcpy(RowPtr(s, p, w), KeptRow(s, p, 2 - s.keptRows + w), static_cast<size_t>(s.rowLength));
  // A flush passes no area or bitmap, so it has to leave before they are read.
  if (flush || s.width == 0)
    return TROV_OK;
  // The bitmap holds only its area's columns: those land at their page columns, the rest stay 0.
  const int32_t left = area->band_rect.left;
  // With left at 100, the first source byte of a row belongs to page column 100 and lands in
  // window column 101 of an active image. A negative left skips the source columns that lie before
  // page column 0.
  const int32_t first = std::max(left, 0), end = std::min(area->band_rect.right, s.width);
  const int32_t margin = Margin(s);
  for (int32_t c = 0; c < s.channels; ++c) {
    // A null plane is accepted and leaves its channel at 0.
    const uint8_t *plane = bitmap->pp_bits[c];
    if (plane == nullptr)
      continue;
    for (int32_t b = 0; b < bandRows; ++b) {
      const uint8_t *src = plane + static_cast<int64_t>(b) * bitmap->bytes_for_next_line;
      uint8_t *dst = RowPtr(s, c, s.keptRows + b);
      for (int32_t x = first; x < end; ++x)
        dst[static_cast<int64_t>(x + margin) * s.outStep] = src[static_cast<int64_t>(x - left) * s.pixelStep];
    }
  }
  return TROV_OK;
}

TrovResult ColorEdgeDetector::ClassifyRows(EdgeImageState &s, int32_t firstRow, int32_t endRow) const {
  if (s.active == 0)
    return TROV_OK;
  // The first and last window rows lack a neighbour, so they serve as context and are not
  // classified. The clamp also lets callers pass ranges that run past either end.
  firstRow = std::max(firstRow, 1);
  endRow = std::min(endRow, s.windowRows - 1);
  for (int32_t w = firstRow; w < endRow; ++w) {
    const uint8_t *above[kCmykChannels];
    const uint8_t *row[kCmykChannels];
    const uint8_t *below[kCmykChannels];
    // A CMYK image of fewer than four channels reads 0 for the missing ones.
    for (int32_t c = 0; c < kCmykChannels; ++c) {
      const bool held = c < s.channels;
      above[c] = held ? RowPtr(s, c, w - 1) : zeroRow_.data();
      row[c] = held ? RowPtr(s, c, w) : zeroRow_.data();
      below[c] = held ? RowPtr(s, c, w + 1) : zeroRow_.data();
    }
    // The edge plane comes right after the source channels.
    uint8_t *edge = RowPtr(s, s.channels, w);
    if (ClassifyColorEdgeRow(above, row, below, s.outStep, edge, s.outStep, Columns(s)) != 0)
      return TROV_ERR_INTERNAL;
  }
  return TROV_OK;
}

uint32_t ColorEdgeDetector::WorkerProc(void *argument) {
  auto *share = static_cast<Share *>(argument);
  for (EdgeImageState &s : share->detector->states_) {
    // Band rows b..e shifted up by one row: the rows whose row below is in the window.
    const int32_t first = share->firstBandRow - 1 + s.keptRows;
    // With 32 band rows, 4 workers and 2 kept rows, the second share's band rows 8 to 16 become
    // window rows 9 to 17, end excluded. The kept count is read per image because the shift
    // depends on it.
    const int32_t end = share->endBandRow - 1 + s.keptRows;
    share->result = share->detector->ClassifyRows(s, first, end);
    if (share->result != TROV_OK)
      break;
  }
  return share->result;
}

TrovResult ColorEdgeDetector::Classify(int32_t workers, int32_t bandRows) {
  const int32_t n = std::clamp(workers, 1, kMaxJoinedThreads);
  const int32_t rows = bandRows / n;
  // Shares of fewer than two rows are not worth a thread and run on the caller's, for example 8
  // rows among 5 workers.
  if (rows < 2) {
    for (EdgeImageState &s : states_)
      if (TrovResult r = ClassifyRows(s, 1, s.windowRows - 1); r != TROV_OK)
        return r;
    return TROV_OK;
  }
  std::array<Share, kMaxJoinedThreads> shares{};
  std::array<ThreadDesc, kMaxJoinedThreads> threads;
  int started = 0;
  TrovResult result = TROV_OK;
  for (int32_t i = 0; i < n; ++i) {
    // The first share starts at the window's first classified row, the last ends at its last.
    shares[static_cast<size_t>(i)] = {this, i == 0 ? -bandRows : i * rows, i == n - 1 ? bandRows : (i + 1) * rows,
                                      TROV_OK};
    threads[static_cast<size_t>(i)].routine = WorkerProc;
    threads[static_cast<size_t>(i)].argument = &shares[static_cast<size_t>(i)];
    if (TrovResult r = StartThread(&threads[static_cast<size_t>(i)]); r != TROV_OK) {
      result = r;
      break;
    }
    ++started;
  }
  // Threads already started are joined even if a later start failed, because they still use the
  // local shares and the windows.
  if (started > 0) {
    JoinThreads(threads.data(), started);
    CloseThreads(threads.data(), started);
  }
  if (result != TROV_OK)
    return result;
  for (int32_t i = 0; i < n; ++i)
    if (shares[static_cast<size_t>(i)].result != TROV_OK)
      return shares[static_cast<size_t>(i)].result;
  return TROV_OK;
}

// Saves the last two window rows: the lower one still waits for the row below it, and the upper
// one is its neighbour above. If the window has a single row, the missing one is stored as zeros.
void ColorEdgeDetector::KeepRows(EdgeImageState &s) {
  const int32_t rowPlanes = Planar(s) ? s.planes : 1;
  for (int32_t r = 0; r < 2; ++r) {
    const int32_t w = s.windowRows - 2 + r;
    for (int32_t p = 0; p < rowPlanes; ++p) {
      uint8_t *kept = KeptRow(s, p, r);
      if (w < 0)
        std::memset(kept, 0, static_cast<size_t>(s.rowLength));
      else
        std::memcpy(kept, RowPtr(s, p, w), static_cast<size_t>(s.rowLength));
    }
  }
  s.keptRows = 2;
}

void ColorEdgeDetector::HandOn(EdgeImageState &s, BandBmpInfo2 &bitmap, IMAGE_INFO &image) {
  // Window row 0 is context for the row below it, so the rows handed on start at 1. The pointers
  // also skip the margin column, so the receiver sees page column 0 first.
  const int32_t first = s.windowRows >= 2 ? 1 : 0;
  for (int32_t p = 0; p < s.planes; ++p)
    s.planePointers[static_cast<size_t>(p)] = RowPtr(s, p, first) + static_cast<int64_t>(Margin(s)) * s.outStep;
  bitmap.pp_bits = s.planePointers.data();
  bitmap.bytes_for_next_line = s.rowLength;
  image.bytes_for_next_pixel = s.outStep;
  image.data_ch_num = s.planes;
  image.p_data_ch_code = s.codes.data();
  Dump(s);
}

void ColorEdgeDetector::Dump(const EdgeImageState &s) const {
  if (s.active == 0 || s.cmykDump.empty())
    return;
  std::FILE *cmyk = platform::OpenStreamNoFollow(s.cmykDump, "ab");
  std::FILE *edge = platform::OpenStreamNoFollow(s.edgeDump, "ab");
  std::vector<uint8_t> pixels(static_cast<size_t>(s.width) * kCmykChannels), edges(static_cast<size_t>(s.width));
  // These are the same rows that were just handed on, so the appended bands form one image without
  // the context rows.
  for (int32_t w = 1; w + 1 < s.windowRows; ++w) {
    for (int32_t x = 0; x < s.width; ++x) {
      const int64_t at = static_cast<int64_t>(x + 1) * s.outStep;
      for (int32_t c = 0; c < kCmykChannels; ++c)
        pixels[static_cast<size_t>(x * kCmykChannels + c)] = c < s.channels ? RowPtr(s, c, w)[at] : 0;
      edges[static_cast<size_t>(x)] = RowPtr(s, s.channels, w)[at];
    }
    if (cmyk != nullptr)
      std::fwrite(pixels.data(), 1, pixels.size(), cmyk);
    if (edge != nullptr)
      std::fwrite(edges.data(), 1, edges.size(), edge);
  }
  if (cmyk != nullptr)
    std::fclose(cmyk);
  if (edge != nullptr)
    std::fclose(edge);
}

TrovResult ColorEdgeDetector::DetectEdge(AreaInfo *areas, int32_t areaNum, int32_t count, BandBmpInfo2 *bitmaps,
                                         IMAGE_INFO *images, int32_t workers, TROV_RECT *out) {
  if (areas == nullptr || bitmaps == nullptr || images == nullptr || out == nullptr || areaNum < 1 ||
      count != static_cast<int32_t>(states_.size()))
    return TROV_ERR_PARAM;
  *out = {0, 0, 0, 0};
  // When the detector is off, states_ is empty, so the check above lets a call through to here
  // only with a count of 0.
  if (active_ == 0)
    return TROV_OK;
  // Indices are checked before the first LoadBand, so a bad one leaves windows and kept rows as
  // they were.
  for (int32_t j = 0; j < count; ++j)
    if (bitmaps[j].area_info_index < 0 || bitmaps[j].area_info_index >= areaNum)
      return TROV_ERR_PARAM;
  // This must be a copy, since the band rectangle of the first area is overwritten further down.
  const TROV_RECT incoming = areas[0].band_rect;
  for (int32_t j = 0; j < count; ++j) {
    EdgeImageState &s = states_[static_cast<size_t>(j)];
    if (TrovResult r = LoadBand(s, &areas[bitmaps[j].area_info_index], &bitmaps[j], false); r != TROV_OK)
      return r;
  }
  // Read before KeepRows sets the count to 2, because the output position depends on the rows this
  // window began with.
  const int32_t keptBefore = states_.front().keptRows;
  if (TrovResult r = Classify(workers, incoming.bottom - incoming.top); r != TROV_OK)
    return r;
  // A first band 0 to 8 has one zero row above it and is handed on as 0 to 7. The next band, 8 to
  // 16, has two kept rows: it starts at 8 - 2 + 1 = 7 and, with 10 window rows, ends at 7 + 8 =
  // 15.
  const int32_t outTop = incoming.top - keptBefore + 1;
  const int32_t outBottom = outTop + std::max(states_.front().windowRows - 2, 0);
  for (int32_t j = 0; j < count; ++j) {
    EdgeImageState &s = states_[static_cast<size_t>(j)];
    HandOn(s, bitmaps[j], images[j]);
    KeepRows(s);
    s.lastBottom = s.band.bottom;
  }
  // Each area describes the rows handed on, no wider than the narrowest image it carries.
  std::vector<int32_t> widths(static_cast<size_t>(areaNum), -1);
  for (int32_t j = 0; j < count; ++j) {
    int32_t &w = widths[static_cast<size_t>(bitmaps[j].area_info_index)];
    const int32_t own = states_[static_cast<size_t>(j)].width;
    w = w < 0 ? own : std::min(w, own);
  }
  // Saved before the loop replaces it with this band's value, which is for the next call.
  const bool endedBefore = clipEndsInside_ != 0;
  for (int32_t a = 0; a < areaNum; ++a) {
    AreaInfo &area = areas[a];
    // An area that no image refers to still has -1 and takes the first image's width.
    const int32_t width = widths[static_cast<size_t>(a)] >= 0 ? widths[static_cast<size_t>(a)] : firstWidth_;
    TROV_RECT &clip = area.clip_rect;
    if (a == 0)
      clipEndsInside_ = clip.bottom < incoming.bottom ? 1 : 0;
    // A top and bottom of 0 mean that no clip is set. A clip starting at the band's top is moved
    // up to take in the held row, unless the previous clip had ended before that row: band and
    // clip 8 to 16 both become 7 to 15.
    if (clip.top != 0 || clip.bottom != 0) {
      if (clip.top == incoming.top && !endedBefore)
        clip.top = outTop;
      clip.bottom = std::min(clip.bottom, outBottom);
    }
    // Left becomes 0 because LoadBand placed the pixels at their page columns.
    area.band_rect = {0, outTop, width, outBottom};
  }
  keptRows_ = 2;
  previousBottom_ = incoming.bottom;
  flushed_ = 0;
  const TROV_RECT &clip = areas[0].clip_rect;
  *out = NonEmpty(clip.top != 0 || clip.bottom != 0 ? clip : areas[0].band_rect);
  return TROV_OK;
}

TrovResult ColorEdgeDetector::DetectEdgeFlush(TROV_RECT *out, IMAGE_INFO *images, int32_t count, AreaInfo *area,
                                              BandBmpInfo2 *bitmaps) {
  if (out == nullptr || images == nullptr || area == nullptr || bitmaps == nullptr ||
      count != static_cast<int32_t>(states_.size()))
    return TROV_ERR_PARAM;
  *out = {0, 0, 0, 0};
  if (!RowsPending())
    return TROV_OK;
  for (int32_t j = 0; j < count; ++j) {
    EdgeImageState &s = states_[static_cast<size_t>(j)];
    if (s.keptRows == 0)
      continue;
    // With two kept rows the held row becomes window row 1 and is compared with the zero row
    // beneath it.
    if (TrovResult r = LoadBand(s, nullptr, nullptr, true); r != TROV_OK)
      return r;
    if (TrovResult r = ClassifyRows(s, 1, s.windowRows - 1); r != TROV_OK)
      return r;
    HandOn(s, bitmaps[j], images[j]);
    // The flush describes its rows in one area, so the index has to be 0 whatever the last band
    // used.
    bitmaps[j].area_info_index = 0;
    s.keptRows = 0;
    std::fill(s.keptRowsBuffer.begin(), s.keptRowsBuffer.end(), 0);
    // Closes the segment, so a later band starts afresh even if it begins at lastBottom.
    s.flushed = 1;
  }
  const int32_t pb = previousBottom_;
  // If the last band ended at 100, the flushed row is 99 to 100.
  area->band_rect = {0, pb - 1, firstWidth_, pb};
  // If the last clip ended above its band's bottom, the held row lies outside it: top then equals
  // bottom and out comes back empty.
  if (area->clip_rect.top == 0 && area->clip_rect.bottom == 0)
    area->clip_rect = {0, clipEndsInside_ != 0 ? pb : pb - 1, firstWidth_, pb};
  keptRows_ = 0;
  flushed_ = 1;
  *out = NonEmpty(area->clip_rect);
  return TROV_OK;
}

} // namespace pipeline
