#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "resource/CResourceBase.h"
#include "resource/CResourceEdit.h"
#include "resource/TdffImageCache.h"
#include "testkit/HalftoneResources.h"
#include "testkit/TempDir.h"

namespace {

using testkit::HalftoneResourceSpec;

std::vector<uint8_t> ReadSharedItem(halftone::CResourceBase& source, int32_t id) {
  uint32_t size = 0;
  uint8_t* item = source.ReadById(id, &size);
  if (item == nullptr) return {};
  std::vector<uint8_t> bytes(item, item + size);
  source.Free(item);
  return bytes;
}

class ResourceImageThreadTest : public testkit::TempDirTest {};

// Every source of one file reads the file once while any of them holds its image; a file
// written again is read again, and a file nobody holds is not kept.
TEST_F(ResourceImageThreadTest, SourcesOfOneFileShareOneReadUntilTheFileChanges) {
  HalftoneResourceSpec spec;
  spec.resources = {{7, {1, 2, 3}}, {8, {8, 8}}};
  const std::string path = temp_.File("shared.tdf");
  testkit::WriteHalftoneResourceFile(path, spec);
  const int64_t before = halftone::TdffImageReads();
  {
    halftone::CResourceBase a, b;
    ASSERT_EQ(a.Open(path.c_str(), nullptr), 0);
    ASSERT_EQ(b.Open(path.c_str(), nullptr), 0);
    EXPECT_EQ(ReadSharedItem(a, 7), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(ReadSharedItem(b, 8), (std::vector<uint8_t>{8, 8}));
    EXPECT_EQ(ReadSharedItem(b, 9), std::vector<uint8_t>{}); // no such item
    EXPECT_EQ(halftone::TdffImageReads() - before, 1);

    spec.resources[7] = {4, 5, 6, 7};
    testkit::WriteHalftoneResourceFile(path, spec);
    EXPECT_EQ(ReadSharedItem(b, 7), (std::vector<uint8_t>{4, 5, 6, 7}));
    EXPECT_EQ(ReadSharedItem(a, 7), (std::vector<uint8_t>{4, 5, 6, 7}));
    EXPECT_EQ(halftone::TdffImageReads() - before, 2);
  }
  halftone::CResourceBase later;
  ASSERT_EQ(later.Open(path.c_str(), nullptr), 0);
  EXPECT_EQ(ReadSharedItem(later, 8), (std::vector<uint8_t>{8, 8}));
  EXPECT_EQ(halftone::TdffImageReads() - before, 3);
  // A file that is not there is read by nobody's image, and gives no item.
  halftone::CResourceBase missing;
  const std::string nowhere = temp_.File("none.tdf");
  ASSERT_EQ(missing.Open(nowhere.c_str(), nullptr), 0);
  EXPECT_EQ(ReadSharedItem(missing, 7), std::vector<uint8_t>{});
  EXPECT_EQ(halftone::TdffImageReads() - before, 3);
}

// The identity the engine keys its parse by: one object for every source of one version of the
// files, another once a file is written again; none for a file that is not there.
TEST_F(ResourceImageThreadTest, SourcesOfOneFileNameOneIdentityUntilAFileIsWrittenAgain) {
  HalftoneResourceSpec spec;
  spec.resources = {{7, {1, 2, 3}}, {8, {8, 8}}};
  const std::string path = temp_.File("named.tdf");
  testkit::WriteHalftoneResourceFile(path, spec);
  testkit::WriteReplacementTable(temp_.Path(), 100000001, {{8, {80, 81}}});
  halftone::CResourceBase a, b;
  halftone::CResourceEdit editA(100000001), editB(100000001);
  for (halftone::CResourceBase* source : {&a, &b}) ASSERT_EQ(source->Open(path.c_str(), nullptr), 0);
  for (halftone::CResourceEdit* source : {&editA, &editB}) ASSERT_EQ(source->Open(path.c_str(), temp_.Path().c_str()), 0);
  const std::shared_ptr<const void> base = a.Identity(), edit = editA.Identity();
  ASSERT_NE(base, nullptr);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(b.Identity(), base);
  EXPECT_EQ(editB.Identity(), edit);
  EXPECT_NE(edit, base); // the replacement items answer otherwise

  testkit::WriteReplacementTable(temp_.Path(), 100000001, {{8, {82, 83}}});
  EXPECT_EQ(a.Identity(), base);
  EXPECT_NE(editB.Identity(), edit);
  spec.resources[7] = {4, 5, 6, 7};
  testkit::WriteHalftoneResourceFile(path, spec);
  EXPECT_NE(b.Identity(), base);
  EXPECT_EQ(ReadSharedItem(b, 7), (std::vector<uint8_t>{4, 5, 6, 7}));

  halftone::CResourceBase missing;
  const std::string nowhere = temp_.File("none.tdf");
  ASSERT_EQ(missing.Open(nowhere.c_str(), nullptr), 0);
  EXPECT_EQ(missing.Identity(), nullptr);
}

// The identity is the file's content: bytes rewritten under the same size and times are another
// identity, the former bytes written back are the former one; and a source answers from the
// bytes of its last identity query, so that a parse keyed by it reads nothing else.
TEST_F(ResourceImageThreadTest, AnIdentityNamesTheBytesItsReadsAnswerNotTheFileStatFields) {
  HalftoneResourceSpec spec;
  spec.resources = {{7, {1, 2, 3}}, {8, {8, 8}}};
  const std::vector<uint8_t> former = testkit::HalftoneResourceImage(spec);
  spec.resources[7] = {4, 5, 6};
  const std::vector<uint8_t> rewritten = testkit::HalftoneResourceImage(spec);
  const std::string path = temp_.Write("content.tdf", former);
  halftone::CResourceBase a, b, c;
  for (halftone::CResourceBase* source : {&a, &b, &c}) ASSERT_EQ(source->Open(path.c_str(), nullptr), 0);
  const std::shared_ptr<const void> first = a.Identity();
  ASSERT_NE(first, nullptr);

  testkit::OverwriteKeepingTimes(path, rewritten);
  const std::shared_ptr<const void> second = b.Identity();
  EXPECT_NE(second, first);
  EXPECT_EQ(ReadSharedItem(b, 7), (std::vector<uint8_t>{4, 5, 6}));
  EXPECT_EQ(ReadSharedItem(a, 7), (std::vector<uint8_t>{1, 2, 3})); // not what the file holds now
  EXPECT_EQ(a.Identity(), second);
  EXPECT_EQ(ReadSharedItem(a, 7), (std::vector<uint8_t>{4, 5, 6}));

  testkit::OverwriteKeepingTimes(path, former);
  EXPECT_EQ(c.Identity(), first);
  EXPECT_EQ(ReadSharedItem(c, 7), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(ResourceImageThreadTest, SourcesOnSeveralThreadsReadOneImage) {
  HalftoneResourceSpec spec;
  for (int32_t id = 1; id <= 16; ++id) spec.resources[id] = std::vector<uint8_t>(64 + id, static_cast<uint8_t>(id));
  const std::string path = temp_.File("threads.tdf");
  testkit::WriteHalftoneResourceFile(path, spec);
  halftone::CResourceBase holder; // keeps the image while the threads come and go
  ASSERT_EQ(holder.Open(path.c_str(), nullptr), 0);
  const int64_t before = halftone::TdffImageReads();
  EXPECT_EQ(ReadSharedItem(holder, 1), spec.resources.at(1));
  constexpr int kImageThreads = 8;
  std::vector<int> mismatches(kImageThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kImageThreads; ++t)
    threads.emplace_back([&, t] {
      halftone::CResourceBase source;
      if (source.Open(path.c_str(), nullptr) != 0) return ++mismatches[t], void();
      for (int round = 0; round < 20; ++round)
        for (int32_t id = 1; id <= 16; ++id)
          if (ReadSharedItem(source, id) != spec.resources.at(id)) ++mismatches[t];
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(kImageThreads, 0));
  EXPECT_EQ(halftone::TdffImageReads() - before, 1);
}

} // namespace
