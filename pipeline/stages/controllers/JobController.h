#pragma once
// The job controller: owns the halftone stage and the output stage and runs a job, its pages and
// their bands through both (band sampling, 16-bit to 8-bit dithering, gap feeding, the hand-over
// from the halftone stage to the output stage). Failures of the halftone side carry the halftone
// nibble, those of the output side the output nibble.
//
// The area, image and dither tables are sized from the band and the page, not a fixed 10. Runs on
// the caller's thread; the halftone stage forks its workers inside ProcessBand.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "HalftoneStage.h"
#include "ImageDump.h"
#include "JobControllerInterface.h"
#include "MultiLayerFilter.h"
#include "OutputStage.h"

namespace pipeline {

class JobController : public JobControllerInterface {
public:
  explicit JobController(OutputStageFactory createOutputStage);
  ~JobController() override;

  TrovResult Initialize(int32_t spoolType, void (*spoolFunction)(), void* userData) override;
  TrovResult StartJob() override;
  TrovResult StartPage(CPRTInfoSet* pageRecords) override;
  TrovResult SendCommandGroup1() override;
  TrovResult EndPage(int32_t terminate) override;
  TrovResult EndJob() override;
  TrovResult Terminate() override;
  TrovResult GetIDFData1(uint8_t* outPixel, const uint8_t* inPixel) override;
  TrovResult GetIDFData2(int32_t* lut0, int32_t* lut255, int32_t* sml0, int32_t* sml255, int32_t count) override;
  TrovResult StartRepeatMode() override;
  TrovResult DoRepeat() override;
  TrovResult EndRepeatMode() override;
  void SetValueChanged(int32_t flag) override;
  void SetLogger(DiagnosticLog* log) override;
  void SetPageRecords(CPRTInfoSet* pageRecords) override;
  void SetParamStore(ParamStore* store) override;
  TrovResult CreateHalftoneStage() override;
  TrovResult BandOut(int32_t areaNum, const AreaInfo* areas, int32_t bitmapNum, const BandBmpInfo2* bitmaps,
                     int32_t imageNum, const IMAGE_INFO* images, int32_t convNum, int32_t lastBand) override;
  int32_t StackCount() const override { return halftone_ != nullptr ? halftone_->StackCount() : 0; }
  void SetReplacing(bool replacing) override { replacing_ = replacing; }
  std::unique_ptr<OutputStageInterface> ReleaseOutputStage() override;
  void AdoptOutputStage(std::unique_ptr<OutputStageInterface> stage) override;
  void SetApiTrace(const ApiTraceLog* trace) override;

  virtual TrovResult FlushPage();
  virtual void FreeBandBuffers();

  HalftoneStage* Halftone() const { return halftone_.get(); }
  OutputStage* Output() const { return output_.get(); }
  // The dither state of an image after the last band (tests follow it across bands).
  uint32_t DitherState(int32_t image) const;

  // x = x * 48828125 + 1 (mod 2^32), n times, in O(log n).
  static uint32_t AdvanceDither(uint32_t x, uint64_t n);
  static constexpr uint32_t kDitherStart = 111;

protected:
  void Report(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void WireStage(HalftoneStage& stage) const;
  TrovResult CheckPage(const CPRTInfoSet& records);
  // Sampling of the band (skip pixels); false when no area is left to print.
  bool PrepareBand(int32_t areaNum, const AreaInfo* areas, int32_t bitmapNum, const BandBmpInfo2* bitmaps,
                   const IMAGE_INFO* images, int32_t imageNum);
  TrovResult ConvertSixteenBit(int32_t imageNum, int32_t bitmapNum);
  // Copies the band's image records into the controller's own table (see JobControllerBand.cpp).
  TrovResult CopyBandImages(const IMAGE_INFO* images, int32_t imageNum);
  TrovResult OutputResult(HalftoneBandResult& result, int32_t last);
  // White multi-layer pages: the layer builder of value 1102 takes the page's records (records
  // becomes the set the page runs on) and per band its bitmaps and images.
  TrovResult StartLayerPage(CPRTInfoSet*& records);
  TrovResult LayerBand(int32_t areaNum, int32_t* bitmapNum, BandBmpInfo2** bitmaps, int32_t* imageNum,
                       int32_t* convNum);

  std::unique_ptr<HalftoneStage> halftone_;
  std::unique_ptr<OutputStage> output_;
  OutputStageFactory createOutputStage_;
  bool replacing_ = false;
  ParamStore* store_ = nullptr;
  CPRTInfoSet* records_ = nullptr;
  DiagnosticLog* log_ = nullptr;
  const ApiTraceLog* trace_ = nullptr;
  int32_t pageMode_ = 0;
  int32_t previousBottom_ = 0;
  int32_t lastBottom_ = 0;
  char message_[kStageTextCapacity] = {};
  std::array<ImageDump, kStageGroupMax> dumps_;
  int32_t dumpCount_ = 0;
  // The band as the stage sees it.
  std::vector<AreaInfo> areas_;
  std::vector<BandBmpInfo2> bitmaps_;
  std::vector<std::vector<uint8_t*>> channels_;
  std::vector<IMAGE_INFO> imageTable_;
  std::vector<std::array<int32_t, kStageInkMax>> imageCodes_;
  std::vector<int32_t> sixteenBit_;
  std::vector<int32_t> sixteenBitPixelBytes_;
  std::vector<std::vector<uint8_t>> bandBuffers_;
  std::vector<uint32_t> ditherStates_;
  MultiLayerFilter multiLayer_;
};

} // namespace pipeline
