#pragma once
// The geometric edge decorator: for one page it stands in for the instance's job controller (the
// outer controller). An inner controller of spool type 2 converts the page's bands into full-page
// ink planes; at the page end the planes go through the geometric edge filter and reach the outer
// controller in blocks of 64 rows as ink-direct images.
//
// A decorator exists only with both controllers: when the inner one cannot be made and started
// (or value 1080/1081 is missing) the page runs plainly and value 1079 is 0. Runs on the
// caller's thread; the filter's blur forks its own workers.
#include <cstdint>
#include <memory>

#include "CPRTInfoSet.h"
#include "EdgeImage.h"
#include "GeoEdgeFilter.h"
#include "HalftoneStage.h"
#include "JobControllerInterface.h"

namespace pipeline {

class GeoEdgeJobController final : public GeoEdgeControllerInterface {
public:
  // outer: the instance's controller (not owned).
  explicit GeoEdgeJobController(JobControllerInterface *outer);
  ~GeoEdgeJobController() override;

  TrovResult Initialize(int32_t, void (*)(), void *) override { return TROV_OK; }
  TrovResult StartJob() override { return TROV_OK; }
  TrovResult StartPage(CPRTInfoSet *pageRecords) override;
  TrovResult SendCommandGroup1() override;
  TrovResult EndPage(int32_t terminate) override;
  TrovResult EndJob() override { return TROV_OK; }
  TrovResult Terminate() override { return TROV_OK; }
  TrovResult GetIDFData1(uint8_t *outPixel, const uint8_t *inPixel) override;
  TrovResult GetIDFData2(int32_t *lut0, int32_t *lut255, int32_t *sml0, int32_t *sml255, int32_t count) override;
  TrovResult StartRepeatMode() override;
  TrovResult DoRepeat() override;
  TrovResult EndRepeatMode() override;
  void SetValueChanged(int32_t flag) override;
  void SetLogger(DiagnosticLog *log) override;
  void SetPageRecords(CPRTInfoSet *pageRecords) override;
  void SetParamStore(ParamStore *store) override;
  TrovResult CreateHalftoneStage() override;
  TrovResult BandOut(int32_t areaNum, const AreaInfo *areas, int32_t bitmapNum, const BandBmpInfo2 *bitmaps,
                     int32_t imageNum, const IMAGE_INFO *images, int32_t convNum, int32_t lastBand) override;
  int32_t StackCount() const override { return outer_ != nullptr ? outer_->StackCount() : 0; }
  void SetReplacing(bool) override {}
  std::unique_ptr<OutputStageInterface> ReleaseOutputStage() override { return nullptr; }
  void AdoptOutputStage(std::unique_ptr<OutputStageInterface>) override {}

  // The page set-up in place of the page record set's: validates the caller's records into the
  // decorator's own set and the geometric records into the outer set.
  TrovResult SetPageInfo(const BASE_INFO *base, int32_t imageNum, const IMAGE_INFO *images, int32_t convNum,
                         const TROV_CONVERT_INFO *convs) override;
  const char *Message() const override { return message_; }
  const CPRTInfoSet *PageRecords() const override { return &ownRecords_; }
  JobControllerInterface *Inner() const override { return outer_; }

  // Makes, wires, initialises and starts the converting controller; 0 or the first failure.
  TrovResult PrepareInner(const JobControllerFactory &create);
  void SetOuterRecords(CPRTInfoSet *records) { outerRecords_ = records; }
  void SetSpoolType(int32_t spoolType) { spoolType_ = spoolType; }
  GeoEdgeFilter &Filter() { return filter_; }
  const EdgeImage &SourcePlanes() const { return sourcePlanes_; }

private:
  TrovResult SetUpPage(const BASE_INFO *base, int32_t imageNum, const IMAGE_INFO *images, int32_t convNum,
                       const TROV_CONVERT_INFO *convs);
  TrovResult ProcessPage();
  TrovResult FeedSingle(const EdgeImage &result);
  TrovResult FeedStacked(const EdgeImage &result);
  void Dump(const EdgeImage &image, const char *name) const;
  TrovResult Fail(TrovResult code, const char *format, ...) __attribute__((format(printf, 3, 4)));
  void StoreSpoolType(int32_t type);

  GeoEdgeFilter filter_;
  std::unique_ptr<JobControllerInterface> inner_;
  JobControllerInterface *outer_;
  EdgeImage sourcePlanes_;
  ParamStore *store_ = nullptr;
  int32_t spoolType_ = 0;
  CPRTInfoSet ownRecords_;
  CPRTInfoSet *outerRecords_ = nullptr;
  DiagnosticLog *log_ = nullptr;
  char message_[kStageTextCapacity] = {};
  bool settingUp_ = false;
};

// Decides from the page whether geometric edge processing applies and makes the decorator; null
// for a plain page (value 1079 is then 0). createInner makes the converting controller.
std::unique_ptr<GeoEdgeControllerInterface> CreateGeoEdgeController(const GeoEdgeRequest &request,
                                                                    const JobControllerFactory &createInner);

} // namespace pipeline
