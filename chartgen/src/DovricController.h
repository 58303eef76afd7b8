#pragma once
// The controller that drives bandpipe64 for one chart job: it owns the spooler, the loaded module
// with its bound exports and the pipeline instance. The job and page operations the main flow
// calls are virtual; what all controllers share lives here.
#include <cstdint>
#include <memory>

#include "IniInfo.h"
#include "ModeRecord.h"
#include "PipelineBinding.h"
#include "Spooler.h"
#include "TiffInfo.h"

namespace chartgen {

// What the main flow hands to StartPage and OutputBands.
struct PageRequest {
  double paperWidth = 0.0; // inches
  int32_t whMsIdf = 0;     // /F
  int32_t patchCount = 0;
  const int32_t* idfValues = nullptr; // patchCount values
  uint32_t width = 0;                 // of colorTiff
  uint32_t height = 0;
  const IniInfo* iniInfo = nullptr;
  const ModeInts* modeInts = nullptr;
  const ChartRecord* chart = nullptr;
  double pitch = 0.0; // inches
  const TiffInfo* tiffInfo = nullptr; // OutputBands only
};

struct ParameterRequest {
  int32_t modeNumber = 0;
  int32_t recordLimit = 0;
  int32_t flag = 0;
  int32_t rl = -1;
  int32_t pb = -1;
  int32_t aq = 0;
  int32_t cs = 0;
};

class IDovricController {
public:
  IDovricController() = default;
  // Ends a job still open and deletes the instance, then releases the spooler (removing a file
  // whose job did not close) and unloads the module.
  virtual ~IDovricController();
  IDovricController(const IDovricController&) = delete;
  IDovricController& operator=(const IDovricController&) = delete;

  virtual uint32_t Open(const char* modulePath, const char* settingsPath, const char* outputName) = 0;
  // Ends the job and deletes the instance whatever the first result, then completes the output:
  // 1600 when ending failed or the output could not be completed.
  uint32_t Close();
  virtual uint32_t StartPage(const PageRequest& page) = 0;
  uint32_t EndPage();
  virtual uint32_t OutputBands(const PageRequest& page) = 0;
  virtual uint32_t SetParameters(const ParameterRequest& parameters) = 0;
  void SetResolution(double x, double y) {
    xResolution_ = x;
    yResolution_ = y;
  }
  void SetTopOffset(double inches) { topOffset_ = inches; }
  void SetNoMargin(uint8_t flag) { noMargin_ = flag; }

  static int32_t ChannelCount(int32_t inkClass);
  static int32_t InkClassOfLayer(const ModeInts& mode, int32_t layer, int32_t chartId);
  static bool HasColorLayer(const ModeInts& mode, int32_t layerCount, int32_t chartId);
  std::unique_ptr<ISpooler> MakeSpooler(const char* outputName) const { return CreateSpooler(outputName, extension_); }

  TROV_HANDLE Handle() const { return handle_; }
  const ISpooler* Spooler() const { return spooler_.get(); }

protected:
  // The steps every controller's Open takes: spooler, module, binding, instance, job.
  uint32_t OpenPipeline(const char* modulePath, const char* settingsPath, const char* outputName);
  uint32_t PipeCreateInstance(const char* settingsPath);
  uint32_t PipeDeleteInstance();
  uint32_t PipeStartJob();
  uint32_t PipeEndJob();
  uint32_t PipeStartPage(BASE_INFO* base, int32_t imageCount, IMAGE_INFO* images, int32_t conversionCount,
                         TROV_CONVERT_INFO* conversions);
  uint32_t PipeEndPage();
  uint32_t PipeBandOut(int32_t areaCount, AreaInfo* areas, int32_t bitmapCount, BandBmpInfo* bitmaps);

  std::unique_ptr<ISpooler> spooler_;
  PipelineBinding binding_;
  TROV_HANDLE handle_ = nullptr;
  double xResolution_ = 360.0;
  double yResolution_ = 360.0;
  double topOffset_ = 0.65;
  const char* extension_ = kOutputExtension;
  uint8_t noMargin_ = 0;
  bool jobClosed_ = false; // Close ended the job: the output is complete
};

} // namespace chartgen
