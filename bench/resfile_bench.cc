// The pipeline queries its print-mode resources many times at start-up: open and one lookup in a
// file of 1,500 items, through the tree and the direct reader, and a lookup alone on an open reader;
// then, on a print-mode information file of 1,500 declarations and 200 print modes, the selection of
// every print mode with 20 values read under it, and a full declaration enumeration, through the resource file class
// (which reads the file for each query) and the PMI file's caches.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "resfile/TdffFile.h"
#include "resfile/PmiFile.h"
#include "testkit/PmiBuilder.h"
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

constexpr int32_t kPrintModes = 200;
constexpr int32_t kDeclarations = 1500;
constexpr int32_t kQueriedId = 700;
constexpr int32_t kValuesPerMode = 20;

const std::vector<uint8_t>& PmiImage() {
  static const std::vector<uint8_t> image = [] {
    testkit::PmiBuilder b;
    for (int32_t mode = 0; mode < kPrintModes; ++mode) {
      b.PrintMode(mode, 1 + mode % 4, 1, 0, 1).ModeValue(mode, 600 + mode % 50, {mode});
    }
    for (int32_t set = 1; set <= 4; ++set) {
      for (int32_t id = kQueriedId; id < kQueriedId + 20; ++id) b.SetValue(set, id, {set, id});
    }
    b.TableValue(1, 900, {1});
    for (int32_t id = 1; id <= kDeclarations; ++id) {
      testkit::PmiDeclaration d = testkit::PmiDeclaration::Int32(id, "PARAM_" + std::to_string(id), id);
      d.valueCheck = 1;
      d.valueRanges = {{0, id}};
      b.Declare(d);
    }
    return b.Image();
  }();
  return image;
}

template <class File>
void BM_SelectEveryPrintMode(benchmark::State& state) {
  const std::vector<uint8_t>& image = PmiImage();
  File file;
  if (file.OpenMemory(image.data(), static_cast<uint32_t>(image.size()), kTdffOpenDirect) != TDFF_OK) {
    state.SkipWithError("open failed");
    return;
  }
  // As the parameter store selects a print mode: the values it sets, one query each.
  for (auto _ : state) {
    for (int32_t mode = 0; mode < kPrintModes; ++mode) {
      for (int32_t id = kQueriedId; id < kQueriedId + kValuesPerMode; ++id) {
        int32_t values[2], type = 0, count = 0;
        if (file.GetPmInfoValue(mode, id, &type, &count, values, 2) != TDFF_OK) state.SkipWithError("query");
        benchmark::DoNotOptimize(values);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kPrintModes * kValuesPerMode);
}
BENCHMARK(BM_SelectEveryPrintMode<ResourceFile>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectEveryPrintMode<PmiFile>)->Unit(benchmark::kMillisecond);

// Each iteration opens the file, so the PMI file fills its declaration cache every time.
template <class File>
void BM_EnumerateDeclarations(benchmark::State& state) {
  const std::vector<uint8_t>& image = PmiImage();
  std::vector<uint64_t> buffer;
  for (auto _ : state) {
    File file;
    if (file.OpenMemory(image.data(), static_cast<uint32_t>(image.size()), kTdffOpenDirect) != TDFF_OK) {
      state.SkipWithError("open failed");
      break;
    }
    int32_t records = 0;
    uint32_t size = 0;
    file.EnumParamIDInfo(nullptr, &records, &size);
    buffer.resize(size / 8 + 1);
    if (file.EnumParamIDInfo(buffer.data(), &records, &size) != TDFF_OK) state.SkipWithError("enumeration");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(state.iterations() * kDeclarations);
}
BENCHMARK(BM_EnumerateDeclarations<ResourceFile>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnumerateDeclarations<PmiFile>)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
