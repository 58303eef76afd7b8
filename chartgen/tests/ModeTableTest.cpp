/*
 * Checks how ReadModeTable turns one line of a comma-separated mode table into a ModeRecord. Most
 * tests pass table text to the fixture's Read, which writes it to a temporary file, parses it for
 * one mode number and hands back the return code and whatever was printed. The tests expect 0 for
 * success, -3 when the file cannot be opened, -4 for a malformed line and -5 when no line has the
 * mode. The open-error checks call ReadModeTable directly, since they need a path that Read did
 * not write.
 */
#include "ModeTable.h"

#include <gtest/gtest.h>

#include <vector>

#include "ChartTestSupport.h"
#include "testkit/ModeLine.h"
#include "platform/WholeFile.h"
#include "testkit/TempDir.h"
#include "testkit/UnreadableFiles.h"

namespace {

using charttest::StdoutOf;
using namespace chartgen;

// Copies unused slots too, so a comparison also checks the -1 marks behind the items. The count
// must stay within the array.
std::vector<int32_t> Entries(const int32_t* list, size_t count) { return {list, list + count}; }

class ModeTableTest : public testkit::TempDirTest {
protected:
  // The return code leaves the lambda by reference because StdoutOf itself returns the captured
  // text. Pass `printed` only where the message matters.
  int32_t Read(const std::string& text, int32_t mode, ModeRecord& record, std::string* printed = nullptr) {
    path_ = temp_.Write("modes.cfg", text);
    int32_t result = 0;
    std::string out = StdoutOf([&] { result = ReadModeTable(path_.c_str(), mode, record); });
    if (printed != nullptr) *printed = out;
    return result;
  }
  // Set by each Read. Error messages contain this path, so expected texts can be completed only
  // after the call.
  std::string path_;
};

// Mode 3's line comes first, so the reader must pass a valid line to reach mode 7. There,
// "7,6,1,0,2,1,2,,320" gives mode, channels, white flag, metallic flag, layer count, three layer
// lists and the maximum. Five fields per chart follow: two image names, two lists and the layout.
TEST_F(ModeTableTest, ReadsTheRequestedLineOfAWindowsFile) {
  const std::string text =
      "// Header texts, mode, channels, flags, layers, lists, maximum, charts, default /RL\r\n"
      "\r\n"
      "Other,a,b,c,d,3,4,0,0,1,1,,,400,-1,-1,,,0,r,-1,,,0,rs,-1,,,1,d,-1,,,0,t,-1,,,0\r\n"
      "Sample White,360x720dpi,8pass,Uni-D,Film,7,6,1,0,2,1,2,,320,"
      "wh,wh_ms,0;1,2;3,0,rough,-1,1,0;1;2;3;4;5,0,roughs,-1,,,1,-1,-1,,,0,line,-1,,,0,5\r\n";
  ModeRecord record;
  ASSERT_EQ(Read(text, 7, record), 0);
  EXPECT_STREQ(record.headerText1, "Sample White");
  EXPECT_STREQ(record.headerText2, "360x720dpi");
  EXPECT_STREQ(record.headerText3, "8pass");
  EXPECT_STREQ(record.headerText4, "Uni-D");
  EXPECT_STREQ(record.headerText5, "Film");
  EXPECT_EQ(record.modeNumber, 7);
  const ModeInts& m = record.ints;
  EXPECT_EQ(m.channelCount, 6);
  EXPECT_EQ(m.whiteFlag, 1);
  EXPECT_EQ(m.metallicFlag, 0);
  EXPECT_EQ(m.layerCount, 2);
  EXPECT_EQ(Entries(m.colorLayers, 4), (std::vector<int32_t>{1, -1, -1, -1}));
  EXPECT_EQ(Entries(m.whiteLayers, 4), (std::vector<int32_t>{2, -1, -1, -1}));
  EXPECT_EQ(Entries(m.metallicLayers, 4), (std::vector<int32_t>{-1, -1, -1, -1}));
  EXPECT_EQ(m.recommendedIdfMax, 320);

  const ChartRecord& whMs = record.charts[0];
  // The line holds no chart id; it is the chart's position counted from 1, so charts[0] has id 1
  // and charts[4] has id 5.
  EXPECT_EQ(whMs.chartId, 1);
  EXPECT_STREQ(whMs.imageName, "wh");
  EXPECT_STREQ(whMs.whMsImageName, "wh_ms");
  // Three entries for a two-item list take in the end mark: "0;1" reads back as 0, 1, -1.
  EXPECT_EQ(Entries(whMs.listA, 3), (std::vector<int32_t>{0, 1, -1}));
  EXPECT_EQ(Entries(whMs.listB, 3), (std::vector<int32_t>{2, 3, -1}));
  const ChartRecord& rough = record.charts[1];
  EXPECT_EQ(rough.chartId, 2);
  EXPECT_EQ(Entries(rough.listB, 7), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, -1}));
  EXPECT_EQ(record.charts[2].layout, 1);
  EXPECT_STREQ(record.charts[3].imageName, "-1"); // a chart the mode does not offer is still a valid line
  EXPECT_EQ(record.charts[3].chartId, 4);
  EXPECT_STREQ(record.charts[4].imageName, "line");
  EXPECT_EQ(record.charts[4].chartId, 5);
  EXPECT_EQ(record.defaultRl, 5);
}

TEST_F(ModeTableTest, ListsAndTheOptionalDefault) {
  // The color layer list has four slots. "1;3;4;2;9" drops the 9 without an error, and a full list
  // has no -1, so code walking it must also stop at the capacity. Items convert as atoi does: "
  // 2x" gives 2.
  struct Case {
    const char* name;
    std::string colorLayers;
    std::string tail; // text after the last layout value
    std::vector<int32_t> colors;
    // -1 stands for an absent or empty field, which keeps it distinct from an explicit 0.
    int32_t defaultRl;
  } cases[] = {
      {"one item", "2", "", {2, -1, -1, -1}, -1},
      {"full list has no end mark", "1;3;4;2", "", {1, 3, 4, 2}, -1},
      {"items beyond the capacity", "1;3;4;2;9", "", {1, 3, 4, 2}, -1},
      {"trailing separator", "3;", "", {3, -1, -1, -1}, -1},
      {"empty list", "", "", {-1, -1, -1, -1}, -1},
      {"atoi items", " 2x;-3", "", {2, -3, -1, -1}, -1},
      {"default /RL", "1", ",5", {1, -1, -1, -1}, 5},
      {"default /RL 0", "1", ",0", {1, -1, -1, -1}, 0},
      {"empty default", "1", ",", {1, -1, -1, -1}, -1},
  };
  for (const Case& c : cases) {
    testkit::ModeLine line;
    line.colorLayers = c.colorLayers;
    for (const char* withLf : {"\n", ""}) { // the last line of a file need not end with a line feed
      ModeRecord record;
      // The tail directly follows the last layout value, so ",5" adds a default field and "," adds
      // an empty one.
      ASSERT_EQ(Read(line.Text() + c.tail + withLf, 1, record), 0) << c.name;
      EXPECT_EQ(Entries(record.ints.colorLayers, 4), c.colors) << c.name;
      EXPECT_EQ(record.defaultRl, c.defaultRl) << c.name;
    }
  }
}

// Mode 1's line has longer lists and a default /RL, which would show up in mode 2's record if
// slots were not reset between lines.
TEST_F(ModeTableTest, EarlierLinesLeaveNothingBehind) {
  testkit::ModeLine first;
  first.mode = 1;
  first.colorLayers = "1;2;3;4";
  first.charts[1].listB = "0;1;2;3;4;5;6;7;8;9;10;11;12";
  first.defaultRl = 5;
  testkit::ModeLine second;
  second.mode = 2;
  second.colorLayers = "2";
  second.charts[1].listB = "3";
  ModeRecord record;
  ASSERT_EQ(Read(first.Text() + "\n" + second.Text() + "\n", 2, record), 0);
  EXPECT_EQ(Entries(record.ints.colorLayers, 4), (std::vector<int32_t>{2, -1, -1, -1}));
  EXPECT_EQ(record.charts[1].listB[0], 3);
  for (size_t i = 1; i < kChartListCapacity; ++i) EXPECT_EQ(record.charts[1].listB[i], -1) << i;
  EXPECT_EQ(record.defaultRl, kNoDefaultRl);
}

TEST_F(ModeTableTest, FailuresNameTheFileAndLine) {
  testkit::ModeLine good;
  good.mode = 3;
  const std::string goodText = good.Text();
  // Cuts at the last comma, which removes the last chart's layout together with its separator.
  const std::string truncated = goodText.substr(0, goodText.rfind(','));
  std::string longHeader = goodText;
  longHeader.insert(0, 260, 'h');
  testkit::ModeLine widestHeader;
  widestHeader.mode = 3;
  widestHeader.headers[2] = std::string(31, 'w'); // header text 3 holds 31 characters
  testkit::ModeLine tooWideHeader = widestHeader;
  tooWideHeader.headers[2] += "w";
  testkit::ModeLine longNumber;
  longNumber.mode = 3;
  longNumber.recommendedIdfMax = 1;
  std::string longNumberText = longNumber.Text();
  // The spaces go in front of the maximum's digit, so the field is too long although its value
  // would still be 1.
  longNumberText.insert(longNumberText.find(",1,-1,") + 1, std::string(63, ' ')); // 64 characters

  // Lines are read in order until the mode matches, so a bad line fails the call only when it
  // comes before the match. The number in parentheses counts comment and empty lines too: after
  // "// c" and an empty line, the truncated line is number 3.
  const struct {
    const char* name;
    std::string text;
    int32_t code;
    std::string printed;
  } cases[] = {
      {"found", "// c\n\n" + goodText + "\n", 0, ""},
      {"widest header text", widestHeader.Text() + "\n", 0, ""},
      {"not found", "// c\n" + goodText + "\n", -5, "Specified Mode No is NOT supported!!   Mode No : 4\n"},
      {"last layout missing", "// c\n\n" + truncated + "\n", -4, "CFG File Format Error!!   PATH(3)\n"},
      {"header text too long", longHeader + "\n", -4, "CFG File Format Error!!   PATH(1)\n"},
      {"header text 3 too long", tooWideHeader.Text() + "\n", -4, "CFG File Format Error!!   PATH(1)\n"},
      {"number too long", longNumberText + "\n", -4, "CFG File Format Error!!   PATH(1)\n"},
      {"fields only", "a,b\n", -4, "CFG File Format Error!!   PATH(1)\n"},
      {"blank line is a mode line", " \n" + goodText, -4, "CFG File Format Error!!   PATH(1)\n"},
      {"line too long", std::string(2048, 'x') + "\n" + goodText, -4, "CFG File Format Error!!   PATH(1)\n"},
      {"a bad line after the mode is not read", goodText + "\nbad\n", 0, ""},
  };
  for (const auto& c : cases) {
    // The case name selects the mode, so renaming "not found" would change what it tests. Its
    // table offers only mode 3.
    const int32_t mode = std::string(c.name) == "not found" ? 4 : 3;
    ModeRecord record;
    std::string printed;
    EXPECT_EQ(Read(c.text, mode, record, &printed), c.code) << c.name;
    std::string expected = c.printed;
    // PATH stands for the temporary file's path; expected texts without it stay as they are.
    if (const size_t at = expected.find("PATH"); at != std::string::npos) expected.replace(at, 4, path_);
    EXPECT_EQ(printed, expected) << c.name;
  }

  ModeRecord record;
  // This path is only named, never written, so opening it must fail.
  const std::string missing = temp_.File("none.cfg");
  EXPECT_EQ(StdoutOf([&] { EXPECT_EQ(ReadModeTable(missing.c_str(), 1, record), -3); }),
            "CFG File Open Error!!   File Name : " + missing + "\n");
}

TEST_F(ModeTableTest, WhatIsNoRegularFileWithinTheBoundIsAnOpenError) {
  // The helper gets the size bound from the platform constant, so its files follow that limit if
  // it changes. Each must give the same code and message as a missing file.
  for (const testkit::UnreadableFile& file : testkit::UnreadableFiles(temp_, platform::kMostTextFileBytes)) {
    ModeRecord record;
    EXPECT_EQ(StdoutOf([&] { EXPECT_EQ(ReadModeTable(file.path.c_str(), 1, record), -3) << file.what; }),
              "CFG File Open Error!!   File Name : " + file.path + "\n")
        << file.what;
  }
}

} // namespace
