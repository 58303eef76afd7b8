/*
 * Runs a helper program as a child process and compares the reported outcome with what the child
 * was told to do. The helper leaves a record of its arguments and open descriptors in the folder
 * it runs in, and the testkit readers fetch it from there after RunProgram returns. The outcomes
 * are kept apart by status: a normal exit, a program that never started, one ended by a signal and
 * a wait that failed. The last test covers only the mapping of Windows program names to paths.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "testkit/FakeGen.h"
#include "testkit/TempDir.h"

namespace {

using platform::ProcessStatus;
using testkit::TempDirTest;

const std::string kFakeGen = TESTKIT_FAKEGEN_PATH;

bool Contains(const std::vector<int>& fds, int fd) { return std::find(fds.begin(), fds.end(), fd) != fds.end(); }

TEST_F(TempDirTest, ExitStatusArrivesAsSignedValue) {
  // Only the low eight bits of an exit status reach the parent, and they are read as a signed
  // byte: -99 leaves as 157 and comes back as 157 - 256 = -99, while 200 comes back as -56. A
  // child's own 127 has to count as a normal exit.
  struct Case { int exitWith; int expected; } cases[] = {
      {0, 0}, {1, 1}, {42, 42}, {-1, -1}, {-2, -2}, {-3, -3}, {-99, -99}, {127, 127}, {200, -56},
  };
  for (const Case& c : cases) {
    platform::ProcessOutcome outcome =
        platform::RunProgram(kFakeGen, {"--exit=" + std::to_string(c.exitWith)}, temp_.Path());
    EXPECT_EQ(outcome.status, ProcessStatus::Exited) << c.exitWith;
    EXPECT_EQ(outcome.exitCode, c.expected) << c.exitWith;
  }
}

TEST_F(TempDirTest, RunsInTheFolderWithArgumentsUnchanged) {
  std::string folder = temp_.File("tools");
  std::filesystem::create_directory(folder);
  // A blank, an empty argument, quotes and a backslash would be altered or lost if the arguments
  // were joined into one line and split again.
  std::vector<std::string> args = {"a b", "", "\"q\"", "\\", "caf\xC3\xA9"};
  platform::ProcessOutcome outcome = platform::RunProgram(kFakeGen, args, folder);
  ASSERT_EQ(outcome.status, ProcessStatus::Exited);
  // The recorded list begins with the program path as argument zero.
  std::vector<std::string> expected = {kFakeGen};
  expected.insert(expected.end(), args.begin(), args.end());
  EXPECT_EQ(testkit::FakeGenArguments(folder), expected);
}

TEST_F(TempDirTest, RelativeProgramIsFoundFromTheCallersFolder) {
  std::filesystem::create_directory(temp_.File("tools"));
  std::filesystem::create_symlink(kFakeGen, temp_.File("tools/gen"));
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(temp_.Path());
  // The program path counts from the caller's folder although the child runs in "tools"; resolved
  // after the change of folder it would mean tools/tools/gen.
  platform::ProcessOutcome outcome = platform::RunProgram("tools/gen", {}, "tools");
  // The current folder belongs to the whole process, so it is put back before the checks and later
  // tests are not affected.
  std::filesystem::current_path(previous);
  EXPECT_EQ(outcome.status, ProcessStatus::Exited);
  EXPECT_EQ(testkit::FakeGenArguments(temp_.File("tools")).size(), 1u);
}

TEST_F(TempDirTest, ProgramThatCannotBeStarted) {
  std::string plain = temp_.Write("plain.txt", "not a program");
  // Each row spoils either the program or the folder, and both kinds of failure must give
  // NotStarted, not an exit code.
  struct Case { std::string program, folder; } cases[] = {
      {temp_.File("missing"), temp_.Path()},
      {plain, temp_.Path()},
      {kFakeGen, temp_.File("no-such-folder")},
      {"", temp_.Path()},
      {kFakeGen, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::RunProgram(c.program, {}, c.folder).status, ProcessStatus::NotStarted)
        << c.program << " in " << c.folder;
  }
}

TEST_F(TempDirTest, ProgramKilledBySignalHasNoExitCode) {
  EXPECT_EQ(platform::RunProgram(kFakeGen, {"--kill"}, temp_.Path()).status, ProcessStatus::NoExitCode);
}

// A host that ignores SIGCHLD gets its children reaped by the system: there is no status to read.
TEST_F(TempDirTest, WaitFailsWhenTheHostIgnoresChildStatus) {
  struct sigaction ignore{}, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGCHLD, &ignore, &previous);
  platform::ProcessOutcome outcome = platform::RunProgram(kFakeGen, {}, temp_.Path());
  ::sigaction(SIGCHLD, &previous, nullptr);
  // The former SIGCHLD handling is already restored here, so tests that follow in this process can
  // read a child's status again.
  EXPECT_EQ(outcome.status, ProcessStatus::WaitFailed);
}

TEST_F(TempDirTest, ChildInheritsOnlyDescriptorsWithoutCloseOnExec) {
  int inherited = ::open("/dev/null", O_RDONLY);
  int private_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(inherited, 0);
  ASSERT_GE(private_, 0);
  platform::ProcessOutcome outcome = platform::RunProgram(kFakeGen, {}, temp_.Path());
  ::close(inherited);
  ::close(private_);
  ASSERT_EQ(outcome.status, ProcessStatus::Exited);
  std::vector<int> fds = testkit::FakeGenDescriptors(temp_.Path());
  // An inherited descriptor keeps its number in the child, so the parent's numbers can be looked
  // up in the child's list even after the parent has closed them.
  EXPECT_TRUE(Contains(fds, inherited));
  EXPECT_FALSE(Contains(fds, private_));
}

// Only a final ".exe" in either case is dropped, so "tool.exe.bak" stays whole, and a bare ".exe"
// is kept because nothing would be left of the name.
TEST(ProgramPath, WindowsProgramNameMapsToTheFileBesideIt) {
  EXPECT_EQ(platform::ResolveProgramPath("/opt/trov/chartgen.exe"), "/opt/trov/chartgen");
  EXPECT_EQ(platform::ResolveProgramPath("C:\\trov\\PATCHGEN.EXE"), "C:/trov/PATCHGEN");
  EXPECT_EQ(platform::ResolveProgramPath("/opt/trov/chartgen"), "/opt/trov/chartgen");
  EXPECT_EQ(platform::ResolveProgramPath("/opt/trov/tool.exe.bak"), "/opt/trov/tool.exe.bak");
  EXPECT_EQ(platform::ResolveProgramPath(".exe"), ".exe");
}

} // namespace
