#include "ChartRender.h"

#include <new>

#include "CDovricController.h"
#include "CInkAmountDovricController.h"
#include "ChartAssert.h"
#include "ChartgenMessages.h"
#include "ControllerCodes.h"
#include "Report.h"

namespace chartgen {

namespace {

constexpr int32_t kRecordLimit = 200;
constexpr int32_t kBidirectionalFlag = 1;
constexpr int32_t kFluorescentPlanes = 2;

void CheckResolutions(const ChartRun& run) {
  // The names are the ones the failure text shows.
  const TiffInfo& tiffInfo = run.tiffInfo;
  const IniInfo& iniInfo = run.iniInfo;
  CHART_ASSERT(tiffInfo.colorTiff.xResolution == iniInfo.base_res_x);
  CHART_ASSERT(tiffInfo.colorTiff.yResolution == iniInfo.base_res_y);
  if (run.chart->fluorescentFlag != 0) {
    CHART_ASSERT(tiffInfo.fpTiff.xResolution == iniInfo.base_res_x);
    CHART_ASSERT(tiffInfo.fpTiff.yResolution == iniInfo.base_res_y);
    CHART_ASSERT(tiffInfo.fyTiff.xResolution == iniInfo.base_res_x);
    CHART_ASSERT(tiffInfo.fyTiff.yResolution == iniInfo.base_res_y);
  }
}

} // namespace

std::unique_ptr<IDovricController> MakeController(int32_t controlType) {
  switch (controlType) {
  case kHtm2ControlTypeMdf: {
    Report(kMsgUseMdfController);
    auto controller = std::unique_ptr<CDovricController>(new (std::nothrow) CDovricController);
    if (controller != nullptr) controller->SetFluorescentPlaneCount(kFluorescentPlanes);
    return controller;
  }
  case kHtm2ControlTypeInkDirect:
    Report(kMsgUseInkController);
    return std::unique_ptr<CInkDovricController>(new (std::nothrow) CInkDovricController);
  case kHtm2ControlTypeInkAmount:
    Report(kMsgUseInkAmountController);
    return std::unique_ptr<CInkAmountDovricController>(new (std::nothrow) CInkAmountDovricController);
  default:
    Report(kMsgUnknownControlType);
    return nullptr;
  }
}

int32_t DriveController(IDovricController& controller, ChartRun& run) {
  const IniInfo& ini = run.iniInfo;
  const ChartOptions& options = run.options;
  controller.SetResolution(ini.base_res_x, ini.base_res_y);

  const uint32_t opened = controller.Open(ini.htm2_mdl_path, ini.htm2_ini_path, options.outputName);
  if (opened == kCtlOutputError) {
    Report(kMsgResetOutputName);
    return kExitControllerError;
  }
  if (opened != kCtlOk) {
    Report(kMsgHalftoneModuleError);
    return kExitControllerError;
  }

  ParameterRequest parameters;
  parameters.modeNumber = options.modeNumber;
  parameters.recordLimit = kRecordLimit;
  parameters.flag = kBidirectionalFlag;
  parameters.rl = options.rlValue;
  parameters.pb = options.pbValue;
  parameters.aq = options.aqValue;
  parameters.cs = options.csValue;

  PageRequest page;
  page.paperWidth = options.paperWidth;
  page.whMsIdf = options.whMsIdf;
  page.patchCount = run.patchCount;
  page.idfValues = run.idfValues.data();
  page.width = run.tiffInfo.colorTiff.width;
  page.height = run.tiffInfo.colorTiff.height;
  page.iniInfo = &ini;
  page.modeInts = &run.mode.ints;
  page.chart = run.chart;
  page.pitch = run.pitch;
  page.tiffInfo = &run.tiffInfo;

  // A refused mode or value ends the run like any later step: nothing would print as asked.
  if (controller.SetParameters(parameters) != kCtlOk || controller.StartPage(page) != kCtlOk ||
      controller.OutputBands(page) != kCtlOk || controller.EndPage() != kCtlOk || controller.Close() != kCtlOk) {
    Report(kMsgHalftoneModuleError);
    return kExitControllerError;
  }
  return kExitOk;
}

int32_t RenderChart(ChartRun& run) {
  std::unique_ptr<IDovricController> controller = MakeController(run.iniInfo.htm2_control_type);
  if (controller == nullptr) return kExitControllerError;
  CheckResolutions(run);
  return DriveController(*controller, run);
}

void ReleaseRun(ChartRun& run) {
  FreeOptions(run.options);
  for (TiffImage* image : {&run.tiffInfo.colorTiff, &run.tiffInfo.whmsTiff, &run.tiffInfo.fyTiff, &run.tiffInfo.fpTiff}) {
    ResetTiffImage(*image);
  }
}

} // namespace chartgen
