// chartgen: makes one IDF test chart from its command line.
#include <cstdio>

#include "ChartRun.h"
#include "ChartgenMessages.h"
#include "Report.h"

int main(int argc, char** argv) {
  chartgen::ChartRun run;
  const int32_t code = chartgen::PrepareChart(argc, argv, run);
  if (code != chartgen::kExitOk) return code;
  chartgen::ReportError(chartgen::kMsgNoRendering);
  return chartgen::kExitControllerError;
}
