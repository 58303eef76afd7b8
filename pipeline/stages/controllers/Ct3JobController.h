#pragma once
// The job controller of spool type 5 (the printer command language RXL/T3): refuses pages the
// language cannot carry, hands the halftone stage a copy of the page whose ink-direct images
// take the halftone input inks, interleaves each band's channel planes into pixels and passes
// the band images to the command-language output stage. The halftone stage only halftones for
// the dot count.
#include <cstdint>
#include <memory>
#include <vector>

#include "CPRTInfoSet.h"
#include "JobControllerVariants.h"

namespace pipeline {

class Ct3OutputStage;

class Ct3JobController final : public StackedJobController {
public:
  using StackedJobController::StackedJobController;
  ~Ct3JobController() override;

  TrovResult Initialize(int32_t spoolType, void (*spoolFunction)(), void* userData) override;
  TrovResult StartPage(CPRTInfoSet* pageRecords) override;
  TrovResult EndJob() override;
  TrovResult FlushPage() override;
  TrovResult BandOut(int32_t areaNum, const AreaInfo* areas, int32_t bitmapNum, const BandBmpInfo2* bitmaps,
                     int32_t imageNum, const IMAGE_INFO* images, int32_t convNum, int32_t lastBand) override;

  // The page check of StartPage: the default checks, then what RXL/T3 cannot carry.
  TrovResult CheckPage(const CPRTInfoSet& records);
  // Interleaves the image's channel planes (pixels wide, rows high, bytesPerLine apart) into out,
  // mapping ink-direct channels onto the reference ink list; *built is false when the planes stay
  // as they are. The image's channel count becomes the output's.
  TrovResult InterleavePlanes(const BandBmpInfo2& bitmap, IMAGE_INFO& image, int32_t bytesPerLine, int32_t rows,
                              int32_t pixels, std::vector<uint8_t>& out, bool* built) const;

  bool SpotColourMode() const { return spotColour_; }
  const CPRTInfoSet* StagePageRecords() const { return stageRecords_.get(); }

private:
  TrovResult InterleaveBand(int32_t imageNum, const IMAGE_INFO* images);
  TrovResult ToneInkDirect(int32_t imageNum);
  TrovResult CountBandDots(int32_t areaNum, int32_t bitmapNum, int32_t imageNum, int32_t convNum);
  void FreeTemporaryBuffers();

  bool spotColour_ = false;
  std::unique_ptr<CPRTInfoSet> stageRecords_;
  // Per image: the interleaved (or toned) band the controller made, empty when none.
  std::vector<std::vector<uint8_t>> ownBuffers_;
};

} // namespace pipeline
