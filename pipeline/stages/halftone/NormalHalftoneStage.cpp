// The normal stage's page, job and query operations; the band path is in
// NormalHalftoneStageBand.cpp.
#include "NormalHalftoneStage.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "CPRTInfoSet.h"
#include "DiagnosticLog.h"
#include "ParamStore.h"
#include "StageMessages.h"
#include "StageValues.h"
#include "TrovParamIds.h"

namespace pipeline {

NormalHalftoneStage::~NormalHalftoneStage() {
  // A failed Terminate skips ReleaseAll: what is left is ended here, before the module goes.
  TerminateInstances();
}

// Null for an index out of range or a slot not initialised. instances_ never shrinks between
// pages, so conversions of an earlier, larger page can still be reached here.
void* NormalHalftoneStage::Handle(int32_t c, int32_t w) const {
  if (c < 0 || w < 0 || w >= kMaxHalftoneWorkers || static_cast<size_t>(c) >= instances_.size()) return nullptr;
  return instances_[static_cast<size_t>(c)][static_cast<size_t>(w)];
}

// Unlike Handle, hides instances left over from a page with more conversions.
void* NormalHalftoneStage::GetInstance(int32_t c, int32_t w) const {
  if (c >= PageConvCount()) return nullptr;
  return Handle(c, w);
}

void* NormalHalftoneStage::ConvertingInstance(int32_t c) const { return Handle(c, 0); }

// Conversion 0 answers for the others when FindHeldLines looks for the worker with held lines.
void* NormalHalftoneStage::HoldingInstance(int32_t w) const { return Handle(0, w); }

// The pointer is good for the current page only, as StartPage rebuilds the table.
const HTIF_DO_PARAM* NormalHalftoneStage::SliceParam(int32_t c, int32_t w) const {
  if (c < 0 || w < 0 || w >= kMaxHalftoneWorkers || static_cast<size_t>(c) >= sliceParams_.size()) return nullptr;
  return &sliceParams_[static_cast<size_t>(c)][static_cast<size_t>(w)];
}

// Clears each handle after ending it, so ReleaseAll and the destructor may both call this. It
// needs the binding, which must therefore be released later.
void NormalHalftoneStage::TerminateInstances() {
  if (binding_ == nullptr || binding_->HTIF_Terminate() == nullptr) return;
  for (InstanceRow& row : instances_)
    for (void*& h : row)
      if (h != nullptr) {
        binding_->HTIF_Terminate()(h);
        h = nullptr;
      }
}

// The flag is stored because StartPage may add dumps later in the job and resets them with the
// same value.
TrovResult NormalHalftoneStage::StartJob() {
  dumpsOn_ = ImageDumpsWanted(store_, log_);
  for (ImageDump& dump : convDumps_) dump.Reset(dumpsOn_);
  return TROV_OK;
}

// The order matters: tables are sized first, workers counted before handles are initialised, and
// each handle is initialised before its page starts. A failure returns at once and leaves the
// earlier steps in place.
TrovResult NormalHalftoneStage::StartPage(CPRTInfoSet* records, int32_t pageMode) {
  if (store_ == nullptr) return TROV_ERR_PARAM;
  if (records == nullptr) return TROV_ERR_PARAM;
  if (binding_ == nullptr || !binding_->IsLoaded()) return TROV_ERR_INTERNAL | TROV_MODULE_HALFTONE;
  records_ = records;
  const int32_t imageNum = records->imageNum;
  const int32_t convNum = records->convNum;
  // The store's value has priority; the page records serve when it cannot be read.
  if (ReadStageInt(store_, paramid::kDefSpoolType, &spoolType_) != TROV_OK) spoolType_ = records->SpoolType();
  try {
    sliceParams_.assign(static_cast<size_t>(std::max(convNum, 0)), ParamRow{});
    // Grows but is never reassigned, unlike sliceParams_: the live handles in it are used again by
    // the next page.
    if (instances_.size() < static_cast<size_t>(convNum)) instances_.resize(static_cast<size_t>(convNum), InstanceRow{});
    convBuffers_.resize(std::max(convBuffers_.size(), static_cast<size_t>(convNum)));
    convOutputs_.assign(static_cast<size_t>(std::max(convNum, 0)), HTIF_DO_OUTPUT{});
    const size_t dumps = convDumps_.size();
    if (dumps < static_cast<size_t>(convNum)) {
      convDumps_.resize(static_cast<size_t>(convNum));
      // Only the new entries are reset; the others may belong to a dump already in progress.
      for (size_t i = dumps; i < convDumps_.size(); ++i) convDumps_[i].Reset(dumpsOn_);
    }
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  const IMAGE_INFO* pageImages = records->images.data();
  if (TrovResult r = SetupColorEdge(imageNum, &pageImages); r != TROV_OK) return r;
  workerCount_ = GetThreadCount();
  // Fixes how many instances per conversion this page gets. SetBandWorkers may use fewer but not
  // more, since further slots have not been started.
  pageWorkers_ = workerCount_;
  if (TrovResult r = SetupInkSets(pageImages, imageNum, records->convs.data(), convNum); r != TROV_OK) return r;
  if (TrovResult r = CopyImageInfo(imageNum, pageImages); r != TROV_OK) return r;
  // An active repeat overrides the caller's page mode with 0.
  pageContinuation_ = repeatActive_ != 0 ? 0 : pageMode;
  newPageFlag_ = 1;
  if (TrovResult r = InitializeHandles(&records->base, imageCopies_.data(), imageNum, records->convs.data(), convNum);
      r != TROV_OK)
    return r;
  for (int32_t c = 0; c < convNum; ++c)
    for (int32_t w = 0; w < pageWorkers_; ++w)
      if (TrovResult r = Ht().HTIF_StartPage()(Handle(c, w), nullptr); r != TROV_OK) return r | TROV_MODULE_HALFTONE;
  if (TrovResult r = TakeProcessLine(Handle(0, 0), convNum); r != TROV_OK) return r;
  int32_t bits = 0;
  if (ReadStageInt(store_, paramid::IDS32_H_PRT_BIT_P_COLOR, &bits) != TROV_OK) return TROV_ERR_INTERNAL;
  if (TrovResult r = PreparePageTables(bits, kMaxHalftoneWorkers); r != TROV_OK) return r;
  try {
    ch18Planes_.assign(static_cast<size_t>(std::max(records->ch18ImageNum, 0)), HTIF_IMAGE_ROWS{});
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  firstInstanceIndex_ = 0;
  sharedBuffers_ = spoolType_ != 2 && GroupsListTheirFirstConversionFirst();
  // Shared buffers are given up as soon as one conversion is halftone direct; the loop then ends
  // through its condition.
  for (int32_t c = 0; c < convNum && sharedBuffers_; ++c) sharedBuffers_ = !IsHalftoneDirect(c);
  return OpenConvDumps(records->images.data(), convNum, records->convs.data());
}

// Works in two passes. All records are built before the first handle is touched, so a bad
// parameter in the last conversion does not leave the earlier ones re-initialised.
TrovResult NormalHalftoneStage::InitializeHandles(BASE_INFO* base, IMAGE_INFO* images, int32_t imageNum,
                                                  TROV_CONVERT_INFO* convs, int32_t convNum) {
  if (base == nullptr || images == nullptr || convs == nullptr) return TROV_ERR_PARAM;
  std::vector<int32_t> values;
  if (AssignConvProperValues(values, convNum, base->p_out_group_info, base->out_group_info_num) != TROV_OK)
    return TROV_ERR_PARAM_OUTRANGE;
  try {
    initRecords_.resize(std::max(initRecords_.size(), static_cast<size_t>(convNum)));
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  for (int32_t j = 0; j < convNum; ++j) {
    HTIF_INIT_PARAM record;
    if (TrovResult r = FillConvInitParam(j, values, base, images, imageNum, convs, convNum, &record); r != TROV_OK)
      return r;
    record.ht_dual_engine = 0;
    // Fills every worker slot, though only the first pageWorkers_ are initialised below. Apart
    // from mode and error text the slots are alike.
    for (int32_t w = 0; w < kMaxHalftoneWorkers; ++w) {
      HTIF_INIT_PARAM& slot = initRecords_[static_cast<size_t>(j)][static_cast<size_t>(w)];
      slot = record;
      slot.ht_mode = spoolType_ == 2 ? kModeConvertOnly : kModeHalftone;
      // Each worker has its own text buffer, so that threads running together do not write over
      // each other's message.
      slot.err_text = workerTexts_[static_cast<size_t>(w)].data();
    }
  }
  // A handle left from the previous page is passed in again: the module re-initialises it.
  for (int32_t j = 0; j < convNum; ++j)
    for (int32_t w = 0; w < pageWorkers_; ++w) {
      // Taken by reference, since the module receives the handle's address and may set it.
      void*& h = instances_[static_cast<size_t>(j)][static_cast<size_t>(w)];
      if (TrovResult r = Ht().HTIF_Initialize()(&h, &initRecords_[static_cast<size_t>(j)][static_cast<size_t>(w)]);
          r != TROV_OK)
        return r;
    }
  return TROV_OK;
}

// Goes over all worker slots, not just pageWorkers_, because an earlier page with more workers may
// have left handles; empty slots are skipped.
TrovResult NormalHalftoneStage::ResetVPositions(int32_t convNum) {
  for (int32_t c = 0; c < convNum; ++c)
    for (int32_t w = 0; w < kMaxHalftoneWorkers; ++w)
      if (void* h = Handle(c, w); h != nullptr)
        if (TrovResult r = Ht().HTIF_SetVPosition()(h, 0); r != TROV_OK) return r | TROV_MODULE_HALFTONE;
  return TROV_OK;
}

// Conversions without a handle, with their dump off or with an image index outside the page are
// skipped without error; a dump that cannot be opened fails the page.
TrovResult NormalHalftoneStage::OpenConvDumps(const IMAGE_INFO* images, int32_t convNum,
                                              const TROV_CONVERT_INFO* convs) {
  if (images == nullptr || convs == nullptr) return TROV_ERR_PARAM;
  for (int32_t i = 0; i < convNum && static_cast<size_t>(i) < convDumps_.size(); ++i) {
    if (Handle(i, 0) == nullptr || !convDumps_[static_cast<size_t>(i)].IsOn()) continue;
    const int32_t imageIndex = convs[i].image_index;
    if (imageIndex < 0 || imageIndex >= PageImageCount()) continue;
    const IMAGE_INFO& image = images[imageIndex];
    char name[32];
    std::snprintf(name, sizeof name, "INK[%d]", i);
    const char* prefix = log_ != nullptr ? log_->View().dump_prefix : "";
    if (convDumps_[static_cast<size_t>(i)].OpenConvImage(prefix, name, image.image_size_x, image.image_size_y,
                                                         inkSetCount_, inkSet_.data(), i, image.image_res_x,
                                                         image.image_res_y) != TROV_OK) {
      Report(msg::kDumpOpen);
      return TROV_ERR_SPOOL;
    }
  }
  return TROV_OK;
}

// Ends the page on each live instance. Whether the next page continues this one decides if row
// positions run on or start again at 0.
TrovResult NormalHalftoneStage::EndPage() {
  edgeDetector_.Release();
  if (binding_ == nullptr || !binding_->IsLoaded()) return TROV_ERR_INTERNAL | TROV_MODULE_HALFTONE;
  if (Continues()) {
    // The next page starts below this one: two continued pages whose largest band bottom is 3000
    // move the offset from 0 to 3000 and then 6000. FindSliceSource adds it to the clip rows.
    runningOffset_ += largestBandBottom_;
    largestBandBottom_ = 0;
  } else {
    runningOffset_ = 0;
    largestBandBottom_ = 0;
    // Positions are set back before the module is told that the page ends.
    if (TrovResult r = ResetVPositions(PageConvCount()); r != TROV_OK) return r;
  }
  for (int32_t c = 0; c < PageConvCount(); ++c)
    for (int32_t w = 0; w < kMaxHalftoneWorkers; ++w)
      if (void* h = Handle(c, w); h != nullptr)
        if (TrovResult r = Ht().HTIF_EndPage()(h); r != TROV_OK) return r | TROV_MODULE_HALFTONE;
  return TROV_OK;
}

// Ends each instance and forgets its handle, so TerminateInstances will not end it again.
TrovResult NormalHalftoneStage::EndJob() {
  TrovResult remembered = TROV_OK;
  if (binding_ != nullptr && binding_->IsLoaded()) {
    for (InstanceRow& row : instances_)
      for (void*& h : row) {
        if (h == nullptr) continue;
        const TrovResult r = EndInstance(h, remembered);
        // A failure with nothing remembered stops here: this handle and the ones after it stay
        // set, and the counters below are not reset. Once an error is remembered the loop goes on
        // to the end and returns it.
        if (r != TROV_OK && remembered == TROV_OK) return r | TROV_MODULE_HALFTONE;
        h = nullptr;
      }
  }
  runningOffset_ = 0;
  largestBandBottom_ = 0;
  repeatActive_ = 0;
  return remembered;
}

// Instances are ended first, as that needs the binding reset further down.
void NormalHalftoneStage::ReleaseAll() {
  TerminateInstances();
  convBuffers_.clear();
  for (WorkerConvBuffer& buffer : workerBuffers_) buffer = WorkerConvBuffer{};
  binding_.reset();
  groupBlock_.reset();
  // Must go to 0 together with the block: GrowGroupBlock relies on the capacity it is given and
  // would otherwise report success without any memory.
  groupCapacity_ = 0;
  bytesPerGroup_ = 0;
  groupBuffers_.fill(nullptr);
  for (ParamRow& row : sliceParams_) row.fill(HTIF_DO_PARAM{});
}

// The first conversion's first instance answers for the page, with default rules.
TrovResult NormalHalftoneStage::GetInkOrder(int32_t* outCount, int32_t* outCodes, uint8_t* outBytes, int32_t count,
                                            const int32_t* codes) {
  return LookUpInkOrder(Handle(0, 0), InkOrderRules{}, outCount, outCodes, outBytes, count, codes);
}

} // namespace pipeline
