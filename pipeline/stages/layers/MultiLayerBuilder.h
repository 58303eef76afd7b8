#pragma once
// The white multi-layer builder: from a page that combines a white ink image with colour images
// it derives a page whose white amount follows, pixel by pixel, whether colour lies there. The
// analysis picks a layer mode from the out-groups (1 copy with factors, 2 white-colour, 3
// colour-white, 4 colour-white-colour, 5 the type-2 colour-white; 0 leaves the page alone), the
// plan of the mode builds extra white conversions with per-ink factors (parameter 656), mask
// images of code 17 and CCC entries that choose between full and reduced white by the mask; per
// band it points the derived bitmaps at the caller's and computes the masks.
#include <array>
#include <cstdint>
#include <vector>

#include "MultiLayerBase.h"

namespace pipeline {

class MultiLayerBuilder : public MultiLayerBase {
public:
  explicit MultiLayerBuilder(int32_t type) : MultiLayerBase(type) {}

  TrovResult SetPage(BASE_INFO** base, int32_t* imageNum, IMAGE_INFO** images, int32_t* convNum,
                     TROV_CONVERT_INFO** convs, CPRTInfoSet* incoming, ParamStore* store) override;
  TrovResult BandOut(int32_t areaNum, const AreaInfo* areas, int32_t* bitmapNum, BandBmpInfo2** bitmaps) override;
  TrovResult ReplaceBandImages() override { return TROV_OK; }
  TrovResult GetPageRecords(LayerPageView* view) const override;
  TrovResult GetBandRecords(LayerBandView* view) const override;
  CPRTInfoSet* GetPageRecordSet() override { return mode_ != 0 ? &own_ : incoming_; }

  int32_t Mode() const { return mode_; }
  // For each derived image taken from the caller, the caller's image index.
  const std::vector<int32_t>& ImageMap() const { return imageMap_; }
  const std::vector<uint8_t>& MaskBuffer(int32_t mask) const { return maskBuffers_[static_cast<size_t>(mask)]; }

private:
  // Per out-group its first conversion and that conversion's image, -1 where there is none.
  struct GroupSource {
    int32_t conv = -1;
    int32_t image = -1;
  };

  int32_t Analyse(const CPRTInfoSet& page);
  GroupSource SourceOf(const CPRTInfoSet& page, int32_t group) const;
  TrovResult BuildCopy(const CPRTInfoSet& page);
  TrovResult BuildLayers(const CPRTInfoSet& page);
  // F: the conversion's factors per page ink (656, else 619, else 1669, else 1555, else 1024).
  std::vector<double> FactorsOf(const CPRTInfoSet& page, int32_t conv) const;
  void ComputeMask(int32_t mask, int32_t rows, int32_t width, int32_t stride);

  int32_t mode_ = 0;
  std::vector<std::vector<uint8_t>> maskBuffers_;
  std::array<int32_t, kMaxOutGroups> colourGroups_{-1, -1, -1};
  std::array<int32_t, kMaxOutGroups> whiteGroups_{-1, -1, -1};
  int32_t colourGroupCount_ = 0;
  int32_t whiteGroupCount_ = 0;
  // The derived image each mask is computed from.
  std::vector<int32_t> maskSources_;
  std::vector<int32_t> imageMap_;
  // Per derived bitmap taken from the caller: the caller's area of it.
  std::vector<int32_t> sourceAreas_;
  std::vector<AreaInfo> callerAreas_;
};

} // namespace pipeline
