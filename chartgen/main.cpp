// chartgen: makes one IDF test chart from its command line.
#include "ChartRender.h"
#include "ChartRun.h"
#include "ChartgenMessages.h"

int main(int argc, char** argv) {
  chartgen::ChartRun run;
  int32_t code = chartgen::PrepareChart(argc, argv, run);
  if (code == chartgen::kExitOk) code = chartgen::RenderChart(run);
  chartgen::ReleaseRun(run);
  return code;
}
