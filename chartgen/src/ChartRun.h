#pragma once
// One run of chartgen: the records it keeps from the command line to the composed chart page.
#include <cstdint>
#include <vector>

#include "ChartOptions.h"
#include "IniInfo.h"
#include "ModeRecord.h"
#include "TiffInfo.h"

namespace chartgen {

struct ChartRun {
  ChartOptions options;
  IniInfo iniInfo;
  ModeRecord mode;
  TiffInfo tiffInfo;
  ChartRecord* chart = nullptr; // the chart of /N, inside mode
  int32_t idfMaximum = 0;
  double pitch = 0.0;
  int32_t patchCount = 0;
  std::vector<int32_t> idfValues;
};

// The chart record named by /N (any letter case), or null.
ChartRecord* SelectChart(const char* chartName, ModeRecord& mode);
// 100 for WhMs; with /R the mode's recommended maximum unless /R has a value; else 400.
int32_t IdfMaximum(const ChartOptions& options, const ModeRecord& mode);

// Parses the command line, reads the settings and the mode's line, and composes the chart page:
// 0, or the exit code of the step that failed (after its messages).
int32_t PrepareChart(int argc, const char* const* argv, ChartRun& run);

} // namespace chartgen
