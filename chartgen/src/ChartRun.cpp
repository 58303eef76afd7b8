#include "ChartRun.h"

#include "ChartComposer.h"
#include "ChartGeometry.h"
#include "ChartgenMessages.h"
#include "ModeTable.h"
#include "Report.h"
#include "SettingsFile.h"
#include "platform/FileSystem.h"

namespace chartgen {

namespace {

constexpr int32_t kWhMsIdfMaximum = 100;
constexpr int32_t kColorIdfMaximum = 400;

} // namespace

ChartRecord* SelectChart(const char* chartName, ModeRecord& mode) {
  static constexpr const char* kChartNames[kChartCount] = {"WhMs", "Rough", "RoughS", "Detail", "TextLine"};
  for (int32_t i = 0; i < kChartCount; ++i) {
    if (platform::EqualsIgnoreCase(chartName, kChartNames[i])) return &mode.charts[i];
  }
  return nullptr;
}

int32_t IdfMaximum(const ChartOptions& options, const ModeRecord& mode) {
  if (options.whMsFlag != 0) return kWhMsIdfMaximum;
  if (options.upperLimitFlag != 0) {
    return options.idfUpperLimit != 0 ? options.idfUpperLimit : mode.ints.recommendedIdfMax;
  }
  return kColorIdfMaximum;
}

int32_t PrepareChart(int argc, const char* const* argv, ChartRun& run) {
  ChartOptions& options = run.options;
  ParseOptions(argc, argv, options);
  if (CheckOptions(options) < 0) return kExitOptionError;

  if (ReadSettings(options.settingsFile, run.iniInfo) != 0) {
    Report(kMsgCheckIni);
    return kExitOptionError;
  }
  if (ReadModeTable(run.iniInfo.config_path, options.modeNumber, run.mode) != kModeTableOk) {
    Report(kMsgCheckCfg);
    return kExitOptionError;
  }
  run.chart = SelectChart(options.chartName, run.mode);
  if (run.chart == nullptr || std::string_view(run.chart->imageName) == kChartNotOffered) {
    Report(kMsgResetFunctionName);
    return kExitOptionError;
  }

  run.idfMaximum = IdfMaximum(options, run.mode);
  if (CheckOptionRanges(options, run.mode.ints.layerCount, run.idfMaximum) < 0) return kExitOptionError;
  if (options.rlValue == -1 && run.mode.defaultRl >= 0) options.rlValue = run.mode.defaultRl;
  run.pitch = options.whMsFlag != 0 ? kWhMsPatchPitch : kPatchPitch;

  ChartRequest request;
  request.paperWidth = options.paperWidth;
  request.idfLowerLimit = options.idfLowerLimit;
  request.idfInterval = options.idfInterval;
  request.whMsIdf = options.whMsIdf;
  request.comment = options.comment;
  request.mode = &run.mode;
  request.idfMaximum = run.idfMaximum;
  request.pitch = run.pitch;
  request.iniInfo = &run.iniInfo;
  request.fullHeader = options.njlValue == 0;
  if (BuildChart(request, *run.chart, run.tiffInfo, run.patchCount, run.idfValues) != kComposeOk) {
    return kExitChartError;
  }
  return kExitOk;
}

} // namespace chartgen
