#include "platform/Process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/FileSystem.h"

extern char** environ;

namespace platform {

namespace {

class SpawnActions {
public:
  SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnActions() {
    if (ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;

  bool ChangeFolder(const std::string& folder) {
    return ok_ && posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str()) == 0;
  }
  const posix_spawn_file_actions_t* Get() const { return &actions_; }

private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

} // namespace

std::string ResolveProgramPath(std::string_view configured) {
  std::string path = NormalizeSeparators(configured);
  constexpr std::string_view kExe = ".exe";
  if (path.size() > kExe.size() &&
      EqualsIgnoreCase(std::string_view(path).substr(path.size() - kExe.size()), kExe)) {
    path.resize(path.size() - kExe.size());
  }
  return path;
}

ProcessOutcome RunProgram(std::string_view program, const std::vector<std::string>& arguments,
                          std::string_view currentFolder) {
  ProcessOutcome outcome;
  if (program.empty() || currentFolder.empty()) return outcome;

  // The child changes folder before exec, so a relative program path must be fixed first.
  std::error_code ec;
  std::string programPath = std::filesystem::absolute(NormalizeSeparators(program), ec).string();
  if (ec) return outcome;
  std::string folder = NormalizeSeparators(currentFolder);

  SpawnActions actions;
  if (!actions.ChangeFolder(folder)) return outcome;

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(programPath.data());
  std::vector<std::string> copies(arguments);
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  if (posix_spawn(&pid, programPath.c_str(), actions.Get(), nullptr, argv.data(), environ) != 0) {
    return outcome;
  }

  int status = 0;
  pid_t waited = 0;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid) {
    outcome.status = ProcessStatus::WaitFailed;
    return outcome;
  }
  if (!WIFEXITED(status)) {
    outcome.status = ProcessStatus::NoExitCode;
    return outcome;
  }
  outcome.status = ProcessStatus::Exited;
  outcome.exitCode = static_cast<int8_t>(static_cast<uint8_t>(WEXITSTATUS(status)));
  return outcome;
}

} // namespace platform
