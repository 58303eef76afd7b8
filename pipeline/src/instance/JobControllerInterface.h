#pragma once
// What the pipeline instance needs of a job controller: the job, page, band and repeat operations
// it delegates, the wiring it does at creation, and what it uses to replace a controller at a page
// start (stack count, replacement mark, output-stage hand-over). The controllers themselves and
// the geometric edge decorator implement it; the instance receives both factories, so it can be
// driven over a recording controller.
#include <cstdint>
#include <functional>
#include <memory>

#include "TrovBandRecords.h"
#include "TrovErrors.h"
#include "TrovPageRecords.h"

namespace pipeline {

class CPRTInfoSet;
class ApiTraceLog;
class DiagnosticLog;
class ParamStore;

// The output stage a controller owns; handed from an old controller to its replacement.
class OutputStageInterface {
public:
  virtual ~OutputStageInterface() = default;
};

class JobControllerInterface {
public:
  virtual ~JobControllerInterface() = default;
  virtual TrovResult Initialize(int32_t spoolType, void (*spoolFunction)(), void* userData) = 0; // 1
  virtual TrovResult StartJob() = 0;                                                           // 2
  virtual TrovResult StartPage(CPRTInfoSet* pageRecords) = 0;                                  // 3
  virtual TrovResult SendCommandGroup1() = 0;                                                  // 4
  virtual TrovResult EndPage(int32_t terminate) = 0;                                           // 5
  virtual TrovResult EndJob() = 0;                                                             // 6
  virtual TrovResult Terminate() = 0;                                                          // 7
  virtual TrovResult GetIDFData1(uint8_t* outPixel, const uint8_t* inPixel) = 0;               // 8
  virtual TrovResult GetIDFData2(int32_t* lut0, int32_t* lut255, int32_t* sml0, int32_t* sml255,
                                 int32_t count) = 0;                                           // 9
  virtual TrovResult StartRepeatMode() = 0;                                                    // 10
  virtual TrovResult DoRepeat() = 0;                                                           // 11
  virtual TrovResult EndRepeatMode() = 0;                                                      // 12
  virtual void SetValueChanged(int32_t flag) = 0;                                              // 13
  virtual void SetLogger(DiagnosticLog* log) = 0;                                              // 14
  virtual void SetPageRecords(CPRTInfoSet* pageRecords) = 0;                                   // 15
  virtual void SetParamStore(ParamStore* store) = 0;                                           // 16
  virtual TrovResult CreateHalftoneStage() = 0;                                                // 17
  virtual TrovResult BandOut(int32_t areaNum, const AreaInfo* areas, int32_t bitmapNum, const BandBmpInfo2* bitmaps,
                             int32_t imageNum, const IMAGE_INFO* images, int32_t convNum, int32_t lastBand) = 0; // 18

  // The halftone stage's stack count: 0 for the normal stage and without a stage.
  virtual int32_t StackCount() const = 0;
  // While set, the controller leaves its output stage alone (EndJob, Terminate, Initialize).
  virtual void SetReplacing(bool replacing) = 0;
  virtual std::unique_ptr<OutputStageInterface> ReleaseOutputStage() = 0;
  virtual void AdoptOutputStage(std::unique_ptr<OutputStageInterface> stage) = 0;
  // The instance's API trace, which records the bands handed to the caller's band function.
  virtual void SetApiTrace(const ApiTraceLog*) {}
};

// The decorator that stands in for the job controller during a page with geometric edge
// processing; it wraps the instance's controller without owning it.
class GeoEdgeControllerInterface : public JobControllerInterface {
public:
  // Validates and stores the page records in the decorator's own sets.
  virtual TrovResult SetPageInfo(const BASE_INFO* base, int32_t imageNum, const IMAGE_INFO* images, int32_t convNum,
                                 const TROV_CONVERT_INFO* convs) = 0;
  // The text of the decorator's last validation.
  virtual const char* Message() const = 0;
  // The page as the decorator stored it (its images for the band conversion).
  virtual const CPRTInfoSet* PageRecords() const = 0;
  // The wrapped controller, or null.
  virtual JobControllerInterface* Inner() const = 0;
};

// value1610: the first element of internal value 1610, or null when it has none. Null result:
// the controller cannot be made.
using JobControllerFactory =
    std::function<std::unique_ptr<JobControllerInterface>(int32_t spoolType, const int32_t* value1610)>;

struct GeoEdgeRequest {
  int32_t spoolType;
  int32_t imageNum;
  const IMAGE_INFO* images;
  int32_t convNum;
  const TROV_CONVERT_INFO* convs;
  ParamStore* store;
  JobControllerInterface* controller;
  CPRTInfoSet* pageRecords;
  DiagnosticLog* log;
};
// Null when edge processing does not apply to the page.
using GeoEdgeFactory = std::function<std::unique_ptr<GeoEdgeControllerInterface>(const GeoEdgeRequest&)>;

struct InstanceHooks {
  JobControllerFactory createJobController;
  GeoEdgeFactory createGeoEdgeController;
};

// The library's own factories: its job controllers, and the geometric edge decorator for the
// pages that ask for it.
InstanceHooks LibraryInstanceHooks();

} // namespace pipeline
