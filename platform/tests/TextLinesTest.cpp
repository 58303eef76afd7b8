/*
 * Checks how text is cut into lines, both from a string and from a file.
 */
#include "platform/TextLines.h"

#include <gtest/gtest.h>

#include "testkit/TempDir.h"

namespace {

TEST(TextLines, SplitsCrLfAndLf) {
  // A line end closes a line and does not open another, so "a\r\nb\r\n" gives two lines, but an
  // empty line between two others is kept.
  struct Case { const char* text; std::vector<std::string> lines; } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"", {}},
      {"only\r", {"only"}},
      {"x\ry\n", {"x\ry"}}, // a lone CR inside a line stays
  };
  for (const auto& c : cases) EXPECT_EQ(platform::SplitTextLines(c.text), c.lines) << c.text;
}

TEST(TextLines, ReadsAFileAndReportsAMissingOne) {
  testkit::TempDir dir;
  std::vector<std::string> lines;
  ASSERT_TRUE(platform::ReadTextLines(dir.Write("t.txt", "k=v\r\nz\n"), lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"k=v", "z"}));
  EXPECT_FALSE(platform::ReadTextLines(dir.File("missing.txt"), lines));
}

} // namespace
