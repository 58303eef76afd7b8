// Settings lookups parse the whole file each time; the pipeline makes a few dozen at start-up.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "IniFile.h"
#include "ParamTable.h"
#include "ValueCallbacks.h"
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

// The halftone workers look values up through the callback for every band; the lookup is direct
// indexing under a shared lock.
void BM_GetValueFunc(benchmark::State& state) {
  pipeline::ParamTable table;
  table.SetupParamIDTable();
  table.FindEntry(1568)->Declare(kParamSint32, kParamReadWrite, 1568, -1, "BITS");
  const int32_t two = 2;
  table.SetTypedValue(1568, &two, 1, false);
  void* data = nullptr;
  int32_t size = 0, type = 0;
  for (auto _ : state) benchmark::DoNotOptimize(pipeline::GetValueFunc(&table, 1568, &data, &size, &type));
}
BENCHMARK(BM_GetValueFunc)->Threads(1)->Threads(4);

// Stores of the same size reuse the entry's buffer.
void BM_SetValueFuncSameSize(benchmark::State& state) {
  pipeline::ParamTable table;
  table.SetupParamIDTable();
  table.FindEntry(1626)->Declare(kParamUint8Array, kParamReadWrite, 1626, -1, "ORDER");
  std::vector<uint8_t> order(static_cast<size_t>(state.range(0)), 1);
  const int32_t count = static_cast<int32_t>(order.size());
  for (auto _ : state) benchmark::DoNotOptimize(pipeline::SetValueFunc(&table, 1626, order.data(), count));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_SetValueFuncSameSize)->Arg(16)->Arg(4096);

} // namespace

BENCHMARK_MAIN();
