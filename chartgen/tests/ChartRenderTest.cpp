/*
 * Runs chart composition and rendering against a fake pipeline module that logs its calls, then
 * compares the log, the printed text and the output bytes. Run goes through PrepareChart,
 * RenderChart and ReleaseRun, while Render reuses one composed page and repeats just the
 * controller steps, which keeps the many failure cases quick. The sample set is shared by the
 * suite, and each test has its own fake with its own folder. The fake is steered by a settings
 * text that names a call to fail or the size of the spooled data.
 */
#include "ChartRender.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "ChartTestSupport.h"
#include "FakePipeline.h"
#include "testkit/HostSection.h"

namespace {

using charttest::FakePipeline;
using namespace chartgen;

// The defaults suit the sample charts: 720 matches their horizontal resolution, and controller
// type 0 is the one that the text in kMdf announces.
struct RunSettings {
  int32_t controlType = 0;
  int32_t baseResX = 720;
};

// The sample printer's chart set driven into the fake bandpipe64, in this process.
class ChartRenderTest : public testing::Test {
protected:
  // The set is copied once for the suite, because the tests here read the images without changing
  // them.
  static void SetUpTestSuite() {
    samples_ = new testkit::TempDir;
    charttest::CopySampleSet(samples_->Path());
  }
  static void TearDownTestSuite() { delete samples_; }

  std::string Settings(const RunSettings& s, const std::string& fakeSettings) {
    const std::string dir = samples_->Path() + "/";
    const std::string text = "config_path=" + dir + "chartgen_modes.cfg\nhtm2_mdl_path=" + fake_.Path() +
                             "\nhtm2_ini_path=" + fake_.Settings(fakeSettings) + "\nimage_path=" + dir +
                             "charts\nadditional_image_path=" + dir + "charts/extra\nhtm2_control_type=" +
                             std::to_string(s.controlType) + "\nbase_res_x=" + std::to_string(s.baseResX) +
                             "\nbase_res_y=720\nmin_paper_size_y=0\nmin_print_area_y=0\n";
    return fake_.Dir().Write("chartgen.ini", text);
  }

  // The whole run: composition, controller, clean-up. Gives the exit code.
  int32_t Run(const RunSettings& s, const std::string& fakeSettings, const std::string& output,
              std::string* printed = nullptr) {
    const std::string settings = Settings(s, fakeSettings);
    const std::vector<std::string> all{"/S", settings, "/W", "44", "/M", "1", "/N", "Rough", "/L", "0", "/I", "10", "/O", output};
    // The vector holds pointers into the strings of "all", so "all" must stay alive and unchanged
    // until the run is over.
    std::vector<const char*> argv{"chartgen"};
    for (const std::string& a : all) argv.push_back(a.c_str());
    int32_t code = 0;
    const std::string out = charttest::StdoutOf([&] {
      ChartRun run;
      code = PrepareChart(static_cast<int>(argv.size()), argv.data(), run);
      if (code == 0) {
        // The count is copied out here because the run is released before the test can look at it.
        patchCount_ = run.patchCount;
        code = RenderChart(run);
      }
      // Released after a failed composition or rendering as well as after success.
      ReleaseRun(run);
    });
    if (printed != nullptr) *printed = out;
    return code;
  }

  // The controller steps alone, on a page composed once for the suite.
  int32_t Render(const RunSettings& s, const std::string& fakeSettings, const std::string& output,
                 std::string* printed = nullptr) {
    static ChartRun* composed = new ChartRun; // kept for the whole test program
    // A patch count of 0 marks a page that is not composed yet. Composition uses the default
    // settings whatever the caller asked for, so a wrong resolution in s first takes effect in
    // RenderChart.
    if (composed->patchCount == 0) {
      const std::string settings = Settings({}, "");
      const std::vector<std::string> all{"/S", settings, "/W", "44", "/M", "1", "/N", "Rough", "/L", "0", "/I", "10", "/O", "x.prn"};
      std::vector<const char*> argv{"chartgen"};
      for (const std::string& a : all) argv.push_back(a.c_str());
      charttest::StdoutOf([&] { EXPECT_EQ(PrepareChart(static_cast<int>(argv.size()), argv.data(), *composed), 0); });
    }
    // The page outlives a single test, so what differs per call is overwritten in place:
    // controller, resolution, the paths into the current fake's folder and the output name. A
    // field left out here would keep the value of an earlier test.
    IniInfo& ini = composed->iniInfo;
    ini.htm2_control_type = s.controlType;
    ini.base_res_x = s.baseResX;
    std::snprintf(ini.htm2_mdl_path, sizeof ini.htm2_mdl_path, "%s", fake_.Path().c_str());
    std::snprintf(ini.htm2_ini_path, sizeof ini.htm2_ini_path, "%s", fake_.Settings(fakeSettings).c_str());
    std::snprintf(composed->options.outputName, sizeof composed->options.outputName, "%s", output.c_str());
    int32_t code = 0;
    const std::string out = charttest::StdoutOf([&] { code = RenderChart(*composed); });
    if (printed != nullptr) *printed = out;
    return code;
  }

  static testkit::TempDir* samples_;
  FakePipeline fake_;
  int32_t patchCount_ = 0;
};

testkit::TempDir* ChartRenderTest::samples_ = nullptr;

constexpr const char* kMdf = "htm2_control_type = HTM2_CONTROL_TYPE_MDF. Use CDovricController.\n";

// Byte i is i modulo 256, so byte 256 is 0 again. Blocks of 999 or 1000 bytes are no multiple of
// 256, so blocks written in the wrong order would show.
std::vector<uint8_t> SpoolPattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

TEST_F(ChartRenderTest, TheRoughChartGoesThroughTheJobIntoTheFile) {
  const std::string out = fake_.Dir().File("chart.prn");
  std::string printed;
  // The total is not a multiple of the block size: 10 * 999 = 9990, which leaves a last block of
  // 10 bytes.
  ASSERT_EQ(Run({}, "spool_bytes=10000\nspool_block=999\n", out, &printed), 0) << printed;
  EXPECT_TRUE(printed.ends_with(kMdf)) << printed;
  EXPECT_EQ(patchCount_, 41);
  EXPECT_EQ(testkit::ReadFileBytes(out), SpoolPattern(10000));

  std::vector<std::string> expected{"TROV_CreateInstance", "TROV_StartJob"};
  // The first three settings go through TROV_SetValue and the next five through TROV_PrvSetValue,
  // after the job starts and before its page.
  for (int i = 0; i < 3 + 5; ++i) expected.push_back(i < 3 ? "TROV_SetValue" : "TROV_PrvSetValue");
  expected.push_back("TROV_StartPage");
  // The logged number of bands fills the expected sequence, so that comparison checks order alone.
  // The count itself is pinned on the next line: (900 + 7) / 8 = 113, which is 112.5 rounded up.
  const size_t bands = fake_.Log().bands.size();
  EXPECT_EQ(bands, (900u + 7) / 8);
  expected.insert(expected.end(), bands, "TROV_BandOut");
  for (const char* name : {"TROV_EndPage", "TROV_EndJob", "TROV_DeleteInstance"}) expected.push_back(name);
  EXPECT_EQ(fake_.CallNames(), expected);
  EXPECT_EQ(fake_.Log().calls[2].args, (std::vector<int64_t>{102, 1}));
  EXPECT_EQ(fake_.Log().pages.at(0).images.size(), 43u); // 41 patches and the two margins
}

// What was opened must be closed again: once the instance exists, a failure in a setting, page or
// band is still followed by TROV_EndJob and TROV_DeleteInstance. A failed TROV_EndJob is not
// repeated, and without an instance nothing is left to close. The unknown controller and the bare
// extension are refused before the first call into the module.
TEST_F(ChartRenderTest, EndingsAndWhatIsLeft) {
  const struct {
    const char* what;
    RunSettings settings;
    const char* fakeSettings;
    const char* output;
    std::string printedTail;
    std::vector<std::string> lastCalls; // the log's tail; empty: no call at all
  } cases[] = {
      {"unknown controller", {3, 720}, "", "chart.prn", "Unknown htm2_control_type.\n", {}},
      {"the extension alone", {}, "", ".prn", std::string(kMdf) + "Please reset Output file name.\n", {}},
      {"no instance", {}, "fail.TROV_CreateInstance=0x09000000", "chart.prn",
       std::string(kMdf) + "Halftone module error.\n\n", {"TROV_CreateInstance"}},
      {"refused mode", {}, "fail.TROV_SetValue=0x04000000", "chart.prn",
       std::string(kMdf) + "Halftone module error.\n\n", {"TROV_SetValue", "TROV_EndJob", "TROV_DeleteInstance"}},
      {"failed page", {}, "fail.TROV_StartPage=0x03000000", "chart.prn",
       std::string(kMdf) + "Halftone module error.\n\n", {"TROV_StartPage", "TROV_EndJob", "TROV_DeleteInstance"}},
      {"failed band", {}, "fail.TROV_BandOut=0x0D000000", "chart.prn",
       std::string(kMdf) + "Halftone module error.\n\n", {"TROV_BandOut", "TROV_EndJob", "TROV_DeleteInstance"}},
      {"failed page end", {}, "fail.TROV_EndPage=0x0D000000", "chart.prn",
       std::string(kMdf) + "Halftone module error.\n\n", {"TROV_EndPage", "TROV_EndJob", "TROV_DeleteInstance"}},
      {"failed job end", {}, "fail.TROV_EndJob=0x7F000000", "chart.prn",
       std::string(kMdf) + "Halftone module error.\n\n", {"TROV_EndPage", "TROV_EndJob", "TROV_DeleteInstance"}},
  };
  for (const auto& c : cases) {
    FakePipeline reset; // clears the log shared with fake_
    // The bare ".prn" is passed on without a folder, so the name consists of the extension and
    // nothing else.
    const std::string out = c.output[0] == '.' ? c.output : fake_.Dir().File(c.output);
    std::string printed;
    EXPECT_EQ(Render(c.settings, c.fakeSettings, out, &printed), -3) << c.what;
    EXPECT_TRUE(printed.ends_with(c.printedTail)) << c.what << ": " << printed;
    const std::vector<std::string> calls = fake_.CallNames();
    if (c.lastCalls.empty()) {
      EXPECT_TRUE(calls.empty()) << c.what;
    } else {
      ASSERT_GE(calls.size(), c.lastCalls.size()) << c.what;
      EXPECT_EQ(std::vector<std::string>(calls.end() - static_cast<ptrdiff_t>(c.lastCalls.size()), calls.end()),
                c.lastCalls)
          << c.what;
    }
    EXPECT_FALSE(std::filesystem::exists(fake_.Dir().File("chart.prn"))) << c.what; // no partial output
  }
}

TEST_F(ChartRenderTest, AResolutionMismatchStopsTheRunAtOnce) {
  // This style starts the test program anew for the child process, which therefore composes its
  // own page before the mismatch is reached.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  const std::string out = fake_.Dir().File("chart.prn");
  // An exit code keeps its low 8 bits, so -99 arrives as 256 - 99 = 157. The pattern is matched
  // against standard error.
  EXPECT_EXIT(Render({0, 360}, "", out), testing::ExitedWithCode(static_cast<uint8_t>(-99)),
              "^Failed\\.\nFile: patchgen\\.cpp\nLine: [0-9]+\nExpression: "
              "tiffInfo\\.colorTiff\\.xResolution == iniInfo\\.base_res_x$");
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(ChartRenderTest, ASectionRunFromTheSpoolThreadHoldsWhatTheFileRunHolds) {
  // The process id keeps the section name apart from those of test programs running at the same
  // time.
  const std::string name = "chartgen_render_" + std::to_string(getpid());
  const std::string fakeSettings = "spool_bytes=5000\nspool_block=1000\nspool_thread=1\n";
  const std::string out = fake_.Dir().File("chart.prn");
  ASSERT_EQ(Render({}, fakeSettings, out), 0);
  const std::vector<uint8_t> file = testkit::ReadFileBytes(out);
  {
    testkit::HostSection section(name, 8 + 5000);
    // A section name in place of a file name sends the output to shared memory, as an 8-byte count
    // followed by the data.
    ASSERT_EQ(Render({}, fakeSettings, "Local\\" + name), 0);
    const std::vector<uint8_t> bytes = section.Bytes();
    uint64_t count = 0;
    // The count is stored lowest byte first, so it is read from the top down: 5000 is 0x1388,
    // stored as 0x88, 0x13 and six zeros.
    for (int i = 7; i >= 0; --i) count = count << 8 | bytes[static_cast<size_t>(i)];
    EXPECT_EQ(count, 5000u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.end()), file);
  }
  {
    // One byte short: four blocks of 1000 fit and the fifth is refused, which fails the run. The
    // first section is gone by now, so its name can be used again.
    testkit::HostSection tooSmall(name, 8 + 4999);
    std::string printed;
    EXPECT_EQ(Render({}, fakeSettings, name, &printed), -3);
    EXPECT_TRUE(printed.ends_with("Halftone module error.\n\n")) << printed;
    EXPECT_EQ(fake_.Log().refusedBlocks, 1);
  }
}

} // namespace
