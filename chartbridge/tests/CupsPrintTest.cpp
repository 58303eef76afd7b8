// Printing through a real CUPS server: a private cupsd with one raw queue whose backend copies
// every job into a file.
#include <gtest/gtest.h>

#include <cups/ipp.h>

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "BridgeTestSupport.h"
#include "FileSender.h"
#include "testkit/FakeGen.h"
#include "testkit/PrivateCupsd.h"

namespace {

namespace fs = std::filesystem;
using bridgetest::Wide;
using testkit::PrivateCupsd;

constexpr size_t kMiB = 1024 * 1024;

// One server serves the whole suite, while each test has its own temporary folder, loaded library
// and lower bound on job ids. Job counts in the tests rest on that bound.
class CupsPrintTest : public testkit::TempDirTest {
protected:
  // Leaves server_ null both when cupsd is missing and when it does not start. SetUp tells the two
  // apart: the first skips the test, the second fails it with startError_.
  static void SetUpTestSuite() {
    if (PrivateCupsd::FindCupsd().empty()) return;
    server_ = new PrivateCupsd;
    if (!server_->Start(startError_)) {
      delete server_;
      server_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (PrivateCupsd::FindCupsd().empty()) GTEST_SKIP() << "cupsd is not installed";
    ASSERT_NE(server_, nullptr) << "the private cupsd did not start: " << startError_;
    ASSERT_NE(bridge_.send, nullptr) << bridge_.library.Error();
    // The tests of one program share the server; each looks only at its own jobs.
    for (const testkit::CupsJob& job : server_->Jobs()) firstJob_ = std::max(firstJob_, job.id + 1);
  }

  // The jobs made since SetUp, in whatever state they are now; FinishedJobs is the one to use
  // before checking a final state.
  std::vector<testkit::CupsJob> NewJobs() const {
    std::vector<testkit::CupsJob> jobs;
    for (const testkit::CupsJob& job : server_->Jobs()) {
      if (job.id >= firstJob_) jobs.push_back(job);
    }
    return jobs;
  }
  // This test's jobs, each waited for until the server is done with it.
  std::vector<testkit::CupsJob> FinishedJobs() const {
    std::vector<testkit::CupsJob> jobs;
    for (const testkit::CupsJob& job : NewJobs()) jobs.push_back(server_->WaitForJob(job.id));
    return jobs;
  }
  // True when the server has printed data for the job. The data and title themselves are dropped,
  // as the callers here ask only whether anything came out.
  bool Printed(const testkit::CupsJob& job) const {
    std::string data, title;
    return server_->PrintedData(job.id, data, title);
  }

  static PrivateCupsd* server_;
  static std::string startError_;
  bridgetest::BridgeExports bridge_;
  // One above the highest job id seen in SetUp: with jobs 1 to 3 on the server it is 4. It stays 0
  // when there are none, so each job then counts as new.
  int firstJob_ = 0;
};

PrivateCupsd* CupsPrintTest::server_ = nullptr;
std::string CupsPrintTest::startError_;

const std::wstring kPrinter = Wide(PrivateCupsd::kPrinter);

TEST_F(CupsPrintTest, FileArrivesByteForByteAsOneJobWithTheDocumentName) {
  const std::string content = bridgetest::PatternBytes(3 * kMiB);
  const std::wstring path = Wide(temp_.Write("chart.prn", content));
  // The name holds a two-byte and a three-byte character: U+00E4 becomes C3 A4 and U+2116 becomes
  // E2 84 96, as the title check below spells out.
  ASSERT_EQ(bridge_.send(kPrinter.c_str(), path.c_str(), L"IDF chart \u00e4 \u2116 1"), BRIDGE_OK);

  std::vector<testkit::CupsJob> jobs = FinishedJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].state, IPP_JSTATE_COMPLETED) << server_->Log();
  EXPECT_EQ(jobs[0].title, "IDF chart \xC3\xA4 \xE2\x84\x96 1");
  std::string printed, title;
  ASSERT_TRUE(server_->PrintedData(jobs[0].id, printed, title)) << server_->Log();
  // Compared inside EXPECT_TRUE so that a mismatch reports two sizes instead of dumping megabytes
  // of binary data.
  EXPECT_TRUE(printed == content) << "printed " << printed.size() << " bytes of " << content.size();
  EXPECT_EQ(title, jobs[0].title);
}

TEST_F(CupsPrintTest, UnknownPrinterOrUnreadableFileGivesItsCodeAndPrintsNothing) {
  const std::wstring path = Wide(temp_.Write("chart.prn", "data"));
  // The printer is opened before a job is started, so an unknown name leaves no job behind at all.
  EXPECT_EQ(bridge_.send(L"no-such-printer", path.c_str(), L"doc"), BRIDGE_ERR_SPOOLER);
  EXPECT_TRUE(NewJobs().empty());

  const std::wstring missing = Wide(temp_.File("missing.prn"));
  const std::wstring folder = Wide(temp_.Path());
  EXPECT_EQ(bridge_.send(kPrinter.c_str(), missing.c_str(), L"doc"), BRIDGE_ERR_FILE);
  EXPECT_EQ(bridge_.send(kPrinter.c_str(), folder.c_str(), L"doc"), BRIDGE_ERR_FILE);
  // Unlike the unknown printer, both bad files are met after the job has started. That is why two
  // jobs exist here, each cancelled and without data.
  std::vector<testkit::CupsJob> jobs = FinishedJobs();
  EXPECT_EQ(jobs.size(), 2u);
  for (const testkit::CupsJob& job : jobs) {
    EXPECT_EQ(job.state, IPP_JSTATE_CANCELED) << job.id;
    EXPECT_FALSE(Printed(job)) << job.id;
  }
}

TEST_F(CupsPrintTest, AbortedSendLeavesNoJobPrinted) {
  // Just over two buffer-fulls, so the copy needs more than one read and both failures strike
  // after the first piece has been read.
  const std::string path = temp_.Write("chart.prn", bridgetest::PatternBytes(2 * kMiB + 10));
  struct Case { const char* name; std::function<bool(int)> hook; int32_t expected; } cases[] = {
      {"write refused in the second piece", [](int call) { return call < 1; }, BRIDGE_ERR_SPOOLER},
      {"file shrinks while sent", [&](int call) {
         // The first piece is already in the buffer when the file is cut. The second read then
         // gives the 5 bytes left and the third gives 0, short of the recorded size, which ends
         // the copy with BRIDGE_ERR_FILE.
         if (call == 0) fs::resize_file(path, kMiB + 5);
         return true;
       }, BRIDGE_ERR_FILE},
  };
  for (const Case& c : cases) {
    // SendFile is called directly because the exported functions take no opener. The wrapper
    // passes calls on to the real printer, so the cancel reaches the real server.
    auto opener = [&](const std::string& name) -> std::unique_ptr<platform::RawPrinter> {
      auto printer = platform::OpenRawPrinter(name);
      if (printer == nullptr) return nullptr;
      return std::make_unique<bridgetest::HookedPrinter>(std::move(printer), c.hook);
    };
    EXPECT_EQ(chartbridge::SendFile(opener, PrivateCupsd::kPrinter, path, c.name), c.expected) << c.name;
  }
  std::vector<testkit::CupsJob> jobs = FinishedJobs();
  EXPECT_EQ(jobs.size(), 2u);
  for (const testkit::CupsJob& job : jobs) {
    EXPECT_EQ(job.state, IPP_JSTATE_CANCELED) << job.title;
    EXPECT_FALSE(Printed(job)) << job.title;
  }
}

// CUPS takes no empty document, so the job of an empty file is withdrawn; nothing was to print.
TEST_F(CupsPrintTest, EmptyFileSucceedsWithNothingPrinted) {
  // The file has size 0, so the copy loop makes no write and the job goes straight from start to
  // finish.
  const std::wstring path = Wide(temp_.Write("empty.prn", ""));
  ASSERT_EQ(bridge_.send(kPrinter.c_str(), path.c_str(), L"empty"), BRIDGE_OK);
  std::vector<testkit::CupsJob> jobs = FinishedJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].state, IPP_JSTATE_CANCELED);
  EXPECT_FALSE(Printed(jobs[0]));
}

TEST_F(CupsPrintTest, PrintIDFChartPrintsWhatTheGeneratorWrote) {
  const std::string tools = bridgetest::MakeToolFolder(temp_);
  const std::string output = temp_.File("charts/chart.prn");
  const std::wstring options = Wide("--write=" + output);
  EXPECT_EQ(bridge_.print(Wide(tools).c_str(), options.c_str(), kPrinter.c_str(), L"IDF chart", Wide(output).c_str()),
            BRIDGE_OK);
  // A failed generator prints nothing.
  const std::wstring failing = options + L" --exit=-2";
  EXPECT_EQ(bridge_.print(Wide(tools).c_str(), failing.c_str(), kPrinter.c_str(), L"failed chart", Wide(output).c_str()),
            -2);

  std::vector<testkit::CupsJob> jobs = FinishedJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].title, "IDF chart");
  std::string printed, title;
  ASSERT_TRUE(server_->PrintedData(jobs[0].id, printed, title)) << server_->Log();
  EXPECT_EQ(printed, testkit::kFakeGenChartText);
}

} // namespace
