/*
 * Processes a page's edges as a whole by putting two job controllers in sequence. The inner one
 * turns incoming bands into ink-amount bands that gather in sourcePlanes_; at the page end the
 * filter runs over that image and the outcome goes to the outer controller in blocks of rows. The
 * factory at the end decides whether a page qualifies and starts the inner controller, after which
 * page set-up, page start, bands and page end follow in that order. Both controllers read one
 * parameter store, so the spool type in it is switched around calls to the inner one and then put
 * back.
 */
#include "GeoEdgeJobController.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "DiagnosticLog.h"
#include "GeoEdgeMessages.h"
#include "ParamStore.h"
#include "ParamTypes.h"
#include "StageValues.h"
#include "TrovParamIds.h"
#include "TrovSpoolFunc.h"
#include "ValueCallbacks.h"
#include "common/FormatText.h"

namespace pipeline {

namespace {

// The spool type the inner controller runs with, whatever type the page itself has.
constexpr int32_t kSpoolInkAmountBand = 2;
// The factory accepts just this spool type for edge processing.
constexpr int32_t kSpoolRasterLines = 6;
// Rows per block handed to the outer controller; the feed buffers are sized by it.
constexpr int32_t kBlockRows = 64;
// From here on these are ids of stored values, not resolutions: the print resolution pair, then
// the processing resolution pair.
constexpr int32_t kPrintResX829 = 829;
constexpr int32_t kPrintResY830 = 830;
constexpr int32_t kProcResX = 1080;
constexpr int32_t kProcResY = 1081;

// Keeps a value that cannot be read apart from a stored 0, which the factory needs for its
// choices.
std::optional<int32_t> ReadOptional(const ParamStore *store, int32_t id) {
  int32_t v = 0;
  if (ReadStageInt(store, id, &v) != TROV_OK)
    return std::nullopt;
  return v;
}

// The blur sigma is a real; an integer value is taken as it is.
std::optional<double> ReadReal(const ParamStore *store, int32_t id) {
  if (store == nullptr || store->Table() == nullptr)
    return std::nullopt;
  void *data = nullptr;
  int32_t size = 0, type = 0;
  const int32_t count = GetValueFunc(store->Table(), id, &data, &size, &type);
  if (count <= 0 || data == nullptr)
    return std::nullopt;
  // For an array the first element counts. The bytes are copied out because the data arrives as an
  // untyped pointer.
  if (type == kParamDouble || type == kParamDoubleArray) {
    double v = 0.0;
    std::memcpy(&v, data, sizeof v);
    return v;
  }
  // Other types go through the integer read, so a type that read refuses counts as missing.
  const std::optional<int32_t> v = ReadOptional(store, id);
  if (!v)
    return std::nullopt;
  return static_cast<double>(*v);
}

void StoreInt(ParamStore *store, int32_t id, int32_t value) {
  // Values the print mode does not declare are simply not kept.
  if (store != nullptr)
    (void)store->SetValue(id, &value, 1, false);
}

// A missing value counts as not positive, so callers may dereference both after a true result.
bool PositivePair(const std::optional<int32_t> &a, const std::optional<int32_t> &b) {
  return a && b && *a > 0 && *b > 0;
}

} // namespace

GeoEdgeJobController::GeoEdgeJobController(JobControllerInterface *outer) : outer_(outer) {}

GeoEdgeJobController::~GeoEdgeJobController() = default;

// Formats the text into message_, cut to its size, and hands back the given code so that callers
// can return it in one step. The text is kept even when it is not logged here.
TrovResult GeoEdgeJobController::Fail(TrovResult code, const char *format, ...) {
  va_list args;
  va_start(args, format);
  FormatTextCutV(message_, sizeof message_, format, args);
  va_end(args);
  // A refused page set-up is reported by the instance, which hands Message() to the log.
  if (log_ != nullptr && !settingUp_)
    log_->SetErrorMessage(message_);
  return code;
}

void GeoEdgeJobController::StoreSpoolType(int32_t type) { StoreInt(store_, paramid::kDefSpoolType, type); }

// Needs the store, the logger and the spool type to be set already, since it passes them on. On
// failure there is no inner controller left, and the factory then gives up the edge processing.
TrovResult GeoEdgeJobController::PrepareInner(const JobControllerFactory &create) {
  if (outer_ == nullptr)
    return TROV_ERR_INTERNAL;
  // An empty factory function ends the same way as one that returns null.
  inner_ = create ? create(spoolType_, nullptr) : nullptr;
  if (inner_ == nullptr)
    return TROV_ERR_MEMORY;
  ownRecords_.SetParamStore(store_);
  ownRecords_.SetSpoolType(kSpoolInkAmountBand);
  // The inner controller's set-up must find the ink-amount type in the shared store.
  StoreSpoolType(kSpoolInkAmountBand);
  inner_->SetParamStore(store_);
  inner_->SetLogger(log_);
  inner_->SetPageRecords(&ownRecords_);
  // Going through a typed variable lets the compiler check the callback's signature before the
  // cast to the generic function pointer removes it.
  TROV_BAND_FUNC collect = &GeoEdgeFilter::CollectBand;
  TrovResult r = inner_->CreateHalftoneStage();
  // The callback's user data is the address of sourcePlanes_. The image is still empty here;
  // StartPage allocates it, and CollectBand refuses bands until then.
  if (r == TROV_OK)
    r = inner_->Initialize(kSpoolInkAmountBand, reinterpret_cast<void (*)()>(collect), &sourcePlanes_);
  if (r == TROV_OK)
    r = inner_->StartJob();
  // Put back before the result is looked at, so that a failure also leaves the page's own type in
  // the store.
  StoreSpoolType(spoolType_);
  if (r != TROV_OK)
    inner_.reset();
  return r;
}

TrovResult GeoEdgeJobController::SetPageInfo(const BASE_INFO *base, int32_t imageNum, const IMAGE_INFO *images,
                                             int32_t convNum, const TROV_CONVERT_INFO *convs) {
  message_[0] = '\0';
  // While this is set Fail only stores its text, which keeps a refused page from being reported
  // twice.
  settingUp_ = true;
  const TrovResult result = SetUpPage(base, imageNum, images, convNum, convs);
  settingUp_ = false;
  return result;
}

// Builds two sets of records: the inner controller's from the caller's page, and the outer
// controller's from the geometric records the filter derives. With mode 0 just the filter's
// parameter call at the end is reached, and it changes little.
TrovResult GeoEdgeJobController::SetUpPage(const BASE_INFO *base, int32_t imageNum, const IMAGE_INFO *images,
                                           int32_t convNum, const TROV_CONVERT_INFO *convs) {
  const int32_t mode = filter_.Mode();
  if (mode != 0) {
    ownRecords_.SetEdgeKind(mode);
    if (TrovResult r = ownRecords_.SetPageInfo(base, imageNum, images, convNum, convs); r != TROV_OK) {
      FormatTextCut(message_, sizeof message_, "%s", ownRecords_.Message());
      return r;
    }
    // Both blur values are tested now, so a page without them is refused before bands are
    // collected rather than at its end.
    if (!StageHasValue(store_, paramid::IDS32_E_GEOMETRIC_BLUR_SIZE) ||
        !StageHasValue(store_, paramid::IDS32_E_GEOMETRIC_BLUR_SIGMA))
      return Fail(TROV_ERR_INTERNAL, msg::kGeoBlurMissing);
    // Guards the reads of images[0] and convs[0] below.
    if (ownRecords_.imageNum < 1 || ownRecords_.convNum < 1)
      return Fail(TROV_ERR_INTERNAL, msg::kGeoSetImageInfo);
    // The caller's records, whose group codes the outer set expands as it expands any page's; the
    // stored copies hold the codes expanded already.
    IMAGE_INFO record = images[0];
    const IMAGE_INFO &first = images[0];
    const TROV_CONVERT_INFO &conv = convs[0];
    // Picks the channels the outer controller will receive. Data that is already ink, with either
    // sign of the type, keeps the image's own channels; other data arrives as the conversion's
    // output inks.
    if (first.data_type == kDataInkDirect || first.data_type == -kDataInkDirect) {
      record.data_ch_num = first.data_ch_num;
      record.p_data_ch_code = first.p_data_ch_code;
    } else {
      record.data_ch_num = conv.out_ink_num;
      record.p_data_ch_code = conv.p_out_ink_code;
    }
    record.data_type = kDataInkDirect;
    // The distance between pixels is the size of the expanded ink set, as the blocks are
    // interleaved. ProcessPage later requires it to equal the result's channel count.
    record.bytes_for_next_pixel = ownRecords_.inksetAllSrc.Size();
    if (filter_.SetGeometricImageInfo(record) != 0)
      return Fail(TROV_ERR_INTERNAL, msg::kGeoSetImageInfo);
    if (filter_.GeometricImages() == nullptr || filter_.RecordCount() < 1)
      return Fail(TROV_ERR_INTERNAL, msg::kGeoGetImageInfo);
    if (filter_.SetGeometricConvertInfo(conv) != 0)
      return Fail(TROV_ERR_INTERNAL, msg::kGeoSetConvertInfo);
    if (filter_.GeometricConverts() == nullptr)
      return Fail(TROV_ERR_INTERNAL, msg::kGeoGetConvertInfo);
    if (outerRecords_ == nullptr)
      return Fail(TROV_ERR_INTERNAL, msg::kGeoGetImageInfo);
    outerRecords_->SetParamStore(store_);
    outerRecords_->SetSpoolType(spoolType_);
    StoreSpoolType(spoolType_);
    outerRecords_->SetEdgeKind(mode);
    // The same count serves both lists because the filter makes one conversion for each image
    // record.
    const int32_t count = filter_.RecordCount();
    if (TrovResult r =
            outerRecords_->SetPageInfo(base, count, filter_.GeometricImages(), count, filter_.GeometricConverts());
        r != TROV_OK) {
      FormatTextCut(message_, sizeof message_, "%s", outerRecords_->Message());
      return r;
    }
    outerRecords_->inkAmountSkipPixel = 0;
  }
  // Now that the inner records hold expanded codes, the filter takes its channel and ink lists
  // from them; the nulls leave mode, resolutions and scale as the factory set them.
  filter_.SetParameters(ownRecords_.imageNum, ownRecords_.images.data(), ownRecords_.convNum, ownRecords_.convs.data(),
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return TROV_OK;
}

// Starts the outer controller first and then the inner one, and allocates the page image only when
// both have started.
TrovResult GeoEdgeJobController::StartPage(CPRTInfoSet *records) {
  // A record set given earlier is kept; the argument is used just when there is none.
  if (outerRecords_ == nullptr)
    outerRecords_ = records;
  if (outer_ == nullptr || inner_ == nullptr)
    return TROV_ERR_INTERNAL;
  if (TrovResult r = outer_->StartPage(outerRecords_); r != TROV_OK)
    return r;
  // The converting controller's stages take their spool type from value 308 at the page start.
  StoreSpoolType(kSpoolInkAmountBand);
  const TrovResult inner = inner_->StartPage(&ownRecords_);
  // Restored before the inner result is tested, so a failed start does not leave the wrong type in
  // the store.
  StoreSpoolType(spoolType_);
  if (inner != TROV_OK)
    return inner;
  if (ownRecords_.imageNum < 1 || outerRecords_->imageNum < 1)
    return TROV_ERR_INTERNAL;
  const IMAGE_INFO &page = ownRecords_.images[0];
  const IMAGE_INFO &geometric = outerRecords_->images[0];
  // The image has the incoming page's size and resolution but the channels of the geometric
  // record, whose codes CollectBand matches inks against. Its rows start at zero, so places no
  // band covers stay 0.
  if (sourcePlanes_.Allocate(page.image_res_x, page.image_res_y, page.image_size_x, page.image_size_y,
                             geometric.data_ch_num, geometric.p_data_ch_code) != 0)
    return TROV_ERR_MEMORY;
  return TROV_OK;
}

// The inner controller goes first, and its failure keeps the call from reaching the outer one.
TrovResult GeoEdgeJobController::SendCommandGroup1() {
  if (inner_ != nullptr)
    if (TrovResult r = inner_->SendCommandGroup1(); r != TROV_OK)
      return r;
  return outer_ != nullptr ? outer_->SendCommandGroup1() : TROV_OK;
}

TrovResult GeoEdgeJobController::BandOut(int32_t areaNum, const AreaInfo *areas, int32_t bitmapNum,
                                         const BandBmpInfo2 *bitmaps, int32_t imageNum, const IMAGE_INFO *images,
                                         int32_t convNum, int32_t lastBand) {
  const int32_t mode = filter_.Mode();
  // In the two edge modes bands go to the inner controller alone, with its own records in place of
  // the caller's; the outer controller gets its data only from EndPage.
  if (mode == kGeoEdgeModeSingle || mode == kGeoEdgeModeStacked) {
    if (inner_ == nullptr)
      return TROV_ERR_INTERNAL;
    return inner_->BandOut(areaNum, areas, bitmapNum, bitmaps, ownRecords_.imageNum, ownRecords_.images.data(),
                           ownRecords_.convNum, lastBand);
  }
  if (outer_ == nullptr)
    return TROV_ERR_INTERNAL;
  if (outerRecords_ == nullptr)
    return outer_->BandOut(areaNum, areas, bitmapNum, bitmaps, imageNum, images, convNum, lastBand);
  return outer_->BandOut(areaNum, areas, bitmapNum, bitmaps, outerRecords_->imageNum, outerRecords_->images.data(),
                         outerRecords_->convNum, lastBand);
}

// Closes the inner controller before the page image is processed, so no more bands can change it,
// and ends the outer page only after the blocks have been fed.
TrovResult GeoEdgeJobController::EndPage(int32_t terminate) {
  const int32_t mode = filter_.Mode();
  if (mode == kGeoEdgeModeSingle || mode == kGeoEdgeModeStacked) {
    if (inner_ != nullptr) {
      TrovResult r = inner_->EndPage(terminate);
      // The job and the controller are ended even when ending the page failed; the first failure
      // in call order is the one returned. PrepareInner started this job.
      const TrovResult end = inner_->EndJob();
      const TrovResult term = inner_->Terminate();
      if (r == TROV_OK)
        r = end;
      if (r == TROV_OK)
        r = term;
      if (r != TROV_OK)
        return r;
    }
    if (TrovResult r = ProcessPage(); r != TROV_OK)
      return r;
  }
  return outer_ != nullptr ? outer_->EndPage(terminate) : TROV_OK;
}

void GeoEdgeJobController::Dump(const EdgeImage &image, const char *name) const {
  // Tested first, so a page without this diagnostic pays nothing for the dumps.
  if (log_ == nullptr || !log_->IsOn(kDiagGeoEdgeData))
    return;
  char path[kDiagPathCapacity];
  FormatText(path, sizeof path, "%s%s", log_->View().trace_prefix, name);
  DumpEdgeImage(image, path);
}

// Filters the collected page, checks the result against the outer records and feeds it. Single
// mode merges source and blurred pixels into one image; stacked mode keeps the blurred image
// apart.
TrovResult GeoEdgeJobController::ProcessPage() {
  const std::optional<int32_t> size = ReadOptional(store_, paramid::IDS32_E_GEOMETRIC_BLUR_SIZE);
  const std::optional<double> sigma = ReadReal(store_, paramid::IDS32_E_GEOMETRIC_BLUR_SIGMA);
  if (!size || !sigma)
    return Fail(TROV_ERR_INTERNAL, msg::kGeoBlurMissing);
  const bool single = filter_.Mode() == kGeoEdgeModeSingle;
  EdgeImage result;
  const int32_t r = filter_.Process(sourcePlanes_, result, *size, static_cast<float>(*sigma),
                                    single ? kGeoEdgeMergeChecker : kGeoEdgeMergeCopy);
  if (r != 0) {
    result.Release();
    // Running out of memory keeps its own code; the filter's other results become an internal
    // error with the number in the message.
    return Fail(r == kGeoEdgeOutOfMemory ? TROV_ERR_MEMORY : TROV_ERR_INTERNAL, msg::kGeoProcess, r);
  }
  // Dumped before feeding, because FeedSingle releases the source image.
  Dump(sourcePlanes_, "GEO_ORG_IMG");
  Dump(result, single ? "GEO_EDGE_IMG" : "GEO_MERGE_IMG");
  // The blocks are read through the outer set's geometric records: the result must be the image
  // they describe.
  const IMAGE_INFO *images = outerRecords_ != nullptr && outerRecords_->imageNum >= filter_.RecordCount()
                                 ? outerRecords_->images.data()
                                 : nullptr;
  // A smaller result is accepted, as the blocks take their extent from the result itself. The
  // channel count must match exactly, since it is the step from one pixel to the next.
  if (images == nullptr || result.width > images[0].image_size_x || result.height > images[0].image_size_y ||
      result.channels != images[0].data_ch_num || result.channels != images[0].bytes_for_next_pixel ||
      result.channels < 1)
    return Fail(TROV_ERR_INTERNAL, msg::kGeoResultShape, result.width, result.height, result.channels);
  const TrovResult fed = single ? FeedSingle(result) : FeedStacked(result);
  sourcePlanes_.Release();
  return fed;
}

TrovResult GeoEdgeJobController::FeedSingle(const EdgeImage &result) {
  // The merged result already holds the source pixels, so their memory is given back before the
  // block buffer is made.
  sourcePlanes_.Release();
  const int32_t ch = result.channels;
  const size_t line = static_cast<size_t>(result.width) * static_cast<size_t>(ch);
  std::vector<uint8_t> buffer;
  std::vector<uint8_t *> planes;
  try {
    buffer.resize(line * kBlockRows);
    planes.resize(static_cast<size_t>(ch));
  } catch (const std::bad_alloc &) {
    return TROV_ERR_MEMORY;
  }
  // The planes all point into one interleaved buffer, each shifted by its channel: with 4
  // channels, plane 2 finds pixel x at byte x * 4 + 2. Row copies therefore need no separation by
  // channel.
  for (int32_t k = 0; k < ch; ++k)
    planes[static_cast<size_t>(k)] = buffer.data() + k;
  for (int32_t y = 0; y < result.height; y += kBlockRows) {
    // The last block may be short: 150 rows go out as 64, 64 and 22.
    const int32_t n = std::min(kBlockRows, result.height - y);
    // Clears what the previous block left, so the rows below a short last block are 0.
    std::fill(buffer.begin(), buffer.end(), 0);
    for (int32_t r = 0; r < n; ++r)
      std::memcpy(buffer.data() + static_cast<size_t>(r) * line, result.Row(y + r), line);
    // The area is in page coordinates with exclusive right and lower edges, while the buffer
    // starts at the block's first row.
    const AreaInfo area{{0, y, result.width, y + n}, {kNoClip, kNoClip, kNoClip, kNoClip}};
    const BandBmpInfo2 bitmap{planes.data(), static_cast<int32_t>(line), 0};
    if (TrovResult r =
            outer_->BandOut(1, &area, 1, &bitmap, 1, outerRecords_->images.data(), outerRecords_->convNum, 0);
        r != TROV_OK)
      return r;
  }
  return TROV_OK;
}

// Feeds source and blurred rows side by side, two bitmaps for each block, so the source image has
// to stay allocated until the loop ends; ProcessPage releases it afterwards.
TrovResult GeoEdgeJobController::FeedStacked(const EdgeImage &result) {
  const EdgeImage &source = sourcePlanes_;
  const int32_t ch = result.channels;
  // The loop runs over the source's height and reads the same rows of the result, so the result
  // must be at least as high, and both must share one row length.
  if (source.channels != ch || source.width != result.width || source.height > result.height)
    return Fail(TROV_ERR_INTERNAL, msg::kGeoResultShape, result.width, result.height, result.channels);
  const size_t line = static_cast<size_t>(result.width) * static_cast<size_t>(ch);
  std::vector<uint8_t> buffer;
  std::vector<uint8_t *> planes;
  try {
    // One allocation with two halves of 64 rows: the source block first, the blurred block after
    // it.
    buffer.resize(line * kBlockRows * 2);
    planes.resize(static_cast<size_t>(ch) * 2);
  } catch (const std::bad_alloc &) {
    return TROV_ERR_MEMORY;
  }
  uint8_t *second = buffer.data() + line * kBlockRows;
  // With 4 channels, planes 0 to 3 address the source half and 4 to 7 the blurred half.
  for (int32_t k = 0; k < ch; ++k) {
    planes[static_cast<size_t>(k)] = buffer.data() + k;
    planes[static_cast<size_t>(ch + k)] = second + k;
  }
  for (int32_t y = 0; y < source.height; y += kBlockRows) {
    const int32_t n = std::min(kBlockRows, source.height - y);
    std::fill(buffer.begin(), buffer.end(), 0);
    for (int32_t r = 0; r < n; ++r) {
      std::memcpy(buffer.data() + static_cast<size_t>(r) * line, source.Row(y + r), line);
      std::memcpy(second + static_cast<size_t>(r) * line, result.Row(y + r), line);
    }
    const AreaInfo area{{0, y, result.width, y + n}, {kNoClip, kNoClip, kNoClip, kNoClip}};
    // The order has to match the geometric records: bitmap 0 belongs to image 0 and bitmap 1 to
    // image 1.
    const BandBmpInfo2 bitmaps[2] = {{planes.data(), static_cast<int32_t>(line), 0},
                                     {planes.data() + ch, static_cast<int32_t>(line), 0}};
    const int32_t count = filter_.RecordCount();
    if (TrovResult r =
            outer_->BandOut(1, &area, 2, bitmaps, count, outerRecords_->images.data(), outerRecords_->convNum, 0);
        r != TROV_OK)
      return r;
  }
  return TROV_OK;
}

// Answered by the outer controller alone; without one the call succeeds and leaves the output as
// it was.
TrovResult GeoEdgeJobController::GetIDFData1(uint8_t *outPixel, const uint8_t *inPixel) {
  return outer_ != nullptr ? outer_->GetIDFData1(outPixel, inPixel) : TROV_OK;
}

TrovResult GeoEdgeJobController::GetIDFData2(int32_t *lut0, int32_t *lut255, int32_t *sml0, int32_t *sml255,
                                             int32_t count) {
  return outer_ != nullptr ? outer_->GetIDFData2(lut0, lut255, sml0, sml255, count) : TROV_OK;
}

// The repeat calls likewise concern just the outer controller.
TrovResult GeoEdgeJobController::StartRepeatMode() { return outer_ != nullptr ? outer_->StartRepeatMode() : TROV_OK; }
TrovResult GeoEdgeJobController::DoRepeat() { return outer_ != nullptr ? outer_->DoRepeat() : TROV_OK; }
TrovResult GeoEdgeJobController::EndRepeatMode() { return outer_ != nullptr ? outer_->EndRepeatMode() : TROV_OK; }

// Settings such as this one go to both controllers. During the factory's set-up the inner one does
// not exist yet, and PrepareInner gives it the store and logger itself.
void GeoEdgeJobController::SetValueChanged(int32_t flag) {
  if (inner_ != nullptr)
    inner_->SetValueChanged(flag);
  if (outer_ != nullptr)
    outer_->SetValueChanged(flag);
}

void GeoEdgeJobController::SetLogger(DiagnosticLog *log) {
  log_ = log;
  if (inner_ != nullptr)
    inner_->SetLogger(log);
  if (outer_ != nullptr)
    outer_->SetLogger(log);
}

void GeoEdgeJobController::SetPageRecords(CPRTInfoSet *records) {
  if (inner_ != nullptr)
    inner_->SetPageRecords(records);
  if (outer_ != nullptr)
    outer_->SetPageRecords(records);
}

void GeoEdgeJobController::SetParamStore(ParamStore *store) {
  store_ = store;
  if (inner_ != nullptr)
    inner_->SetParamStore(store);
  if (outer_ != nullptr)
    outer_->SetParamStore(store);
}

TrovResult GeoEdgeJobController::CreateHalftoneStage() {
  // The inner result is ignored; the outer one decides what is returned.
  if (inner_ != nullptr)
    (void)inner_->CreateHalftoneStage();
  return outer_ != nullptr ? outer_->CreateHalftoneStage() : TROV_OK;
}

// Returns null when the page is to be printed without edge processing. Once a store is given, each
// way out leaves kGeoEdgeOn telling which was chosen: 1 with a controller, 0 without.
std::unique_ptr<GeoEdgeControllerInterface> CreateGeoEdgeController(const GeoEdgeRequest &q,
                                                                    const JobControllerFactory &createInner) {
  ParamStore *store = q.store;
  if (store == nullptr)
    return nullptr;
  auto value = [store](int32_t id) { return ReadOptional(store, id); };
  const auto prtX = value(paramid::KXIDS32_PRT_RES_X), prtY = value(paramid::IDS32_PRT_RES_Y);
  const auto procX = value(kProcResX), procY = value(kProcResY);
  auto resX829 = value(kPrintResX829), resY830 = value(kPrintResY830);
  const auto htX = value(paramid::kHalftoneResX), htY = value(paramid::kHalftoneResY);
  const auto stacked = value(paramid::kStackedSubInstances);
  const auto geoOn = value(paramid::kGeoEdgeOn);
  const auto available = value(paramid::kGeoEdgeAvailable);
  // A missing or zero availability switches the stored flag off. The flag was read above, before
  // this write, so the mode test below looks at the availability again.
  if (!available || *available == 0)
    StoreInt(store, paramid::kGeoEdgeOn, 0);
  const IMAGE_INFO *image = q.imageNum >= 1 ? q.images : nullptr;

  int32_t printX = 0, printY = 0;
  bool havePrint = false;
  if (resX829 && resY830 && *resX829 != 0 && *resY830 != 0) {
    // For stacked pages the print resolution is turned to match the image: an image at 1200 x 600
    // with stored values 600 and 1200 gets 1200 and 600. The turned pair is written back so that
    // later readers of the store see it too.
    if (stacked && *stacked > 1 && image != nullptr && image->image_res_y < image->image_res_x && *resX829 < *resY830) {
      std::swap(resX829, resY830);
      StoreInt(store, kPrintResX829, *resX829);
      StoreInt(store, kPrintResY830, *resY830);
    }
    printX = *resX829;
    printY = *resY830;
    havePrint = true;
  } else if (prtX && prtY) {
    printX = *prtX;
    printY = *prtY;
    havePrint = true;
  }

  int32_t mode = 0;
  const int32_t n = stacked ? *stacked : 0;
  // Without a target resolution (or with an image resolution of 0) there is nothing to test.
  if (q.spoolType == kSpoolRasterLines && q.imageNum == 1 && q.convNum == 1 && image != nullptr && geoOn &&
      *geoOn != 0 && available && *available != 0 && PositivePair(procX, procY) && image->image_res_x > 0 &&
      image->image_res_y > 0) {
    const bool exact = image->image_res_x == *procX && image->image_res_y == *procY;
    // Both axes must be below the processing resolution and divide it: 300 fits 600 with a factor
    // of 2, while 400 leaves a remainder of 200 and is refused.
    const bool divides = image->image_res_x < *procX && image->image_res_y < *procY &&
                         *procX % image->image_res_x == 0 && *procY % image->image_res_y == 0;
    // Stacking needs an exact match, since the pages are not enlarged there. A stacked value of 1
    // matches neither test, so such a page is printed plainly.
    if (n >= 2 && exact)
      mode = kGeoEdgeModeStacked;
    if (n == 0 && (exact || divides))
      mode = kGeoEdgeModeSingle;
  }
  if (mode == 0) {
    StoreInt(store, paramid::kGeoEdgeOn, 0);
    return nullptr;
  }
  std::unique_ptr<GeoEdgeJobController> decorator(new (std::nothrow) GeoEdgeJobController(q.controller));
  if (decorator == nullptr || q.controller == nullptr) {
    StoreInt(store, paramid::kGeoEdgeOn, 0);
    return nullptr;
  }
  decorator->SetOuterRecords(q.pageRecords);
  int32_t outX = htX.value_or(0), outY = htY.value_or(0);
  // A mode other than 0 proves that the processing pair is present, so it can be dereferenced.
  // Missing halftone resolutions are passed as null and stay 0 in the filter, which
  // SetGeometricImageInfo later refuses.
  decorator->Filter().SetParameters(q.imageNum, q.images, q.convNum, q.convs, stacked ? &*stacked : nullptr, &mode,
                                    htX ? &outX : nullptr, htY ? &outY : nullptr, &*procX, &*procY,
                                    havePrint ? &printX : nullptr, havePrint ? &printY : nullptr);
  // Logger, store and spool type come before PrepareInner, which hands them to the inner
  // controller.
  decorator->SetLogger(q.log);
  decorator->SetParamStore(store);
  decorator->SetSpoolType(q.spoolType);
  // A page whose converting controller cannot run is printed plainly, never band by band into none.
  if (decorator->PrepareInner(createInner) != TROV_OK) {
    StoreInt(store, paramid::kGeoEdgeOn, 0);
    return nullptr;
  }
  // Written only once the inner controller runs, so the stored flag does not promise processing
  // that cannot take place.
  StoreInt(store, paramid::kGeoEdgeOn, 1);
  return decorator;
}

} // namespace pipeline
