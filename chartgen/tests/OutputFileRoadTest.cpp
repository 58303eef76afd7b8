// The printer data file of the README's main job on the real modules, when the disk fills or the
// run is killed: nothing is ever left under the output name but a complete chart.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "ChartTestSupport.h"
#include "testkit/ChildProcess.h"
#include "testkit/TempDir.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kMainJobArguments = {"/S", "chartgen.ini", "/M", "1", "/N", "Rough", "/W", "44",
                                                    "/L", "0", "/I", "10", "/O", "chart.prn"};

class OutputFileRoadTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    set_ = new testkit::TempDir;
    charttest::CopySampleSetWithModules(set_->Path());
    testkit::ChildProcess run;
    ASSERT_TRUE(run.Start(CHARTGEN_PATH, kMainJobArguments, set_->Path(), set_->File("chartgen.log")));
    const testkit::ChildOutcome outcome = run.Wait();
    ASSERT_TRUE(outcome.exited && outcome.exitCode == 0) << testkit::ReadFileText(set_->File("chartgen.log"));
    chart_ = testkit::ReadFileBytes(set_->File("chart.prn"));
    fs::remove(set_->File("chart.prn"));
  }
  static void TearDownTestSuite() { delete set_; }

  // What the run left in the set's folder besides the set: names of files and hidden files.
  static std::vector<std::string> LeftBehind() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(set_->Path())) {
      const std::string name = entry.path().filename().string();
      if (name == "chart.prn" || name.starts_with(".")) names.push_back(name);
    }
    return names;
  }

  static testkit::TempDir* set_;
  static std::vector<uint8_t> chart_;
};

testkit::TempDir* OutputFileRoadTest::set_ = nullptr;
std::vector<uint8_t> OutputFileRoadTest::chart_;

// A disk with room for all but the last bytes once gave exit 0 and a short file: those bytes
// wait in the file's buffer until it is closed.
TEST_F(OutputFileRoadTest, AFullDiskFailsTheRunAndLeavesNoFileWhereverTheWriteFails) {
  ASSERT_GT(chart_.size(), 4096u);
  const struct {
    const char* name;
    uint64_t room;
    int code;
  } cases[] = {
      {"room for all but the last byte: only the final flush fails", chart_.size() - 1, -3},
      {"room for half the chart", chart_.size() / 2, -3},
      {"room for the whole chart", chart_.size(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ChildProcess run;
    ASSERT_TRUE(run.Start(CHARTGEN_PATH, kMainJobArguments, set_->Path(), set_->File("chartgen.log"), {c.room, 0}));
    const testkit::ChildOutcome outcome = run.Wait();
    ASSERT_TRUE(outcome.exited) << "signal " << outcome.signal;
    EXPECT_EQ(outcome.exitCode, c.code) << testkit::ReadFileText(set_->File("chartgen.log"));
    if (c.code == 0) {
      EXPECT_TRUE(testkit::ReadFileBytes(set_->File("chart.prn")) == chart_);
      EXPECT_EQ(LeftBehind(), std::vector<std::string>{"chart.prn"});
      fs::remove(set_->File("chart.prn"));
    } else {
      EXPECT_NE(testkit::ReadFileText(set_->File("chartgen.log")).find("Halftone module error."), std::string::npos);
      EXPECT_TRUE(LeftBehind().empty());
    }
  }
}

// A killed run once left its partial output under the final name, where it passed for a chart.
TEST_F(OutputFileRoadTest, ARunKilledMidJobLeavesNothingUnderTheOutputName) {
  for (const int signal : {SIGTERM, SIGINT, SIGKILL}) {
    SCOPED_TRACE(signal);
    testkit::ChildProcess run;
    ASSERT_TRUE(run.Start(CHARTGEN_PATH, kMainJobArguments, set_->Path(), set_->File("chartgen.log")));
    // Mid-job: the first bands have reached the output.
    bool writing = false;
    for (int wait = 0; wait < 20000 && !writing; ++wait) {
      for (const std::string& name : LeftBehind())
        if (fs::file_size(set_->File(name)) > 0) writing = true;
      if (!writing) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_TRUE(writing);
    ASSERT_TRUE(run.Signal(signal));
    const testkit::ChildOutcome outcome = run.Wait();
    EXPECT_FALSE(outcome.exited);
    EXPECT_EQ(outcome.signal, signal);
    const std::vector<std::string> left = LeftBehind();
    if (signal == SIGKILL) {
      // Nothing can remove the hidden file then; it must not look like a chart.
      ASSERT_EQ(left.size(), 1u);
      EXPECT_TRUE(left.front().starts_with(".chart.prn."));
      EXPECT_FALSE(left.front().ends_with(".prn"));
      fs::remove(set_->File(left.front()));
    } else {
      EXPECT_TRUE(left.empty()) << left.front();
    }
  }
}

} // namespace
