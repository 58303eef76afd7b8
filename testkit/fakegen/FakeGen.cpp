// Stand-in for the chart generator in process and bridge tests.
//
// Every run writes two files into the current folder: "fakegen-run.txt" holds argv, each entry
// followed by a NUL; "fakegen-fds.txt" lists the open descriptors, one number per line. Then the
// program does what its own arguments ask; any other argument is ignored:
//   --write=PATH   write the fixed chart text to PATH
//   --exit=N       end with exit(N) (default 0)
//   --kill         end by SIGKILL
#include <dirent.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char kChartText[] = "FAKEGEN CHART DATA\n";

std::vector<int> OpenDescriptors() {
  std::vector<int> fds;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return fds;
  const int own = dirfd(dir);
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    int fd = std::atoi(entry->d_name);
    if (fd != own) fds.push_back(fd);
  }
  closedir(dir);
  return fds;
}

bool WriteFile(const char* path, const std::string& content) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
  std::vector<int> fds = OpenDescriptors();
  std::string fdList;
  for (int fd : fds) fdList += std::to_string(fd) + "\n";
  std::string run;
  for (int i = 0; i < argc; ++i) {
    run += argv[i];
    run.push_back('\0');
  }
  if (!WriteFile("fakegen-run.txt", run) || !WriteFile("fakegen-fds.txt", fdList)) return 120;

  int exitCode = 0;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strncmp(arg, "--write=", 8) == 0) {
      if (!WriteFile(arg + 8, kChartText)) return 121;
    } else if (std::strncmp(arg, "--exit=", 7) == 0) {
      exitCode = std::atoi(arg + 7);
    } else if (std::strcmp(arg, "--kill") == 0) {
      raise(SIGKILL);
    }
  }
  return exitCode;
}
