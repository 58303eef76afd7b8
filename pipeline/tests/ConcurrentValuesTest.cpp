// The halftone workers read and store values and report errors from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "DiagnosticLog.h"
#include "ParamTable.h"
#include "Profiler.h"
#include "ValueCallbacks.h"
#include "testkit/TempDir.h"

namespace {

using namespace pipeline;

constexpr int32_t kSharedList = 1626; // stored by every worker, with changing sizes
constexpr int32_t kConfig = 1568;     // read in place by every worker, never stored meanwhile
constexpr int kWorkers = 6;
constexpr int kRounds = 300;

TEST(ConcurrentValues, WorkersStoreReadAndReportAtOnce) {
  testkit::TempDir dir;
  ParamTable table;
  ASSERT_EQ(table.SetupParamIDTable(), TROV_OK);
  table.FindEntry(kSharedList)->Declare(kParamUint8Array, kParamReadWrite, kSharedList, -1, "ORDER");
  table.FindEntry(kConfig)->Declare(kParamSint32, kParamReadWrite, kConfig, -1, "BITS");
  const int32_t two = 2;
  ASSERT_EQ(table.SetTypedValue(kConfig, &two, 1, false), TROV_OK);

  DiagnosticLog log(DiagFolders{dir.File("none"), dir.File("none")});
  ASSERT_TRUE(log.SetTraceFolder(dir.Path().c_str()));
  Profiler profiler;
  profiler.Start(dir.File("time.log").c_str());

  std::atomic<int> badReads{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      std::vector<uint8_t> order(static_cast<size_t>(8 + w * 5), static_cast<uint8_t>(w));
      std::vector<uint8_t> copy(64);
      for (int round = 0; round < kRounds; ++round) {
        int32_t size = static_cast<int32_t>(order.size()) - round % 7;
        if (SetValueFunc(&table, kSharedList, order.data(), size) != size) ++badReads;
        int32_t number = static_cast<int32_t>(copy.size());
        // A copy is whole: every byte comes from one store.
        if (table.CopyValues(kSharedList, copy.data(), &number, false) == TROV_OK) {
          for (int32_t i = 1; i < number; ++i)
            if (copy[static_cast<size_t>(i)] != copy[0]) ++badReads;
        }
        void* data = nullptr;
        int32_t elementSize = 0, type = 0;
        if (GetValueFunc(&table, kConfig, &data, &elementSize, &type) != 1 || *static_cast<int32_t*>(data) != 2)
          ++badReads;
        GetValueFunc(&table, kSharedList, &data, &elementSize, &type);
        if (round % 50 == 0) {
          log.SetErrorMessage("HT: halftone error(1:2)\n");
          (void)log.LastError();
          profiler.Mark("worker");
        }
      }
    });
  }
  for (int round = 0; round < kRounds / 3; ++round) log.ClearLastError();
  for (auto& t : workers) t.join();

  EXPECT_EQ(badReads.load(), 0);
  std::string errors = testkit::ReadFileText(log.View().error_log_path);
  EXPECT_EQ(errors.size(), std::string("HT: halftone error(1:2)\n").size() * kWorkers * (kRounds / 50));
  profiler.Flush();
}

} // namespace
