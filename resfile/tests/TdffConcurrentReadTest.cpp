// Queries on one direct reader from several threads at once share only its path or image copy.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "TdffTestSupport.h"
#include "testkit/TdffBuilder.h"
#include "testkit/TempDir.h"

namespace {

using namespace tdfftest;

TEST(TdffConcurrentRead, QueriesOnOneReaderFromSeveralThreads) {
  testkit::TdffBuilder b;
  for (int32_t i = 0; i < 50; ++i) b.Int32s({1, i}, {i, i + 1});
  testkit::TempDir dir;
  // The folder must outlive the threads, because a reader opened from a path goes back to the file
  // for its queries.
  const std::string path = dir.File("shared.tdf");
  b.Save(path);
  const std::vector<uint8_t> image = b.Image();

  TdffFile fromPath, fromMemory;
  ASSERT_EQ(fromPath.Open(path.c_str(), kTdffOpenDirect), TDFF_OK);
  ASSERT_EQ(fromMemory.OpenMemory(image.data(), static_cast<uint32_t>(image.size()), kTdffOpenDirect), TDFF_OK);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Even threads share the path reader and odd ones the memory reader, so two threads compete
      // on each.
      TdffDocument& doc = *(t % 2 == 0 ? fromPath : fromMemory).Document();
      for (int32_t i = 0; i < 50; ++i) {
        int32_t values[2] = {};
        int32_t type = 0, count = 0;
        const int32_t key[] = {1, i, -1};
        // Room for both values lets one call do the whole read. Failures go into an atomic counter
        // that is checked once after the joins, so the threads make no gtest assertions.
        if (doc.GetItemData(key, &type, &count, values, 2, nullptr) != TDFF_OK || values[1] != i + 1) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

} // namespace
