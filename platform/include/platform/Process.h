#pragma once
// Running a program to its end, without a shell.
//
// Contract:
// - RunProgram() starts the program file with argv[0] = program and the given arguments, the
//   caller's environment, the current folder set to currentFolder, and every descriptor of the
//   caller that is not close-on-exec; it then waits for the program without a time limit.
//   A relative program path is taken from the caller's current folder, not from currentFolder.
// - The result tells whether the program could be started, whether the wait worked, and whether
//   the program ended with an exit status (not by a signal). The 8-bit exit status is read back
//   as a signed value, so a program that ends with exit(-1) gives -1 and exit(200) gives -56.
// - ResolveProgramPath() maps a program name written for Windows to the file beside it: a
//   trailing ".exe" (any case) is dropped and "\\" separators are read as "/".
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class ProcessStatus {
  Exited,     // exitCode holds the program's exit status
  NotStarted, // the program file or the folder could not be used
  WaitFailed, // the program was started but waiting for it failed
  NoExitCode, // the program was ended by a signal
};

struct ProcessOutcome {
  ProcessStatus status = ProcessStatus::NotStarted;
  int exitCode = 0;
};

ProcessOutcome RunProgram(std::string_view program, const std::vector<std::string>& arguments,
                          std::string_view currentFolder);

std::string ResolveProgramPath(std::string_view configured);

} // namespace platform
