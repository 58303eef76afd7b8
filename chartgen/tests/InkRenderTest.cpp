// The main flow with the ink controllers (types 1 and 2) on the sample Rough chart, driven into
// the fake bandpipe64 in this process.
#include <gtest/gtest.h>

#include <filesystem>

#include "ChartRender.h"
#include "ChartTestSupport.h"
#include "FakePipeline.h"

namespace {

using charttest::FakePipeline;
using namespace chartgen;

// Both controllers need these settings to finish: with none of them the run ends after a
// TROV_GetValue, as the "no ink values" case below shows.
constexpr const char* kRenderInkSettings = "value.315=1,2,3,4\nvalue.206=1,2,3,4\nidf2.sml0=0,10,0,40\nidf2.sml255=0,20,0,10\n";
// The line that must close the printed text of a successful run; a failed run adds the error
// message after it.
constexpr const char* kInkDirect = "htm2_control_type = HTM2_CONTROL_TYPE_INKDIRECT. Use CInkDovricController.\n";
constexpr const char* kInkAmount = "htm2_control_type = HTM2_CONTROL_TYPE_INKAMOUNT. Use CInkAmountDovricController.\n";

// The sample set is copied once and shared by the tests, so runs write their settings and output
// into the directory of fake_, which is new for each test.
class InkRenderTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    samples_ = new testkit::TempDir;
    charttest::CopySampleSet(samples_->Path());
  }
  static void TearDownTestSuite() { delete samples_; }

  // The whole run of one controller type: composition, controller, clean-up.
  int32_t Run(int32_t controlType, const std::string& fakeSettings, const std::string& output, std::string* printed,
              const std::string& module = FAKE_BANDPIPE64_PATH) {
    const std::string dir = samples_->Path() + "/";
    // All paths are absolute, so the run does not depend on the working directory of the test
    // process.
    const std::string text = "config_path=" + dir + "chartgen_modes.cfg\nhtm2_mdl_path=" + module +
                             "\nhtm2_ini_path=" + fake_.Settings(fakeSettings) + "\nimage_path=" + dir +
                             "charts\nadditional_image_path=" + dir + "charts/extra\nhtm2_control_type=" +
                             std::to_string(controlType) +
                             "\nbase_res_x=720\nbase_res_y=720\nmin_paper_size_y=0\nmin_print_area_y=0\n";
    const std::string settings = fake_.Dir().Write("chartgen.ini", text);
    const std::vector<std::string> all{"/S", settings, "/W", "44", "/M", "1", "/N", "Rough", "/L", "0", "/I", "10", "/O", output};
    // The pointers refer to the strings in all, which must stay alive and unchanged until the run
    // is over.
    std::vector<const char*> argv{"chartgen"};
    for (const std::string& a : all) argv.push_back(a.c_str());
    int32_t code = 0;
    *printed = charttest::StdoutOf([&] {
      ChartRun run;
      code = PrepareChart(static_cast<int>(argv.size()), argv.data(), run);
      // Rendering needs a prepared run, while ReleaseRun follows in either case, so a failure in
      // PrepareChart or RenderChart is cleaned up as well.
      if (code == 0) code = RenderChart(run);
      ReleaseRun(run);
    });
    return code;
  }

  static testkit::TempDir* samples_;
  FakePipeline fake_;
};

testkit::TempDir* InkRenderTest::samples_ = nullptr;

TEST_F(InkRenderTest, BothInkControllersPrintTheRoughChartIntoTheFile) {
  for (int32_t type : {1, 2}) {
    // The call list is compared in full below, so the calls of the previous type must not remain
    // in the log.
    FakePipeline reset;
    const std::string out = fake_.Dir().File("chart.prn");
    std::string printed;
    // 5000 is no multiple of 999: five blocks make 4995 bytes and 5 are left, so a lost short
    // block would show in the file.
    ASSERT_EQ(Run(type, std::string(kRenderInkSettings) + "spool_bytes=5000\nspool_block=999\n", out, &printed), 0) << printed;
    EXPECT_TRUE(printed.ends_with(type == 1 ? kInkDirect : kInkAmount)) << printed;
    // Only the main instance's bytes: what the second one sent went to its sink.
    std::vector<uint8_t> pattern(5000);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(testkit::ReadFileBytes(out), pattern);
    // Both instances spool 5000 bytes, but just the main one's reach the file.
    EXPECT_EQ(fake_.Log().spooledBytes, 10000u);

    // The order matters: the second instance is created after the main one's page start, delivers
    // the two sets of IDF data and is deleted before the first band goes out on the main instance.
    std::vector<std::string> expected{"TROV_CreateInstance", "TROV_StartJob", "TROV_SetValue", "TROV_SetValue",
                                      "TROV_SetValue", "TROV_GetValue", "TROV_GetValue", "TROV_GetValue",
                                      "TROV_StartPage", "TROV_CreateInstance", "TROV_CreateInstance2",
                                      "TROV_SetValue", "TROV_StartJob", "TROV_StartPage", "TROV_PrvGetIDFData1",
                                      "TROV_PrvGetIDFData2", "TROV_EndPage", "TROV_EndJob", "TROV_DeleteInstance"};
    const size_t bands = fake_.Log().bands.size();
    // 907 / 8 gives 113 bands, the last one holding the 4 rows left after 112 full ones.
    EXPECT_EQ(bands, (900u + 7) / 8); // the 720 dpi canvas in bands of 8 rows
    expected.insert(expected.end(), bands, "TROV_BandOut");
    for (const char* name : {"TROV_EndPage", "TROV_EndJob", "TROV_DeleteInstance"}) expected.push_back(name);
    EXPECT_EQ(fake_.CallNames(), expected) << type;
    // Call 3 is the main instance's second TROV_SetValue; its arguments are the same for both
    // controller types.
    EXPECT_EQ(fake_.Log().calls[3].args, (std::vector<int64_t>{102, 1}));
    EXPECT_EQ(fake_.Log().bands.at(0).bitmaps.size(), 1u);
    // The 44-inch paper leaves 43.2 inches of canvas, 31104 pixels at 720 dpi, with one byte for
    // each of the 4 inks.
    EXPECT_EQ(fake_.Log().bands.at(0).bitmaps[0].bytes_for_next_line, 4 * 31104);
  }
}

TEST_F(InkRenderTest, EndingsLeaveNoOutput) {
  const struct {
    const char* what;
    std::string settings;
    std::string module;
    // A tail is enough because the clean-up is what differs: an instance that is still open must
    // be deleted whichever step failed.
    std::vector<std::string> lastCalls; // the log's tail; empty: no call at all
  } cases[] = {
      {"a pipeline without the second IDF function", kRenderInkSettings, FAKE_BANDPIPE64_NO_IDFDATA2_PATH, {}},
      {"no ink values", "", FAKE_BANDPIPE64_PATH, {"TROV_GetValue", "TROV_EndJob", "TROV_DeleteInstance"}},
      {"refused mode", std::string(kRenderInkSettings) + "fail.TROV_SetValue=0x04000000\n", FAKE_BANDPIPE64_PATH,
       {"TROV_SetValue", "TROV_SetValue", "TROV_EndJob", "TROV_DeleteInstance"}},
      {"second page refused", std::string(kRenderInkSettings) + "fail2.TROV_StartPage=0x03000000\n", FAKE_BANDPIPE64_PATH,
       {"TROV_StartPage", "TROV_DeleteInstance", "TROV_EndJob", "TROV_DeleteInstance"}},
      {"failed band", std::string(kRenderInkSettings) + "fail.TROV_BandOut=0x0D000000\n", FAKE_BANDPIPE64_PATH,
       {"TROV_DeleteInstance", "TROV_BandOut", "TROV_EndJob", "TROV_DeleteInstance"}},
  };
  int32_t type = 2;
  for (const auto& c : cases) {
    // Starting from 2, the cases run as types 1, 2, 1, 2, 1; a case inserted in the middle swaps
    // the type of those after it.
    type = 3 - type; // the two share these paths: each case runs one of them
    {
      FakePipeline reset;
      std::string printed;
      EXPECT_EQ(Run(type, c.settings, fake_.Dir().File("chart.prn"), &printed, c.module), -3) << c.what;
      EXPECT_TRUE(printed.ends_with(std::string(type == 1 ? kInkDirect : kInkAmount) + "Halftone module error.\n\n"))
          << c.what << ": " << printed;
      const std::vector<std::string> calls = fake_.CallNames();
      // The missing function must be noticed before an instance is created, so there is nothing to
      // clean up.
      if (c.lastCalls.empty()) {
        EXPECT_TRUE(calls.empty()) << c.what;
      } else {
        // Stops here on a short log, since the subtraction below would otherwise step in front of
        // its first element.
        ASSERT_GE(calls.size(), c.lastCalls.size()) << c.what;
        EXPECT_EQ(std::vector<std::string>(calls.end() - static_cast<ptrdiff_t>(c.lastCalls.size()), calls.end()),
                  c.lastCalls)
            << c.what;
      }
      // The file must be absent, not merely empty, even when the failure comes as late as the
      // first band.
      EXPECT_FALSE(std::filesystem::exists(fake_.Dir().File("chart.prn"))) << c.what;
    }
  }
}

} // namespace
