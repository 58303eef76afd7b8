#pragma once
// Making a chart with the generator and printing it: the work behind PrintIDFChart.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FileSender.h"

namespace chartbridge {

// Longest command line (quoted program path, a blank, the options) and longest output path, in
// characters, that the generator and its host accept.
constexpr size_t kMaxCommandLine = 2048;
constexpr size_t kMaxOutputPath = 259;

// Tried in the tool folder in this order.
constexpr const char* kChartGeneratorName = "chartgen.exe";
constexpr const char* kPatchGeneratorName = "patchgen.exe";

struct ChartRequest {
  std::string toolFolder;
  std::string options;
  std::string printerName;
  std::string documentName; // empty: make the chart, print nothing
  std::string outputPath;
};

// The generator found in the tool folder, or "" when neither program is there.
std::string FindGenerator(const std::string& toolFolder);

int32_t PrintChart(const ChartRequest& request, const PrinterOpener& openPrinter);

} // namespace chartbridge
