#include "IniFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/WholeFile.h"
#include "testkit/TempDir.h"
#include "testkit/UnreadableFiles.h"

namespace {

using pipeline::GetIniInt;
using pipeline::GetIniPath;
using pipeline::GetIniString;

struct LookupCase {
  const char* name;
  std::string content;
  const char* key;
  const char* expected; // null: not found
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class SettingsLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(SettingsLookup, FindsTheFirstKeyOutsideNamedSections) {
  const LookupCase& c = GetParam();
  testkit::TempDir dir;
  std::string path = dir.Write("bandpipe.ini", c.content);
  char value[260];
  int32_t n = GetIniString(path.c_str(), c.key, value, sizeof value);
  if (c.expected == nullptr) {
    EXPECT_EQ(n, 0);
    EXPECT_STREQ(value, "");
  } else {
    EXPECT_EQ(n, static_cast<int32_t>(std::strlen(c.expected)));
    EXPECT_STREQ(value, c.expected);
  }
}

const std::string kLongLine(1100, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsLookup,
    ::testing::Values(
        LookupCase{"BeforeAnyHeader", "HT_ThreadNum=4\n", "HT_ThreadNum", "4"},
        LookupCase{"UnderNamedSection", "[Pipeline]\nHT_ThreadNum=4\n", "HT_ThreadNum", nullptr},
        LookupCase{"AfterEmptyHeader", "[Pipeline]\nA=1\n[]\nHT_ThreadNum=4\n", "HT_ThreadNum", "4"},
        LookupCase{"SpacesTabsAndComment", "  MW_SpoolBufferSize \t=  100\t // bytes\n", "MW_SpoolBufferSize", "100"},
        LookupCase{"BracketsMakeASection", "K=[x]\n", "K", nullptr},
        LookupCase{"BracketsStartSectionX", "K=[x]\nL=1\n", "L", nullptr},
        LookupCase{"TwoEqualsSigns", "a=b=c\n", "a", "b=c"},
        LookupCase{"FirstOccurrenceWins", "K=first\nK=second\n", "K", "first"},
        LookupCase{"CaseSensitive", "Key=1\n", "key", nullptr},
        LookupCase{"CrLfLines", "A=1\r\nB=2\r\n", "B", "2"},
        LookupCase{"CrOnlyLines", "A=1\rB=2\r", "B", "2"},
        LookupCase{"EmptyValue", "K=\n", "K", nullptr},
        LookupCase{"EmptyKeyName", "=5\n", "", nullptr},
        LookupCase{"WholeLineComment", "//K=1\nK=2\n", "K", "2"},
        LookupCase{"SingleCharacterLineSkipped", "x\nK=2\n", "K", "2"},
        LookupCase{"LastLineWithoutNewline", "A=1\nK=end", "K", "end"},
        LookupCase{"LongLineStopsTheParse", "A=1\n" + kLongLine + "\nK=2\n", "K", nullptr},
        LookupCase{"KeysBeforeALongLineStay", "A=1\n" + kLongLine + "\nK=2\n", "A", "1"},
        LookupCase{"LineOf1023CharactersIsKept", "K=" + std::string(1021, 'v') + "\nL=1\n", "L", "1"},
        LookupCase{"LineOf1024CharactersStops", "K=" + std::string(1022, 'v') + "\nL=1\n", "L", nullptr},
        LookupCase{"HeaderWithEqualsIsAHeader", "[a=b]\nK=1\n", "K", nullptr},
        LookupCase{"LastOpeningBracketNamesTheSection", "[[]\nK=1\n", "K", "1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsString, CopiesAtMostCapacityMinusOneCharacters) {
  testkit::TempDir dir;
  std::string path = dir.Write("s.ini", "K=abcdef\n");
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(GetIniString(path.c_str(), "K", buffer, 4), 3);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(buffer[4], '#'); // nothing past the capacity
}

TEST(SettingsString, MissingArgumentsOrFileGiveZero) {
  testkit::TempDir dir;
  std::string path = dir.Write("s.ini", "K=1\n");
  char buffer[8] = "old";
  EXPECT_EQ(GetIniString(path.c_str(), nullptr, buffer, sizeof buffer), 0);
  EXPECT_EQ(GetIniString(path.c_str(), "K", nullptr, 8), 0);
  EXPECT_EQ(GetIniString(path.c_str(), "K", buffer, 0), 0);
  EXPECT_EQ(GetIniString(dir.File("missing.ini").c_str(), "K", buffer, sizeof buffer), 0);
  EXPECT_EQ(GetIniString(nullptr, "K", buffer, sizeof buffer), 0);
}

// The diagnostic settings and bandpipe64's own are read alike: a FIFO once blocked the lookup.
TEST(SettingsString, WhatIsNoRegularFileWithinTheBoundGivesZero) {
  testkit::TempDir dir;
  for (const testkit::UnreadableFile& file : testkit::UnreadableFiles(dir, platform::kMostTextFileBytes)) {
    char buffer[8] = "old";
    EXPECT_EQ(GetIniString(file.path.c_str(), "k", buffer, sizeof buffer), 0) << file.what;
    EXPECT_EQ(GetIniInt(file.path.c_str(), "k", 7), 7) << file.what;
  }
}

TEST(SettingsInt, DecimalConversionAndDefaults) {
  testkit::TempDir dir;
  std::string path = dir.Write("s.ini", "LogLevel=0x20\nN= -12abc\nP=+7\nW=abc\nE=\n");
  EXPECT_EQ(GetIniInt(path.c_str(), "LogLevel", 9), 0); // stops at the letter
  EXPECT_EQ(GetIniInt(path.c_str(), "N", 9), -12);
  EXPECT_EQ(GetIniInt(path.c_str(), "P", 9), 7);
  EXPECT_EQ(GetIniInt(path.c_str(), "W", 9), 0);
  EXPECT_EQ(GetIniInt(path.c_str(), "E", 9), 9);
  EXPECT_EQ(GetIniInt(path.c_str(), "Missing", 9), 9);
  EXPECT_EQ(GetIniInt(path.c_str(), nullptr, 9), 9);
}

struct PathCase {
  const char* settingsPath;
  const char* value;
  const char* expected;
};

TEST(SettingsPath, RelativeAndQuotedValues) {
  const PathCase cases[] = {
      {"C:\\a\\b\\bandpipe.ini", "..\\x", "C:\\a\\x"},
      {"C:\\a\\b\\bandpipe.ini", "..\\..\\x", "C:\\x"},
      {"C:\\a\\b\\bandpipe.ini", ".\\res\\pm.dat", "C:\\a\\b\\res\\pm.dat"},
      {"C:\\a\\b\\bandpipe.ini", "D:\\abs\\pm.dat", "D:\\abs\\pm.dat"},
      {"C:\\a\\b\\bandpipe.ini", "\"C:\\Program Files\\pm.dat\"", "C:\\Program Files\\pm.dat"},
      {"C:\\a\\b\\bandpipe.ini", ".hidden", "hidden"},
      {"C:\\a\\b\\bandpipe.ini", "..\\..\\..\\..\\x", "C:\\x"}, // more ups than folders: the earliest cut
      {"/opt/trov/conf/bandpipe.ini", "../res/pm.dat", "/opt/trov/res/pm.dat"},
      {"/opt/trov/conf/bandpipe.ini", "./pm.dat", "/opt/trov/conf/pm.dat"},
      {"bandpipe.ini", ".\\pm.dat", "pm.dat"}, // no folder: the current one
      {"bandpipe.ini", "..\\pm.dat", "pm.dat"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pipeline::ResolveIniPathValue(c.settingsPath, c.value), c.expected) << c.settingsPath << " " << c.value;
}

TEST(SettingsPath, ReadsTheValueBesideTheSettingsFile) {
  testkit::TempDir dir;
  std::string settings = dir.Write("conf/bandpipe.ini", "PM=.\\pm.dat\nQ=\"/x y/z\"\nL=" + std::string(300, 'a') + "\n");
  char out[260];
  int32_t n = GetIniPath(settings.c_str(), "", "PM", out);
  EXPECT_EQ(std::string(out), dir.File("conf/pm.dat"));
  EXPECT_EQ(n, static_cast<int32_t>(std::strlen(out)));
  EXPECT_EQ(GetIniPath(settings.c_str(), "", "Q", out), 6);
  EXPECT_STREQ(out, "/x y/z");
  EXPECT_EQ(GetIniPath(settings.c_str(), "", "L", out), 259); // the value read is capped at 259
  EXPECT_EQ(GetIniPath(settings.c_str(), "", "Missing", out), 0);
  EXPECT_STREQ(out, "");
}

TEST(SettingsPath, SettingsPathTooLongGivesNothing) {
  std::string longPath(300, 'p');
  char out[260] = "junk";
  EXPECT_EQ(GetIniPath(longPath.c_str(), "", "PM", out), 0);
  EXPECT_STREQ(out, "");
}

} // namespace
