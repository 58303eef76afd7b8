#include "platform/WholeFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/TextLines.h"
#include "testkit/TempDir.h"
#include "testkit/UnreadableFiles.h"

namespace {

using platform::ReadFileResult;

TEST(WholeFile, ReadsARegularFileWithinTheBoundAndThroughALink) {
  testkit::TempDir dir;
  const std::string file = dir.Write("data.bin", std::vector<uint8_t>{1, 2, 3});
  ASSERT_EQ(::symlink(file.c_str(), dir.File("link.bin").c_str()), 0);
  std::vector<uint8_t> bytes;
  for (const std::string& path : {file, dir.File("link.bin")}) {
    EXPECT_EQ(platform::ReadWholeFile(path, 3, bytes), ReadFileResult::kOk) << path;
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));
  }
  EXPECT_EQ(platform::ReadWholeFile(file, 2, bytes), ReadFileResult::kTooLarge);
  EXPECT_TRUE(bytes.empty());
  std::string text;
  EXPECT_EQ(platform::ReadWholeText(dir.Write("empty.txt", std::string_view{}), 0, text), ReadFileResult::kOk);
  EXPECT_TRUE(text.empty());
}

// Every path here must be refused at once: a reader that blocks on the FIFO or reads /dev/zero
// on and on hangs the test. As root the unreadable row is left out (root reads a mode-000 file).
TEST(WholeFile, RefusesWhatIsNoRegularFileWithinTheBound) {
  testkit::TempDir dir;
  std::vector<uint8_t> bytes{9};
  std::vector<std::string> lines{"kept"};
  for (const testkit::UnreadableFile& file : testkit::UnreadableFiles(dir, platform::kMostTextFileBytes)) {
    SCOPED_TRACE(file.what);
    EXPECT_NE(platform::ReadWholeFile(file.path, platform::kMostTextFileBytes, bytes), ReadFileResult::kOk);
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(platform::ReadTextLines(file.path, lines));
    EXPECT_EQ(lines, std::vector<std::string>{"kept"});
  }
  EXPECT_EQ(platform::ReadWholeFile(dir.File("missing"), 100, bytes), ReadFileResult::kCannotOpen);
}

} // namespace
