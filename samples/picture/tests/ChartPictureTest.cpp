// prnpicture on a chart chartgen printed through the real modules: the patches cyan, growing
// darker with their IDF value, the labels black, no other ink, at most 4000 pixels wide; and the
// one-line refusals of what is no printed page.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "InkPicture.h"
#include "PngReader.h"
#include "PrnPicture.h"
#include "platform/Process.h"
#include "testkit/TempDir.h"

namespace {

namespace fs = std::filesystem;
using prnpicture::Rgb;

int RunTool(const char* program, const std::vector<std::string>& arguments, const std::string& folder) {
  const platform::ProcessOutcome run = platform::RunProgram(program, arguments, folder);
  EXPECT_EQ(run.status, platform::ProcessStatus::Exited);
  return run.exitCode;
}

bool IsCyan(Rgb p) { return p.r + 40 < p.g && p.g == p.b; }
bool IsDark(Rgb p) { return p.r < 100 && p.g < 100 && p.b < 100; }
// Magenta or yellow: an ink the Rough chart does not print.
bool IsOtherInk(Rgb p) { return p.g + 40 < p.r || p.b + 40 < p.g; }

// The sample set and the modules chartgen prints through, in dir.
void WriteChartSamples(const testkit::TempDir& dir) {
  fs::copy(SAMPLE_SET_DIR, dir.Path(), fs::copy_options::recursive);
  const std::pair<const char*, const char*> modules[] = {{BANDPIPE64_PATH, "bandpipe64.so"},
                                                         {DOTSCREEN64_PATH, "dotscreen64.so"},
                                                         {PASSWEAVE64_PATH, "passweave64.so"},
                                                         {INKMETER_PATH, "libinkmeter.so"}};
  for (const auto& [from, to] : modules) fs::copy_file(from, dir.File(to));
}

TEST(ChartPicture, TheRoughChartShowsCyanPatchesUnderBlackLabels) {
  testkit::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(WriteChartSamples(dir));
  ASSERT_EQ(RunTool(CHARTGEN_PATH,
                    {"/S", "chartgen.ini", "/M", "1", "/N", "Rough", "/W", "25", "/L", "0", "/I", "25", "/O", "chart.prn"},
                    dir.Path()),
            0);
  ASSERT_EQ(RunTool(PRNPICTURE_PATH, {"chart.prn"}, dir.Path()), 0);
  prnpicture::Picture picture;
  ASSERT_TRUE(prnpicture_test::ReadPngPicture(dir.File("chart.png"), picture));
  // 25 inches at 720 dpi, in cells of 5 x 5 dots.
  EXPECT_LE(picture.width, prnpicture::kWidestPicture);
  EXPECT_GT(picture.width, prnpicture::kWidestPicture * 3 / 4);

  // The labels take the top rows, the patches the rows below them.
  size_t firstCyanRow = picture.height, lastCyanRow = 0, darkRows = 0, otherInk = 0;
  for (size_t y = 0; y < picture.height; ++y) {
    bool dark = false;
    for (size_t x = 0; x < picture.width; ++x) {
      const Rgb p = picture.At(y, x);
      if (IsCyan(p) && firstCyanRow == picture.height) firstCyanRow = y;
      if (IsCyan(p)) lastCyanRow = y;
      dark = dark || IsDark(p);
      otherInk += IsOtherInk(p);
    }
    darkRows += dark && firstCyanRow == picture.height;
  }
  EXPECT_EQ(otherInk, 0u);
  ASSERT_LT(firstCyanRow, picture.height);
  EXPECT_GT(darkRows, 0u) << "no labels above the patches";
  // Down each column of the patch rows' middle half (clear of the frame), the red the cyan takes
  // away; the patches are the runs of columns where it takes some, between gaps of bare paper.
  const size_t quarter = (lastCyanRow - firstCyanRow) / 4;
  std::vector<double> patchRed; // the mean red taken away over each run
  size_t runColumns = 0;
  for (size_t x = 0; x <= picture.width; ++x) {
    double taken = 0;
    for (size_t y = firstCyanRow + quarter; x < picture.width && y <= lastCyanRow - quarter; ++y)
      if (const Rgb p = picture.At(y, x); p.r < p.g) taken += p.g - p.r; // the frame's black takes all three
    if (taken > 0) {
      if (runColumns++ == 0) patchRed.push_back(0);
      patchRed.back() += taken;
    } else if (runColumns > 0) {
      patchRed.back() /= static_cast<double>(runColumns);
      runColumns = 0;
    }
  }
  // 17 patches from IDF 0 (no ink) to 400 by 25.
  ASSERT_EQ(patchRed.size(), 16u);
  for (size_t i = 1; i < patchRed.size(); ++i) EXPECT_GT(patchRed[i], patchRed[i - 1]) << "patch " << i + 1;
}

// The command language's packet stream: its channels are drawn as the ink-direct mode's inks.
TEST(ChartPicture, TheCommandLanguageChartShowsCyanPatchesUnderBlackLabels) {
  testkit::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(WriteChartSamples(dir));
  ASSERT_EQ(RunTool(CHARTGEN_PATH,
                    {"/S", "chartgen_cl.ini", "/M", "8", "/N", "Rough", "/W", "25", "/L", "0", "/I", "25", "/O", "cl.prn"},
                    dir.Path()),
            0);
  ASSERT_EQ(RunTool(PRNPICTURE_PATH, {"cl.prn"}, dir.Path()), 0);
  prnpicture::Picture picture;
  ASSERT_TRUE(prnpicture_test::ReadPngPicture(dir.File("cl.png"), picture));
  EXPECT_LE(picture.width, prnpicture::kWidestPicture);
  size_t firstCyanRow = picture.height, cyan = 0, darkAbove = 0, otherInk = 0;
  for (size_t y = 0; y < picture.height; ++y)
    for (size_t x = 0; x < picture.width; ++x) {
      const Rgb p = picture.At(y, x);
      if (IsCyan(p) && firstCyanRow == picture.height) firstCyanRow = y;
      cyan += IsCyan(p);
      darkAbove += IsDark(p) && firstCyanRow == picture.height;
      otherInk += IsOtherInk(p);
    }
  EXPECT_GT(cyan, 0u) << "no cyan patches";
  EXPECT_GT(darkAbove, 0u) << "no black labels above the patches";
  EXPECT_EQ(otherInk, 0u);
}

TEST(ChartPicture, WhatIsNoPrintedPageIsRefusedAndLeavesNoPicture) {
  testkit::TempDir dir;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message; // a part of the one line
  };
  const Case cases[] = {
      {"text.prn", {'h', 'e', 'l', 'l', 'o'}, "not a raster printer stream: bytes that start no known command at byte 0"},
      {"cut.prn", {0x1B, 0x28, 0x44, 0x04, 0x00, 0x40, 0x38, 0x14}, "the stream ends inside a command at byte 0"},
      {"empty.prn", {}, "is empty"},
      {"packets.prn", {0x1B, 0x28, 0x52, 0x04, 0x00, 'T', 'R', 'O', 'V', 0x1B, 'o', 0x00, 0x2C, 'm', 'k', 'i', 'm', 0x23},
       "a bad command-language (packet) stream from byte 9: stream ends inside packet mkim"},
      {"nodata.prn", {0x1B, 0x28, 0x44, 0x04, 0x00, 0x40, 0x38, 0x14, 0x14, 0x0D}, "no raster data"},
      {"blank.prn", {0x1B, 0x28, 0x44, 0x04, 0x00, 0x40, 0x38, 0x14, 0x14, 0x1B, 0x69, 1, 0, 2, 1, 0, 1, 0, 0x00}, "prints no dot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string prn = dir.Write(c.name, c.bytes);
    const prnpicture::PrnPictureResult result = prnpicture::WritePrnPicture(prn);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find(c.message), std::string::npos) << result.message;
    EXPECT_EQ(result.message.find('\n'), std::string::npos);
    EXPECT_EQ(RunTool(PRNPICTURE_PATH, {prn}, dir.Path()), 1);
    EXPECT_FALSE(fs::exists(prnpicture::PicturePathFor(prn)));
  }
  EXPECT_EQ(RunTool(PRNPICTURE_PATH, {dir.File("missing.prn")}, dir.Path()), 1);
  EXPECT_EQ(RunTool(PRNPICTURE_PATH, {}, dir.Path()), 2);
}

// A page of one cyan dot.
const std::vector<uint8_t> kOneCyanDotPage = {0x1B, 0x28, 0x44, 0x04, 0x00, 0x40, 0x38, 0x14, 0x14, 0x1B,
                                              0x69, 1,    0,    2,    1,    0,    1,    0,    0xC0};

// What the folder holds besides the page: the picture and any hidden file beside it.
std::vector<std::string> PictureFiles(const testkit::TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.Path()))
    if (entry.path().filename() != "page.prn") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ChartPicture, APictureThatCannotBeWrittenIsReportedAndLeavesNothingHalfWritten) {
  testkit::TempDir dir;
  // Its picture's name is taken by a folder.
  const std::string prn = dir.Write("page.prn", kOneCyanDotPage);
  fs::create_directory(dir.File("page.png"));
  const prnpicture::PrnPictureResult result = prnpicture::WritePrnPicture(prn);
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.message.find("cannot write"), std::string::npos) << result.message;
  EXPECT_TRUE(fs::is_directory(dir.File("page.png")));
  EXPECT_EQ(PictureFiles(dir), std::vector<std::string>{"page.png"});
  fs::remove(dir.File("page.png"));
  EXPECT_TRUE(prnpicture::WritePrnPicture(prn).ok);
  EXPECT_EQ(PictureFiles(dir), std::vector<std::string>{"page.png"});
}

// The picture was once written through one fixed name beside it, which a stale file there (or a
// second picture of the same page) took from it.
TEST(ChartPicture, APictureIsWrittenUnderANameNoOtherRunShares) {
  testkit::TempDir dir;
  const std::string prn = dir.Write("page.prn", kOneCyanDotPage);
  fs::create_directory(dir.File("page.png.partial"));
  const prnpicture::PrnPictureResult result = prnpicture::WritePrnPicture(prn);
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_EQ(PictureFiles(dir), (std::vector<std::string>{"page.png", "page.png.partial"}));
  fs::remove(dir.File("page.png.partial"));
  // Pictures of one page side by side all end whole, and leave nothing else.
  const std::vector<uint8_t> picture = testkit::ReadFileBytes(dir.File("page.png"));
  std::vector<std::thread> runs;
  std::atomic<int> failed{0};
  for (int i = 0; i < 4; ++i)
    runs.emplace_back([&] {
      if (!prnpicture::WritePrnPicture(prn).ok) ++failed;
    });
  for (std::thread& run : runs) run.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(PictureFiles(dir), std::vector<std::string>{"page.png"});
  EXPECT_TRUE(testkit::ReadFileBytes(dir.File("page.png")) == picture);
}

} // namespace
