// A started sample job's band run on 92,000-pixel line pairs (CMYK 8-bit, 4 inks, 2-bit output,
// one thread), beside its two parts alone on the same rows: the separation stage (the CMYK kernel)
// and the screening or diffusion kernel over the band's planes. Items are ink pixels.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "BandJobBuilders.h"
#include "BandPlanes.h"
#include "BandRuns.h"
#include "SeparationStage.h"
#include "testkit/EngineCallbacks.h"
#include "testkit/EngineSampleSet.h"

namespace {

using namespace halftone;

constexpr int32_t kBandLine = 92000;
enum BandPattern { kBandFlat, kBandRamp, kBandRandom };

struct BandJob {
  testkit::EngineResourceHost host;
  EngineCallbackSet callbacks{};
  EngineInstance* instance = nullptr;
  BandStages* stages = nullptr;
  std::vector<uint8_t> pixels;
  const uint8_t* rows[8] = {};
  std::vector<std::vector<uint8_t>> out;
  std::vector<uint8_t*> outRows;

  BandJob(int32_t htType, BandPattern pattern, int32_t line = kBandLine)
      : pixels(2 * static_cast<size_t>(line) * 4), out(8, std::vector<uint8_t>(static_cast<size_t>(line) / 4 + 8)) {
    for (auto& [id, bytes] : testkit::SampleHalftoneResources()) host.Put(id, bytes);
    callbacks = host.Callbacks();
    EngineImageRecord image{4, 1, 4, 0, line, VEX_CPR_IMAGE_NORMALIZE};
    EngineHalftoneRecord h{1, 0, 4, 0, htType, 720, 720, 2, 0, 1, 1};
    VEX_CPR_JOB_SETTING setting{1, 0, 2, 3, 0, 0, 12, 1, 1, 3, 0};
    if (VEX_CreateInstanceEx(&instance, &image, &h, nullptr, &callbacks, kOutputHostHalftone, 1, nullptr) != 0 ||
        VEX_StartJob(instance, &setting, kBandPathJobBuilders) != 0)
      return;
    stages = static_cast<BandStages*>(instance->bandStages);
    StartPageHalftone(stages->halftone, stages->generator);
    std::mt19937 rng(3);
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = pattern == kBandFlat ? 96 : pattern == kBandRamp ? static_cast<uint8_t>((i / 4) * 255 / line)
                                                                     : static_cast<uint8_t>(rng());
    for (int32_t r = 0; r < 2; ++r)
      for (int32_t c = 0; c < 4; ++c) rows[r * 4 + c] = pixels.data() + static_cast<size_t>(r) * line * 4 + c;
    for (auto& o : out) outRows.push_back(o.data());
  }
  ~BandJob() {
    if (instance != nullptr) VEX_DeleteInstance(instance);
  }
};

void Report(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * 2 * kBandLine * 4); }

void BM_HalftoneBand(benchmark::State& state, int32_t htType, BandPattern pattern) {
  BandJob job(htType, pattern);
  if (job.stages == nullptr) return state.SkipWithError("job start failed");
  int32_t line = 0;
  for (auto _ : state) {
    if (RunHalftoneBand(job.stages, job.outRows.data(), nullptr, job.rows, nullptr, kBandLine, 0, 2, line) != 0)
      return state.SkipWithError("band refused");
    line += 2;
    benchmark::DoNotOptimize(job.out[0].data());
  }
  Report(state);
}

// The separation stage alone (the CMYK kernel) on the same rows.
void BM_BandSeparationOnly(benchmark::State& state, BandPattern pattern) {
  BandJob job(3, pattern);
  if (job.stages == nullptr) return state.SkipWithError("job start failed");
  const BandInput in{job.rows, nullptr, kBandLine, 0, 2, 0};
  for (auto _ : state) {
    RunSeparationStage(job.stages->separation, job.stages->band, job.stages->generator, in);
    benchmark::DoNotOptimize(job.stages->band->planes);
  }
  Report(state);
}

// The halftone kernel alone over the separated planes, with the job's records (screening:
// Screen2Bit8; diffusion: the ink's error-diffusion member).
void BM_BandKernelOnly(benchmark::State& state, int32_t htType, BandPattern pattern) {
  BandJob job(htType, pattern);
  if (job.stages == nullptr) return state.SkipWithError("job start failed");
  RunHalftoneBand(job.stages, job.outRows.data(), nullptr, job.rows, nullptr, kBandLine, 0, 2, 0);
  const DitherObject& object = *job.stages->halftone->dither;
  const InkSet* inks = object.inkSet;
  for (auto _ : state) {
    for (int32_t r = 0; r < 2; ++r)
      for (int32_t l = 0; l < 4; ++l) {
        const int32_t code = inks->attributes[l] & 0xFF;
        const int32_t d = FindInkIndexPrimary(inks, code);
        const SmlTable* records[2] = {&object.lineTables->rows->levelTables[l], &object.lineTables->rows->levelTables[32 + l]};
        const InkLineCall call{job.outRows[r * 4 + l], GetPlane8(job.stages->band, FindInkIndexSecondary(inks, code), r),
                               nullptr, 0, kBandLine, object.ditherEntries[0]->tables->tables[d],
                               &object.ditherEntries[0]->sizes[d], records, r};
        if (htType == 3)
          RunScreenKernel(object.screen, call);
        else
          RunErrorDiffusionKernel(object.diffusion[l], call, object.diffusion[l]->lines->lines[0]);
      }
    benchmark::DoNotOptimize(job.out[0].data());
  }
  Report(state);
}

#define BAND_PATTERNS(fn, tag, ...)                                                             \
  BENCHMARK_CAPTURE(fn, tag##_flat, __VA_ARGS__ kBandFlat)->Unit(benchmark::kMillisecond);      \
  BENCHMARK_CAPTURE(fn, tag##_ramp, __VA_ARGS__ kBandRamp)->Unit(benchmark::kMillisecond);      \
  BENCHMARK_CAPTURE(fn, tag##_random, __VA_ARGS__ kBandRandom)->Unit(benchmark::kMillisecond)

BAND_PATTERNS(BM_HalftoneBand, screen, 3, );
BAND_PATTERNS(BM_BandSeparationOnly, cmyk, );
BAND_PATTERNS(BM_BandKernelOnly, screen, 3, );
BAND_PATTERNS(BM_HalftoneBand, diffusion, 5, );
BAND_PATTERNS(BM_BandKernelOnly, diffusion, 5, );


// The two parts back to back in one loop, as the band run chains them: the separation stage,
// then the halftone kernel of every ink and row over the planes it just wrote. The band run is
// held to this figure (its own work is the same; what it adds is dispatch and record lookups).
void BM_BandPartsBackToBack(benchmark::State& state, int32_t htType, BandPattern pattern) {
  BandJob job(htType, pattern);
  if (job.stages == nullptr) return state.SkipWithError("job start failed");
  RunHalftoneBand(job.stages, job.outRows.data(), nullptr, job.rows, nullptr, kBandLine, 0, 2, 0);
  const DitherObject& object = *job.stages->halftone->dither;
  const InkSet* inks = object.inkSet;
  int32_t line = 0;
  for (auto _ : state) {
    const BandInput in{job.rows, nullptr, kBandLine, 0, 2, line};
    RunSeparationStage(job.stages->separation, job.stages->band, job.stages->generator, in);
    for (int32_t r = 0; r < 2; ++r)
      for (int32_t l = 0; l < 4; ++l) {
        const int32_t code = inks->attributes[l] & 0xFF;
        const int32_t d = FindInkIndexPrimary(inks, code);
        const SmlTable* records[2] = {&object.lineTables->rows->levelTables[l], &object.lineTables->rows->levelTables[32 + l]};
        const InkLineCall call{job.outRows[r * 4 + l], GetPlane8(job.stages->band, FindInkIndexSecondary(inks, code), r),
                               nullptr, 0, kBandLine, object.ditherEntries[0]->tables->tables[d],
                               &object.ditherEntries[0]->sizes[d], records, line + r};
        if (htType == 3)
          RunScreenKernel(object.screen, call);
        else
          RunErrorDiffusionKernel(object.diffusion[l], call, object.diffusion[l]->lines->lines[0]);
      }
    line += 2;
    benchmark::DoNotOptimize(job.out[0].data());
  }
  Report(state);
}

BAND_PATTERNS(BM_BandPartsBackToBack, screen, 3, );
BAND_PATTERNS(BM_BandPartsBackToBack, diffusion, 5, );

// The kernels' own time on the main job's page (chartgen_bench BM_MainJob: the Rough chart on
// 44-inch paper, 31,104 x 900 dots, screened): the separation stage and the screening kernel of
// every ink, back to back, over every line pair of the page. Items are page pixels.
void BM_MainJobPageKernels(benchmark::State& state) {
  constexpr int32_t kPageWidth = 31104, kPageRows = 900;
  BandJob job(3, kBandRamp, kPageWidth);
  if (job.stages == nullptr) return state.SkipWithError("job start failed");
  RunHalftoneBand(job.stages, job.outRows.data(), nullptr, job.rows, nullptr, kPageWidth, 0, 2, 0);
  const DitherObject& object = *job.stages->halftone->dither;
  const InkSet* inks = object.inkSet;
  for (auto _ : state) {
    for (int32_t line = 0; line < kPageRows; line += 2) {
      const BandInput in{job.rows, nullptr, kPageWidth, 0, 2, line};
      RunSeparationStage(job.stages->separation, job.stages->band, job.stages->generator, in);
      for (int32_t r = 0; r < 2; ++r)
        for (int32_t l = 0; l < 4; ++l) {
          const int32_t code = inks->attributes[l] & 0xFF;
          const int32_t d = FindInkIndexPrimary(inks, code);
          const SmlTable* records[2] = {&object.lineTables->rows->levelTables[l], &object.lineTables->rows->levelTables[32 + l]};
          const InkLineCall call{job.outRows[r * 4 + l],
                                 GetPlane8(job.stages->band, FindInkIndexSecondary(inks, code), r),
                                 nullptr, 0, kPageWidth, object.ditherEntries[0]->tables->tables[d],
                                 &object.ditherEntries[0]->sizes[d], records, line + r};
          RunScreenKernel(object.screen, call);
        }
      benchmark::DoNotOptimize(job.out[0].data());
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kPageWidth} * kPageRows);
}
BENCHMARK(BM_MainJobPageKernels)->Unit(benchmark::kMillisecond);

} // namespace
