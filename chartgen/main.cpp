// chartgen: makes one IDF test chart from its command line.
#include "ChartRender.h"
#include "ChartRun.h"
#include "ChartgenMessages.h"
#include "platform/PendingFile.h"

int main(int argc, char** argv) {
  // A run stopped by a signal leaves neither its output nor the temporary file it was writing.
  platform::RemovePendingFilesOnSignal();
  chartgen::ChartRun run;
  int32_t code = chartgen::PrepareChart(argc, argv, run);
  if (code == chartgen::kExitOk) code = chartgen::RenderChart(run);
  chartgen::ReleaseRun(run);
  return code;
}
