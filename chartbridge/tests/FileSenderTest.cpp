/*
 * Runs SendFile on real files in a temporary folder against a fake printer, so no print server is
 * needed. Each opener builds a FakePrinter that writes what it sees into a PrinterRecord owned by
 * the test, which is still there after SendFile has destroyed the printer. The config sets how
 * much the printer takes and where it fails, and its beforeWrite hook lets a test change the file
 * or start a program while the send is under way.
 */
#include "FileSender.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "BridgeTestSupport.h"
#include "ChartRun.h"
#include "testkit/FakeGen.h"

namespace {

using bridgetest::FakePrinter;
using bridgetest::FakePrinterConfig;
using bridgetest::PrinterRecord;
using chartbridge::kCopyBufferSize;

constexpr size_t kBufferMiB = kCopyBufferSize;

// The record is held by reference and must outlive the opener and its printers. The config is
// copied, so a hook or limit has to be set before this call to have an effect.
chartbridge::PrinterOpener OpenerFor(PrinterRecord& record, const FakePrinterConfig& config) {
  return [&record, config](const std::string&) { return std::make_unique<FakePrinter>(record, config); };
}

// A maxTake of SIZE_MAX stands for a printer that takes all it is offered; the test then checks
// the exact list of pieces too.
struct CopyCase {
  const char* name;
  size_t fileSize;
  size_t maxTake;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case name instead of
// the raw bytes of the struct.
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class CopyLoop : public testkit::TempDirTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyLoop, SendsTheWholeFileInOrderInPiecesOfAtMostOneMiB) {
  const CopyCase& c = GetParam();
  const std::string content = bridgetest::PatternBytes(c.fileSize);
  const std::string path = temp_.Write("chart.prn", content);
  PrinterRecord record;
  FakePrinterConfig config;
  config.maxTake = c.maxTake;

  EXPECT_EQ(chartbridge::SendFile(OpenerFor(record, config), "plotter", path, "IDF chart"), BRIDGE_OK);
  EXPECT_TRUE(record.started);
  EXPECT_EQ(record.document, "IDF chart");
  EXPECT_TRUE(record.finished);
  EXPECT_FALSE(record.cancelled);
  // A plain comparison keeps a failure message to two sizes; EXPECT_EQ would print both contents.
  EXPECT_TRUE(record.data == content) << "received " << record.data.size() << " of " << content.size();
  // With partial writes the number of offers depends on maxTake, but no offer may exceed the
  // buffer.
  for (size_t offer : record.offers) EXPECT_LE(offer, kBufferMiB);
  if (c.maxTake == SIZE_MAX) {
    // A printer that takes everything sees each piece once: full pieces, then the rest.
    std::vector<size_t> pieces(c.fileSize / kBufferMiB, kBufferMiB);
    // A file that is an exact multiple of the buffer has no short last piece, and an empty file
    // gives an empty list, so no zero-sized write is expected.
    if (c.fileSize % kBufferMiB != 0) pieces.push_back(c.fileSize % kBufferMiB);
    EXPECT_EQ(record.offers, pieces);
  }
}

// The sizes sit on both sides of the buffer limit. For PartialWritesOf1000, the first piece of
// 1048576 bytes takes 1049 calls, the last taking 576, and the remaining 4321 bytes take 5 more.
// PartialWritesOfHalfAPiece takes 524291 bytes of a full piece and then the 524285 left.
INSTANTIATE_TEST_SUITE_P(
    Sizes, CopyLoop,
    ::testing::Values(CopyCase{"EmptyFile", 0, SIZE_MAX}, CopyCase{"OneByte", 1, SIZE_MAX},
                      CopyCase{"JustUnderOnePiece", kBufferMiB - 1, SIZE_MAX}, CopyCase{"OnePiece", kBufferMiB, SIZE_MAX},
                      CopyCase{"OnePieceAndOneByte", kBufferMiB + 1, SIZE_MAX},
                      CopyCase{"TwoAndAHalfPieces", kBufferMiB * 5 / 2, SIZE_MAX},
                      // Printers that take fewer bytes than offered get the rest in further calls.
                      CopyCase{"PartialWritesOf1000", kBufferMiB + 4321, 1000},
                      CopyCase{"PartialWritesOfOneByte", 3000, 1},
                      CopyCase{"PartialWritesOfHalfAPiece", kBufferMiB * 2 + 7, kBufferMiB / 2 + 3}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

// expectStarted also says whether a cancel is expected, since a job that has started and failed
// must be cancelled and one that never started must not.
struct FailureCase {
  const char* name;
  FakePrinterConfig config;
  bool fileMissing;
  int32_t expected;
  bool expectStarted;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class SendFailure : public testkit::TempDirTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SendFailure, GivesItsCodeAndCancelsAStartedJob) {
  const FailureCase& c = GetParam();
  // Ten bytes over one buffer, so there is a second write for failWriteAt = 1 to refuse: call 0 is
  // offered 1 MiB and call 1 the last 10 bytes.
  std::string path = c.fileMissing ? temp_.File("missing.prn") : temp_.Write("chart.prn", bridgetest::PatternBytes(kBufferMiB + 10));
  PrinterRecord record;
  EXPECT_EQ(chartbridge::SendFile(OpenerFor(record, c.config), "plotter", path, "doc"), c.expected);
  EXPECT_EQ(record.started, c.expectStarted);
  EXPECT_FALSE(record.finished);
  EXPECT_EQ(record.cancelled, c.expectStarted);
}

// Builds a config with one field changed inside an expression, so each case in the list below
// names just what differs from a printer that works.
FakePrinterConfig With(std::function<void(FakePrinterConfig&)> change) {
  FakePrinterConfig config;
  change(config);
  return config;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SendFailure,
    ::testing::Values(
        FailureCase{"JobCannotStart", With([](auto& c) { c.failStart = true; }), false, BRIDGE_ERR_SPOOLER, false},
        FailureCase{"FileMissing", {}, true, BRIDGE_ERR_FILE, true},
        FailureCase{"WriteFailsInSecondPiece", With([](auto& c) { c.failWriteAt = 1; }), false, BRIDGE_ERR_SPOOLER, true},
        // A printer that takes nothing would otherwise be offered the same bytes forever.
        FailureCase{"WriteTakesNothing", With([](auto& c) { c.zeroWriteAt = 0; }), false, BRIDGE_ERR_SPOOLER, true},
        FailureCase{"WriteClaimsMoreThanOffered", With([](auto& c) { c.overclaimAt = 0; }), false, BRIDGE_ERR_SPOOLER, true},
        FailureCase{"JobCannotFinish", With([](auto& c) { c.failFinish = true; }), false, BRIDGE_ERR_SPOOLER, true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

using SendFileTest = testkit::TempDirTest;

TEST_F(SendFileTest, UnknownPrinterAndMissingArguments) {
  const std::string path = temp_.Write("chart.prn", "data");
  auto noPrinter = [](const std::string&) { return std::unique_ptr<platform::RawPrinter>(); };
  EXPECT_EQ(chartbridge::SendFile(noPrinter, "nosuch", path, "doc"), BRIDGE_ERR_SPOOLER);
  PrinterRecord record;
  auto opener = OpenerFor(record, {});
  EXPECT_EQ(chartbridge::SendFile(opener, "", path, "doc"), BRIDGE_ERR_ARGUMENT);
  EXPECT_EQ(chartbridge::SendFile(opener, "plotter", "", "doc"), BRIDGE_ERR_ARGUMENT);
  EXPECT_EQ(chartbridge::SendFile(opener, "plotter", path, ""), BRIDGE_ERR_ARGUMENT);
  // Shows that the arguments are checked before the opener is called; FakePrinter sets this flag
  // in its constructor.
  EXPECT_FALSE(record.opened);
}

TEST_F(SendFileTest, FolderOrFifoInPlaceOfTheFileIsAFileError) {
  std::string fifo = temp_.File("chart.fifo");
  // Opening a FIFO for reading normally blocks until a writer comes, and none comes here. The test
  // therefore also shows that such a path gives an error and does not hang the send.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {temp_.Path(), fifo}) {
    PrinterRecord record;
    EXPECT_EQ(chartbridge::SendFile(OpenerFor(record, {}), "plotter", path, "doc"), BRIDGE_ERR_FILE) << path;
    // The job is started before the file is opened, so even a path that is refused at once leaves
    // a job to cancel.
    EXPECT_TRUE(record.cancelled) << path;
  }
}

TEST_F(SendFileTest, FileThatShrinksWhileSentEndsTheCopyAndCancels) {
  const std::string path = temp_.Write("chart.prn", bridgetest::PatternBytes(kBufferMiB * 2));
  PrinterRecord record;
  FakePrinterConfig config;
  config.beforeWrite = [&](int call) {
    // The file is cut from 2 MiB to 1 MiB and 100 bytes once the first piece is in the buffer. The
    // second read gives 100 bytes and the third gives 0 while the recorded size still asks for
    // more.
    if (call == 0) std::filesystem::resize_file(path, kBufferMiB + 100);
  };
  EXPECT_EQ(chartbridge::SendFile(OpenerFor(record, config), "plotter", path, "doc"), BRIDGE_ERR_FILE);
  EXPECT_TRUE(record.cancelled);
  EXPECT_FALSE(record.finished);
}

TEST_F(SendFileTest, FileThatGrowsWhileSentIsSentAtItsOpeningSize) {
  const std::string content = bridgetest::PatternBytes(kBufferMiB + 50);
  const std::string path = temp_.Write("chart.prn", content);
  PrinterRecord record;
  FakePrinterConfig config;
  config.beforeWrite = [&](int call) {
    // The recorded size leaves 50 bytes after the first piece, so the second read asks for 50 and
    // the appended text is never reached.
    if (call == 0) std::ofstream(path, std::ios::binary | std::ios::app) << std::string(kBufferMiB * 2, 'x');
  };
  EXPECT_EQ(chartbridge::SendFile(OpenerFor(record, config), "plotter", path, "doc"), BRIDGE_OK);
  EXPECT_TRUE(record.data == content);
}

// The descriptor of the file being sent belongs to the bridge: a generator started by another
// call at the same time must not inherit it.
TEST_F(SendFileTest, GeneratorStartedDuringASendDoesNotInheritTheFile) {
  const std::string path = temp_.Write("chart.prn", "data");
  const std::string tools = bridgetest::MakeToolFolder(temp_);
  const std::string output = temp_.File("out/other.prn");
  std::filesystem::create_directories(temp_.File("out"));
  // Both start values differ from a good outcome, so a hook that never ran is caught by the
  // assertions after the send.
  int sentFd = -1;
  int32_t generatorResult = -1000;
  PrinterRecord record;
  FakePrinterConfig config;
  config.beforeWrite = [&](int) {
    // Finds the open descriptor by its link target, as the file object inside SendFile is out of
    // the test's reach. The error code keeps an unreadable entry from throwing.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      if (std::filesystem::read_symlink(entry.path(), ec) == path) sentFd = std::stoi(entry.path().filename());
    }
    // Started from within a write, while the file is still open, which is the moment a descriptor
    // could be inherited.
    generatorResult = chartbridge::RunChartGenerator(tools + "/chartgen", "--write=" + output, tools, output);
  };
  EXPECT_EQ(chartbridge::SendFile(OpenerFor(record, config), "plotter", path, "doc"), BRIDGE_OK);
  ASSERT_NE(sentFd, -1);
  ASSERT_EQ(generatorResult, BRIDGE_OK);
  std::vector<int> childFds = testkit::FakeGenDescriptors(tools);
  // An empty list would let the search below succeed without having looked at anything.
  ASSERT_FALSE(childFds.empty());
  EXPECT_EQ(std::find(childFds.begin(), childFds.end(), sentFd), childFds.end());
}

} // namespace
