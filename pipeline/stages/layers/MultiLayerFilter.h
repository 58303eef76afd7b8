#pragma once
// The job controller's hold on white multi-layer pages (value 1102): it creates the layer builder
// of the page's type, runs its page and band steps and writes their diagnostics, the parameter
// log "WML_PARAM.log" (category 0x400) and the mask dumps "WML_CCC_P%d_IMG%d.raw" (0x800), each
// appended to a file in the trace folder that is opened without following links. Runs on the
// caller's thread.
#include <cstdint>
#include <memory>

#include "DiagLog.h"
#include "MultiLayerBase.h"

namespace pipeline {

class DiagnosticLog;

class MultiLayerFilter {
public:
  MultiLayerFilter() = default;
  ~MultiLayerFilter();
  MultiLayerFilter(const MultiLayerFilter&) = delete;
  MultiLayerFilter& operator=(const MultiLayerFilter&) = delete;

  // Replaces the builder: type 0 none, 1 or 2 a builder of that type, anything else
  // TROV_ERR_PARAM_NOT_SUPPORT; TROV_ERR_MEMORY when it cannot be made.
  TrovResult Create(int32_t type, DiagnosticLog* log);
  // Drops the builder (a page without value 1102).
  void Reset();
  bool HasBuilder() const { return builder_ != nullptr; }
  MultiLayerBase* Builder() const { return builder_.get(); }

  // The builder's SetPage, then the parameter log of the records as they now stand.
  TrovResult StartPage(BASE_INFO** base, int32_t* imageNum, IMAGE_INFO** images, int32_t* convNum,
                       TROV_CONVERT_INFO** convs, CPRTInfoSet* incoming, ParamStore* store);
  // The builder's band step, then the band log and the mask dumps.
  TrovResult BandOut(int32_t areaNum, const AreaInfo* areas, int32_t* bitmapNum, BandBmpInfo2** bitmaps);
  TrovResult ReplaceBandImages() { return builder_ != nullptr ? builder_->ReplaceBandImages() : TROV_OK; }
  // The records the page runs on: the builder's, else the incoming set.
  CPRTInfoSet* GetPageRecordSet() { return builder_ != nullptr ? builder_->GetPageRecordSet() : incoming_; }

  int32_t PageNumber() const { return page_; }

private:
  bool LogOn(uint32_t category) const;
  void LogPage() const;
  void LogBand(int32_t areaNum, const AreaInfo* areas, int32_t bitmapNum, const BandBmpInfo2* bitmaps) const;
  void DumpMasks() const;

  std::unique_ptr<MultiLayerBase> builder_;
  DiagnosticLog* log_ = nullptr;
  CPRTInfoSet* incoming_ = nullptr;
  char paramLogPath_[kDiagPathCapacity] = {};
  int32_t page_ = 0;
};

} // namespace pipeline
