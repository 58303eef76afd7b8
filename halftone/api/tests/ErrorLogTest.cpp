// Controllers on several pipeline workers write the one error log of their pipeline at once:
// every line arrives whole and the last error text is one of theirs.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "HalftoneController.h"
#include "SampleConversion.h"
#include "StubEngine.h"

namespace halftone {
namespace {

std::unique_ptr<EngineApi> MakeStub() { return std::make_unique<dotscreentest::StubEngine>(); }

TEST(ErrorLogTest, ControllersOnSeveralWorkersWriteWholeLines) {
  testkit::TempDir dir;
  DiagLog log{};
  const std::string path = dir.File("ErrStrInfo.log");
  std::snprintf(log.error_log_path, sizeof log.error_log_path, "%s", path.c_str());
  constexpr int kWorkers = 4, kCalls = 40;
  std::vector<std::unique_ptr<dotscreentest::SampleConversion>> samples;
  std::vector<std::unique_ptr<SingleEngineController>> controllers;
  for (int w = 0; w < kWorkers; ++w) {
    samples.push_back(std::make_unique<dotscreentest::SampleConversion>());
    samples.back()->Param()->log = &log;
    controllers.push_back(std::make_unique<SingleEngineController>());
    controllers.back()->SetEngineFactory(MakeStub);
    ASSERT_EQ(controllers.back()->InitializeController(samples.back()->Param()), 0u);
  }
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      HTIF_DO_OUTPUT out{};
      for (int i = 0; i < kCalls; ++i) controllers[w]->DoHalftone(nullptr, &out, 0); // no band record
    });
  for (auto& t : workers) t.join();
  std::ifstream in(path);
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) EXPECT_EQ(line, "HT: halftone parameter error") << lines;
  EXPECT_EQ(lines, kWorkers * kCalls);
  EXPECT_STREQ(log.last_error, "HT: halftone parameter error\n");
}

} // namespace
} // namespace halftone
