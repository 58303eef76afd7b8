/*
 * Checks the bounded text helpers at the edges of their buffers: formatting that fails on
 * overflow, formatting that cuts instead, and a string length search with a limit. Buffers are
 * filled with other characters first, so a terminator found later must have been written by the
 * call.
 */
#include "common/FormatText.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(FormatText, FormatsIntoTheBufferAndCountsCharacters) {
  char buffer[32];
  EXPECT_EQ(FormatText(buffer, sizeof buffer, "%s=%d", "n", 42), 4);
  EXPECT_STREQ(buffer, "n=42");
}

TEST(FormatText, OverflowGivesMinusOneAndAnEmptyText) {
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(FormatText(buffer, sizeof buffer, "%s", "12345678"), -1); // 8 characters need 9 bytes
  EXPECT_STREQ(buffer, "");
  // Seven characters and the NUL fill the eight bytes exactly.
  EXPECT_EQ(FormatText(buffer, sizeof buffer, "%s", "1234567"), 7);
}

TEST(FormatText, RefusesMissingBufferFormatOrCapacity) {
  char buffer[4] = "abc";
  EXPECT_EQ(FormatText(nullptr, 4, "x"), -1);
  EXPECT_EQ(FormatText(buffer, 0, "x"), -1);
  EXPECT_STREQ(buffer, "abc"); // untouched: no byte may be written
  EXPECT_EQ(FormatTextV(buffer, sizeof buffer, nullptr, nullptr), -1);
}

// The cutting form keeps the first capacity - 1 characters of a text that does not fit.
TEST(FormatTextCut, CutsATextThatDoesNotFitAndTerminatesIt) {
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  // The result counts the characters kept, 7, not the 9 of the full text.
  EXPECT_EQ(FormatTextCut(buffer, sizeof buffer, "%s", "123456789"), 7);
  EXPECT_STREQ(buffer, "1234567");
  EXPECT_EQ(FormatTextCut(buffer, sizeof buffer, "%s=%d", "n", 42), 4);
  EXPECT_STREQ(buffer, "n=42");
  EXPECT_EQ(FormatTextCut(nullptr, 8, "x"), -1);
  EXPECT_EQ(FormatTextCut(buffer, 0, "x"), -1);
}

TEST(BoundedStrLen, FindsTheTerminatorOnlyWithinTheLimit) {
  char path[260];
  std::memset(path, 'a', sizeof path);
  // Starts at a value no call returns, to show that a failed search sets the length to 0.
  size_t length = 99;
  EXPECT_EQ(BoundedStrLen(path, &length, sizeof path), -1);
  EXPECT_EQ(length, 0u);
  // Index 259 is the last one inside the limit of 260, so the terminator is just found.
  path[259] = '\0';
  EXPECT_EQ(BoundedStrLen(path, &length, sizeof path), 0);
  EXPECT_EQ(length, 259u);
  EXPECT_EQ(BoundedStrLen("", &length, 260), 0);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(BoundedStrLen(nullptr, &length, 260), -1);
}

} // namespace
