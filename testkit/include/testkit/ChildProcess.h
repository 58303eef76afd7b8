#pragma once
// A program run as a child process under resource limits, which the test can signal while it
// runs: a full disk is a file-size limit (with SIGXFSZ ignored, so that writes fail with EFBIG
// as they do with ENOSPC), scarce memory an address-space limit.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

struct ChildLimits {
  uint64_t fileSizeBytes = 0;     // 0: no limit
  uint64_t addressSpaceBytes = 0; // 0: no limit
};

struct ChildOutcome {
  bool exited = false; // else ended by signal (or not started: both false, signal 0)
  int exitCode = 0;    // the 8-bit status read back as signed, as platform::RunProgram does
  int signal = 0;
  bool timedOut = false; // WaitAtMost() ended it (SIGKILL) at its limit
};

class ChildProcess {
public:
  ChildProcess() = default;
  // Ends a child still running (SIGKILL) and waits for it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts program in folder with stdout and stderr going to outputPath (created or truncated).
  bool Start(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
             const std::string& outputPath, ChildLimits limits = {});
  bool Signal(int signal) const;
  ChildOutcome Wait();
  // Waits as Wait() does, but a child still running after the limit is ended (SIGKILL): a test of
  // something that once hung fails instead of hanging with it.
  ChildOutcome WaitAtMost(std::chrono::milliseconds limit);

private:
  ChildOutcome Reap(int waitOptions);

  pid_t pid_ = -1;
};

} // namespace testkit
