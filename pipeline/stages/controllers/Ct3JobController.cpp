// The spool-type-5 controller's job and page flow and its page check; the band path is in
// Ct3JobControllerBand.cpp.
#include "Ct3JobController.h"

#include <algorithm>
#include <new>

#include "Ct3OutputStage.h"
#include "NormalHalftoneStage.h"
#include "StackedHalftoneStage.h"
#include "StageMessages.h"
#include "StageValues.h"
#include "TrovParamIds.h"

namespace pipeline {

namespace {

inline constexpr char kChannelCountNotCarried[] = "p_image_info->data_ch_num is not spupport for RXL/T3";
inline constexpr char kSpotCodeNotCarried[] = "p_image_info->p_data_ch_code is not spupport for RXL/T3 spot color";
inline constexpr char kSeveralColourImages[] = "multiple CMYK or RGB image is not spupport for RXL/T3";
inline constexpr char kSeveralImages[] = "multiple image is not spupport for RXL/T3(no spot color mode)";

bool IsColour(int32_t type) { return type == 1 || type == -1 || type == 2 || type == -2; }
bool IsInkDirect(int32_t type) { return type == 3 || type == -3; }

} // namespace

// The stages may still point at the stage page records: they go first.
Ct3JobController::~Ct3JobController() {
  // The halftone stage is held by a base class, whose members are destroyed after this class's
  // own. Without the reset here it would outlive stageRecords_, the page copy it was given.
  JobController::FreeBandBuffers();
  halftone_.reset();
}

TrovResult Ct3JobController::Initialize(int32_t spoolType, void (*spoolFunction)(), void* userData) {
  halftone_.reset();
  int32_t stacked = 0;
  if (ReadStageInt(store_, paramid::kStackedSubInstances, &stacked) == TROV_OK && stacked > 0)
    halftone_.reset(new (std::nothrow) StackedHalftoneStage(spoolType == 2 ? 1 : 0, 1));
  else
    halftone_.reset(new (std::nothrow) NormalHalftoneStage);
  if (halftone_ == nullptr) return TROV_ERR_MEMORY;
  WireStage(*halftone_);
  if (TrovResult r = halftone_->LoadModule(); r != TROV_OK) return r;
  // While replacing_ is set only the halftone stage is rebuilt, and the output stage in place is
  // kept.
  if (replacing_) return TROV_OK;
  output_.reset();
  // The old output stage is already gone at this point, so two never exist side by side.
  output_.reset(new (std::nothrow) Ct3OutputStage);
  if (output_ == nullptr) return TROV_ERR_MEMORY;
  output_->SetParamStore(store_);
  output_->SetLogger(log_);
  output_->SetPageRecords(records_);
  return output_->Initialize(spoolType, spoolFunction, userData);
}

TrovResult Ct3JobController::CheckPage(const CPRTInfoSet& records) {
  if (TrovResult r = JobController::CheckPage(records); r != TROV_OK) return r;
  int32_t spot = 0;
  // A value that cannot be read counts as no spot colour.
  spotColour_ = ReadStageInt(store_, paramid::kControllerVariant, &spot) == TROV_OK && spot != 0;
  const int32_t allSrc = records.inksetAllSrc.Size();
  const int32_t colourSrc = records.inksetColorSrc.Size();
  int32_t colourImages = 0;
  // The count is capped by the table's real length, so the loop cannot index past its end.
  const int32_t imageNum = std::min<int32_t>(records.imageNum, static_cast<int32_t>(records.images.size()));
  for (int32_t i = 0; i < imageNum; ++i) {
    const IMAGE_INFO& image = records.images[static_cast<size_t>(i)];
    if (IsColour(image.data_type)) ++colourImages;
    // An ink-direct image passes at once when its channel count equals the size of either source
    // ink set. With sets of 6 and 4 inks, 6 or 4 channels pass, while a single channel goes on to
    // the spot colour test and 5 channels are refused.
    if (!IsInkDirect(image.data_type) || image.data_ch_num == allSrc || image.data_ch_num == colourSrc) continue;
    if (!spotColour_ || image.data_ch_num != 1) {
      Report(kChannelCountNotCarried);
      return TROV_ERR_PARAM_OUTRANGE;
    }
    if (image.p_data_ch_code == nullptr || !records.inksetColorSrc.Contains(image.p_data_ch_code[0])) {
      Report(kSpotCodeNotCarried);
      return TROV_ERR_PARAM_OUTRANGE;
    }
  }
  if (colourImages >= 2) {
    Report(kSeveralColourImages);
    return TROV_ERR_PARAM_OUTRANGE;
  }
  // Spot colour mode may carry several images, of which at most one is colour; without it a page
  // is limited to one image.
  if (!spotColour_ && imageNum >= 2) {
    Report(kSeveralImages);
    return TROV_ERR_PARAM_OUTRANGE;
  }
  return TROV_OK;
}

TrovResult Ct3JobController::StartPage(CPRTInfoSet* records) {
  if (records == nullptr) {
    Report(msg::kPageBaseInfoNull);
    return TROV_ERR_PARAM_NOT_SUPPORT;
  }
  // The band path reads the page through this pointer later, so the caller's records must stay
  // alive until the page is done.
  records_ = records;
  if (TrovResult r = CheckPage(*records); r != TROV_OK) return r;
  pageMode_ = 0;
  ReadStageInt(store_, paramid::kPageMode, &pageMode_);
  previousBottom_ = 0;
  lastBottom_ = 0;
  if (halftone_ == nullptr) return TROV_ERR_INTERNAL;
  if (stageRecords_ == nullptr) {
    stageRecords_.reset(new (std::nothrow) CPRTInfoSet);
    if (stageRecords_ == nullptr) return TROV_ERR_MEMORY;
  }
  // Changes below go to the copy only; the output stage is given the caller's records with their
  // original image types.
  if (TrovResult r = stageRecords_->CopyFrom(*records); r != TROV_OK) return r;
  if (!spotColour_) {
    // The halftone stage takes an ink-direct image in the halftone input inks.
    InkSet& htIn = stageRecords_->inksetAllHtIn;
    for (IMAGE_INFO& image : stageRecords_->images) {
      if (!IsInkDirect(image.data_type)) continue;
      // Type -3 becomes 3 here, matching the one byte per channel set as pixel step. The code
      // pointer refers to the copy's own ink set, so the images stay valid only as long as that
      // set is neither replaced nor resized.
      image.data_type = 3;
      image.data_ch_num = htIn.Size();
      image.bytes_for_next_pixel = htIn.Size();
      image.p_data_ch_code = htIn.codes.data();
    }
  }
  halftone_->SetPageRecords(stageRecords_.get());
  if (TrovResult r = halftone_->StartPage(stageRecords_.get(), pageMode_); r != TROV_OK) return r;
  int32_t inkNum = 0;
  std::array<int32_t, kStageInkMax> inks{};
  std::array<uint8_t, kStageInkMax> bytes{};
  // The ink order comes from the started halftone stage and is an argument of the output stage's
  // page start, which fixes the order of these calls.
  if (TrovResult r = halftone_->GetInkOrder(&inkNum, inks.data(), bytes.data(), 0, nullptr); r != TROV_OK) return r;
  if (output_ == nullptr) return TROV_ERR_INTERNAL;
  if (TrovResult r = output_->StartPage(records, inkNum, inks.data(), bytes.data(), 0, pageMode_); r != TROV_OK)
    return r;
  // Cleared only after both stages have started the page, so the changed flag is still up while
  // they do.
  SetValueChanged(0);
  try {
    // Each image restarts its dither sequence on every page; a negative image count gives an empty
    // table.
    ditherStates_.assign(static_cast<size_t>(std::max(records->imageNum, 0)), kDitherStart);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  return TROV_OK;
}

TrovResult Ct3JobController::FlushPage() {
  if (output_ == nullptr) return TROV_ERR_PARAM_NOT_SUPPORT;
  // The halftone result serves only the dot count here, so with counting off there is nothing to
  // flush.
  if (!output_->DotCountingEnabled()) return TROV_OK;
  if (halftone_ == nullptr || halftone_->GetInstance(0, 0) == nullptr) return TROV_OK;
  if (TrovResult r = halftone_->FlushPage(); r != TROV_OK) return r | TROV_MODULE_HALFTONE;
  HalftoneBandResult& result = halftone_->GetBandResult();
  // A flush that yields no lines is a normal end, and no empty band is handed on.
  if (result.lineNum <= 0) return TROV_OK;
  if (TrovResult r = output_->OutputBand(result, halftone_->OutputInkCount(), halftone_->OutputInks(), 0); r != TROV_OK)
    return r | TROV_MODULE_OUTPUT;
  return TROV_OK;
}

TrovResult Ct3JobController::EndJob() {
  if (output_ != nullptr) (void)output_->EndJob();
  if (halftone_ == nullptr) return TROV_OK;
  if (TrovResult r = halftone_->EndJob(); r != TROV_OK) return r | TROV_MODULE_HALFTONE;
  return TROV_OK;
}

} // namespace pipeline
