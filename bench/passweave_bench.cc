// Lines through MWIF_DoMicroWeave beside the engine's own MW_DrawData on the same page: a 64-inch
// line at 1440 dpi, 4 inks, 2 bits (23,040 bytes an ink), traces off and on.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "DiagLog.h"
#include "MwifInterface.h"
#include "ParamTypes.h"
#include "WeaveEngine.h"
#include "testkit/SampleWeaveResource.h"
#include "testkit/TdffBuilder.h"

extern "C" {
uint32_t MWIF_Initialize(void** handle, MWIF_INIT_PARAM* initParam);
uint32_t MWIF_DoMicroWeave(void* handle, MWIF_DO_PARAM* doParam);
uint32_t MWIF_Terminate(void* handle);
}

namespace {

constexpr int32_t kPixels = 64 * 1440;
constexpr int32_t kInkBytes = kPixels * 2 / 8;
constexpr int32_t kInks = 4;
constexpr int32_t kPageLines = 400;
constexpr int32_t kBandLines = 64;

// The ramp page of the engine's own benchmark (long runs that pack), band by band in the
// pipeline's layout: each ink's lines together, inks a plane apart.
std::vector<std::vector<uint8_t>> RampBands() {
  std::vector<std::vector<uint8_t>> bands;
  for (int32_t first = 0; first < kPageLines; first += kBandLines) {
    const int32_t lines = std::min(kBandLines, kPageLines - first);
    std::vector<uint8_t> band(size_t(lines) * kInks * kInkBytes);
    for (size_t i = 0; i < band.size(); ++i) band[i] = static_cast<uint8_t>(((i % size_t(kInkBytes)) * 256) / size_t(kInkBytes));
    bands.push_back(std::move(band));
  }
  return bands;
}

struct Store {
  std::map<int32_t, std::vector<int32_t>> ints;
  std::string path;
  static int32_t Get(void* context, int32_t id, void** data, int32_t* size, int32_t* type) {
    auto& s = *static_cast<Store*>(context);
    if (id == 266) {
      *data = s.path.data();
      *size = 1;
      *type = kParamString;
      return static_cast<int32_t>(s.path.size() + 1);
    }
    auto it = s.ints.find(id);
    if (it == s.ints.end()) {
      *data = nullptr;
      *size = *type = 0;
      return 0;
    }
    *data = it->second.data();
    *size = 4;
    *type = kParamSint32Array;
    return static_cast<int32_t>(it->second.size());
  }
};

int32_t Count(void* param, const uint8_t*, int32_t length) {
  *static_cast<uint64_t*>(param) += uint64_t(length);
  return 1;
}

testkit::SampleWeaveOptions Wide() {
  testkit::SampleWeaveOptions options;
  options.xResolution = 1440;
  return options;
}

// Argument: traces on (1) or off (0).
void BM_DoMicroWeave(benchmark::State& state) {
  const auto bands = RampBands();
  char folder[] = "/tmp/passweave_bench_XXXXXX";
  if (mkdtemp(folder) == nullptr) return state.SkipWithError("no temp folder");
  Store store;
  store.path = std::string(folder) + "/weave.bin";
  testkit::TdffBuilder builder;
  builder.Bytes({0x40000016, 256}, testkit::SampleWeaveResource(Wide()));
  builder.Save(store.path);
  for (const auto& [id, v] : std::map<int32_t, int32_t>{{314, 1}, {770, 1440}, {771, 720}, {512, 1440}, {513, 720},
                                                         {515, 0}, {528, 0}, {1568, 2}})
    store.ints[id] = {v};
  DiagLog log{};
  if (state.range(0) != 0) {
    std::snprintf(log.trace_prefix, sizeof log.trace_prefix, "%s/", folder);
    log.category_bits = 0x04;
  }
  std::vector<int32_t> hr = {1, 2, 3, 0};
  std::vector<uint8_t> ht = {1, 2, 3, 0};
  BASE_INFO base{};
  base.paper_size_x = kPixels;
  base.paper_size_y = kPageLines * 2;
  IMAGE_INFO image{};
  image.image_res_x = 1440;
  image.image_res_y = 720;
  image.image_size_x = kPixels;
  image.image_size_y = kPageLines;
  uint64_t sent = 0;
  MWIF_INIT_PARAM init{};
  init.m_getValueParam = &store;
  init.m_getValueFunc = Store::Get;
  init.inkNum = kInks;
  init.hr_inkCode = hr.data();
  init.ht_inkCode = ht.data();
  init.rasterOut = Count;
  init.rasterOutParam = &sent;
  init.p_base_info = &base;
  init.p_image_info = &image;
  init.log = &log;
  void* handle = nullptr;
  if (MWIF_Initialize(&handle, &init) != 0) return state.SkipWithError("Initialize refused");
  bool first = true;
  for (auto _ : state) {
    if (!first && MWIF_Initialize(&handle, &init) != 0) return state.SkipWithError("next page refused");
    first = false;
    for (size_t b = 0; b < bands.size(); ++b) {
      const int32_t lines = int32_t(bands[b].size() / (size_t(kInks) * kInkBytes));
      MWIF_DO_PARAM d{kInks, lines * kInkBytes, const_cast<uint8_t*>(bands[b].data()), kInks * kInkBytes, lines,
                      int32_t(b) * kBandLines, 0};
      if (MWIF_DoMicroWeave(handle, &d) != 0) return state.SkipWithError("band refused");
    }
    MWIF_DO_PARAM end{kInks, 0, nullptr, 0, 0, 0, 1};
    MWIF_DoMicroWeave(handle, &end);
  }
  MWIF_Terminate(handle);
  std::remove(store.path.c_str());
  state.SetBytesProcessed(int64_t(state.iterations()) * kPageLines * kInks * kInkBytes);
  state.counters["lines/s"] = benchmark::Counter(double(state.iterations()) * kPageLines, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DoMicroWeave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void* Malloc(size_t size) { return size == 0 ? nullptr : std::malloc(size); }
void* Memcpy(void* to, const void* from, size_t n) { return std::memcpy(to, from, n); }
void* Memset(void* to, int v, size_t n) { return std::memset(to, v, n); }
int32_t SendCount(void* reference, int32_t kind, void* data) {
  if (kind == weave::kValueCommandBytes) *static_cast<uint64_t*>(reference) += static_cast<const weave::CommandChunk*>(data)->size;
  return 1;
}
int32_t Request(void*, int32_t, void*) { return 1; }

// The same page straight through the engine's job API.
void BM_DrawDataSamePage(benchmark::State& state) {
  const auto bands = RampBands();
  const std::vector<uint8_t> blob = testkit::SampleWeaveResource(Wide());
  uint64_t sent = 0;
  const weave::CommonFunctions memory{Malloc, std::free, Memcpy, Memset};
  const weave::CallbackFunctions callbacks{&sent, SendCount, nullptr, Request};
  weave::OptionRecord none{0, nullptr};
  weave::CreateJobParam param{2, 5, 0, 0, 0, {0, nullptr, blob.data(), uint32_t(blob.size())}};
  weave::WeaveJob* job = nullptr;
  weave::CreateJobIn create{&job, &param, &none, &memory, &callbacks};
  weave::WeaveJobApi(weave::kCallCreateJob, nullptr, &create);
  weave::StartJobParam start{kInkBytes, kPageLines};
  weave::StartJobIn startIn{&start, &none};
  if (weave::WeaveJobApi(weave::kCallStartJob, job, &startIn) != 0) return state.SkipWithError("StartJob refused");
  const uint8_t codes[kInks] = {1, 2, 3, 0};
  for (auto _ : state) {
    weave::StartPageParam page{0, kInks, 0, codes};
    weave::StartPageIn pageIn{&page, &none};
    weave::WeaveJobApi(weave::kCallStartPage, job, &pageIn);
    for (size_t b = 0; b < bands.size(); ++b) {
      const int32_t lines = int32_t(bands[b].size() / (size_t(kInks) * kInkBytes));
      std::vector<uint8_t*> pointers;
      for (int32_t i = 0; i < lines; ++i) pointers.push_back(const_cast<uint8_t*>(bands[b].data()) + size_t(i) * kInkBytes);
      weave::RasterData data{int32_t(b) * kBandLines, lines, pointers.data(), lines * kInkBytes};
      weave::DrawDataIn draw{&data, &none};
      if (weave::WeaveJobApi(weave::kCallDrawData, job, &draw) != 0) return state.SkipWithError("DrawData refused");
    }
    weave::WeaveJobApi(weave::kCallEndPage, job, nullptr);
  }
  weave::WeaveJobApi(weave::kCallEndJob, job, nullptr);
  weave::WeaveJobApi(weave::kCallDestroyJob, job, nullptr);
  state.SetBytesProcessed(int64_t(state.iterations()) * kPageLines * kInks * kInkBytes);
  state.counters["lines/s"] = benchmark::Counter(double(state.iterations()) * kPageLines, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawDataSamePage)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
