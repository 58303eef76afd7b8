// PackBits runs over every pass row the weave sends; its speed bounds the pass output.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "LineBuffer.h"
#include "LogicSequencer.h"
#include "ModuleRecords.h"
#include "PackBits.h"
#include "Planner.h"
#include "WeaveEngine.h"
#include "WeaveTestSupport.h"
#include "testkit/SampleWeaveResource.h"
#include "testkit/WeaveLogicResource.h"

namespace {

// Halftoned rows: mostly blank, with runs and scattered dots.
std::vector<uint8_t> RasterRow(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> row(size, 0);
  for (size_t i = 0; i < size;) {
    size_t run = 1 + random() % 40;
    uint8_t value = random() % 3 == 0 ? static_cast<uint8_t>(random()) : 0;
    for (size_t k = 0; k < run && i < size; ++k, ++i) row[i] = random() % 4 == 0 ? static_cast<uint8_t>(random()) : value;
  }
  return row;
}

void BM_PackBits(benchmark::State& state) {
  const int32_t run = static_cast<int32_t>(state.range(0));
  std::vector<uint8_t> row = RasterRow(64 * 1024, 7);
  std::vector<uint8_t> out(weave::PackBitsBound(row.size(), run));
  for (auto _ : state) benchmark::DoNotOptimize(weave::PackBitsEncode(row.data(), row.size(), run, out.data()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(row.size()));
}
BENCHMARK(BM_PackBits)->Arg(2)->Arg(-3)->Arg(3);

void BM_PackBitsRandom(benchmark::State& state) {
  std::mt19937 random(11);
  std::vector<uint8_t> row(64 * 1024);
  for (uint8_t& b : row) b = static_cast<uint8_t>(random());
  std::vector<uint8_t> out(weave::PackBitsBound(row.size(), 2));
  for (auto _ : state) benchmark::DoNotOptimize(weave::PackBitsEncode(row.data(), row.size(), 2, out.data()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(row.size()));
}
BENCHMARK(BM_PackBitsRandom);

// ---- raster line buffer and pass planner ----------------------------------------------------

// A 64-inch line at 1440 dpi, 2 bits a pixel: 23,040 bytes an ink, 92,160 for CMYK.
constexpr int32_t kInkBytes = 64 * 1440 * 2 / 8;
constexpr int32_t kInks = 4;
constexpr int32_t kBandLines = 256; // 23.6 MB a band: beyond the caches, as a page is

enum LineKind { kBlank = 0, kSparse = 1, kRandom = 2 };

std::vector<uint8_t> LineSet(LineKind kind) {
  std::vector<uint8_t> bytes(size_t(kBandLines) * kInks * kInkBytes, 0);
  std::mt19937 random(5);
  if (kind == kRandom) {
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  } else if (kind == kSparse) {
    for (size_t i = 0; i < bytes.size(); i += 997) bytes[i] = static_cast<uint8_t>(random() | 1);
  }
  return bytes;
}

class BufferBench {
public:
  BufferBench() {
    testkit::LogicResourceDesc d;
    d.channels.resize(kInks);
    for (int i = 0; i < kInks; ++i) d.channels[size_t(i)].rows = {static_cast<uint16_t>(i)};
    d.bufferLines = 2 * kBandLines;
    resource_.Load(testkit::LogicResource(d));
    g_.jobLength = g_.pageLines = 1 << 30;
    g_.lastLine = g_.lastLineA = g_.lastLineB = g_.headEndLine = g_.pageLines - 1;
    g_.lineBytes = kInkBytes;
    weave::LineBufferEntry(weave::kSlotStartJob, resource_.Engine(), &g_, nullptr);
    weave::LineBufferPageArgs page{&g_, 0, 0, nullptr};
    weave::LineBufferEntry(weave::kSlotStartPage, resource_.Engine(), &page, nullptr);
  }
  ~BufferBench() { weave::LineBufferEntry(weave::kSlotEndJob, resource_.Engine(), nullptr, nullptr); }

  void Store(std::vector<uint8_t*>& lines) {
    weave::LineBufferBand band{0, next_, kBandLines, nullptr, lines.data(), kInkBytes, nullptr, 0};
    uint8_t more = 0, data = 0;
    weave::LineBufferStoreResult out{&more, &data};
    weave::LineBufferEntry(weave::kBufferStoreBand, resource_.Engine(), &band, &out);
    int32_t last = next_ + kBandLines - 1;
    weave::LineBufferEntry(weave::kBufferReleaseLines, resource_.Engine(), &last, nullptr);
    next_ += kBandLines;
  }

private:
  weavetest::ResourceHarness resource_;
  weave::PageGeometry g_{};
  int32_t next_ = 0;
};

void BM_StoreBand(benchmark::State& state) {
  std::vector<uint8_t> bytes = LineSet(static_cast<LineKind>(state.range(0)));
  std::vector<uint8_t*> lines;
  for (int32_t i = 0; i < kBandLines; ++i) lines.push_back(bytes.data() + size_t(i) * kInks * kInkBytes);
  BufferBench buffer;
  for (auto _ : state) buffer.Store(lines);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_StoreBand)->Arg(kBlank)->Arg(kSparse)->Arg(kRandom);

// The plain baseline: copying the same bytes into a ring of the same size.
void BM_StoreBandMemcpy(benchmark::State& state) {
  std::vector<uint8_t> bytes = LineSet(kRandom);
  std::vector<uint8_t> ring(bytes.size() * 2);
  size_t half = 0;
  for (auto _ : state) {
    std::memcpy(ring.data() + half * bytes.size(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(ring.data());
    half ^= 1;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_StoreBandMemcpy);

// PreparePass for the sample printer's 1440-dpi-class interleave (4 rows of 180 nozzles).
void BM_PreparePass(benchmark::State& state) {
  weavetest::ResourceHarness resource;
  resource.Load(testkit::SampleWeaveResource());
  weave::PageGeometry g{};
  g.jobLength = g.pageLines = 100000;
  g.lastLine = g.lastLineA = g.lastLineB = g.headEndLine = g.pageLines - 1;
  g.lineBytes = 8;
  weave::LogicJobArgs args{0, 0, 0, &g, nullptr, nullptr};
  weave::EngineRecord* engine = resource.Engine();
  weave::LineBufferEntry(weave::kSlotStartJob, engine, &g, nullptr);
  weave::WeaveLogicEntry(weave::kSlotStartJob, engine, &args, nullptr);
  weave::WeaveLogicEntry(weave::kSlotStartPage, engine, &g, nullptr);
  auto* logic = static_cast<weave::WeaveLogicState*>(engine->slots->logic);
  const int32_t passes = logic->lastPass + 1;
  int32_t pass = 0;
  for (auto _ : state) {
    weave::PassArgs p{pass, 0};
    benchmark::DoNotOptimize(weave::PlannerEntry(weave::kPlannerPreparePass, engine, &p, nullptr));
    pass = pass + 1 < passes ? pass + 1 : 1;
  }
  state.SetItemsProcessed(state.iterations());
  weave::WeaveLogicEntry(weave::kSlotEndJob, engine, nullptr, nullptr);
  weave::LineBufferEntry(weave::kSlotEndJob, engine, nullptr, nullptr);
}
BENCHMARK(BM_PreparePass);

// The plain baseline: the same nozzle-to-line assignment written out for 4 rows of 180 nozzles.
void BM_PreparePassPlain(benchmark::State& state) {
  std::vector<int16_t> channel(4 * 180);
  std::vector<uint8_t> kind(4 * 180);
  int32_t pass = 0;
  for (auto _ : state) {
    const int32_t line0 = -180 + (pass / 2) * 360 + (pass % 2) * 181;
    for (int row = 0; row < 4; ++row) {
      for (int n = 0; n < 180; ++n) {
        const int32_t line = line0 + 2 * n;
        kind[size_t(row * 180 + n)] = line >= 0 && line < 100000 ? 1 : 3;
        channel[size_t(row * 180 + n)] = 0;
      }
    }
    benchmark::DoNotOptimize(kind.data());
    benchmark::DoNotOptimize(channel.data());
    pass = (pass + 1) % 555;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PreparePassPlain);

// ---- MW_DrawData: the whole engine from bands to printer bytes ----------------------------------

enum PageKind { kPageBlank = 0, kPageRamp = 1, kPageRandom = 2 };
constexpr int32_t kPageLines = 400;

// One CMYK page of 64-inch 1440-dpi lines: blank, a ramp (long runs that pack) or random dots.
std::vector<uint8_t> PageBytes(PageKind kind) {
  std::vector<uint8_t> bytes(size_t(kPageLines) * kInks * kInkBytes, 0);
  std::mt19937 random(9);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (kind == kPageRandom) bytes[i] = static_cast<uint8_t>(random());
    if (kind == kPageRamp) bytes[i] = static_cast<uint8_t>(((i % size_t(kInkBytes)) * 256) / size_t(kInkBytes));
  }
  return bytes;
}

int32_t CountBytes(void* reference, int32_t kind, void* data) {
  if (kind == weave::kValueCommandBytes) *static_cast<uint64_t*>(reference) += static_cast<const weave::CommandChunk*>(data)->size;
  return 1;
}

// Arguments: page kind, packing (item 16 on as the sample has it, or off).
void BM_DrawData(benchmark::State& state) {
  const std::vector<uint8_t> page = PageBytes(static_cast<PageKind>(state.range(0)));
  testkit::SampleWeaveOptions options;
  options.positionEnable = state.range(1) != 0 ? 1 : 0;
  const std::vector<uint8_t> blob = testkit::SampleWeaveResource(options);
  std::vector<uint8_t*> lines;
  for (int32_t y = 0; y < kPageLines; ++y) lines.push_back(const_cast<uint8_t*>(page.data()) + size_t(y) * kInks * kInkBytes);
  uint64_t sent = 0;
  const weave::CallbackFunctions callbacks{&sent, CountBytes, nullptr, weavetest::TestRequest};
  weave::OptionRecord none{0, nullptr};
  const uint8_t codes[kInks] = {1, 2, 3, 0};
  // The job is made once: its rings and buffers are allocated at StartJob, not per page.
  weave::CreateJobParam param{2, 5, 0, 0, 0, {0, nullptr, blob.data(), static_cast<uint32_t>(blob.size())}};
  weave::WeaveJob* job = nullptr;
  weave::CreateJobIn create{&job, &param, &none, &weavetest::kMemory, &callbacks};
  weave::WeaveJobApi(weave::kCallCreateJob, nullptr, &create);
  weave::StartJobParam start{kInkBytes, kPageLines};
  weave::StartJobIn startIn{&start, &none};
  if (weave::WeaveJobApi(weave::kCallStartJob, job, &startIn) != 0) state.SkipWithError("StartJob refused");
  for (auto _ : state) {
    weave::StartPageParam pageParam{0, kInks, 0, codes};
    weave::StartPageIn pageIn{&pageParam, &none};
    weave::WeaveJobApi(weave::kCallStartPage, job, &pageIn);
    for (int32_t first = 0; first < kPageLines; first += 64) {
      weave::RasterData data{first, std::min(64, kPageLines - first), lines.data() + first, kInkBytes};
      weave::DrawDataIn draw{&data, &none};
      if (weave::WeaveJobApi(weave::kCallDrawData, job, &draw) != 0) state.SkipWithError("DrawData refused");
    }
    weave::WeaveJobApi(weave::kCallEndPage, job, nullptr);
  }
  weave::WeaveJobApi(weave::kCallEndJob, job, nullptr);
  weave::WeaveJobApi(weave::kCallDestroyJob, job, nullptr);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
  state.counters["lines/s"] = benchmark::Counter(double(state.iterations()) * kPageLines, benchmark::Counter::kIsRate);
  state.counters["sent/page"] = double(sent) / double(state.iterations());
}
BENCHMARK(BM_DrawData)->Args({kPageBlank, 1})->Args({kPageRamp, 1})->Args({kPageRamp, 0})->Args({kPageRandom, 1})
    ->Args({kPageRandom, 0})->Unit(benchmark::kMillisecond);

// The plain baseline for the same page: every ink line copied once and packed once (run -3).
void BM_DrawDataPlain(benchmark::State& state) {
  const std::vector<uint8_t> page = PageBytes(static_cast<PageKind>(state.range(0)));
  std::vector<uint8_t> copy(kInkBytes), packed(weave::PackBitsBound(kInkBytes, -3));
  for (auto _ : state) {
    for (size_t at = 0; at < page.size(); at += kInkBytes) {
      std::memcpy(copy.data(), page.data() + at, kInkBytes);
      benchmark::DoNotOptimize(weave::PackBitsEncode(copy.data(), kInkBytes, -3, packed.data()));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
  state.counters["lines/s"] = benchmark::Counter(double(state.iterations()) * kPageLines, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawDataPlain)->Arg(kPageBlank)->Arg(kPageRamp)->Arg(kPageRandom)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
