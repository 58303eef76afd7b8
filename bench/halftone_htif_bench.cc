// dotscreen64's controller paths: a sample CMYK band through DoHalftone beside the engine's own
// band run on the same rows, the row gather beside a memory copy, the ink limits on a row below
// the limit, and the cheap re-initialisation.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "../halftone/api/tests/SampleConversion.h"
#include "HalftoneController.h"

namespace {

using namespace halftone;
using dotscreentest::kSampleWidth;

std::vector<uint8_t> RandomRows(int32_t rows, int32_t bytes) {
  std::mt19937 random(11);
  std::vector<uint8_t> v(static_cast<size_t>(rows) * bytes);
  for (auto& b : v) b = static_cast<uint8_t>(random());
  return v;
}

// An engine that accepts everything: the controller's own work is what is timed.
class AcceptingEngine final : public EngineApi {
public:
  int32_t VEX_CPR_GetDefaultValue(OptionSetting* o) override {
    *o = OptionSetting{};
    for (int32_t& d : o->multi_duty) d = 1024;
    return 0;
  }
  int32_t VEX_CPR_CreateInstanceEx(const ControllerImageRecord*, const EngineHalftoneRecord*, const OptionSetting*,
                                   const EngineCallbackSet*, int32_t) override {
    return 0;
  }
  int32_t VEX_CPR_DeleteInstance() override { return 0; }
  int32_t VEX_CPR_StartJob() override { return 0; }
  int32_t VEX_CPR_EndJob() override { return 0; }
  int32_t VEX_CPR_ResetSwitchingPos(const void*) override { return -1; }
  int32_t VEX_CPR_StartPage() override { return 0; }
  int32_t VEX_CPR_Halftone(uint8_t* const*, int32_t*, const uint8_t* const*, const uint8_t* const*, int32_t, int32_t,
                           int32_t, int32_t) override {
    return 0;
  }
  int32_t VEX_CPR_ConvertColor(void* const*, int32_t*, int32_t*, const uint8_t* const*, const uint8_t* const*, int32_t,
                               int32_t, int32_t, int32_t) override {
    return 0;
  }
  int32_t VEX_CPR_EndPage() override { return 0; }
  int32_t VEX_CPR_GetOutputColorOrder(uint8_t* out) override {
    for (int32_t i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(i + 1);
    return 4;
  }
  int32_t VEX_CPR_GetOutputBufferSize(uint32_t*, int32_t) override { return 0; }
  int32_t VEX_CPR_GetInkBufferSize(uint32_t*) override { return 0; }
  int32_t VEX_CPR_GetDotCount(uint32_t*, int32_t, int32_t) override { return 92003; }
  int32_t VEX_CPR_GetDotCount64(uint64_t*, int32_t) override { return 92003; }
  int32_t VEX_CPR_GetDoubleGamma(int32_t*, int32_t*, int32_t* s0, int32_t* s255, int32_t n) override {
    for (int32_t i = 0; i < n; ++i) s0[i] = s255[i] = 100;
    return 0;
  }
  int32_t VEX_CPR_SetValue(int32_t, const void*) override { return 0; }
  int32_t GetDetailError(int32_t* out) override { return *out = 0; }
  int32_t VEX_CPR_GetSlut(void**, int32_t*) override { return 1160001; }
  int32_t VEX_CPR_GetColorConvertData(uint8_t*, const uint8_t*, const ControllerImageRecord*) override { return 0; }
};
std::unique_ptr<EngineApi> MakeAccepting() { return std::make_unique<AcceptingEngine>(); }

void BM_HtifDoHalftone(benchmark::State& state) {
  dotscreentest::SampleConversion sample;
  SingleEngineController controller;
  if (controller.InitializeController(sample.Param()) != 0 || controller.StartPage(nullptr) != 0) {
    state.SkipWithError("initialisation failed");
    return;
  }
  std::vector<uint8_t> rows = RandomRows(2, kSampleWidth * 4);
  HTIF_DO_PARAM param{};
  for (int32_t c = 0; c < 4; ++c) param.inputData[c] = rows.data() + c;
  param.inputChNum = 4;
  param.bpl = param.h_data_size = kSampleWidth * 4;
  param.width = kSampleWidth;
  param.height = 2;
  param.yExpand = 100;
  param.clipRect[2] = kSampleWidth;
  param.clipRect[3] = 1 << 30;
  std::vector<uint8_t> out(static_cast<size_t>(controller.outputRowBytes) * 2 + 64);
  HTIF_DO_OUTPUT output{};
  output.outputData = out.data();
  output.bufferHeight = 2;
  for (auto _ : state) {
    param.yOffset = controller.vPosition; // the band always holds the rows asked for
    if (controller.DoHalftone(&param, &output, 0) != 0) state.SkipWithError("halftone failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 2 * kSampleWidth);
}
BENCHMARK(BM_HtifDoHalftone);

void BM_EngineBandRun(benchmark::State& state) {
  dotscreentest::ReferenceEngine reference;
  const std::vector<uint8_t> bytes = RandomRows(2, kSampleWidth * 4);
  const std::vector<std::vector<uint8_t>> rows = {
      {bytes.begin(), bytes.begin() + kSampleWidth * 4}, {bytes.begin() + kSampleWidth * 4, bytes.end()}};
  int32_t v = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(reference.Halftone(rows, v, (2 * kSampleWidth + 7) / 8));
    v += 2;
  }
  state.SetItemsProcessed(state.iterations() * 2 * kSampleWidth);
}
BENCHMARK(BM_EngineBandRun);

constexpr int32_t kRowPixels = 92000;

void BM_ExpandRow8(benchmark::State& state) {
  RowMaps maps;
  BuildRowMaps(maps, 100, kRowPixels, 1, kRowPixels);
  const std::vector<uint8_t> src = RandomRows(1, kRowPixels);
  std::vector<uint8_t> d(kRowPixels);
  for (auto _ : state) {
    ExpandRow8(maps, d.data(), src.data(), 0, kRowPixels, kRowPixels, 1, 1, 0, 0);
    benchmark::DoNotOptimize(d.data());
  }
  state.SetBytesProcessed(state.iterations() * kRowPixels);
}
BENCHMARK(BM_ExpandRow8);

void BM_MemcpyRow(benchmark::State& state) {
  const std::vector<uint8_t> src = RandomRows(1, kRowPixels);
  std::vector<uint8_t> d(kRowPixels);
  for (auto _ : state) {
    std::memcpy(d.data(), src.data(), kRowPixels);
    benchmark::DoNotOptimize(d.data());
  }
  state.SetBytesProcessed(state.iterations() * kRowPixels);
}
BENCHMARK(BM_MemcpyRow);

// A controller with an ink limit of 250 %, on a CMYK row well below it.
void BM_ApplyInkLimitLine(benchmark::State& state) {
  dotscreentest::SampleConversion sample;
  sample.Param()->p_image_info->image_size_x = 8192;
  sample.Store().Int(1573, 104);
  sample.Store().Declare(1662, kParamUint8Array);
  sample.Store().Declare(1663, kParamSint32Array);
  sample.Store().Int(1665, 0);
  sample.Store().Int(1628, 250);
  sample.Store().Ints(531, sample.Inks());
  SingleEngineController controller;
  controller.SetEngineFactory(MakeAccepting);
  if (controller.InitializeController(sample.Param()) != 0) {
    state.SkipWithError("initialisation failed");
    return;
  }
  std::vector<std::vector<uint8_t>> planes(4, std::vector<uint8_t>(8192, 40));
  const uint8_t* rows[4] = {planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data()};
  for (auto _ : state) {
    controller.ApplyInkLimitLine(4, rows, 0, 0, 8192, 1);
    benchmark::DoNotOptimize(planes[0].data());
  }
  state.SetItemsProcessed(state.iterations() * 8192);
}
BENCHMARK(BM_ApplyInkLimitLine);

void BM_CheapReinitialisation(benchmark::State& state) {
  dotscreentest::SampleConversion sample;
  SingleEngineController controller;
  controller.SetEngineFactory(MakeAccepting);
  if (controller.InitializeController(sample.Param()) != 0) {
    state.SkipWithError("initialisation failed");
    return;
  }
  for (auto _ : state)
    if (controller.InitializeController(sample.Param()) != 0) state.SkipWithError("re-initialisation failed");
}
BENCHMARK(BM_CheapReinitialisation)->Unit(benchmark::kMicrosecond);

} // namespace
