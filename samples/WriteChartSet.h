#pragma once
#include <string>

namespace samples {

// chartgen's settings file, its mode table and the chart patch images they name.
bool WriteChartSet(const std::string& outDir, std::string& error);

} // namespace samples
