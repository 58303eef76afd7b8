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

namespace {
constexpr int32_t kModeConvertOnly = 0x10000001;
constexpr int32_t kModeHalftone = 3;
} // namespace

NormalHalftoneStage::~NormalHalftoneStage() {
  // A failed Terminate skips ReleaseAll: what is left is ended here, before the module goes.
  TerminateInstances();
}

void* NormalHalftoneStage::Handle(int32_t c, int32_t w) const {
  if (c < 0 || w < 0 || w >= kMaxHalftoneWorkers || static_cast<size_t>(c) >= instances_.size()) return nullptr;
  return instances_[static_cast<size_t>(c)][static_cast<size_t>(w)];
}

void* NormalHalftoneStage::GetInstance(int32_t c, int32_t w) const {
  if (c >= PageConvCount()) return nullptr;
  return Handle(c, w);
}

const HTIF_DO_PARAM* NormalHalftoneStage::SliceParam(int32_t c, int32_t w) const {
  if (c < 0 || w < 0 || w >= kMaxHalftoneWorkers || static_cast<size_t>(c) >= sliceParams_.size()) return nullptr;
  return &sliceParams_[static_cast<size_t>(c)][static_cast<size_t>(w)];
}

void NormalHalftoneStage::TerminateInstances() {
  if (binding_ == nullptr || binding_->HTIF_Terminate() == nullptr) return;
  for (InstanceRow& row : instances_)
    for (void*& h : row)
      if (h != nullptr) {
        binding_->HTIF_Terminate()(h);
        h = nullptr;
      }
}

TrovResult NormalHalftoneStage::StartJob() {
  dumpsOn_ = ImageDumpsWanted(store_, log_);
  for (ImageDump& dump : convDumps_) dump.Reset(dumpsOn_);
  return TROV_OK;
}

TrovResult NormalHalftoneStage::StartPage(CPRTInfoSet* records, int32_t pageMode) {
  if (store_ == nullptr) return TROV_ERR_PARAM;
  if (records == nullptr) return TROV_ERR_PARAM;
  if (binding_ == nullptr || !binding_->IsLoaded()) return TROV_ERR_INTERNAL | TROV_MODULE_HALFTONE;
  records_ = records;
  const int32_t imageNum = records->imageNum;
  const int32_t convNum = records->convNum;
  if (ReadStageInt(store_, paramid::kDefSpoolType, &spoolType_) != TROV_OK) spoolType_ = records->SpoolType();
  try {
    sliceParams_.assign(static_cast<size_t>(std::max(convNum, 0)), ParamRow{});
    if (instances_.size() < static_cast<size_t>(convNum)) instances_.resize(static_cast<size_t>(convNum), InstanceRow{});
    convBuffers_.resize(std::max(convBuffers_.size(), static_cast<size_t>(convNum)));
    convOutputs_.assign(static_cast<size_t>(std::max(convNum, 0)), HTIF_DO_OUTPUT{});
    const size_t dumps = convDumps_.size();
    if (dumps < static_cast<size_t>(convNum)) {
      convDumps_.resize(static_cast<size_t>(convNum));
      for (size_t i = dumps; i < convDumps_.size(); ++i) convDumps_[i].Reset(dumpsOn_);
    }
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  const IMAGE_INFO* pageImages = records->images.data();
  if (TrovResult r = SetupColorEdge(imageNum, &pageImages); r != TROV_OK) return r;
  workerCount_ = GetThreadCount();
  pageWorkers_ = workerCount_;
  if (TrovResult r = SetupInkSets(pageImages, imageNum, records->convs.data(), convNum); r != TROV_OK) return r;
  if (TrovResult r = CopyImageInfo(imageNum, pageImages); r != TROV_OK) return r;
  pageContinuation_ = repeatActive_ != 0 ? 0 : pageMode;
  newPageFlag_ = 1;
  if (TrovResult r = InitializeHandles(&records->base, imageCopies_.data(), imageNum, records->convs.data(), convNum);
      r != TROV_OK)
    return r;
  for (int32_t c = 0; c < convNum; ++c)
    for (int32_t w = 0; w < pageWorkers_; ++w)
      if (TrovResult r = Ht().HTIF_StartPage()(Handle(c, w), nullptr); r != TROV_OK) return r | TROV_MODULE_HALFTONE;
  uint32_t line = 0;
  if (TrovResult r = Ht().HTIF_GetProcessLine()(Handle(0, 0), &line); r != TROV_OK) return r;
  // The process line divides the band's lines: a module that reports none cannot be driven.
  if (line == 0 || line > 0x7FFFFFFFu) {
    Report(msg::kProcessLineZero);
    return TROV_ERR_INTERNAL | TROV_MODULE_HALFTONE;
  }
  processLine_ = static_cast<int32_t>(line);
  if (!Continues()) {
    runningOffset_ = 0;
    largestBandBottom_ = 0;
    if (TrovResult r = ResetVPositions(convNum); r != TROV_OK) return r;
  }
  int32_t bits = 0;
  if (ReadStageInt(store_, paramid::IDS32_H_PRT_BIT_P_COLOR, &bits) != TROV_OK) return TROV_ERR_INTERNAL;
  if (records->halftoneDirect != 0)
    for (int32_t w = 0; w < kMaxHalftoneWorkers; ++w)
      copiers_[static_cast<size_t>(w)].Init(bits, workerTexts_[static_cast<size_t>(w)].data(), kStageTextCapacity);
  if (repeatActive_ == 0) {
    const int32_t zero = 0;
    if (TrovResult r = store_->SetValue(stageid::kConvValueStart, &zero, 1, false); r != TROV_OK) return r;
  }
  const BASE_INFO& base = records->base;
  try {
    const int32_t ccc = base.p_color_conv_ch_info != nullptr ? std::max(base.color_conv_ch_info_num, 0) : 0;
    cccImageIndexes_.resize(static_cast<size_t>(ccc));
    for (int32_t k = 0; k < ccc; ++k) cccImageIndexes_[static_cast<size_t>(k)] = base.p_color_conv_ch_info[k].image_index;
    cccPlanes_.assign(cccImageIndexes_.size(), HTIF_IMAGE_ROWS{});
    ch18Planes_.assign(static_cast<size_t>(std::max(records->ch18ImageNum, 0)), HTIF_IMAGE_ROWS{});
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  firstInstanceIndex_ = 0;
  return OpenConvDumps(records->images.data(), convNum, records->convs.data());
}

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
    if (TrovResult r = FillHtInitParam(base, images, imageNum, convs, convNum, &record); r != TROV_OK) return r;
    record.ht_conv_index = j;
    record.ht_input_img_is_white =
        static_cast<size_t>(j) < records_->whiteInput.size() ? records_->whiteInput[static_cast<size_t>(j)] : 0;
    record.cmm_subtype_proper = values[static_cast<size_t>(j)];
    record.ht_dual_engine = 0;
    for (int32_t w = 0; w < kMaxHalftoneWorkers; ++w) {
      HTIF_INIT_PARAM& slot = initRecords_[static_cast<size_t>(j)][static_cast<size_t>(w)];
      slot = record;
      slot.ht_mode = spoolType_ == 2 ? kModeConvertOnly : kModeHalftone;
      slot.err_text = workerTexts_[static_cast<size_t>(w)].data();
    }
  }
  // A handle left from the previous page is passed in again: the module re-initialises it.
  for (int32_t j = 0; j < convNum; ++j)
    for (int32_t w = 0; w < pageWorkers_; ++w) {
      void*& h = instances_[static_cast<size_t>(j)][static_cast<size_t>(w)];
      if (TrovResult r = Ht().HTIF_Initialize()(&h, &initRecords_[static_cast<size_t>(j)][static_cast<size_t>(w)]);
          r != TROV_OK)
        return r;
    }
  return TROV_OK;
}

TrovResult NormalHalftoneStage::ResetVPositions(int32_t convNum) {
  for (int32_t c = 0; c < convNum; ++c)
    for (int32_t w = 0; w < kMaxHalftoneWorkers; ++w)
      if (void* h = Handle(c, w); h != nullptr)
        if (TrovResult r = Ht().HTIF_SetVPosition()(h, 0); r != TROV_OK) return r | TROV_MODULE_HALFTONE;
  return TROV_OK;
}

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

TrovResult NormalHalftoneStage::EndPage() {
  edgeDetector_.Release();
  if (binding_ == nullptr || !binding_->IsLoaded()) return TROV_ERR_INTERNAL | TROV_MODULE_HALFTONE;
  if (Continues()) {
    runningOffset_ += largestBandBottom_;
    largestBandBottom_ = 0;
  } else {
    runningOffset_ = 0;
    largestBandBottom_ = 0;
    if (TrovResult r = ResetVPositions(PageConvCount()); r != TROV_OK) return r;
  }
  for (int32_t c = 0; c < PageConvCount(); ++c)
    for (int32_t w = 0; w < kMaxHalftoneWorkers; ++w)
      if (void* h = Handle(c, w); h != nullptr)
        if (TrovResult r = Ht().HTIF_EndPage()(h); r != TROV_OK) return r | TROV_MODULE_HALFTONE;
  return TROV_OK;
}

TrovResult NormalHalftoneStage::EndJob() {
  TrovResult remembered = TROV_OK;
  if (binding_ != nullptr && binding_->IsLoaded()) {
    for (InstanceRow& row : instances_)
      for (void*& h : row) {
        if (h == nullptr) continue;
        if (Continues()) {
          const TrovResult r = Ht().HTIF_SetVPosition()(h, 0);
          if (r != TROV_OK && remembered == TROV_OK) remembered = r | TROV_MODULE_HALFTONE;
        }
        const TrovResult r = Ht().HTIF_Terminate()(h);
        if (r != TROV_OK && remembered == TROV_OK) return r | TROV_MODULE_HALFTONE;
        h = nullptr;
      }
  }
  runningOffset_ = 0;
  largestBandBottom_ = 0;
  repeatActive_ = 0;
  return remembered;
}

void NormalHalftoneStage::ReleaseAll() {
  TerminateInstances();
  convBuffers_.clear();
  binding_.reset();
  groupBlock_.reset();
  groupCapacity_ = 0;
  bytesPerGroup_ = 0;
  groupBuffers_.fill(nullptr);
  for (ParamRow& row : sliceParams_) row.fill(HTIF_DO_PARAM{});
}

TrovResult NormalHalftoneStage::GetInkOrder(int32_t* outCount, int32_t* outCodes, uint8_t* outBytes, int32_t count,
                                            const int32_t* codes) {
  if (outCount == nullptr || outCodes == nullptr || outBytes == nullptr) return TROV_ERR_PARAM;
  if (count == 0 || codes == nullptr) {
    count = outputInkCount_;
    codes = outputInks_.data();
  }
  if (count <= 0) return TROV_ERR_INTERNAL;
  count = std::min(count, kStageInkMax);
  uint32_t moduleCount = 0;
  uint8_t* moduleBytes = nullptr;
  // The module may lack the export; without it there is no ink order.
  if (binding_ == nullptr || binding_->HTIF_GetInkOrder() == nullptr) {
    Report(msg::kInkOrder);
    return TROV_ERR_INTERNAL | TROV_MODULE_HALFTONE;
  }
  if (TrovResult r = binding_->HTIF_GetInkOrder()(Handle(0, 0), &moduleCount, &moduleBytes); r != TROV_OK) {
    Report(msg::kInkOrder);
    return r;
  }
  std::vector<int32_t> outSet;
  ReadStageInts(store_, paramid::IDS32_H_OUT_INKSET_ALL, outSet);
  int32_t codesCopy[kStageInkMax];
  std::copy(codes, codes + count, codesCopy);
  for (int32_t i = 0; i < count; ++i) {
    outBytes[i] = 0;
    const auto found = std::find(outSet.begin(), outSet.end(), codesCopy[i]);
    const int64_t position = found - outSet.begin();
    // Only the bytes the module reported are read.
    if (found != outSet.end() && moduleBytes != nullptr && position < static_cast<int64_t>(moduleCount))
      outBytes[i] = moduleBytes[position];
  }
  *outCount = count;
  std::copy(codesCopy, codesCopy + count, outCodes);
  return TROV_OK;
}

TrovResult NormalHalftoneStage::GetIDFData1(uint8_t* outBitmap, const uint8_t* inBitmap) {
  if (binding_ == nullptr || !binding_->IsLoaded()) return TROV_ERR_SEQUENCE;
  int32_t chosen = 0;
  for (int32_t c = 0; c < PageConvCount(); ++c) {
    const int32_t image = records_->convs[static_cast<size_t>(c)].image_index;
    if (image < 0 || image >= PageImageCount()) continue;
    const int32_t type = records_->images[static_cast<size_t>(image)].data_type;
    if (type == 1 || type == 2 || type == -1 || type == -2) {
      chosen = c;
      break;
    }
  }
  return Ht().HTIF_GetColorConvertData()(Handle(chosen, 0), outBitmap, inBitmap, chosen);
}

TrovResult NormalHalftoneStage::GetIDFData2(int32_t* lut0, int32_t* lut255, int32_t* sml0, int32_t* sml255,
                                            int32_t count) {
  if (binding_ == nullptr || !binding_->IsLoaded()) return TROV_ERR_SEQUENCE;
  std::vector<int32_t> outSet;
  ReadStageInts(store_, paramid::IDS32_H_OUT_INKSET_ALL, outSet);
  const int32_t n = static_cast<int32_t>(outSet.size());
  if (n == 0) return TROV_ERR_INTERNAL;
  std::vector<int32_t> a, b;
  try {
    a.assign(static_cast<size_t>(n), 0);
    b.assign(static_cast<size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  if (TrovResult r = Ht().HTIF_GetDoubleGammaOrg()(Handle(0, 0), lut0, lut255, a.data(), b.data(), n); r != TROV_OK)
    return r;
  if (sml0 == nullptr) return TROV_ERR_INTERNAL;
  // The caller's count bounds the writes into its tables.
  return MapDoubleGamma(a.data(), b.data(), n, sml0, sml255, count);
}

} // namespace pipeline
