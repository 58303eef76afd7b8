// Instances driven from several threads at once share the state objects and the log; each keeps
// its own results while another thread replaces the log file.
#include <gtest/gtest.h>

#include <thread>

#include "InkTestSupport.h"
#include "Logger.h"

namespace {

TEST(ConcurrentInstances, JobsOnSeparateThreadsWhileTheLogFileChanges) {
  inktest::LogCapture capture;
  testkit::TempDir dir;
  const std::string path = dir.File("ink.res");
  ASSERT_TRUE(inktest::SingleInkResource().Write(path));

  auto job = [&](uint64_t dots, std::vector<int32_t>* amounts) {
    SvHandle h = nullptr;
    if (SvCreateInstance(&h, path.c_str()) != SV_OK) return;
    const int32_t order = 10, vsd = 1;
    SvSetValue(h, SVIDS32_SV_INK_ORDER, &order, 1);
    SvSetValue(h, SVIDS32_SV_PRINT_VSD, &vsd, 1);
    const uint64_t counts[3] = {0, 0, dots};
    for (int i = 0; i < 20; ++i) {
      SvStartJob(h);
      SvStartPage(h);
      SvAddDotCount(h, 1, counts);
      SvEndPage(h); // warns: no image height, no print unit
      SvEndJob(h);
      int32_t amount = 0, num = 1;
      SvGetValue(h, SVIDS32_SV_INK_AMOUNT, &amount, &num);
      amounts->push_back(amount);
    }
    SvDeleteInstance(h);
  };
  std::vector<std::vector<int32_t>> amounts(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < amounts.size(); ++t) threads.emplace_back(job, 100000000 * (t + 1), &amounts[t]);
  threads.emplace_back([] {
    for (int i = 0; i < 50; ++i) sorvel::Logger::Global().Init();
  });
  for (std::thread& thread : threads) thread.join();

  for (size_t t = 0; t < amounts.size(); ++t)
    EXPECT_EQ(amounts[t], std::vector<int32_t>(20, static_cast<int32_t>(100 * (t + 1)))) << t;
  EXPECT_FALSE(capture.Lines().empty());
}

} // namespace
