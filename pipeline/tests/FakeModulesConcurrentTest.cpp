// Each fake module called from eight threads at once, each thread with its own handle, as the
// halftone and microweave workers call them: every call lands in the log with its thread.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "HalftoneModuleBinding.h"
#include "InkConsumptionModuleBinding.h"
#include "MicroweaveModuleBinding.h"
#include "TrovErrors.h"
#include "testkit/FakeModules.h"

namespace {

using namespace pipeline;

constexpr int kThreads = 8;
constexpr int kRounds = 50;

template <typename Body> void OnThreads(Body body) {
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(body, t);
  for (auto& thread : threads) thread.join();
}

size_t Threads(const std::vector<FakeCall>& calls) {
  std::set<uint64_t> ids;
  for (const FakeCall& c : calls) ids.insert(c.thread);
  return ids.size();
}

TEST(FakeModulesConcurrent, DotscreenFromEightThreads) {
  HalftoneModuleBinding binding(FAKE_DOTSCREEN64_PATH);
  ASSERT_EQ(binding.Bind(), kBindOk);
  testkit::FakeModule fake(FAKE_DOTSCREEN64_PATH);
  fake.SetResult("HTIF_DoHalftone", 7, TROV_ERR_PARAM); // one call of all fails
  OnThreads([&](int) {
    HTIF_INIT_PARAM init{};
    void* handle = nullptr;
    if (binding.HTIF_Initialize()(&handle, &init) != 0) return;
    std::vector<uint8_t> row(64, 9), out(2 * 4 * 16);
    HTIF_DO_PARAM band{};
    band.inputData[0] = row.data();
    band.inputChNum = 1;
    band.width = 64;
    band.height = 1;
    HTIF_DO_OUTPUT output{};
    output.outputData = out.data();
    for (int i = 0; i < kRounds; ++i) binding.HTIF_DoHalftone()(handle, &band, &output);
    binding.HTIF_RemaindNormal()(handle, &output);
    binding.HTIF_Terminate()(handle);
  });
  const auto calls = fake.CallsOf("HTIF_DoHalftone");
  EXPECT_EQ(calls.size(), static_cast<size_t>(kThreads * kRounds));
  EXPECT_EQ(Threads(calls), static_cast<size_t>(kThreads));
  int failed = 0;
  for (const FakeCall& c : calls) failed += c.result != 0;
  EXPECT_EQ(failed, 1);
}

TEST(FakeModulesConcurrent, PassweaveFromEightThreads) {
  MicroweaveModuleBinding binding(FAKE_PASSWEAVE64_PATH);
  ASSERT_EQ(binding.Bind(), kBindOk);
  testkit::FakeModule fake(FAKE_PASSWEAVE64_PATH);
  OnThreads([&](int t) {
    int32_t accepted = 0;
    MWIF_INIT_PARAM init{};
    init.instanceNo = static_cast<uint8_t>(t + 1);
    init.rasterOutParam = &accepted;
    init.rasterOut = [](void* count, const uint8_t*, int32_t) { return ++*static_cast<int32_t*>(count); };
    void* handle = nullptr;
    if (binding.MWIF_Initialize()(&handle, &init) != 0) return;
    std::vector<uint8_t> lines(32, static_cast<uint8_t>(t));
    MWIF_DO_PARAM band{1, 2, lines.data(), 2, 16, 0, 0};
    for (int i = 0; i < kRounds; ++i, band.startLine += 16) binding.MWIF_DoMicroWeave()(handle, &band);
    binding.MWIF_Flush()(handle);
    binding.MWIF_Terminate()(handle);
  });
  EXPECT_EQ(fake.CallsOf("MWIF_DoMicroWeave").size(), static_cast<size_t>(kThreads * kRounds));
  EXPECT_EQ(Threads(fake.Calls()), static_cast<size_t>(kThreads));
}

TEST(FakeModulesConcurrent, InkmeterFromEightThreads) {
  InkConsumptionModuleBinding binding(FAKE_INKMETER_PATH);
  ASSERT_EQ(binding.Bind(), kBindOk);
  testkit::FakeModule fake(FAKE_INKMETER_PATH);
  OnThreads([&](int) {
    SvHandle h = nullptr;
    if (binding.SvCreateInstance()(&h, "/res/inkmeter.res") != SV_OK) return;
    const uint64_t counts[3] = {1, 2, 3};
    binding.SvStartJob()(h);
    for (int i = 0; i < kRounds; ++i) {
      binding.SvStartPage()(h);
      binding.SvAddDotCount()(h, 1, counts);
      binding.SvEndPage()(h);
    }
    binding.SvEndJob()(h);
    binding.SvDeleteInstance()(h);
  });
  const auto adds = fake.CallsOf("SvAddDotCount");
  ASSERT_EQ(adds.size(), static_cast<size_t>(kThreads * kRounds));
  EXPECT_EQ(adds[0].args[1], 6);
  EXPECT_EQ(Threads(fake.Calls()), static_cast<size_t>(kThreads));
}

} // namespace
