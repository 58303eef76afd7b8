#include "ChartJob.h"

#include <unistd.h>

#include <cerrno>

#include "ChartRun.h"
#include "WideText.h"
#include "chartbridge/ChartBridge.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace chartbridge {

namespace {

// A file left at the output path by an earlier run must not pass for this run's chart.
bool RemoveStaleOutput(const std::string& outputPath) {
  return ::unlink(platform::NormalizeSeparators(outputPath).c_str()) == 0 || errno == ENOENT;
}

} // namespace

std::string FindGenerator(const std::string& toolFolder) {
  for (const char* name : {kChartGeneratorName, kPatchGeneratorName}) {
    std::string path = platform::ResolveProgramPath(platform::JoinPath(toolFolder, name));
    if (platform::Exists(path)) return path;
  }
  return {};
}

int32_t PrintChart(const ChartRequest& request, const PrinterOpener& openPrinter) {
  if (request.toolFolder.empty() || request.options.empty() || request.printerName.empty() ||
      request.outputPath.empty()) {
    return BRIDGE_ERR_ARGUMENT;
  }
  // A longer path would be cut, and the folder of another path created.
  if (CountCharacters(request.outputPath) > kMaxOutputPath) return BRIDGE_ERR_ARGUMENT;

  // The generator runs in the tool folder, so only a full path names the same file for both.
  const std::string outputPath = platform::NormalizeSeparators(request.outputPath);
  const std::string folder = platform::ParentFolder(outputPath);
  if (outputPath.front() != '/' || folder.empty() || !platform::CreateDirectories(folder)) {
    return BRIDGE_ERR_FOLDER;
  }

  const std::string program = FindGenerator(request.toolFolder);
  if (program.empty()) return BRIDGE_ERR_NO_GENERATOR;

  // '"' program '"' ' ' options: a line that does not fit is refused, never run cut.
  if (3 + CountCharacters(program) + CountCharacters(request.options) > kMaxCommandLine) {
    return BRIDGE_ERR_ARGUMENT;
  }

  if (!RemoveStaleOutput(outputPath)) return BRIDGE_ERR_FOLDER;
  const int32_t result = RunChartGenerator(program, request.options, request.toolFolder, outputPath);
  if (result != BRIDGE_OK) return result;
  if (request.documentName.empty()) return BRIDGE_OK;
  return SendFile(openPrinter, request.printerName, outputPath, request.documentName);
}

} // namespace chartbridge
