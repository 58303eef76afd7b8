// The diagnostic log: on only in a private folder, one file per instance creation second, one
// line per message, and never through the process's shared standard streams.
#include "Logger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "InkTestSupport.h"

namespace {

namespace fs = std::filesystem;

platform::LocalTime g_now{2025, 1, 16, 5, 13, 24};
platform::LocalTime TestClock() { return g_now; }

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Logger, WritesTimedLinesAtInfoAndAboveIntoAFileNamedByTheTime) {
  testkit::TempDir dir;
  g_now = {2025, 1, 16, 5, 13, 24};
  sorvel::Logger logger(dir.Path(), TestClock);
  logger.Log(sorvel::kLogError, "before {}", 1); // no file yet
  logger.Init();
  logger.Log(sorvel::kLogTrace, "id: {}, value: {}, num: {}", 1u, static_cast<const void*>(nullptr), 2u);
  logger.Log(sorvel::kLogDebug, "debug");
  logger.Log(sorvel::kLogInfo, "info {0}", 33619970u);
  logger.Log(sorvel::kLogWarn, "{}:{} is invalid. Regard as {}.", 16842761u, 5, 1);
  logger.Log(sorvel::kLogFatal, "{}", "{braces}");
  ASSERT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"sorvel_log_20250116_051324.log"});
  EXPECT_EQ(testkit::ReadFileText(dir.File("sorvel_log_20250116_051324.log")),
            "[2025-01-16 05:13:24] [info] info 33619970\n"
            "[2025-01-16 05:13:24] [warn] 16842761:5 is invalid. Regard as 1.\n"
            "[2025-01-16 05:13:24] [fatal] {braces}\n");
}

TEST(Logger, EachInitInAnotherSecondStartsANewFileAndAMissingFolderKeepsTheOld) {
  testkit::TempDir dir;
  const std::string folder = dir.File("logs");
  sorvel::Logger logger(folder, TestClock);
  g_now = {2024, 12, 31, 23, 59, 59};
  logger.Init(); // no folder yet: stays off
  logger.Log(sorvel::kLogError, "lost");
  fs::create_directory(folder);
  logger.Init();
  logger.Log(sorvel::kLogError, "first");
  g_now = {2025, 1, 1, 0, 0, 0};
  logger.Init();
  logger.Log(sorvel::kLogError, "second");
  EXPECT_EQ(FilesIn(folder),
            (std::vector<std::string>{"sorvel_log_20241231_235959.log", "sorvel_log_20250101_000000.log"}));
  EXPECT_EQ(testkit::ReadFileText(folder + "/sorvel_log_20241231_235959.log"), "[2024-12-31 23:59:59] [error] first\n");

  // The folder goes away (renamed, so the open file lives on): no new file, the old one goes on.
  fs::rename(folder, dir.File("moved"));
  g_now = {2025, 1, 1, 0, 0, 5};
  logger.Init();
  logger.Log(sorvel::kLogError, "third");
  EXPECT_EQ(testkit::ReadFileText(dir.File("moved/sorvel_log_20250101_000000.log")),
            "[2025-01-01 00:00:00] [error] second\n[2025-01-01 00:00:05] [error] third\n");
}

TEST(Logger, LinkedFolderOrLinkedFileSwitchesNothingOn) {
  testkit::TempDir dir;
  fs::create_directory(dir.File("real"));
  fs::create_directory_symlink(dir.File("real"), dir.File("link"));
  g_now = {2025, 2, 3, 4, 5, 6};
  sorvel::Logger linked(dir.File("link"), TestClock);
  linked.Init();
  linked.Log(sorvel::kLogError, "x");
  EXPECT_TRUE(FilesIn(dir.File("real")).empty());

  // A link planted under the log file's name is not followed.
  fs::create_directory(dir.File("logs"));
  fs::create_symlink(dir.File("target"), dir.File("logs/sorvel_log_20250203_040506.log"));
  sorvel::Logger planted(dir.File("logs"), TestClock);
  planted.Init();
  planted.Log(sorvel::kLogError, "x");
  EXPECT_FALSE(fs::exists(dir.File("target")));
}

TEST(Logger, LeavesTheProcessLogStreamAlone) {
  inktest::LogCapture capture;
  std::streambuf* before = std::clog.rdbuf();
  inktest::Instance instance(inktest::SingleInkResource());
  EXPECT_EQ(std::clog.rdbuf(), before);
}

TEST(Logger, InstancesLogTheirErrorsOnlyWhenTheFolderExists) {
  testkit::TempDir dir;
  std::vector<uint8_t> bad = inktest::SingleInkResource().Build();
  bad[3] = 0;
  const std::string badPath = dir.Write("bad.res", bad);
  {
    // Without the folder nothing is made.
    sorvel::Logger::Global().WatchFolder(dir.File("absent"));
    SvHandle h = nullptr;
    EXPECT_EQ(SvCreateInstance(&h, badPath.c_str()), SV_ERR_RESOURCE);
    EXPECT_FALSE(fs::exists(dir.File("absent")));
  }
  inktest::LogCapture capture;
  SvHandle h = nullptr;
  EXPECT_EQ(SvCreateInstance(&h, badPath.c_str()), SV_ERR_RESOURCE);
  EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Error Code:1, What:File signature mismatch."});

  inktest::Instance instance(inktest::SingleInkResource());
  const int32_t v = 1;
  EXPECT_EQ(SvSetValue(instance.Handle(), SVIDS32_SV_PRINT_UNIT, &v, 1), SV_OK);
  EXPECT_EQ(SvSetValue(instance.Handle(), 0x1080001, &v, 1), SV_ERR_ARGUMENT);
  const std::vector<std::string> messages = capture.Messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "Error Code:2, What:unknown paramid 17301505.");
  // Timestamp and level prefix the message.
  EXPECT_TRUE(capture.Lines().back().find("] [error] Error Code:2") != std::string::npos);
}

} // namespace
