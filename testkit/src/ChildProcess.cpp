#include "testkit/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace testkit {

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    Wait();
  }
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder, const std::string& outputPath, ChildLimits limits) {
  if (pid_ > 0) return false;
  // Everything the child needs is made before fork: after it, only async-signal-safe calls.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // rlim_t is 32 bits wide in the 32-bit tree: a limit past it is no limit.
  const auto limitOf = [](uint64_t bytes) {
    return bytes > static_cast<uint64_t>(RLIM_INFINITY) ? RLIM_INFINITY : static_cast<rlim_t>(bytes);
  };
  const rlimit size{limitOf(limits.fileSizeBytes), limitOf(limits.fileSizeBytes)};
  const rlimit space{limitOf(limits.addressSpaceBytes), limitOf(limits.addressSpaceBytes)};
  const int output = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (output < 0) return false;
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::dup2(output, 1) < 0 || ::dup2(output, 2) < 0 || ::chdir(folder.c_str()) != 0) ::_exit(127);
    if (limits.fileSizeBytes != 0) {
      if (::setrlimit(RLIMIT_FSIZE, &size) != 0) ::_exit(127);
      ::signal(SIGXFSZ, SIG_IGN);
    }
    if (limits.addressSpaceBytes != 0) {
      if (::setrlimit(RLIMIT_AS, &space) != 0) ::_exit(127);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(output);
  if (pid < 0) return false;
  pid_ = pid;
  return true;
}

bool ChildProcess::Signal(int signal) const { return pid_ > 0 && ::kill(pid_, signal) == 0; }

ChildOutcome ChildProcess::Wait() { return Reap(0); }

ChildOutcome ChildProcess::WaitAtMost(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
    const ChildOutcome outcome = Reap(WNOHANG);
    if (pid_ <= 0) return outcome;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (pid_ <= 0) return {};
  ::kill(pid_, SIGKILL);
  ChildOutcome outcome = Reap(0);
  outcome.timedOut = true;
  return outcome;
}

ChildOutcome ChildProcess::Reap(int options) {
  ChildOutcome outcome;
  if (pid_ <= 0) return outcome;
  int status = 0;
  pid_t done = 0;
  do {
    done = ::waitpid(pid_, &status, options);
  } while (done < 0 && errno == EINTR);
  if (done == 0) return outcome; // still running (WNOHANG)
  pid_ = -1;
  if (done < 0) return outcome;
  if (WIFEXITED(status)) {
    outcome.exited = true;
    outcome.exitCode = static_cast<signed char>(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
  }
  return outcome;
}

} // namespace testkit
