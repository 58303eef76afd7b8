#pragma once
// One run of the chart generator program.
#include <cstdint>
#include <string>

namespace chartbridge {

// Starts the program with the option string split into its arguments, in currentFolder, waits for
// it and checks its result: 0 only when it ended with 0 and outputPath is a file; its non-zero
// exit code unchanged; else a BRIDGE_ERR_* code.
int32_t RunChartGenerator(const std::string& program, const std::string& options,
                          const std::string& currentFolder, const std::string& outputPath);

} // namespace chartbridge
