/*
 * Runs the generator to its end and folds a failed run, a non-zero exit code and a missing output
 * file into one return value.
 */
#include "ChartRun.h"

#include "chartbridge/ChartBridge.h"
#include "platform/CommandLine.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace chartbridge {

int32_t RunChartGenerator(const std::string& program, const std::string& options,
                          const std::string& currentFolder, const std::string& outputPath) {
  if (program.empty() || currentFolder.empty() || outputPath.empty()) return BRIDGE_ERR_ARGUMENT;

  const platform::ProcessOutcome outcome =
      platform::RunProgram(program, platform::SplitCommandLine(options), currentFolder);
  switch (outcome.status) {
    case platform::ProcessStatus::NotStarted: return BRIDGE_ERR_NO_GENERATOR;
    case platform::ProcessStatus::WaitFailed: return BRIDGE_ERR_WAIT;
    case platform::ProcessStatus::NoExitCode: return BRIDGE_ERR_EXIT_CODE;
    case platform::ProcessStatus::Exited: break;
  }
  if (outcome.exitCode != 0) return outcome.exitCode;
  // Exit code 0 alone does not prove a chart was written. A file already at outputPath before the
  // run passes too, so a caller that wants this run's chart must remove it first.
  return platform::IsRegularFile(outputPath) ? BRIDGE_OK : BRIDGE_ERR_NO_OUTPUT;
}

} // namespace chartbridge
