#pragma once
// What a layer builder of white multi-layer pages offers its filter: the page set-up, the band
// step and the derived records. The slots keep their order: SetPage, BandOut, ReplaceBandImages,
// GetPageRecords, GetBandRecords, GetPageRecordSet.
#include <cstdint>

#include "CPRTInfoSet.h"
#include "LayerRecordSet.h"
#include "TrovBandRecords.h"
#include "TrovErrors.h"
#include "TrovPageRecords.h"

namespace pipeline {

class ParamStore;

// The page records as a builder hands them on.
struct LayerPageView {
  const BASE_INFO* base = nullptr;
  int32_t imageNum = 0;
  const IMAGE_INFO* images = nullptr;
  int32_t convNum = 0;
  const TROV_CONVERT_INFO* convs = nullptr;
};

// The band records as a builder hands them on; derived is false for the caller's own.
struct LayerBandView {
  const AreaInfo* area = nullptr;
  int32_t bitmapNum = 0;
  const BandBmpInfo2* bitmaps = nullptr;
  bool derived = false;
};

class MultiLayerBase {
public:
  explicit MultiLayerBase(int32_t type) : type_(type) {}
  virtual ~MultiLayerBase() = default;
  MultiLayerBase(const MultiLayerBase&) = delete;
  MultiLayerBase& operator=(const MultiLayerBase&) = delete;

  // Analyses the page and replaces the five records by the derived ones where the page needs it.
  virtual TrovResult SetPage(BASE_INFO** base, int32_t* imageNum, IMAGE_INFO** images, int32_t* convNum,
                             TROV_CONVERT_INFO** convs, CPRTInfoSet* incoming, ParamStore* store) = 0;
  // Replaces the band's bitmap count and table by the derived ones and computes the masks.
  virtual TrovResult BandOut(int32_t areaNum, const AreaInfo* areas, int32_t* bitmapNum, BandBmpInfo2** bitmaps) = 0;
  // The band's images stay the page's; nothing to replace.
  virtual TrovResult ReplaceBandImages() = 0;
  virtual TrovResult GetPageRecords(LayerPageView*) const { return TROV_OK; }
  virtual TrovResult GetBandRecords(LayerBandView*) const { return TROV_OK; }
  virtual CPRTInfoSet* GetPageRecordSet() { return incoming_; }

  int32_t Type() const { return type_; }
  int32_t LayerCount() const { return layerCount_; }

protected:
  int32_t type_ = 0;
  int32_t layerCount_ = 0;
  CPRTInfoSet* incoming_ = nullptr;
  CPRTInfoSet own_;
  ParamStore* store_ = nullptr;
  LayerRecordSet layers_;
};

} // namespace pipeline
