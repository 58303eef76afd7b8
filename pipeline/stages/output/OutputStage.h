#pragma once
// What the job controllers need of the output stage that takes the halftoned bands to the printer
// (command groups, microweave, raster lines, command-language packets, band callbacks). The
// concrete stages implement it; the controller receives the factory that makes them, so it can be
// driven over a recording stage. Operations return 0 or a pipeline code; the controller adds the
// output nibble to failures.
#include <cstdint>
#include <functional>
#include <memory>

#include "JobControllerInterface.h"
#include "TrovBandRecords.h"
#include "TrovErrors.h"
#include "TrovPageRecords.h"

namespace pipeline {

class ApiTraceLog;
class CPRTInfoSet;
class DiagnosticLog;
class ParamStore;
struct HalftoneBandResult;

class OutputStage : public OutputStageInterface {
public:
  virtual TrovResult Initialize(int32_t spoolType, void (*spoolFunction)(), void* userData) = 0;
  virtual TrovResult StartJob() = 0;
  virtual TrovResult StartPage(CPRTInfoSet* pageRecords, int32_t inkNum, const int32_t* printInkCodes,
                               const uint8_t* halftoneInkCodes, int32_t unused, int32_t pageMode) = 0;
  virtual TrovResult SendCommandGroup1() = 0;
  virtual TrovResult EndPage(int32_t terminate, int32_t pageMode) = 0;
  virtual TrovResult EndJob() = 0;
  virtual TrovResult Terminate() = 0;
  virtual TrovResult StartRepeatMode() = 0;
  virtual TrovResult DoRepeat() = 0;
  virtual TrovResult EndRepeatMode() = 0;
  virtual void SetPageRecords(CPRTInfoSet* pageRecords) = 0;
  virtual void SetLogger(DiagnosticLog* log) = 0;
  virtual void SetParamStore(ParamStore* store) = 0;
  // Where the bands handed to the caller's band function are traced (null: nowhere).
  virtual void SetApiTrace(const ApiTraceLog*) {}
  virtual bool DotCountingEnabled() const = 0;
  // Called before the halftone stage starts the page; a failure fails the page.
  virtual TrovResult PreparePage(CPRTInfoSet*) { return TROV_OK; }
  virtual TrovResult OutputBand(const HalftoneBandResult& result, int32_t inkNum, const int32_t* inkCodes,
                                int32_t last) = 0;
  // A band of halftone-direct input (count bitmaps of the image's channels) as a band result.
  virtual TrovResult OutputDirectBand(int32_t, const AreaInfo*, int32_t, BandBmpInfo2*, int32_t, const IMAGE_INFO*,
                                      int32_t) {
    return TROV_OK;
  }
  virtual TrovResult Flush() { return TROV_OK; }
  // Blank lines [from, to) before a band that starts below the previous one.
  virtual TrovResult FeedLines(int32_t, int32_t) { return TROV_OK; }
  virtual void AddBandArea(const AreaInfo& area) = 0;
  virtual bool HasPendingLines() const { return false; }
  // 1 after a job start and every stored value, 0 at the end of a page start.
  virtual void SetValueChanged(int32_t) {}
};

// spoolType, the count and the allowed spool types (value 303). Null: the stage cannot be made.
using OutputStageFactory =
    std::function<std::unique_ptr<OutputStage>(int32_t spoolType, int32_t count, const int32_t* allowedTypes)>;

} // namespace pipeline
