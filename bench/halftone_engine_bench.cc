// The engine's resource paths: decoding one resource block against the codec's own block
// decode, re-interleaving a planar colour table and the package CRC against a memory copy of the
// same bytes, opening, loading and closing the sample print mode's resource set, and the
// expansion of a dot-size table to 65536 levels beside a memory copy of the expanded bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Crc32.h"
#include "DotSizeTables.h"
#include "EngineInstance.h"
#include "JobStart.h"
#include "ModeResourceSet.h"
#include "ResourceBlock.h"
#include "common/BlockCodec.h"
#include "testkit/BlockBuilder.h"
#include "testkit/EngineCallbacks.h"
#include "testkit/EngineResources.h"
#include "testkit/EngineSampleSet.h"

namespace {

using namespace halftone;

const testkit::Bytes& SampleContainer() {
  static const testkit::Bytes container = testkit::LutContainer(testkit::LutContainerSpec{}); // 17^4 x 4
  return container;
}

void BM_BlockDecode(benchmark::State& state) {
  const testkit::Bytes block = testkit::PackBlock(SampleContainer());
  blockcodec::BlockUnpackWork work;
  std::vector<uint8_t> out(SampleContainer().size());
  for (auto _ : state) {
    const size_t n = blockcodec::BlockDecode(block.data() + 12, block.size() - 12, out.data(), out.size(), &work);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}

void BM_DecodeResourceBlock(benchmark::State& state) {
  const testkit::Bytes block = testkit::PackBlock(SampleContainer(), state.range(0) ? 0xBA : 0xB9);
  testkit::EngineResourceHost host;
  const EngineCallbackSet cb = host.Callbacks();
  EnginePool* pool = CreatePool(cb.alloc, cb.free, reinterpret_cast<void*>(cb.memsetFn));
  blockcodec::BlockDecoderState work{};
  for (auto _ : state) {
    ResourceBytes out;
    DecodeResourceBlock(&work, ResourceBytes{block.data(), static_cast<uint32_t>(block.size())}, &out, pool);
    PoolFree(pool, const_cast<uint8_t*>(out.data));
  }
  DestroyPool(pool);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SampleContainer().size()));
}

void BM_InterleaveClutTable(benchmark::State& state) {
  testkit::Bytes container = SampleContainer();
  blockcodec::ClutTablePlace place;
  blockcodec::LocateClutTable(container.data(), container.size(), place);
  std::vector<uint8_t> scratch(place.size);
  for (auto _ : state) {
    blockcodec::InterleaveClutTable(container.data(), place, scratch.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * place.size));
}

void BM_MemcpyTable(benchmark::State& state) {
  std::vector<uint8_t> from(SampleContainer()), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * from.size()));
}

void BM_Crc32(benchmark::State& state) {
  const testkit::Bytes& bytes = SampleContainer();
  for (auto _ : state) benchmark::DoNotOptimize(Crc32(bytes.data(), bytes.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// One open-load-close of the sample's resource set: a job runs it once per worker and
// conversion (16 workers x 43 conversions = 688 per job).
void BM_SampleOpenLoadClose(benchmark::State& state) {
  testkit::EngineResourceHost host;
  for (auto& [id, bytes] : testkit::SampleHalftoneResources()) host.Put(id, bytes);
  const EngineCallbackSet cb = host.Callbacks();
  EnginePool* pool = CreatePool(cb.alloc, cb.free, reinterpret_cast<void*>(cb.memsetFn));
  const EngineHalftoneRecord h{1, 0, 4, 0, 3, 720, 720, 2, 0, 1, 1};
  for (auto _ : state) {
    InkSet* inks = nullptr;
    ModeResourceSet* set = OpenResourceSet(&inks, h, cb, pool);
    if (set == nullptr || CloseResourceSet(set) != 0) state.SkipWithError("the sample does not load");
    PoolFree(pool, inks);
  }
  DestroyPool(pool);
}

// A 256-level table of four kinds expanded to 65536 levels (argument 0 linear, 1 rounded), as
// the dither records build a gray ink's table, beside the plain loop: a copy of the expanded bytes.
void BM_ExpandSmlTable(benchmark::State& state) {
  constexpr int32_t kKinds = 4;
  std::vector<int32_t> amounts(256 * kKinds), wide(size_t{kSmlExpandedLevels} * kKinds);
  for (size_t i = 0; i < amounts.size(); ++i) amounts[i] = static_cast<int32_t>(i * 37 % 4096);
  SmlTable source{256, kKinds, {1, 2, 3, 4}, amounts.data(), nullptr, 0, 0, 0, 0};
  SmlTable destination = source;
  destination.levels = kSmlExpandedLevels;
  destination.amounts = wide.data();
  const bool rounded = state.range(0) != 0;
  for (auto _ : state) {
    if ((rounded ? ExpandSmlRounded : ExpandSmlLinear)(&destination, &source) != 0) state.SkipWithError("refused");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wide.size() * sizeof(int32_t)));
}

void BM_MemcpyExpandedTable(benchmark::State& state) {
  std::vector<int32_t> from(size_t{kSmlExpandedLevels} * 4, 7), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(int32_t));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * from.size() * sizeof(int32_t)));
}

BENCHMARK(BM_BlockDecode);
BENCHMARK(BM_DecodeResourceBlock)->ArgName("planar")->Arg(0)->Arg(1);
BENCHMARK(BM_InterleaveClutTable);
BENCHMARK(BM_MemcpyTable);
BENCHMARK(BM_Crc32);
BENCHMARK(BM_SampleOpenLoadClose)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExpandSmlTable)->ArgName("rounded")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyExpandedTable)->Unit(benchmark::kMicrosecond);

} // namespace
