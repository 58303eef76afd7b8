// Every path the README's main job opens by itself, on the real modules: the resources and
// modules bandpipe64's settings name, the pipeline module chartgen's settings name, and a chart
// patch. A FIFO at any of them once hung the run for good. Whatever names no regular file (a
// folder, a FIFO, a device without end, a file without read permission) ends the job as a
// missing file does: at once, with the same code and message, and nothing under the output name.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "ChartTestSupport.h"
#include "TrovApi.h"
#include "TrovErrors.h"
#include "platform/Library.h"
#include "testkit/ChildProcess.h"
#include "testkit/TempDir.h"
#include "testkit/UnreadableFiles.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kMainJobArguments = {"/S", "chartgen.ini", "/M", "1", "/N", "Rough", "/W", "44",
                                                    "/L", "0", "/I", "10", "/O", "chart.prn"};

// A run that outlasts this hangs: a refusal takes a fraction of a second, even under the sanitizers.
constexpr std::chrono::seconds kGuard{60};

// A path of the main job: a key of one of the set's settings files, or (no settings file) a
// file of the set itself.
struct JobPath {
  const char* name;
  const char* settingsFile;
  const char* key;
  bool pipelineOpensIt; // at instance creation, so its code can be read in this process
};
const JobPath kJobPaths[] = {
    {"halftone resource (HR)", "bandpipe64.ini", "HR", true},
    {"weave resource (MR)", "bandpipe64.ini", "MR", true},
    {"halftone module (HT)", "bandpipe64.ini", "HT", true},
    {"weave module (MW)", "bandpipe64.ini", "MW", true},
    {"ink consumption module (AM)", "bandpipe64.ini", "AM", true},
    {"chartgen's pipeline module (htm2_mdl_path)", "chartgen.ini", "htm2_mdl_path", false},
    {"a chart patch", nullptr, "charts/rough_cmyk.tif", false},
};

struct JobOutcome {
  testkit::ChildOutcome child;
  std::string output; // what chartgen printed, the path named written as "PATH"
  std::vector<std::string> leftBehind;
  double seconds = 0;
};

extern "C" int32_t DropSpool(void*, const void*, uint32_t) { return 1; }

class UnreadablePathsRoadTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    set_ = new testkit::TempDir;
    charttest::CopySampleSetWithModules(set_->Path());
    bad_ = new testkit::TempDir;
    for (const char* name : {"bandpipe64.ini", "chartgen.ini"}) settings_[name] = testkit::ReadFileText(set_->File(name));
  }
  static void TearDownTestSuite() {
    delete set_;
    delete bad_;
  }

  // Points the path at target (or, for a file of the set, puts a link to target in its place;
  // no target: the file is missing); Restore() undoes it.
  static void Point(const JobPath& path, const std::string& target) {
    if (path.settingsFile == nullptr) {
      fs::rename(set_->File(path.key), set_->File("kept-aside"));
      if (!target.empty()) fs::create_symlink(target, set_->File(path.key));
      return;
    }
    std::string text = settings_.at(path.settingsFile);
    const std::string key = std::string(path.key) + "=";
    const size_t at = text.find("\n" + key);
    ASSERT_NE(at, std::string::npos) << path.key;
    const size_t end = text.find('\n', at + 1);
    text.replace(at + 1, end - at - 1, key + target);
    std::ofstream(set_->File(path.settingsFile), std::ios::binary) << text;
  }
  static void Restore(const JobPath& path) {
    if (path.settingsFile == nullptr) {
      fs::remove(set_->File(path.key));
      fs::rename(set_->File("kept-aside"), set_->File(path.key));
    } else {
      std::ofstream(set_->File(path.settingsFile), std::ios::binary) << settings_.at(path.settingsFile);
    }
  }

  static JobOutcome RunJob(const std::string& target) {
    JobOutcome outcome;
    testkit::ChildProcess run;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(run.Start(CHARTGEN_PATH, kMainJobArguments, set_->Path(), bad_->File("chartgen.log")));
    outcome.child = run.WaitAtMost(kGuard);
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.output = testkit::ReadFileText(bad_->File("chartgen.log"));
    for (size_t at = 0; !target.empty() && (at = outcome.output.find(target, at)) != std::string::npos;)
      outcome.output.replace(at, target.size(), "PATH");
    for (const auto& entry : fs::directory_iterator(set_->Path())) {
      const std::string name = entry.path().filename().string();
      if (name == "chart.prn" || name.starts_with(".chart.prn")) outcome.leftBehind.push_back(name);
    }
    return outcome;
  }

  // The first code bandpipe64 gives for an instance of the set's settings, with the job started.
  static uint32_t PipelineCode() {
    platform::Library library = platform::Library::Open(set_->File("bandpipe64.so"));
    EXPECT_TRUE(library.IsLoaded()) << library.Error();
    if (!library.IsLoaded()) return TROV_OK;
    auto create = library.FindAs<decltype(&TROV_CreateInstance)>("TROV_CreateInstance");
    auto startJob = library.FindAs<decltype(&TROV_StartJob)>("TROV_StartJob");
    auto remove = library.FindAs<decltype(&TROV_DeleteInstance)>("TROV_DeleteInstance");
    TROV_HANDLE handle = nullptr;
    uint32_t code = create(&handle, set_->File("bandpipe64.ini").c_str(),
                           reinterpret_cast<TROV_ANY_SPOOL_FUNC>(&DropSpool), nullptr);
    if (code == TROV_OK) code = startJob(handle);
    if (handle != nullptr) remove(handle);
    return code;
  }

  static testkit::TempDir* set_;
  static testkit::TempDir* bad_; // the unopenable files, and chartgen's output
  static std::map<std::string, std::string> settings_;
};

testkit::TempDir* UnreadablePathsRoadTest::set_ = nullptr;
testkit::TempDir* UnreadablePathsRoadTest::bad_ = nullptr;
std::map<std::string, std::string> UnreadablePathsRoadTest::settings_;

TEST_F(UnreadablePathsRoadTest, EveryPathRefusesWhatIsNoRegularFileAsItRefusesAMissingFile) {
  const std::vector<testkit::UnreadableFile> unopenable = testkit::UnopenableFiles(*bad_);
  const std::string missing = bad_->File("missing.x");
  ASSERT_EQ(PipelineCode(), TROV_OK) << "the set as it is makes an instance and starts a job";
  for (const JobPath& path : kJobPaths) {
    SCOPED_TRACE(path.name);
    Point(path, path.settingsFile == nullptr ? "" : missing);
    const JobOutcome refused = RunJob(missing);
    const uint32_t refusedCode = path.pipelineOpensIt ? PipelineCode() : TROV_OK;
    Restore(path);
    ASSERT_TRUE(refused.child.exited) << refused.output;
    ASSERT_NE(refused.child.exitCode, 0) << refused.output;
    EXPECT_TRUE(refused.leftBehind.empty());
    if (path.pipelineOpensIt) {
      EXPECT_NE(refusedCode, TROV_OK);
    }
    for (const testkit::UnreadableFile& bad : unopenable) {
      SCOPED_TRACE(bad.what);
      Point(path, bad.path);
      const JobOutcome outcome = RunJob(bad.path);
      // In this process only what did not hang the job: the guard ends a child, not this test.
      const bool ended = outcome.child.exited && !outcome.child.timedOut;
      const uint32_t code = ended && path.pipelineOpensIt ? PipelineCode() : refusedCode;
      Restore(path);
      EXPECT_FALSE(outcome.child.timedOut) << "still running after " << kGuard.count() << " s";
      EXPECT_TRUE(outcome.child.exited) << "signal " << outcome.child.signal;
      EXPECT_EQ(outcome.child.exitCode, refused.child.exitCode);
      EXPECT_EQ(outcome.output, refused.output);
      EXPECT_TRUE(outcome.leftBehind.empty()) << outcome.leftBehind.front();
      EXPECT_EQ(code, refusedCode) << std::hex << code << " against " << refusedCode;
      std::printf("%-44s %-32s exit %d, pipeline %08X, %.2f s\n", path.name, bad.what.c_str(),
                  outcome.child.exitCode, code, outcome.seconds);
    }
  }
}

} // namespace
