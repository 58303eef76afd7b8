// BuildColorChain per class at job start: a 3-D RGB container (grid 17, dense 64^3) with and
// without a colour adjustment, and a 4-D CMYK container (grid 17, dense 32^4); beside it a memcpy
// of the same dense LUT bytes (BM_DenseLutMemcpy, dim 3 and 4 with 4 inks).
#include <benchmark/benchmark.h>

#include "ColorChain.h"
#include "testkit/ChainContainers.h"
#include "testkit/EngineCallbacks.h"

namespace {

using namespace halftone;

void BM_BuildColorChain(benchmark::State& state) {
  const int32_t dimension = static_cast<int32_t>(state.range(0));
  const bool adjusted = state.range(1) != 0;
  testkit::ChainContainerSpec spec;
  spec.dimension = dimension;
  spec.gridTable.clear();
  for (int i = 0; i < 17; ++i) spec.gridTable.push_back(i * 255 / 16);
  const testkit::ChainBytes bytes = testkit::ChainContainer(spec);
  testkit::EngineResourceHost host;
  const EngineCallbackSet cb = host.Callbacks();
  EnginePool* setPool = CreatePool(cb.alloc, cb.free, reinterpret_cast<void*>(cb.memsetFn));
  DenseGridPositions none{};
  none.count = -1;
  const LutSet* set = ParseLutSet(ResourceBytes{bytes.data(), static_cast<uint32_t>(bytes.size())}, none,
                                  ParserCallbacks{cb.strncmpFn, cb.memcmpFn, cb.atoiFn}, setPool);
  InkCodeList codes{4, {1, 2, 3, 0}};
  InkSet inks{};
  inks.inkList = &codes;
  inks.planeOrder = &codes;
  const EngineHalftoneRecord halftone{1, 0, 0, 0, 3, 720, 720, 2, 0, 1, 1};
  EngineOptionRecord option{};
  option.color_adj = adjusted ? ColorAdjust{150, 10, 10, 10, 0, 0, 0} : ColorAdjust{-1, 0, 0, 0, 0, 0, 0};
  const ColorConversion conversion{dimension == 4 ? 2 : 1, -1, 0, 1};
  for (auto _ : state) {
    EnginePool* pool = CreatePool(cb.alloc, cb.free, reinterpret_cast<void*>(cb.memsetFn));
    const PreparedLut* lut =
        BuildColorChain(set, dimension, conversion, nullptr, &halftone, &option, 1, 0, &inks, pool, nullptr);
    if (lut == nullptr) state.SkipWithError("chain refused");
    benchmark::DoNotOptimize(lut);
    DestroyPool(pool);
  }
  const int64_t n = dimension == 4 ? 32 : 64;
  state.SetItemsProcessed(state.iterations() * (dimension == 4 ? n * n * n * n : n * n * n));
  DestroyPool(setPool);
}

} // namespace

BENCHMARK(BM_BuildColorChain)->ArgNames({"dim", "adjusted"})->Args({3, 0})->Args({3, 1})->Args({4, 0})->Unit(benchmark::kMillisecond);
