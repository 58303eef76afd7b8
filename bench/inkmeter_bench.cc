// The ink consumption module's per-page work (dot counts in, page totals out, job amounts) and the resource
// reader's throughput.
#include <benchmark/benchmark.h>

#include <vector>

#include "C1Calculator_LFP.h"
#include "ParamDict.h"
#include "ResetDictionary.h"
#include "ResourceReader.h"
#include "testkit/InkResourceWriter.h"

namespace {

sorvel::ParamDict SampleDictionary() {
  const std::vector<uint8_t> file = testkit::SampleInkResource().Build();
  sorvel::ResourceReader reader;
  reader.Parse(file);
  sorvel::ParamDict dictionary;
  sorvel::StoreRecords(reader, dictionary);
  const int32_t order[] = {1, 2, 3, 4}, vsd = 1, unit = 1, size = 14400, dpi = 720;
  dictionary.Set(SVIDS32_SV_INK_ORDER, order, 4);
  dictionary.Set(SVIDS32_SV_PRINT_VSD, &vsd, 1);
  dictionary.Set(SVIDS32_SV_PRINT_UNIT, &unit, 1);
  for (SvParamId id : {SVIDS32_SV_IMAGE_SIZE_X, SVIDS32_SV_IMAGE_SIZE_Y}) dictionary.Set(id, &size, 1);
  for (SvParamId id : {SVIDS32_SV_SOURCE_RESOLUTION_X, SVIDS32_SV_SOURCE_RESOLUTION_Y}) dictionary.Set(id, &dpi, 1);
  return dictionary;
}

void BM_JobOfHundredPages(benchmark::State& state) {
  sorvel::ParamDict dictionary = SampleDictionary();
  sorvel::C1Calculator_LFP calculator(dictionary);
  const std::vector<uint64_t> counts(12, 1000000);
  constexpr int kPagesPerJob = 100;
  for (auto _ : state) {
    for (int page = 0; page < kPagesPerJob; ++page) {
      calculator.AddDotCount(4, counts.data());
      calculator.EndPage();
    }
    calculator.EndJob();
  }
  state.SetItemsProcessed(state.iterations() * kPagesPerJob);
}
BENCHMARK(BM_JobOfHundredPages);

void BM_ParseResource(benchmark::State& state) {
  const std::vector<uint8_t> file = testkit::SampleInkResource().Build();
  for (auto _ : state) {
    sorvel::ResourceReader reader;
    reader.Parse(file);
    benchmark::DoNotOptimize(reader.Records().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ParseResource);

} // namespace

BENCHMARK_MAIN();
