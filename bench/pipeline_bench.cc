// Settings lookups parse the whole file each time; the pipeline makes a few dozen at start-up.
#include <benchmark/benchmark.h>

#include <string>

#include "IniFile.h"
#include "testkit/TempDir.h"

namespace {

void BM_GetIniIntOnHundredKeyFile(benchmark::State& state) {
  testkit::TempDir dir;
  std::string content;
  for (int i = 0; i < 100; ++i) content += "Key" + std::to_string(i) + " = " + std::to_string(i) + " // comment\r\n";
  std::string path = dir.Write("bandpipe.ini", content);
  for (auto _ : state) benchmark::DoNotOptimize(pipeline::GetIniInt(path.c_str(), "Key99", 0));
}
BENCHMARK(BM_GetIniIntOnHundredKeyFile);

} // namespace

BENCHMARK_MAIN();
