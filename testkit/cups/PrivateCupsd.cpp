#include "testkit/PrivateCupsd.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Clock.h"

namespace testkit {

namespace fs = std::filesystem;

namespace {

constexpr int64_t kWaitLimit100ns = 30LL * 10'000'000; // a guard against hanging, not a timing
constexpr uint32_t kPollMs = 20;

bool IsExecutable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// The folder holding cupsd's own helper programs (daemon/cups-exec runs every backend).
std::string SystemServerBin() {
  for (const char* folder : {"/usr/lib/cups", "/usr/libexec/cups", "/usr/local/lib/cups"}) {
    if (IsExecutable(std::string(folder) + "/daemon/cups-exec")) return folder;
  }
  return {};
}

bool WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

// Asks the server about one printer over its own connection.
bool ServerKnowsPrinter(const std::string& socket, const char* printer) {
  http_t* http = httpConnect2(socket.c_str(), ippPort(), nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1,
                              1000, nullptr);
  if (http == nullptr) return false;
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", printer);
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ipp_t* response = cupsDoRequest(http, request, "/");
  bool known = response != nullptr && ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING;
  ippDelete(response);
  httpClose(http);
  return known;
}

bool FinalState(int state) {
  return state == IPP_JSTATE_STOPPED || state == IPP_JSTATE_CANCELED ||
         state == IPP_JSTATE_ABORTED || state == IPP_JSTATE_COMPLETED;
}

} // namespace

std::string PrivateCupsd::FindCupsd() {
  for (const char* path : {"/usr/sbin/cupsd", "/usr/local/sbin/cupsd", "/sbin/cupsd"}) {
    if (IsExecutable(path)) return path;
  }
  if (const char* searchPath = std::getenv("PATH")) {
    std::stringstream folders(searchPath);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
      if (!folder.empty() && IsExecutable(folder + "/cupsd")) return folder + "/cupsd";
    }
  }
  return {};
}

PrivateCupsd::~PrivateCupsd() { Stop(); }

bool PrivateCupsd::WriteConfiguration(std::string& error) const {
  const fs::path root(dir_.Path());
  std::string serverBin = SystemServerBin();
  if (serverBin.empty()) {
    error = "cupsd is installed but its helper folder (daemon/cups-exec) was not found";
    return false;
  }
  std::error_code ec;
  for (const char* sub : {"etc", "bin/backend", "spool/tmp", "state", "cache", "log", "jobs"}) {
    fs::create_directories(root / sub, ec);
  }
  fs::create_directory_symlink(fs::path(serverBin) / "daemon", root / "bin/daemon", ec);
  fs::create_directory_symlink(fs::path(serverBin) / "filter", root / "bin/filter", ec);
  // Backends owned by root with mode 0700 run as root, so the copy reaches our private folder.
  fs::copy_file(TESTKIT_CUPS_BACKEND, root / "bin/backend/trovcopy", ec);
  fs::permissions(root / "bin/backend/trovcopy", fs::perms::owner_all, ec);
  if (ec) {
    error = "cannot set up the CUPS folders: " + ec.message();
    return false;
  }

  const std::string r = root.string();
  std::string cupsd =
      "LogLevel warn\n"
      "Listen " + socket_ + "\n"
      "Browsing No\n"
      "WebInterface No\n"
      "DefaultAuthType None\n"
      "<Policy default>\n"
      "  <Limit All>\n"
      "    Order deny,allow\n"
      "  </Limit>\n"
      "</Policy>\n";
  std::string files =
      "ServerRoot " + r + "/etc\n"
      "ServerBin " + r + "/bin\n"
      "RequestRoot " + r + "/spool\n"
      "TempDir " + r + "/spool/tmp\n"
      "StateDir " + r + "/state\n"
      "CacheDir " + r + "/cache\n"
      "AccessLog " + r + "/log/access_log\n"
      "ErrorLog " + r + "/log/error_log\n"
      "PageLog " + r + "/log/page_log\n"
      "Printcap " + r + "/printcap\n";
  // No driver file: a raw queue hands every job to the backend unchanged.
  // Appended piece by piece: GCC 12 takes a chain of string + literal for an overflow.
  std::string printers = "<Printer ";
  printers.append(kPrinter)
      .append(">\nDeviceURI trovcopy:")
      .append(r)
      .append("/jobs\n"
              "State Idle\n"
              "Accepting Yes\n"
              "Shared No\n"
              "</Printer>\n");
  if (!WriteText(root / "etc/cupsd.conf", cupsd) || !WriteText(root / "etc/cups-files.conf", files) ||
      !WriteText(root / "etc/printers.conf", printers)) {
    error = "cannot write the CUPS configuration";
    return false;
  }
  return true;
}

bool PrivateCupsd::Start(std::string& error) {
  if (pid_ > 0) return true;
  std::string program = FindCupsd();
  if (program.empty()) {
    error = "cupsd is not installed";
    return false;
  }
  socket_ = dir_.File("cups.sock");
  if (!WriteConfiguration(error)) return false;

  // A system security profile for cupsd (AppArmor) is tied to its installed path and would keep
  // it from running our backend; a private copy of the program is not confined by it.
  const std::string copy = dir_.File("cupsd");
  std::error_code ec;
  fs::copy_file(program, copy, ec);
  fs::permissions(copy, fs::perms::owner_all, ec);

  const std::string conf = dir_.File("etc/cupsd.conf");
  const std::string files = dir_.File("etc/cups-files.conf");
  const std::string log = dir_.File("log/stdout");
  int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (logFd < 0) {
    error = "cannot create " + log;
    return false;
  }
  const pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) {
    // The server must not outlive a test program that crashes.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    ::dup2(logFd, STDOUT_FILENO);
    ::dup2(logFd, STDERR_FILENO);
    const char* argv[] = {program.c_str(), "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
    ::execv(copy.c_str(), const_cast<char* const*>(argv));
    ::execv(program.c_str(), const_cast<char* const*>(argv)); // the temporary folder may not allow it
    ::_exit(127);
  }
  ::close(logFd);
  if (pid < 0) {
    error = "cannot start cupsd";
    return false;
  }
  pid_ = pid;

  ::setenv("CUPS_SERVER", socket_.c_str(), 1);
  cupsSetServer(socket_.c_str());
  if (!WaitUntilReady(error)) {
    error += "\n" + Log();
    Stop();
    return false;
  }
  return true;
}

bool PrivateCupsd::WaitUntilReady(std::string& error) {
  const int64_t deadline = platform::Now100ns() + kWaitLimit100ns;
  while (platform::Now100ns() < deadline) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error = "cupsd ended while starting";
      return false;
    }
    if (ServerKnowsPrinter(socket_, kPrinter)) return true;
    platform::SleepMs(kPollMs);
  }
  error = "cupsd did not answer within the wait limit";
  return false;
}

void PrivateCupsd::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const int64_t deadline = platform::Now100ns() + kWaitLimit100ns;
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (platform::Now100ns() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    platform::SleepMs(kPollMs);
  }
  pid_ = -1;
  cupsSetServer(nullptr);
  ::unsetenv("CUPS_SERVER");
}

std::vector<CupsJob> PrivateCupsd::Jobs() const {
  std::vector<CupsJob> out;
  http_t* http = httpConnect2(socket_.c_str(), ippPort(), nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1,
                              5000, nullptr);
  if (http == nullptr) return out;
  cups_job_t* jobs = nullptr;
  int count = cupsGetJobs2(http, &jobs, kPrinter, 0, CUPS_WHICHJOBS_ALL);
  for (int i = 0; i < count; ++i) {
    out.push_back({jobs[i].id, jobs[i].title != nullptr ? jobs[i].title : "", static_cast<int>(jobs[i].state)});
  }
  cupsFreeJobs(count, jobs);
  httpClose(http);
  std::sort(out.begin(), out.end(), [](const CupsJob& a, const CupsJob& b) { return a.id < b.id; });
  return out;
}

CupsJob PrivateCupsd::WaitForJob(int id) const {
  const int64_t deadline = platform::Now100ns() + kWaitLimit100ns;
  while (platform::Now100ns() < deadline) {
    for (const CupsJob& job : Jobs()) {
      if (job.id == id && FinalState(job.state)) return job;
    }
    platform::SleepMs(kPollMs);
  }
  return {};
}

bool PrivateCupsd::PrintedData(int jobId, std::string& data, std::string& title) const {
  const std::string base = dir_.File("jobs/" + std::to_string(jobId));
  if (!fs::is_regular_file(base + ".data")) return false;
  data = ReadFileText(base + ".data");
  title = ReadFileText(base + ".title");
  return true;
}

std::string PrivateCupsd::Log() const {
  return ReadFileText(dir_.File("log/stdout")) + ReadFileText(dir_.File("log/error_log"));
}

} // namespace testkit
