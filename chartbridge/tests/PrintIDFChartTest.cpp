#include <cups/cups.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <ostream>

#include "BridgeTestSupport.h"
#include "testkit/FakeGen.h"

namespace {

namespace fs = std::filesystem;
using bridgetest::Wide;

class PrintIDFChartTest : public testkit::TempDirTest {
protected:
  void SetUp() override {
    ASSERT_NE(bridge_.print, nullptr) << bridge_.library.Error();
    ASSERT_NE(bridge_.send, nullptr);
    // No print server answers here, so a print attempt shows as BRIDGE_ERR_SPOOLER.
    ::setenv("CUPS_SERVER", temp_.File("no-server.sock").c_str(), 1);
    cupsSetServer(nullptr); // read the setting again
    output_ = temp_.File("out/charts/chart.prn");
  }

  // By default the document name is empty, which runs the generator without sending the chart, and
  // the fixture's own tool folder is used. The temporary wide strings live until the call has
  // returned.
  int Print(const std::wstring& options, const wchar_t* document = L"", const std::string& tools = "") {
    std::wstring folder = Wide(tools.empty() ? tools_ : tools);
    return bridge_.print(folder.c_str(), options.c_str(), L"plotter", document, Wide(output_).c_str());
  }
  std::wstring WriteOutput() const { return Wide("--write=" + output_); }
  // Looks at the record in tools_ alone, so it says nothing about a run in another folder. The
  // record stays until removed; a test that runs twice must delete it in between.
  bool GeneratorRan() const { return fs::exists(tools_ + "/" + testkit::kFakeGenRunFile); }

  bridgetest::BridgeExports bridge_;
  // Initialised from temp_, which belongs to the base class and so exists before this member.
  std::string tools_ = bridgetest::MakeToolFolder(temp_);
  std::string output_;
};

TEST_F(PrintIDFChartTest, RequiredArgumentsAndHostStrings) {
  const std::wstring tools = Wide(tools_), out = Wide(output_), opts = WriteOutput();
  // A lone surrogate is no Unicode scalar value, so WideToUtf8 refuses the text and the call must
  // end as a bad argument.
  const wchar_t badText[] = {L'a', static_cast<wchar_t>(0xD800), L'\0'};
  struct Case {
    const char* name;
    const wchar_t *tools, *options, *printer, *document, *output;
  } cases[] = {
      {"no tool folder", nullptr, opts.c_str(), L"p", L"", out.c_str()},
      {"empty tool folder", L"", opts.c_str(), L"p", L"", out.c_str()},
      {"no options", tools.c_str(), nullptr, L"p", L"", out.c_str()},
      {"empty options", tools.c_str(), L"", L"p", L"", out.c_str()},
      {"no printer", tools.c_str(), opts.c_str(), nullptr, L"", out.c_str()},
      {"empty printer", tools.c_str(), opts.c_str(), L"", L"", out.c_str()},
      {"no document name", tools.c_str(), opts.c_str(), L"p", nullptr, out.c_str()},
      {"no output", tools.c_str(), opts.c_str(), L"p", L"", nullptr},
      {"empty output", tools.c_str(), opts.c_str(), L"p", L"", L""},
      {"surrogate in options", tools.c_str(), badText, L"p", L"", out.c_str()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bridge_.print(c.tools, c.options, c.printer, c.document, c.output), BRIDGE_ERR_ARGUMENT) << c.name;
  }
  EXPECT_FALSE(GeneratorRan());
}

TEST_F(PrintIDFChartTest, CreatesTheOutputFolderAndRunsTheGeneratorInTheToolFolder) {
  // The output folder does not exist yet, so success shows that the call made it. The quotes keep
  // the file name with a space together as one argument.
  EXPECT_EQ(Print(WriteOutput() + L" /S \"my settings.ini\" /N 3"), BRIDGE_OK);
  EXPECT_EQ(testkit::ReadFileText(output_), testkit::kFakeGenChartText);
  // Run in the tool folder (its record is there), with the option string as its arguments.
  std::vector<std::string> expected = {tools_ + "/chartgen", "--write=" + output_, "/S", "my settings.ini", "/N", "3"};
  EXPECT_EQ(testkit::FakeGenArguments(tools_), expected);
}

TEST_F(PrintIDFChartTest, OptionStringReachesTheGeneratorByTheQuotingRules) {
  // Two backslashes before a quote give one backslash, and the quote closes the argument. Three
  // give one backslash and a literal quote. A doubled quote inside quotes gives one quote, so the
  // three after y are a literal quote and the closing one. Backslashes not followed by a quote
  // stay as they are.
  EXPECT_EQ(Print(WriteOutput() + LR"( "C:\out dir\\" a\\\"b "x ""y""" caf)" L"\u00e9"), BRIDGE_OK);
  std::vector<std::string> args = testkit::FakeGenArguments(tools_);
  std::vector<std::string> expected = {tools_ + "/chartgen", "--write=" + output_, "C:\\out dir\\", "a\\\"b",
                                       "x \"y\"", "caf\xC3\xA9"};
  EXPECT_EQ(args, expected);
}

TEST_F(PrintIDFChartTest, GeneratorChoice) {
  // chartgen is preferred when both programs are there, and patchgen is used only in its absence.
  struct Case { bool chartgen, patchgen; const char* started; } cases[] = {
      {true, true, "chartgen"}, {false, true, "patchgen"}, {true, false, "chartgen"}, {false, false, nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new folder for each case keeps links and run records of one case out of the next.
    testkit::TempDir dir;
    std::string tools = bridgetest::MakeToolFolder(dir, c.chartgen, c.patchgen);
    int result = Print(WriteOutput(), L"", tools);
    std::vector<std::string> args = testkit::FakeGenArguments(tools);
    if (c.started == nullptr) {
      EXPECT_EQ(result, BRIDGE_ERR_NO_GENERATOR) << n;
      EXPECT_TRUE(args.empty()) << n;
    } else {
      EXPECT_EQ(result, BRIDGE_OK) << n;
      ASSERT_FALSE(args.empty()) << n;
      EXPECT_EQ(args[0], tools + "/" + c.started) << n;
    }
    ++n;
  }
}

TEST_F(PrintIDFChartTest, GeneratorExitCodeIsReturnedAndNothingPrinted) {
  // A document name is passed on purpose: without one no print would be tried, and the test could
  // not show that a failed generator prevents it.
  for (int code : {-1, -2, -3, -99, 1, 100}) {
    // Were a print tried, the missing server would turn the result into BRIDGE_ERR_SPOOLER.
    EXPECT_EQ(Print(WriteOutput() + L" --exit=" + std::to_wstring(code), L"IDF chart"), code);
  }
}

TEST_F(PrintIDFChartTest, GeneratorMustEndWithZeroAndWriteTheOutputInThisRun) {
  // The generator ends with 0 here but gets no --write option, so the missing file alone decides
  // the result.
  EXPECT_EQ(Print(L"/S x.ini"), BRIDGE_ERR_NO_OUTPUT);
  // A chart left by an earlier run does not count as this run's output.
  fs::create_directories(fs::path(output_).parent_path());
  { std::ofstream(output_) << "stale chart"; }
  EXPECT_EQ(Print(L"/S x.ini"), BRIDGE_ERR_NO_OUTPUT);
  // The old chart must be deleted before the run, because the check afterwards asks only whether a
  // file is there.
  EXPECT_FALSE(fs::exists(output_));
  // A generator ended by a signal has no exit code to hand back, so it gets a code of its own.
  EXPECT_EQ(Print(L"--kill " + WriteOutput()), BRIDGE_ERR_EXIT_CODE);
}

TEST_F(PrintIDFChartTest, CommandLineLongerThanTheLimitIsRefusedNotCut) {
  // '"' + program + '" ' + options, at most 2048 characters.
  const size_t room = 2048 - 3 - (tools_ + "/chartgen").size();
  std::wstring options = WriteOutput() + L" ";
  // Pads the command line to exactly 2048 characters. The temporary path must be short enough for
  // room to exceed the text already in options, or the unsigned difference would wrap.
  options += std::wstring(room - options.size(), L'x');
  EXPECT_EQ(Print(options), BRIDGE_OK);
  // Removes the record of the accepted run, so that GeneratorRan below speaks for the refused one.
  fs::remove(tools_ + "/" + testkit::kFakeGenRunFile);
  EXPECT_EQ(Print(options + L"x"), BRIDGE_ERR_ARGUMENT);
  EXPECT_FALSE(GeneratorRan());
  // Characters are counted, not bytes: a two-byte character at the end still fits.
  options.back() = L'\u00e9';
  // The line is now 2049 bytes in UTF-8 but still 2048 characters.
  EXPECT_EQ(Print(options), BRIDGE_OK);
}

TEST_F(PrintIDFChartTest, OutputPathThatCannotBeUsed) {
  std::string file = temp_.Write("plain", "x");
  fs::create_directories(temp_.File("folder/chart.prn"));
  struct Case { std::string output; int expected; } cases[] = {
      {"charts/chart.prn", BRIDGE_ERR_FOLDER},   // relative: the generator runs elsewhere
      {"chart.prn", BRIDGE_ERR_FOLDER},
      {file + "/sub/chart.prn", BRIDGE_ERR_FOLDER},
      {temp_.File("folder/chart.prn"), BRIDGE_ERR_FOLDER}, // a folder stands where the chart goes
      {"/" + std::string(258, 'a') + "/c", BRIDGE_ERR_ARGUMENT}, // longer than 259 characters
  };
  for (const Case& c : cases) {
    // Print and WriteOutput both read output_, so the option and the output argument name the same
    // path.
    output_ = c.output;
    EXPECT_EQ(Print(WriteOutput()), c.expected) << c.output;
  }
  EXPECT_FALSE(GeneratorRan());
}

TEST_F(PrintIDFChartTest, WithADocumentNameTheChartIsSent) {
  // Reaching the spooler error means that the generator succeeded and its chart was found; the
  // chart stays on disk after the failed send.
  EXPECT_EQ(Print(WriteOutput(), L"IDF chart"), BRIDGE_ERR_SPOOLER);
  EXPECT_TRUE(fs::exists(output_));
}

TEST_F(PrintIDFChartTest, SendFileToPrinterArguments) {
  const std::wstring path = Wide(temp_.Write("chart.prn", "data"));
  EXPECT_EQ(bridge_.send(nullptr, path.c_str(), L"doc"), BRIDGE_ERR_ARGUMENT);
  EXPECT_EQ(bridge_.send(L"", path.c_str(), L"doc"), BRIDGE_ERR_ARGUMENT);
  EXPECT_EQ(bridge_.send(L"plotter", nullptr, L"doc"), BRIDGE_ERR_ARGUMENT);
  EXPECT_EQ(bridge_.send(L"plotter", L"", L"doc"), BRIDGE_ERR_ARGUMENT);
  EXPECT_EQ(bridge_.send(L"plotter", path.c_str(), nullptr), BRIDGE_ERR_ARGUMENT);
  EXPECT_EQ(bridge_.send(L"plotter", path.c_str(), L""), BRIDGE_ERR_ARGUMENT);
  // With all three arguments valid the result changes to the spooler code, so the refusals above
  // come from the arguments and not from the missing server.
  EXPECT_EQ(bridge_.send(L"plotter", path.c_str(), L"doc"), BRIDGE_ERR_SPOOLER); // no server
}

} // namespace
