// The pipeline queries its print-mode resources many times at start-up: open and one lookup in a
// file of 1,500 items, through the tree and the direct reader, and a lookup alone on an open reader.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "resfile/TdffFile.h"
#include "testkit/TdffBuilder.h"

namespace {

// 150 directories of 10 items each; the lookup asks for the last item of the last directory.
const std::vector<uint8_t>& Image() {
  static const std::vector<uint8_t> image = [] {
    testkit::TdffBuilder b;
    for (int32_t dir = 0; dir < 150; ++dir) {
      for (int32_t item = 0; item < 10; ++item) b.Int32s({0x40000007, dir, item}, {dir, item, 1, 2});
    }
    return b.Image();
  }();
  return image;
}

constexpr int32_t kLastItem[] = {0x40000007, 149, 9, -1};

void Lookup(benchmark::State& state, TdffDocument& doc) {
  int32_t values[4];
  int32_t type = 0, count = 0;
  if (doc.GetItemData(kLastItem, &type, &count, values, 4, nullptr) != TDFF_OK) state.SkipWithError("lookup failed");
  benchmark::DoNotOptimize(values);
}

void BM_OpenAndLookup(benchmark::State& state) {
  const std::vector<uint8_t>& image = Image();
  const int32_t mode = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    TdffFile file;
    if (file.OpenMemory(image.data(), static_cast<uint32_t>(image.size()), mode) != TDFF_OK) {
      state.SkipWithError("open failed");
      break;
    }
    Lookup(state, *file.Document());
  }
  state.SetLabel(mode == kTdffOpenTree ? "tree" : "direct reader");
}
BENCHMARK(BM_OpenAndLookup)->Arg(kTdffOpenTree)->Arg(kTdffOpenDirect);

void BM_LookupOnOpenFile(benchmark::State& state) {
  const std::vector<uint8_t>& image = Image();
  const int32_t mode = static_cast<int32_t>(state.range(0));
  TdffFile file;
  if (file.OpenMemory(image.data(), static_cast<uint32_t>(image.size()), mode) != TDFF_OK) {
    state.SkipWithError("open failed");
    return;
  }
  for (auto _ : state) Lookup(state, *file.Document());
  state.SetLabel(mode == kTdffOpenTree ? "tree" : "direct reader");
}
BENCHMARK(BM_LookupOnOpenFile)->Arg(kTdffOpenTree)->Arg(kTdffOpenDirect);

} // namespace

BENCHMARK_MAIN();
