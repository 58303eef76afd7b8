/*
 * These tests drive ReadSettings and ReadSettingValue with small ini files written to a temporary
 * folder, and check the return code, the fields filled in and the exact text printed. StdoutOf
 * captures what the code prints while the lambda inside it checks the result, so one statement
 * covers both. The cases go from a complete file with Windows line ends, through one broken key at
 * a time, to files that cannot be opened and values too long for their buffer. Callers depend on
 * the code to learn which key failed, so the numbers in the table are part of the contract.
 */
#include "SettingsFile.h"

#include <gtest/gtest.h>

#include "ChartTestSupport.h"
#include "platform/WholeFile.h"
#include "testkit/TempDir.h"
#include "testkit/UnreadableFiles.h"

namespace {

using charttest::StdoutOf;
using namespace chartgen;

// The order of the lines matters to the lambda that edits this text: it takes the first match, and
// "image_path=" also occurs inside "additional_image_path=", so the shorter key has to stay ahead
// of the longer one. Each line needs its closing newline, because an edit cuts up to and including
// it.
constexpr const char* kAllKeys =
    "config_path=modes.cfg\n"
    "htm2_mdl_path=bandpipe64.dll\n"
    "htm2_ini_path=bandpipe64.ini\n"
    "image_path=charts\n"
    "additional_image_path=extra\n"
    "htm2_control_type=1\n"
    "base_res_x=360\n"
    "base_res_y=720\n"
    "min_paper_size_y=100\n"
    "min_print_area_y=50\n";

class SettingsFileTest : public testkit::TempDirTest {};

TEST_F(SettingsFileTest, ReadsEveryKeyFromAWindowsFile) {
  const std::string path = temp_.Write("chartgen.ini",
                                       "// chartgen settings\r\n"
                                       "config_path=modes.cfg\r\n"
                                       "config_path_old=old.cfg\r\n" // begins with the key: it counts, and comes last
                                       "htm2_mdl_path=  C:\\tools\\bandpipe64.dll\r\n"
                                       "htm2_ini_path=bandpipe64.ini\r\n"
                                       "image_path = C:\\charts // main folder\r\n"
                                       "additional_image_path=C:\\charts\\extra\t\r\n"
                                       "unknown_key=7\r\n"
                                       "htm2_control_type=1 // ink\r\n"
                                       "base_res_x=360\r\n"
                                       "base_res_x=720\r\n"
                                       "base_res_y=-360\r\n"
                                       "min_paper_size_y=1200\r\n");
  // A key that is missing here is numeric, min_print_area_y, and the read still returns 0; a
  // missing path, as the next test shows, makes it fail.
  IniInfo ini;
  const std::string printed = StdoutOf([&] { EXPECT_EQ(ReadSettings(path.c_str(), ini), 0); });
  // The one key that is absent takes its default and is reported.
  EXPECT_EQ(printed, "INI File Format Error!!  File name : " + path + "\n");
  EXPECT_STREQ(ini.config_path, "old.cfg");
  EXPECT_STREQ(ini.htm2_mdl_path, "C:\\tools\\bandpipe64.dll");
  EXPECT_STREQ(ini.htm2_ini_path, "bandpipe64.ini");
  EXPECT_STREQ(ini.image_path, "C:\\charts");
  EXPECT_STREQ(ini.additional_image_path, "C:\\charts\\extra");
  EXPECT_EQ(ini.htm2_control_type, 1);
  // Of the two base_res_x lines, 360 and then 720, the later one wins.
  EXPECT_EQ(ini.base_res_x, 720);
  EXPECT_EQ(ini.base_res_y, -360);
  EXPECT_EQ(ini.min_paper_size_y, 1200);
  EXPECT_EQ(ini.min_print_area_y, 0);
}

TEST_F(SettingsFileTest, FirstFailingKeyGivesItsCode) {
  // Swaps a whole line, newline included, for the replacement; an empty replacement drops the key.
  // For config_path the match is at 0 and the newline at 21, so 22 characters go.
  auto without = [](const std::string& key, const std::string& replacement) {
    std::string text = kAllKeys;
    const size_t at = text.find(key + "=");
    const size_t end = text.find('\n', at);
    return text.replace(at, end - at + 1, replacement);
  };
  // Each row breaks a single key, so the code can be tied to it. Path keys that are absent, empty
  // or lack the equals sign print one format message, while malformed numbers print none. The
  // value 4294967656 is 2^32 + 360 and would pass as 360 if it were cut to 32 bits.
  const struct {
    const char* name;
    std::string text;
    int32_t code;
    int formatMessages;
  } cases[] = {
      {"all keys", kAllKeys, 0, 0},
      {"no mode table", without("config_path", ""), -1, 1},
      {"empty module path", without("htm2_mdl_path", "htm2_mdl_path=  // none\n"), -2, 1},
      {"no pipeline settings", without("htm2_ini_path", "htm2_ini_path\n"), -3, 1},
      {"no image folder", without("image_path", ""), -4, 1},
      {"no additional folder", without("additional_image_path", ""), -10, 1},
      {"controller not a number", without("htm2_control_type", "htm2_control_type=one\n"), -5, 0},
      {"resolution with a unit", without("base_res_x", "base_res_x=360dpi\n"), -6, 0},
      {"resolution beyond 32 bits", without("base_res_y", "base_res_y=4294967656\n"), -7, 0},
      {"paper length with a blank inside", without("min_paper_size_y", "min_paper_size_y=1 2\n"), -8, 0},
      {"print area not a number", without("min_print_area_y", "min_print_area_y=x\n"), -9, 0},
  };
  for (const auto& c : cases) {
    const std::string path = temp_.Write("s.ini", c.text);
    IniInfo ini;
    const std::string printed = StdoutOf([&] { EXPECT_EQ(ReadSettings(path.c_str(), ini), c.code) << c.name; });
    std::string expected;
    for (int i = 0; i < c.formatMessages; ++i) expected += "INI File Format Error!!  File name : " + path + "\n";
    EXPECT_EQ(printed, expected) << c.name;
  }
}

TEST_F(SettingsFileTest, MissingFileIsReportedOnce) {
  const std::string path = temp_.File("missing.ini");
  IniInfo ini;
  EXPECT_EQ(StdoutOf([&] { EXPECT_EQ(ReadSettings(path.c_str(), ini), -1); }),
            "INI File Open Error!!   File Name : " + path + "\n");
}

// A folder once threw out of the program; a FIFO blocked and /dev/zero was read without end.
TEST_F(SettingsFileTest, WhatIsNoRegularFileWithinTheBoundIsAnOpenError) {
  for (const testkit::UnreadableFile& file : testkit::UnreadableFiles(temp_, platform::kMostTextFileBytes)) {
    IniInfo ini;
    EXPECT_EQ(StdoutOf([&] { EXPECT_EQ(ReadSettings(file.path.c_str(), ini), -1) << file.what; }),
              "INI File Open Error!!   File Name : " + file.path + "\n")
        << file.what;
  }
}

TEST_F(SettingsFileTest, ValueThatDoesNotFitCountsAsFoundButIsNotStored) {
  // With the terminating zero, 259 characters take 260 bytes and 260 characters take 261, so the
  // pair straddles the limit by one byte.
  const std::string fits(259, 'a'), tooLong(260, 'b');
  const std::string path = temp_.Write("s.ini", "image_path=" + fits + "\nimage_path=" + tooLong + "\n");
  char value[kPathCapacity] = "";
  // The result is the length of the later value, 260, although the buffer still holds 259
  // characters; it must not be used as the length of what was stored.
  EXPECT_EQ(ReadSettingValue(path.c_str(), "image_path", value, sizeof value), 260);
  EXPECT_EQ(std::string(value), fits); // what the earlier line stored stays
}

} // namespace
