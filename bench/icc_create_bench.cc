// Transform creation at job set-up: IccCreateTransform for an RGB link at levels 1, 2 and 4 and
// for a CMYK pair with option 0x2 (auxiliary transforms, ink limit), beside opening and freeing
// the same profiles; the converter's whole profile route on 17^3 x 4 and 17^4 x 4 LUTs at both
// depths, beside building the same converter without the route.
#include <benchmark/benchmark.h>

#include <vector>

#include "color/ColorConverter.h"
#include "icc/transform/IccTransformApi.h"
#include "testkit/EngineResources.h"
#include "testkit/IccWriter.h"

namespace {

using namespace icc;
namespace tw = testkit::icc;

struct Profiles {
  std::vector<tw::Bytes> bytes;
  std::vector<IccProfile*> opened;
  explicit Profiles(std::vector<tw::Bytes> b) : bytes(std::move(b)) {
    for (const auto& p : bytes) {
      const IccProfileSource source{kIccSourceMemory, p.data(), int32_t(p.size())};
      IccProfile* profile = nullptr;
      IccOpenProfile(&source, &profile);
      opened.push_back(profile);
    }
  }
  ~Profiles() {
    for (IccProfile* p : opened) IccFreeProfile(p);
  }
};

void DeleteAll(IccTransform* t) {
  if (!t) return;
  for (IccTransform* aux : {t->auxSaturation, t->auxAbsolute, t->auxLinkAbsolute})
    if (aux) IccDeleteTransform(aux);
  IccFreeAuxTable(t->inputCurves);
  IccFreeAuxTable(t->outputCurves);
  IccDeleteTransform(t);
}

void Create(benchmark::State& state, const std::vector<tw::Bytes>& bytes, int32_t level, uint32_t flags) {
  Profiles profiles(bytes);
  std::vector<IccProfileEntry> entries;
  for (IccProfile* p : profiles.opened) entries.push_back({p, 0});
  for (auto _ : state) {
    IccTransformOptions options{};
    options.flags = flags;
    IccTransform* t = nullptr;
    if (IccCreateTransform(entries.data(), int32_t(entries.size()), level, &options, &t) != 0) state.SkipWithError("create");
    DeleteAll(t);
  }
}

void BM_CreateRgbLink(benchmark::State& s) { Create(s, {tw::LinkProfile(2, "RGB ", "RGB ")}, int32_t(s.range(0)), 0x2); }
void BM_CreateCmykPairInk(benchmark::State& s) {
  Create(s, {tw::PrinterProfile(2, "CMYK", "Lab "), tw::PrinterProfile(4, "CMYK", "Lab ")}, 2, 0x2 | 0x4);
}
// The plain part of the same job: opening and freeing the profiles.
void BM_OpenAndFreeProfiles(benchmark::State& state) {
  const std::vector<tw::Bytes> bytes{tw::PrinterProfile(2, "CMYK", "Lab "), tw::PrinterProfile(4, "CMYK", "Lab ")};
  for (auto _ : state) {
    Profiles profiles(bytes);
    benchmark::DoNotOptimize(profiles.opened.data());
  }
}

void Route(benchmark::State& state, bool withRoute) {
  testkit::LutContainerSpec spec;
  spec.dimension = int(state.range(0));
  spec.width = int(state.range(1));
  spec.grid = 17;
  spec.rstp = 1;
  const std::vector<uint8_t> lut = testkit::LutContainer(spec);
  const tw::Bytes link = tw::LinkProfile(2, spec.dimension == 3 ? "RGB " : "CMYK", spec.dimension == 3 ? "RGB " : "CMYK");
  for (auto _ : state) {
    color::ColorConverter* c = nullptr;
    color::CreateColorConverter(&c, int32_t(lut.size()), lut.data(), nullptr);
    if (withRoute) {
      color::CcSetItem(c, color::CNV_ITEM_TABLE, 0, int32_t(link.size()), link.data());
      if (color::CcBuild(c, color::kBuildProfileRoute) != color::CNV_OK) state.SkipWithError("route");
    } else {
      color::CcBuild(c, 0);
    }
    color::DestroyColorConverter(&c);
  }
}
void BM_ProfileRoute(benchmark::State& s) { Route(s, true); }
void BM_ConverterWithoutRoute(benchmark::State& s) { Route(s, false); }

} // namespace

BENCHMARK(BM_CreateRgbLink)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateCmykPairInk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndFreeProfiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfileRoute)->Args({3, 1})->Args({3, 2})->Args({4, 1})->Args({4, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConverterWithoutRoute)->Args({3, 1})->Args({3, 2})->Args({4, 1})->Args({4, 2})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
