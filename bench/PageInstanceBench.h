#pragma once
// Benchmarks of the pipeline instance: creation with deletion, and TROV_PrvGetIDFData1's frame
// around a controller that copies each pixel, beside a plain loop copying the same bytes.
#include <cstring>
#include <set>

#include "SampleWriters.h"
#include "TrovApi.h"
#include "TrovCreate.h"
#include "testkit/PageBuilder.h"
#include "testkit/RecordingController.h"

namespace instancebench {

inline int32_t Accept(void*, const void*, uint32_t) { return 1; }
inline TROV_ANY_SPOOL_FUNC Spool() { return reinterpret_cast<TROV_ANY_SPOOL_FUNC>(&Accept); }

inline std::string WriteDeclaringPmi(const testkit::TempDir& dir) {
  const std::set<int32_t> texts = {261, 262, 263, 264, 265, 266, 267, 268, 269, 290, 291, 292,
                                   293, 294, 295, 299, 302, 312, 313, 811};
  testkit::PmiBuilder pmi("PMID", 1);
  std::vector<int32_t> valueIds;
  for (int32_t group = 1; group < pipeline::kParamGroupCount; ++group) {
    for (int32_t index = 0; index < pipeline::kParamGroupSizes[static_cast<size_t>(group)]; ++index) {
      const int32_t id = group << 8 | index;
      const std::string name = "VALUE_" + std::to_string(id);
      if (texts.count(id) != 0) {
        testkit::PmiDeclaration d = testkit::PmiDeclaration::String(id, name, "");
        d.allowEmpty = 1;
        pmi.Declare(d);
      } else {
        pmi.Declare(testkit::PmiDeclaration::Int32(id, name, id == paramid::kPrintModeIndex));
        if (id >= 1600 && valueIds.size() < 20) valueIds.push_back(id);
      }
    }
  }
  pmi.ValueIds(valueIds);
  pmi.PrintMode(1, 1, 0);
  for (int32_t id : valueIds) pmi.SetValue(1, id, {1});
  pmi.Save(dir.File("pmi.tdf"));
  return dir.Write("bandpipe64.ini", "PM=.\\pmi.tdf\n");
}

inline void BM_CreateDeleteInstance(benchmark::State& state) {
  testkit::TempDir dir;
  const std::string ini = WriteDeclaringPmi(dir);
  auto journal = std::make_shared<testkit::ControllerJournal>();
  const pipeline::DiagFolders none{dir.File("none"), dir.File("none")};
  for (auto _ : state) {
    TROV_HANDLE handle = nullptr;
    if (pipeline::TrovCreate(&handle, ini.c_str(), 0, true, Spool(), nullptr, testkit::RecordingHooks(journal), none) !=
        TROV_OK) {
      state.SkipWithError("creation failed");
      break;
    }
    TROV_DeleteInstance(handle);
    journal->calls.clear();
  }
}
BENCHMARK(BM_CreateDeleteInstance)->Unit(benchmark::kMillisecond);

// Copies each pixel's four bytes, as a module converting CMYK to four inks writes them.
class CopyingController : public testkit::RecordingController {
public:
  using RecordingController::RecordingController;
  TrovResult GetIDFData1(uint8_t* outPixel, const uint8_t* inPixel) override {
    std::memcpy(outPixel, inPixel, 4);
    return TROV_OK;
  }
};

constexpr int32_t kIdfPixels = 4096;

inline void BM_PrvGetIDFData1(benchmark::State& state) {
  testkit::TempDir dir;
  std::string error;
  auto pageValues = [](testkit::PmiBuilder& p) {
    for (int32_t id : {paramid::kPaperSizeId, paramid::kPaperWidth, paramid::kPaperHeight, paramid::kPageSetupValue2341,
                       paramid::kPageSetupValue2342, paramid::kConversionSetupValue, paramid::kInstanceValue1660,
                       paramid::kRepeatMode})
      p.Declare(testkit::PmiDeclaration::Int32(id, "PAGE_VALUE_" + std::to_string(id), 0));
  };
  if (!samples::WritePrimaryPmi(dir.Path(), error, pageValues)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::string ini = dir.Write("bandpipe64.ini", "PM=.\\pmi.tdf\n");
  auto journal = std::make_shared<testkit::ControllerJournal>();
  pipeline::InstanceHooks hooks;
  hooks.createJobController = [journal](int32_t type, const int32_t*) {
    return std::make_unique<CopyingController>(journal, type);
  };
  TROV_HANDLE handle = nullptr;
  const pipeline::DiagFolders none{dir.File("none"), dir.File("none")};
  if (pipeline::TrovCreate(&handle, ini.c_str(), 0, true, Spool(), nullptr, hooks, none) != TROV_OK ||
      TROV_StartJob(handle) != TROV_OK) {
    state.SkipWithError("no instance");
    return;
  }
  testkit::PageBuilder b;
  b.Paper(0, 100, 100).Image(2, {51}, 100, 64).Conversion(0, {100}, 0);
  testkit::Page page = b.Build();
  if (TROV_StartPage(handle, &page.base, 1, page.images.data(), 1, page.convs.data()) != TROV_OK) {
    state.SkipWithError("no page");
    TROV_DeleteInstance(handle);
    return;
  }
  std::vector<uint8_t> in(kIdfPixels * 4, 7), out(kIdfPixels * 4);
  BandBmpInfo inBmp{in.data(), kIdfPixels * 4, 0}, outBmp{out.data(), kIdfPixels * 4, 0};
  for (auto _ : state) benchmark::DoNotOptimize(TROV_PrvGetIDFData1(handle, &outBmp, &inBmp));
  state.SetItemsProcessed(state.iterations() * kIdfPixels);
  TROV_DeleteInstance(handle);
}
BENCHMARK(BM_PrvGetIDFData1);

// The same bytes copied pixel by pixel through a plain loop.
inline void BM_PixelCopyLoop(benchmark::State& state) {
  std::vector<uint8_t> in(kIdfPixels * 4, 7), out(kIdfPixels * 4);
  for (auto _ : state) {
    for (int32_t p = 0; p < kIdfPixels; ++p) std::memcpy(out.data() + 4 * p, in.data() + 4 * p, 4);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kIdfPixels);
}
BENCHMARK(BM_PixelCopyLoop);

} // namespace instancebench
