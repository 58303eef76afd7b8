// The job controller's job, page and repeat operations; the band path is in JobControllerBand.cpp.
#include "JobController.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "CPRTInfoSet.h"
#include "DiagnosticLog.h"
#include "NormalHalftoneStage.h"
#include "ParamStore.h"
#include "StageMessages.h"
#include "TrovMessages.h"
#include "StageValues.h"
#include "TrovParamIds.h"

namespace pipeline {

JobController::JobController(OutputStageFactory createOutputStage) : createOutputStage_(std::move(createOutputStage)) {}

JobController::~JobController() = default;

// The text is formatted into the fixed message_ buffer, cut and still terminated when too long. It
// is kept there even without a logger, and the next report overwrites it.
void JobController::Report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(message_, sizeof message_, format, args);
  va_end(args);
  if (log_ != nullptr) log_->SetErrorMessage(message_);
}

// Gives a newly made halftone stage the pointers the setters would have passed on, since those
// reach only stages that exist when they are called.
void JobController::WireStage(HalftoneStage& stage) const {
  stage.SetParamStore(store_);
  stage.SetLogger(log_);
  stage.SetPageRecords(records_);
}

// Jumps n steps ahead in the sequence x = 48828125 * x + 1, modulo 2^32, in about log2(n) rounds.
// stepA and stepC describe a jump of 1, 2, 4 and so on steps, and each set bit of n adds its jump
// to a and c. For x = 0 and n = 2 the second round sets c to 48828126, the same as stepping 0 to 1
// to 48828126.
uint32_t JobController::AdvanceDither(uint32_t x, uint64_t n) {
  uint32_t a = 1, c = 0, stepA = 48828125u, stepC = 1;
  for (; n != 0; n >>= 1) {
    if ((n & 1) != 0) {
      a *= stepA;
      c = c * stepA + stepC;
    }
    // Doubling a jump needs the multiplier from before it is squared, so stepC has to be updated
    // ahead of stepA.
    stepC = stepC * stepA + stepC;
    stepA *= stepA;
  }
  return a * x + c;
}

// An index without an entry, including any negative one, gets the start state, so the call also
// works before a page has filled the table.
uint32_t JobController::DitherState(int32_t image) const {
  return image >= 0 && static_cast<size_t>(image) < ditherStates_.size() ? ditherStates_[static_cast<size_t>(image)]
                                                                       : kDitherStart;
}

TrovResult JobController::CreateHalftoneStage() {
  // A stage that is already there is kept, which makes repeated calls harmless to its state.
  if (halftone_ != nullptr) return TROV_OK;
  try {
    halftone_ = std::make_unique<NormalHalftoneStage>();
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  WireStage(*halftone_);
  return TROV_OK;
}

void JobController::SetLogger(DiagnosticLog* log) {
  log_ = log;
  if (halftone_ != nullptr) halftone_->SetLogger(log);
  if (output_ != nullptr) output_->SetLogger(log);
}

void JobController::SetApiTrace(const ApiTraceLog* trace) {
  trace_ = trace;
  if (output_ != nullptr) output_->SetApiTrace(trace);
}

void JobController::SetPageRecords(CPRTInfoSet* records) {
  records_ = records;
  if (halftone_ != nullptr) halftone_->SetPageRecords(records);
  if (output_ != nullptr) output_->SetPageRecords(records);
}

void JobController::SetParamStore(ParamStore* store) {
  store_ = store;
  if (halftone_ != nullptr) halftone_->SetParamStore(store);
  if (output_ != nullptr) output_->SetParamStore(store);
}

void JobController::SetValueChanged(int32_t flag) {
  if (halftone_ != nullptr) halftone_->SetValueChanged(flag);
  if (output_ != nullptr) output_->SetValueChanged(flag);
}

// Needs a halftone stage made beforehand, as by CreateHalftoneStage. With replacing_ set it only
// loads that stage's module and leaves the output stage alone; otherwise it drops the old output
// stage, has the factory make a new one and wires it before initializing it.
TrovResult JobController::Initialize(int32_t spoolType, void (*spoolFunction)(), void* userData) {
  if (halftone_ == nullptr) return TROV_ERR_INTERNAL;
  if (TrovResult r = halftone_->LoadModule(); r != TROV_OK) return r;
  if (replacing_) return TROV_OK;
  output_.reset();
  std::vector<int32_t> allowed;
  ReadStageInts(store_, paramid::kAllowedSpoolTypes, allowed);
  // The list is local, so the factory's pointer to it is good only until this method returns; an
  // empty list is passed as null with count 0.
  if (createOutputStage_)
    output_ = createOutputStage_(spoolType, static_cast<int32_t>(allowed.size()), allowed.empty() ? nullptr : allowed.data());
  if (output_ == nullptr) {
    Report(msg::kOutputStageNew);
    return TROV_ERR_MEMORY;
  }
  output_->SetParamStore(store_);
  output_->SetLogger(log_);
  output_->SetApiTrace(trace_);
  output_->SetPageRecords(records_);
  return output_->Initialize(spoolType, spoolFunction, userData);
}

TrovResult JobController::StartJob() {
  if (halftone_ == nullptr) return TROV_ERR_INTERNAL;
  // The changed flag and job flags are set before the halftone stage starts its job, so they are
  // in place when it does.
  halftone_->SetValueChanged(1);
  halftone_->SetJobFlags(1);
  halftone_->StartJob();
  if (!replacing_) {
    if (output_ == nullptr) return TROV_ERR_INTERNAL;
    if (TrovResult r = output_->StartJob(); r != TROV_OK) return r;
  }
  // Raised again for both stages after their job start, and it stays up until StartPage has
  // started them on a page.
  SetValueChanged(1);
  const bool dumpsOn = ImageDumpsWanted(store_, log_);
  for (ImageDump& dump : dumps_) dump.Reset(dumpsOn);
  return TROV_OK;
}

TrovResult JobController::CheckPage(const CPRTInfoSet& r) {
  // A missing table is an error only when its count is above zero; the zero counts are judged
  // separately below. The first fault found is reported and ends the check.
  if (r.base.p_out_group_info == nullptr && r.outGroupNum > 0) {
    Report(msg::kPageBaseInfoNull);
    return TROV_ERR_PARAM_NOT_SUPPORT;
  }
  if (r.convs.empty() && r.convNum > 0) {
    Report(msg::kPageConvInfoNull);
    return TROV_ERR_PARAM_NOT_SUPPORT;
  }
  if (r.images.empty() && r.imageNum > 0) {
    Report(msg::kPageImageInfoNull);
    return TROV_ERR_PARAM_NOT_SUPPORT;
  }
  if (r.imageNum == 0) {
    Report(msg::kImageInfoNumZero);
    return TROV_ERR_PARAM_NOT_SUPPORT;
  }
  if (r.convNum == 0) {
    Report(msg::kConvInfoNumZero);
    return TROV_ERR_PARAM_NOT_SUPPORT;
  }
  // Starting from 0 means a resolution that the read leaves unset is refused like a zero one.
  int32_t x = 0, y = 0;
  ReadStageInt(store_, paramid::kHalftoneResX, &x);
  ReadStageInt(store_, paramid::kHalftoneResY, &y);
  if (x <= 0) {
    Report(msg::kHtResolutionX, x);
    return TROV_ERR_PARAM;
  }
  if (y <= 0) {
    Report(msg::kHtResolutionY, y);
    return TROV_ERR_PARAM;
  }
  return TROV_OK;
}

// Prepares the output stage, checks the page, then starts the halftone stage and, with its ink
// order, the output stage. Dumps and dither states come last, as the dump headers need the
// halftone stage's output inks. A failure at any step returns at once without undoing the earlier
// ones.
TrovResult JobController::StartPage(CPRTInfoSet* records) {
  if (records == nullptr) {
    Report(msg::kPageBaseInfoNull);
    return TROV_ERR_PARAM_NOT_SUPPORT;
  }
  if (TrovResult r = StartLayerPage(records); r != TROV_OK) return r;
  if (output_ == nullptr) return TROV_ERR_INTERNAL;
  if (TrovResult r = output_->PreparePage(records); r != TROV_OK) return r;
  // The records are adopted only after the layer start and the output preparation have succeeded;
  // a failed check below leaves them set.
  records_ = records;
  pageMode_ = 0;
  ReadStageInt(store_, paramid::kPageMode, &pageMode_);
  if (TrovResult r = CheckPage(*records); r != TROV_OK) return r;
  // Zero stands for no band output yet on this page.
  previousBottom_ = 0;
  lastBottom_ = 0;
  if (halftone_ == nullptr) return TROV_ERR_INTERNAL;
  halftone_->SetPageRecords(records);
  if (TrovResult r = halftone_->StartPage(records, pageMode_); r != TROV_OK) return r;
  int32_t inkNum = 0;
  std::array<int32_t, kStageInkMax> inks{};
  std::array<uint8_t, kStageInkMax> bytes{};
  if (TrovResult r = halftone_->GetInkOrder(&inkNum, inks.data(), bytes.data(), 0, nullptr); r != TROV_OK) return r;
  if (TrovResult r = output_->StartPage(records, inkNum, inks.data(), bytes.data(), 0, pageMode_); r != TROV_OK)
    return r;
  SetValueChanged(0);
  int32_t resX = 0, resY = 0, bits = 0;
  ReadStageInt(store_, paramid::kHalftoneResX, &resX);
  ReadStageInt(store_, paramid::kHalftoneResY, &resY);
  ReadStageInt(store_, paramid::IDS32_H_PRT_BIT_P_COLOR, &bits);
  // The clamp keeps every later dump index, here and in EndPage, within the limit for groups.
  dumpCount_ = std::clamp(records->outGroupNum, 0, kStageGroupMax);
  const IMAGE_INFO& first = records->images[0];
  // The dump size is the first image's size at halftone resolution: 3000 pixels at 300 dpi become
  // 6000 at 600. Fractions are dropped, and an image resolution of zero gives size 0 instead of a
  // division by zero.
  const int32_t width = first.image_res_x > 0 ? first.image_size_x * resX / first.image_res_x : 0;
  const int32_t height = first.image_res_y > 0 ? first.image_size_y * resY / first.image_res_y : 0;
  for (int32_t g = 0; g < dumpCount_; ++g) {
    if (!dumps_[static_cast<size_t>(g)].IsOn()) continue;
    char name[16];
    std::snprintf(name, sizeof name, "HT[%d]", g);
    const char* prefix = log_ != nullptr ? log_->View().dump_prefix : "";
    if (dumps_[static_cast<size_t>(g)].OpenHeadImage(prefix, name, resX, resY, width, height,
                                                     halftone_->OutputInkCount(), halftone_->OutputInks(),
                                                     bits) != TROV_OK) {
      Report(msg::kDumpOpen);
      return TROV_ERR_SPOOL;
    }
  }
  try {
    ditherStates_.assign(static_cast<size_t>(std::max(records->imageNum, 0)), kDitherStart);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  return TROV_OK;
}

TrovResult JobController::SendCommandGroup1() {
  return output_ != nullptr ? output_->SendCommandGroup1() : TROV_ERR_INTERNAL;
}

// Callers pass a result obtained from the halftone stage, so halftone_ is used without a test.
// Output errors come back marked with the output module's bits.
TrovResult JobController::OutputResult(HalftoneBandResult& result, int32_t last) {
  if (output_ == nullptr) return TROV_ERR_INTERNAL | TROV_MODULE_OUTPUT;
  // A result without a position continues where the last band ended: with lastBottom_ at 480, a
  // vPos of -1 becomes 480.
  if (result.vPos < 0) result.vPos = lastBottom_;
  if (TrovResult r = output_->OutputBand(result, halftone_->OutputInkCount(), halftone_->OutputInks(), last);
      r != TROV_OK)
    return r | TROV_MODULE_OUTPUT;
  return TROV_OK;
}

// Drains the two halftone steps in the order data passes them: lines left in edge detection first,
// then lines left in halftoning. Each result is sent before the next flush and marked as last.
TrovResult JobController::FlushPage() {
  if (halftone_ == nullptr) return TROV_ERR_INTERNAL | TROV_MODULE_HALFTONE;
  if (TrovResult r = halftone_->DetectEdgeFlush(); r != TROV_OK) return r;
  HalftoneBandResult* result = &halftone_->GetBandResult();
  // Lines waiting in the output stage are reason enough to call it, even when the flush itself
  // brought none.
  if (result->lineNum > 0 || (output_ != nullptr && output_->HasPendingLines()))
    if (TrovResult r = OutputResult(*result, 1); r != TROV_OK) return r;
  // Without a first halftone instance there is nothing further to flush, and that is not an error.
  if (halftone_->GetInstance(0, 0) == nullptr) return TROV_OK;
  if (TrovResult r = halftone_->FlushPage(); r != TROV_OK) return r | TROV_MODULE_HALFTONE;
  result = &halftone_->GetBandResult();
  if (result->lineNum > 0 || (output_ != nullptr && output_->HasPendingLines()))
    if (TrovResult r = OutputResult(*result, 1); r != TROV_OK) return r;
  return TROV_OK;
}

TrovResult JobController::EndPage(int32_t terminate) {
  // Flushing comes first, since the remaining lines must reach the output stage before its page is
  // closed.
  if (TrovResult r = FlushPage(); r != TROV_OK) return r;
  if (output_ == nullptr) return TROV_ERR_INTERNAL;
  if (TrovResult r = output_->EndPage(terminate, pageMode_); r != TROV_OK) return r | TROV_MODULE_OUTPUT;
  if (halftone_ == nullptr) return TROV_ERR_INTERNAL;
  // The result is held back so that the dumps are still padded after a halftone failure; a dump
  // error then takes its place.
  const TrovResult halftone = halftone_->EndPage();
  for (int32_t g = 0; g < dumpCount_; ++g) {
    if (!dumps_[static_cast<size_t>(g)].IsOn()) continue;
    if (dumps_[static_cast<size_t>(g)].PadPage() != TROV_OK) {
      Report(msg::kDumpTerminate);
      return TROV_ERR_SPOOL;
    }
  }
  return halftone != TROV_OK ? halftone | TROV_MODULE_HALFTONE : TROV_OK;
}

TrovResult JobController::EndJob() {
  // Both sides end their job; an output failure is not lost behind a halftone success.
  TrovResult output = TROV_OK;
  if (!replacing_ && output_ != nullptr) output = output_->EndJob();
  if (halftone_ == nullptr) return TROV_ERR_INTERNAL | TROV_MODULE_HALFTONE;
  // When both sides fail, the halftone error is the one returned.
  if (TrovResult r = halftone_->EndJob(); r != TROV_OK) return r | TROV_MODULE_HALFTONE;
  return output != TROV_OK ? output | TROV_MODULE_OUTPUT : TROV_OK;
}

TrovResult JobController::Terminate() {
  // While replacing_ is set the output stage is left running, and only the halftone stage and band
  // buffers are released.
  if (!replacing_) {
    if (output_ == nullptr) return TROV_ERR_INTERNAL;
    if (TrovResult r = output_->Terminate(); r != TROV_OK) return r;
  }
  if (halftone_ == nullptr) return TROV_ERR_INTERNAL;
  halftone_->ReleaseAll();
  FreeBandBuffers();
  return TROV_OK;
}

void JobController::FreeBandBuffers() {
  // Clearing alone keeps the table's capacity; the shrink asks for that to be given back too.
  bandBuffers_.clear();
  bandBuffers_.shrink_to_fit();
}

TrovResult JobController::GetIDFData1(uint8_t* outPixel, const uint8_t* inPixel) {
  // With no halftone stage this succeeds and leaves outPixel untouched, so TROV_OK alone does not
  // mean it was filled.
  return halftone_ != nullptr ? halftone_->GetIDFData1(outPixel, inPixel) : TROV_OK;
}

TrovResult JobController::GetIDFData2(int32_t* lut0, int32_t* lut255, int32_t* sml0, int32_t* sml255,
                                      int32_t count) {
  return halftone_ != nullptr ? halftone_->GetIDFData2(lut0, lut255, sml0, sml255, count) : TROV_OK;
}

// Marks repeat active on the halftone stage and sets the stored conversion start value to 0 before
// the output stage begins repeating. Both stages must exist, and this is tested before anything is
// changed.
TrovResult JobController::StartRepeatMode() {
  if (halftone_ == nullptr || output_ == nullptr) return TROV_ERR_INTERNAL;
  halftone_->SetRepeatActive(1);
  const int32_t zero = 0;
  if (store_ != nullptr) store_->SetValue(stageid::kConvValueStart, &zero, 1, false);
  return output_->StartRepeatMode();
}

TrovResult JobController::DoRepeat() {
  if (halftone_ == nullptr || output_ == nullptr) return TROV_ERR_INTERNAL;
  return output_->DoRepeat();
}

TrovResult JobController::EndRepeatMode() {
  if (halftone_ == nullptr || output_ == nullptr) return TROV_ERR_INTERNAL;
  // Cleared before the output stage is called, so the halftone stage has left repeat mode even if
  // that call fails.
  halftone_->SetRepeatActive(0);
  return output_->EndRepeatMode();
}

// Ownership passes to the caller and output_ becomes null; until a stage is adopted, calls such as
// DoRepeat and SendCommandGroup1 return TROV_ERR_INTERNAL.
std::unique_ptr<OutputStageInterface> JobController::ReleaseOutputStage() { return std::move(output_); }

// The present output stage is destroyed whether or not the new one fits. A stage that is not an
// OutputStage leaves output_ null and is deleted with the parameter.
void JobController::AdoptOutputStage(std::unique_ptr<OutputStageInterface> stage) {
  output_.reset(dynamic_cast<OutputStage*>(stage.get()));
  // Two owners hold the stage at this moment; giving up the parameter's claim prevents a double
  // delete.
  if (output_ != nullptr) stage.release();
}

} // namespace pipeline
