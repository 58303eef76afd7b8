/*
 * Runs the steps of a white multi-layer page through the current builder and appends what they
 * produce to diagnostic files. Create picks the builder, StartPage hands it the page's records,
 * and BandOut then works on those records band by band; without a builder both steps just return
 * TROV_OK. Logging follows the builder's step, so the files show the records as the builder left
 * them. The steps share the log path made in Create and the page count kept by StartPage.
 */
#include "MultiLayerFilter.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "DiagnosticLog.h"
#include "MultiLayerBuilder.h"
#include "common/PageRecordDump.h"
#include "platform/FileSystem.h"

namespace pipeline {

namespace {

constexpr char kParamLogName[] = "WML_PARAM.log";

// Appends one formatted line; a file that cannot be opened is skipped.
void AppendLine(const char* path, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendLine(const char* path, const char* format, ...) {
  // The file is opened and closed again for each line, so the text has left the stream's buffer
  // before the next step runs.
  std::FILE* file = platform::OpenStreamNoFollow(path, "at+");
  if (file == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(file, format, args);
  va_end(args);
  std::fclose(file);
}

// Keeps the low 32 bits so that a pointer fits %X: 0x7F0012345678 is logged as 12345678, and two
// different addresses can look alike.
unsigned Low32(const void* pointer) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer)); }

} // namespace

MultiLayerFilter::~MultiLayerFilter() = default;

// The old builder goes first, so after an error HasBuilder is false. The page count is not reset
// here.
TrovResult MultiLayerFilter::Create(int32_t type, DiagnosticLog* log) {
  builder_.reset();
  log_ = log;
  paramLogPath_[0] = '\0';
  // A path cut at the buffer would name another file: no parameter log then.
  if (log_ != nullptr && log_->View().trace_prefix[0] != '\0' &&
      std::snprintf(paramLogPath_, sizeof paramLogPath_, "%s%s", log_->View().trace_prefix, kParamLogName) >=
          static_cast<int>(sizeof paramLogPath_))
    paramLogPath_[0] = '\0';
  if (type == 0) return TROV_OK;
  if (type != 1 && type != 2) return TROV_ERR_PARAM_NOT_SUPPORT;
  try {
    builder_ = std::make_unique<MultiLayerBuilder>(type);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  return TROV_OK;
}

// The incoming set is cleared too, so GetPageRecordSet returns null until the next StartPage. The
// log and the page count stay.
void MultiLayerFilter::Reset() {
  builder_.reset();
  incoming_ = nullptr;
}

bool MultiLayerFilter::LogOn(uint32_t category) const {
  return log_ != nullptr && log_->IsOn(category) && log_->View().trace_prefix[0] != '\0';
}

TrovResult MultiLayerFilter::StartPage(BASE_INFO** base, int32_t* imageNum, IMAGE_INFO** images, int32_t* convNum,
                                       TROV_CONVERT_INFO** convs, CPRTInfoSet* incoming, ParamStore* store) {
  incoming_ = incoming;
  // Counted even without a builder, so the page number in a mask file's name counts plain pages as
  // well as layered ones.
  ++page_;
  if (builder_ == nullptr) return TROV_OK;
  const TrovResult result = builder_->SetPage(base, imageNum, images, convNum, convs, incoming, store);
  if (LogOn(kDiagWhiteMultiLayerParam)) LogPage();
  // Only the top byte goes back to the caller: 0x81000012 becomes 0x81000000.
  return result & 0xFF000000u;
}

// Needs a builder; StartPage has checked for one before it calls this.
void MultiLayerFilter::LogPage() const {
  LayerPageView view;
  builder_->GetPageRecords(&view);
  AppendLine(paramLogPath_, "[TROV_StartPage]\n");
  DumpBaseInfo(paramLogPath_, view.base);
  DumpImageInfo(paramLogPath_, view.imageNum, view.images);
  DumpConvInfo(paramLogPath_, view.convNum, view.convs);
}

TrovResult MultiLayerFilter::BandOut(int32_t areaNum, const AreaInfo* areas, int32_t* bitmapNum,
                                     BandBmpInfo2** bitmaps) {
  if (builder_ == nullptr) return TROV_OK;
  const TrovResult result = builder_->BandOut(areaNum, areas, bitmapNum, bitmaps);
  if (LogOn(kDiagWhiteMultiLayerParam) && bitmapNum != nullptr && bitmaps != nullptr)
    LogBand(areaNum, areas, *bitmapNum, *bitmaps);
  // Tests the full result, before the low 24 bits are dropped, so a result with only low bits set
  // writes no masks.
  if (result == TROV_OK && LogOn(kDiagWhiteMultiLayerCcc)) DumpMasks();
  return result & 0xFF000000u;
}

void MultiLayerFilter::LogBand(int32_t areaNum, const AreaInfo* areas, int32_t bitmapNum,
                               const BandBmpInfo2* bitmaps) const {
  LayerBandView band;
  builder_->GetBandRecords(&band);
  LayerPageView page;
  builder_->GetPageRecords(&page);
  // A derived band is logged with the builder's own area, any other with the first of the caller's
  // areas, or with none when areaNum is 0.
  const AreaInfo* area = band.derived ? band.area : (areaNum > 0 ? areas : nullptr);
  const char* path = paramLogPath_;
  AppendLine(path, "[TROV_BandOut2]\n");
  AppendLine(path, "\t p_area_info\n");
  if (area != nullptr) {
    const TROV_RECT& b = area->band_rect;
    const TROV_RECT& c = area->clip_rect;
    AppendLine(path, "\t\t band_rect = {(%d,%d),(%d,%d)}\n", b.left, b.top, b.right, b.bottom);
    AppendLine(path, "\t\t clip_rect = {(%d,%d),(%d,%d)}\n", c.left, c.top, c.right, c.bottom);
  }
  AppendLine(path, "\t p_bandbmp_info\n");
  for (int32_t i = 0; i < bitmapNum && bitmaps != nullptr; ++i) {
    const BandBmpInfo2& bitmap = bitmaps[i];
    AppendLine(path, "\t\t [%d]\n", i);
    if (bitmap.pp_bits == nullptr) {
      AppendLine(path, "\t\t\t pp_bits = NULL\n");
    } else if (band.derived) {
      // The pointer count is that of the image at the same index, held to 0..TROV_INK_NUM_MAX; a
      // bitmap without an image record logs one pointer.
      const int32_t channels =
          i < page.imageNum && page.images != nullptr ? std::clamp(page.images[i].data_ch_num, 0, TROV_INK_NUM_MAX) : 1;
      AppendLine(path, "\t\t\t pp_bits\n");
      for (int32_t c = 0; c < channels; ++c) AppendLine(path, "\t\t\t\t [%d] = %X\n", c, Low32(bitmap.pp_bits[c]));
    } else {
      AppendLine(path, "\t\t\t pp_bits[%d] = %X\n", 0, Low32(bitmap.pp_bits[0]));
    }
    AppendLine(path, "\t\t\t bytes_for_next_line%d = %d\n", i, bitmap.bytes_for_next_line);
    AppendLine(path, "\t\t\t area_info_index%d = %d\n", i, bitmap.area_info_index);
  }
}

void MultiLayerFilter::DumpMasks() const {
  LayerBandView band;
  builder_->GetBandRecords(&band);
  LayerPageView page;
  builder_->GetPageRecords(&page);
  if (!band.derived || band.area == nullptr || page.images == nullptr) return;
  const auto* builder = dynamic_cast<const MultiLayerBuilder*>(builder_.get());
  const int32_t taken = builder != nullptr ? static_cast<int32_t>(builder->ImageMap().size()) : band.bitmapNum;
  const int32_t rows = std::max(band.area->band_rect.bottom - band.area->band_rect.top, 0);
  const int32_t width = std::max(band.area->band_rect.right - band.area->band_rect.left, 0);
  for (int32_t i = 0; i < band.bitmapNum && i < page.imageNum; ++i) {
    const IMAGE_INFO& image = page.images[i];
    const BandBmpInfo2& bitmap = band.bitmaps[i];
    if (image.data_ch_num < 1 || image.p_data_ch_code == nullptr || image.p_data_ch_code[0] != kChColorConvertChannel)
      continue;
    if (bitmap.pp_bits == nullptr || bitmap.pp_bits[0] == nullptr || bitmap.bytes_for_next_line < 1) continue;
    // A generated mask holds whole lines; a caller's code-17 image only the band's pixels of each.
    const int64_t rowBytes = i >= taken ? bitmap.bytes_for_next_line
                                        : std::min<int64_t>(bitmap.bytes_for_next_line,
                                                            int64_t{width} * std::max(image.bytes_for_next_pixel, 1));
    char name[kDiagPathCapacity];
    if (std::snprintf(name, sizeof name, "%sWML_CCC_P%d_IMG%d.raw", log_->View().trace_prefix, page_, i) >=
        static_cast<int>(sizeof name))
      continue;
    // Append mode joins the bands of a page into one raw image per bitmap index.
    std::FILE* file = platform::OpenStreamNoFollow(name, "ab");
    if (file == nullptr) continue;
    for (int32_t y = 0; y < rows; ++y)
      std::fwrite(bitmap.pp_bits[0] + int64_t{y} * bitmap.bytes_for_next_line, 1, static_cast<size_t>(rowBytes), file);
    std::fclose(file);
  }
}

} // namespace pipeline
