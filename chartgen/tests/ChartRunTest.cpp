/*
 * Follows PrepareChart from a command line to a composed page, then starts the built program to
 * check its exit codes. The fixture copies the sample set once and writes a settings file with
 * absolute paths, so calls inside the test process work from any current folder; the program
 * itself runs in a copy of the set and uses relative paths. A failed option, settings file or mode
 * lookup ends in -1, a missing chart image in -2 and a missing pipeline module in -3.
 */
#include "ChartRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ChartTestSupport.h"
#include "platform/Process.h"
#include "testkit/TempDir.h"

namespace {

using charttest::Arguments;
using charttest::StdoutOf;
using namespace chartgen;

// The sample printer's chart set, with a settings file that names it by absolute paths.
class ChartRunTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    samples_ = new testkit::TempDir;
    charttest::CopySampleSet(samples_->Path());
    std::ifstream in(samples_->File("chartgen.ini"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* key : {"config_path=", "image_path=", "additional_image_path="}) {
      // The line break in front of the key keeps "image_path=" from matching inside
      // "additional_image_path=". Adding 1 for that break and the key's length gives the position
      // just after the equals sign, where the folder goes. Each key must therefore be present and
      // must not stand on the very first line of the settings file.
      const size_t at = text.find(std::string("\n") + key) + 1 + std::string(key).size();
      text.insert(at, samples_->Path() + "/");
    }
    settings_ = samples_->Write("absolute.ini", text);
  }
  static void TearDownTestSuite() { delete samples_; }

  // The caller's options follow the common ones, and the last of two equal options wins, so a test
  // can override the paper width or the settings file. The result stays in run_ for the test to
  // inspect.
  int32_t Prepare(std::initializer_list<std::string> more, std::string* printed = nullptr) {
    std::vector<std::string> all{"/S", settings_, "/W", "44", "/O", "out.prn"};
    all.insert(all.end(), more);
    std::vector<const char*> argv{"chartgen"};
    for (const std::string& a : all) argv.push_back(a.c_str());
    int32_t code = 0;
    const std::string out =
        StdoutOf([&] { code = PrepareChart(static_cast<int>(argv.size()), argv.data(), run_); });
    if (printed != nullptr) *printed = out;
    return code;
  }

  static testkit::TempDir* samples_;
  static std::string settings_;
  ChartRun run_;
};

testkit::TempDir* ChartRunTest::samples_ = nullptr;
std::string ChartRunTest::settings_;

TEST_F(ChartRunTest, ComposesTheSampleRoughChart) {
  std::string printed;
  ASSERT_EQ(Prepare({"/M", "1", "/N", "rough", "/L", "0", "/I", "10"}, &printed), 0) << printed;
  ASSERT_NE(run_.chart, nullptr);
  EXPECT_EQ(run_.chart->chartId, 2); // any letter case names the chart
  EXPECT_EQ(run_.options.whMsFlag, 0);
  EXPECT_EQ(run_.idfMaximum, 400);
  EXPECT_DOUBLE_EQ(run_.pitch, 0.7833);
  EXPECT_EQ(run_.patchCount, 41);
  // One value per patch: (400 - 0) / 10 + 1 = 41, which fits on 44 inch paper.
  EXPECT_EQ(run_.idfValues.size(), 41u);
  EXPECT_EQ(run_.options.rlValue, -1); // mode 1 has no default
  EXPECT_EQ(run_.tiffInfo.colorTiff.width, 31104u); // 43.2 inches at 720 dpi
  EXPECT_FLOAT_EQ(run_.tiffInfo.colorTiff.xResolution, static_cast<float>(run_.iniInfo.base_res_x));
}

// The WhMs flag decides first and gives 100 even with "/R 120". Next comes /R: a limit other than
// 0 is taken as it is, and none or 0 gives the mode's recommendation, 300 here. Without either the
// maximum is 400. The command lines are incomplete on purpose, since IdfMaximum needs just the
// parsed flags and limit.
TEST(IdfMaximum, WhMsThenUpperLimitThenColour) {
  ModeRecord mode;
  mode.ints.recommendedIdfMax = 300;
  const struct {
    const char* name;
    Arguments args;
    int32_t maximum;
  } cases[] = {
      {"colour chart", {"/N", "Rough"}, 400},
      {"/R alone: the mode's recommendation", {"/N", "Rough", "/R"}, 300},
      {"/R 0: the mode's recommendation", {"/N", "Rough", "/R", "0"}, 300},
      {"/R 120", {"/N", "Rough", "/R", "120"}, 120},
      {"WhMs", {"/N", "WhMs", "/R", "120"}, 100},
      {"whms is not the WhMs flag", {"/N", "whms"}, 400},
  };
  for (const auto& c : cases) {
    ChartOptions options;
    ParseOptions(c.args.Count(), c.args.Vector(), options);
    EXPECT_EQ(IdfMaximum(options, mode), c.maximum) << c.name;
  }
}

// Mode 3 supplies 1 when /RL is absent, but an explicit 0 must survive, so the program may not
// treat 0 as "not given". The second run also covers the fixed grid: 16 * 3 = 48 patches, with
// neither /L nor /I on the command line.
TEST_F(ChartRunTest, ModeLineGivesTheDefaultRl) {
  ASSERT_EQ(Prepare({"/M", "3", "/N", "Detail", "/L", "0", "/I", "25"}), 0);
  EXPECT_EQ(run_.options.rlValue, 1);
  ChartRun given;
  const Arguments args{"/S", settings_, "/W", "44", "/O", "o.prn", "/M", "3", "/N", "RoughS", "/RL", "0"};
  ASSERT_EQ(PrepareChart(args.Count(), args.Vector(), given), 0);
  EXPECT_EQ(given.options.rlValue, 0);
  EXPECT_EQ(given.patchCount, 48);
}

// PrepareChart folds the separate option statuses into -1, so the message is what tells the
// failures apart: "/R 20" is -9 in CheckOptionRanges and -1 here. The whole output is compared,
// which also shows that nothing else was printed before the error.
TEST_F(ChartRunTest, StepsThatFailEndWithTheirCodeAndMessage) {
  const std::string missing = samples_->File("missing.ini");
  const struct {
    const char* name;
    std::vector<std::string> args;
    int32_t code;
    std::string printed;
  } cases[] = {
      {"chart the mode does not offer", {"/M", "1", "/N", "TextLine", "/L", "0", "/I", "10"}, -1,
       "Please reset function name.\n"},
      {"whms is the Wh/Ms chart", {"/M", "1", "/N", "whms", "/L", "0", "/I", "10"}, -1, "Please reset function name.\n"},
      {"unknown chart", {"/M", "1", "/N", "Coarse", "/L", "0", "/I", "10"}, -1, "Please reset function name.\n"},
      {"mode not in the table", {"/M", "9", "/N", "Rough", "/L", "0", "/I", "10"}, -1,
       "Specified Mode No is NOT supported!!   Mode No : 9\nPlease check CFG file\n"},
      {"settings file missing", {"/S", missing, "/M", "0", "/N", "Rough", "/L", "0", "/I", "10"}, -1,
       "INI File Open Error!!   File Name : " + missing + "\nPlease check INI file\n"},
      {"upper limit out of range", {"/M", "1", "/N", "Rough", "/L", "0", "/I", "10", "/R", "20"}, -1,
       "Please reset [IDF Upper limit(32-400)].\n"},
      {"RoughS needs 44 inch paper", {"/M", "1", "/N", "RoughS", "/W", "43"}, -1,
       "In the case of \"RoughS\", the possible paper widths are over than 44.0 inch.\n"
       "Please reset [Function Name] or [Paper Width(44.0-50.0(inch))].\n"},
  };
  for (const auto& c : cases) {
    ChartRun run;
    // Cases with their own /S or /W rely on coming after these defaults, as the later value
    // replaces the earlier one.
    std::vector<std::string> all{"/S", settings_, "/W", "44", "/O", "o.prn"};
    all.insert(all.end(), c.args.begin(), c.args.end());
    std::vector<const char*> argv{"chartgen"};
    for (const std::string& a : all) argv.push_back(a.c_str());
    std::string printed = StdoutOf([&] { EXPECT_EQ(PrepareChart(static_cast<int>(argv.size()), argv.data(), run), c.code) << c.name; });
    EXPECT_EQ(printed, c.printed) << c.name;
  }
}

TEST_F(ChartRunTest, ProgramExitCodes) {
  // This test removes an image and adds a settings file, so it works on its own copy and leaves
  // the shared set as the other tests expect it.
  testkit::TempDir copy;
  // The program reads the sample set by the relative paths of its own settings file.
  std::filesystem::copy(samples_->Path(), copy.Path(), std::filesystem::copy_options::recursive);
  const struct {
    const char* name;
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {"composed, no pipeline module beside the set", {"/M", "1", "/N", "Rough", "/W", "44", "/L", "0", "/I", "10", "/O", "o.prn"}, -3},
      {"option error", {"/M", "0"}, -1},
      {"chart image missing", {"/M", "1", "/N", "Detail", "/W", "44", "/L", "0", "/I", "10", "/O", "o.prn"}, -2},
      // Once an exception out of the program, and a read without end.
      {"settings path names a folder", {"/S", "charts", "/M", "1", "/N", "Rough", "/W", "44", "/L", "0", "/I", "10", "/O", "o.prn"}, -1},
      {"settings path names a device", {"/S", "/dev/zero", "/M", "1", "/N", "Rough", "/W", "44", "/L", "0", "/I", "10", "/O", "o.prn"}, -1},
      {"mode table path names a folder", {"/S", "folder.ini", "/M", "1", "/N", "Rough", "/W", "44", "/L", "0", "/I", "10", "/O", "o.prn"}, -1},
  };
  // Just the Detail case needs this image; the Rough cases still get past composition without it.
  std::remove(copy.File("charts/detail_cmyk.tif").c_str());
  // The mode table path names an existing folder here, so the path is found but cannot be read as
  // a table.
  copy.Write("folder.ini", "config_path=charts\nhtm2_mdl_path=bandpipe64.dll\nhtm2_ini_path=bandpipe64.ini\n"
                           "image_path=charts\nadditional_image_path=charts/extra\n");
  for (const auto& c : cases) {
    const platform::ProcessOutcome run = platform::RunProgram(CHARTGEN_PATH, c.args, copy.Path());
    // A crash or a run that had to be stopped is caught here, before the exit code is looked at.
    ASSERT_EQ(run.status, platform::ProcessStatus::Exited) << c.name;
    EXPECT_EQ(run.exitCode, c.code) << c.name;
  }
  // Checked once after the loop, as none of the runs may leave an output file, not even the one
  // that got as far as rendering.
  EXPECT_FALSE(std::filesystem::exists(copy.File("o.prn")));
}

} // namespace
