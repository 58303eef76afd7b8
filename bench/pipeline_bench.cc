// Settings lookups parse the whole file each time; the pipeline makes a few dozen at start-up.
#include <benchmark/benchmark.h>

#include <cstring>

#include <string>
#include <vector>

#include "IniFile.h"
#include "ParamStore.h"
#include "ParamTable.h"
#include "PrintModeResource.h"
#include "Spooler.h"
#include "TrovParamIds.h"
#include "ValueCallbacks.h"
#include "testkit/PmiBuilder.h"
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

// Instance creation builds the parameter store from the print-mode resource: every declaration
// becomes an entry and the default print mode is selected. The resource declares every id the
// table holds (530, the most a store can take) and 20 values per print mode; the print-mode count
// varies so that the growth of creation with it shows (the count is taken through the PMI file's
// cache of offered modes).
constexpr int32_t kValuesPerMode = 20;

std::string WriteLargePmi(const testkit::TempDir& dir, int32_t modes) {
  testkit::PmiBuilder pmi("PMID", 1);
  std::vector<int32_t> valueIds;
  for (int32_t group = 1; group < pipeline::kParamGroupCount; ++group) {
    for (int32_t index = 0; index < pipeline::kParamGroupSizes[static_cast<size_t>(group)]; ++index) {
      const int32_t id = group << 8 | index;
      if (id == paramid::kDefSpoolType) continue; // enumeration unfiltered
      pmi.Declare(testkit::PmiDeclaration::Int32(id, "VALUE_" + std::to_string(id), id == paramid::kPrintModeIndex));
      if (id >= 1600 && valueIds.size() < static_cast<size_t>(kValuesPerMode)) valueIds.push_back(id);
    }
  }
  pmi.ValueIds(valueIds);
  for (int32_t mode = 1; mode <= modes; ++mode) {
    pmi.PrintMode(mode, mode, 0);
    for (int32_t id : valueIds) pmi.SetValue(mode, id, {mode});
  }
  const std::string path = dir.File("large_pmi.tdf");
  pmi.Save(path);
  return path;
}

void BM_ParamStoreCreate(benchmark::State& state) {
  testkit::TempDir dir;
  const int32_t modes = static_cast<int32_t>(state.range(0));
  const std::string path = WriteLargePmi(dir, modes);
  for (auto _ : state) {
    pipeline::PrintModeResource resource;
    pipeline::ParamTable table;
    pipeline::ParamStore store(&table, &resource);
    if (resource.Load(path.c_str(), nullptr) != TROV_OK || store.Initialize(nullptr, nullptr) != TROV_OK) {
      state.SkipWithError("store creation failed");
      break;
    }
  }
  state.SetComplexityN(modes);
}
BENCHMARK(BM_ParamStoreCreate)
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// TROV_SetValue of 258: the print mode's overrides and values are applied.
void BM_SelectPrintMode(benchmark::State& state) {
  testkit::TempDir dir;
  constexpr int32_t kModes = 200;
  const std::string path = WriteLargePmi(dir, kModes);
  pipeline::PrintModeResource resource;
  pipeline::ParamTable table;
  pipeline::ParamStore store(&table, &resource);
  if (resource.Load(path.c_str(), nullptr) != TROV_OK || store.Initialize(nullptr, nullptr) != TROV_OK) {
    state.SkipWithError("store creation failed");
    return;
  }
  int32_t mode = 0;
  for (auto _ : state) {
    mode = mode % kModes + 1;
    if (store.SetValue(paramid::kPrintModeIndex, &mode, 1, true) != TROV_OK) {
      state.SkipWithError("selection failed");
      break;
    }
  }
}
BENCHMARK(BM_SelectPrintMode)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

// Printer bytes through the spool ring (64 MiB, as MW_SpoolBufferSize gives it) to a consumer that
// sums every byte, beside the same blocks sent directly and a plain memcpy of them. Each
// iteration moves 64 MiB and waits until the ring is empty.
namespace {
namespace spoolbench {

constexpr size_t kBatchBytes = size_t{64} << 20;

struct Sum {
  uint64_t total = 0;
};

int32_t SumBytes(void* user, const void* data, uint32_t size) {
  // Word by word, as a consumer that checks or copies the bytes would go through them.
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint64_t sum = 0;
  uint32_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    sum += word;
  }
  for (; i < size; ++i) sum += bytes[i];
  static_cast<Sum*>(user)->total += sum;
  return 1;
}

std::vector<uint8_t> Block(size_t size) {
  std::vector<uint8_t> block(size);
  for (size_t i = 0; i < size; ++i) block[i] = static_cast<uint8_t>(i * 31);
  return block;
}

void SendBatch(pipeline::Spooler& spooler, const std::vector<uint8_t>& block) {
  for (size_t sent = 0; sent < kBatchBytes; sent += block.size())
    spooler.Send(block.data(), static_cast<uint32_t>(block.size()));
}

} // namespace spoolbench

void BM_SpoolRing(benchmark::State& state) {
  spoolbench::Sum sum;
  pipeline::Spooler spooler(0, reinterpret_cast<pipeline::AnySpoolFunction>(&spoolbench::SumBytes), &sum);
  int32_t mib = 64;
  if (spooler.StartRing(&mib) != TROV_OK) {
    state.SkipWithError("no ring");
    return;
  }
  const auto block = spoolbench::Block(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    spoolbench::SendBatch(spooler, block);
    spooler.Ring().WaitEmpty();
  }
  spooler.Ring().Stop();
  benchmark::DoNotOptimize(sum.total);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * spoolbench::kBatchBytes));
}
BENCHMARK(BM_SpoolRing)->Arg(64)->Arg(4096)->Arg(65536)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SpoolDirect(benchmark::State& state) {
  spoolbench::Sum sum;
  pipeline::Spooler spooler(0, reinterpret_cast<pipeline::AnySpoolFunction>(&spoolbench::SumBytes), &sum);
  const auto block = spoolbench::Block(static_cast<size_t>(state.range(0)));
  for (auto _ : state) spoolbench::SendBatch(spooler, block);
  benchmark::DoNotOptimize(sum.total);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * spoolbench::kBatchBytes));
}
BENCHMARK(BM_SpoolDirect)->Arg(64)->Arg(4096)->Arg(65536)->UseRealTime()->Unit(benchmark::kMillisecond);

// The plain loop: the same blocks copied into a 64 MiB buffer.
void BM_SpoolMemcpy(benchmark::State& state) {
  const auto block = spoolbench::Block(static_cast<size_t>(state.range(0)));
  std::vector<uint8_t> ring(spoolbench::kBatchBytes);
  for (auto _ : state) {
    for (size_t at = 0; at + block.size() <= ring.size(); at += block.size())
      std::memcpy(ring.data() + at, block.data(), block.size());
    benchmark::DoNotOptimize(ring.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * spoolbench::kBatchBytes));
}
BENCHMARK(BM_SpoolMemcpy)->Arg(64)->Arg(4096)->Arg(65536)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

// Instance creation and deletion through the creation frame, over a recording controller, on a
// print-mode file that declares all 530 ids the table holds (the settings paths as texts).
#include "PageInstanceBench.h"
