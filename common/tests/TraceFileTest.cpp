#include "common/TraceFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"
#include "testkit/TempDir.h"

namespace {

using testkit::ReadFileText;
using testkit::TempDirTest;

TEST_F(TempDirTest, TraceLinesAreIndentedAndAppended) {
  std::string path = temp_.File("API.log");
  WriteTraceOnce(path.c_str(), "[TROV_StartJob]\n", 0);
  WriteTraceOnce(path.c_str(), "x\n", 3);
  WriteTraceOnce(path.c_str(), "", 2);   // nothing, not even the tabs
  WriteTraceOnce(path.c_str(), "y\n", -1);
  EXPECT_EQ(ReadFileText(path), "[TROV_StartJob]\n\t\t\tx\ny\n");
}

TEST_F(TempDirTest, DeepIndentIsCappedNotOverrun) {
  std::string path = temp_.File("deep.log");
  WriteTraceOnce(path.c_str(), "z", 5000);
  std::string text = ReadFileText(path);
  EXPECT_EQ(text.size(), 2048u);
  EXPECT_EQ(text.back(), 'z');
}

TEST_F(TempDirTest, OpenTraceFileKeepsOneFileForManyLines) {
  std::string path = temp_.File("TableInfo.log");
  auto file = OpenTraceFile(path.c_str());
  ASSERT_NE(file, nullptr);
  WriteTraceLine("[ParamID]\n", file.get(), 0);
  WriteTraceLine("a\n", file.get(), 1);
  file.reset();
  EXPECT_EQ(ReadFileText(path), "[ParamID]\n\ta\n");
}

TEST(TraceFileOpen, EmptyOrUnterminatedPathFailsAtOnce) {
  char unterminated[260];
  std::memset(unterminated, 'a', sizeof unterminated);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(OpenTraceFile(""), nullptr);
  EXPECT_EQ(OpenTraceFile(nullptr), nullptr);
  EXPECT_EQ(OpenTraceFile(unterminated), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

TEST_F(TempDirTest, UnwritablePathIsRetriedForAboutASecondThenGivenUp) {
  std::string path = temp_.File("missing-folder/API.log");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(OpenTraceFile(path.c_str()), nullptr);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(950)); // ten sleeps of 100 ms
  EXPECT_FALSE(platform::Exists(path));
}

TEST_F(TempDirTest, ModesGateReadAndWrite) {
  std::string path = temp_.Write("data.bin", "abc");
  char buffer[4] = {};
  TraceFile writer(path, kTraceWrite);
  ASSERT_TRUE(writer.Open());
  EXPECT_EQ(writer.Read(buffer, 3), 0u);
  writer.Close();
  TraceFile reader(path, kTraceReadBinary);
  ASSERT_TRUE(reader.Open());
  EXPECT_EQ(reader.Write("zz", 2), 0u);
  EXPECT_EQ(reader.Read(nullptr, 3), 0u);
  reader.Close();
  EXPECT_EQ(reader.Read(buffer, 3), 0u); // closed

  for (int8_t bad : {int8_t{0}, int8_t{16}, int8_t{-1}}) {
    TraceFile file(path, bad);
    EXPECT_FALSE(file.Open());
    EXPECT_FALSE(file.IsOpen());
  }
}

TEST_F(TempDirTest, ReadsInBinaryModeAndAppendsInDumpMode) {
  std::string path = temp_.File("dump.bin");
  const unsigned char bytes[] = {0x00, 0x0d, 0x0a, 0xff};
  AppendTraceBytes(path.c_str(), bytes, sizeof bytes);
  AppendTraceBytes(path.c_str(), bytes, 2);
  TraceFile reader(path, kTraceReadBinary);
  ASSERT_TRUE(reader.Open());
  unsigned char back[8] = {};
  ASSERT_EQ(reader.Read(back, sizeof back), 6u);
  EXPECT_EQ(0, std::memcmp(back, bytes, 4));
  EXPECT_EQ(back[4], 0x00);
  EXPECT_EQ(back[5], 0x0d);
}

TEST_F(TempDirTest, IsRegularFileAndFileSizeRefuseFolders) {
  std::string file = temp_.Write("f", "12345");
  EXPECT_TRUE(IsRegularFile(file.c_str()));
  EXPECT_FALSE(IsRegularFile(temp_.Path().c_str()));
  EXPECT_FALSE(IsRegularFile(nullptr));
  EXPECT_EQ(FileSize(file.c_str()), 5u);
  EXPECT_EQ(FileSize(temp_.Path().c_str()), 0u);
  EXPECT_EQ(FileSize(temp_.File("missing").c_str()), 0u);
  EXPECT_EQ(FileSize(nullptr), 0u);
}

TEST_F(TempDirTest, ErrorLogRecordsTheLastErrorAndAppends) {
  std::string log = temp_.File("ErrStrInfo.log");
  char lastError[kErrorTextCapacity] = "old";
  WriteErrorLog("", lastError, "ignored\n", nullptr);
  EXPECT_STREQ(lastError, "old"); // no error log: nothing changes
  std::mutex lock;
  WriteErrorLog(log.c_str(), lastError, "first\n", &lock);
  WriteErrorLog(log.c_str(), lastError, "second\n", nullptr);
  WriteErrorLog(log.c_str(), lastError, "", nullptr);
  EXPECT_STREQ(lastError, "second\n");
  EXPECT_EQ(ReadFileText(log), "first\nsecond\n");
}

TEST_F(TempDirTest, OverlongErrorMessageIsCutToTheTextCapacity) {
  std::string log = temp_.File("ErrStrInfo.log");
  char lastError[kErrorTextCapacity];
  std::string message(3000, 'e');
  WriteErrorLog(log.c_str(), lastError, message.c_str(), nullptr);
  EXPECT_EQ(std::strlen(lastError), kErrorTextCapacity - 1);
}

TEST_F(TempDirTest, ConcurrentAppendsKeepEveryLineWhole) {
  std::string path = temp_.File("shared.log");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) WriteTraceOnce(path.c_str(), "0123456789\n", 1);
    });
  }
  for (auto& t : threads) t.join();
  std::string text = ReadFileText(path);
  EXPECT_EQ(text.size(), 4u * 50u * 12u);
}

TEST_F(TempDirTest, TraceWritesDoNotFollowLinks) {
  std::string target = temp_.Write("victim", "keep");
  std::string link = temp_.File("API.log");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  WriteTraceOnce(link.c_str(), "planted\n", 0);
  EXPECT_EQ(ReadFileText(target), "keep");
}

} // namespace
