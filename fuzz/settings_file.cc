// The settings reader on arbitrary file contents: every lookup must end without a fault.
// The reader takes a path, so each input is written to a file first: a memory file, named by its
// /proc descriptor path, since rewriting a disk file per input costs the kernel a flush of it
// (most of the harness's time).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "IniFile.h"

namespace {

struct MemoryFile {
  int fd = memfd_create("fuzz-settings", 0);
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  ~MemoryFile() {
    if (fd >= 0) close(fd);
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const MemoryFile file;
  if (file.fd < 0) std::abort();
  if (ftruncate(file.fd, 0) != 0 || (size > 0 && pwrite(file.fd, data, size, 0) != static_cast<ssize_t>(size)))
    std::abort();
  const char* path = file.path.c_str();
  char value[260];
  pipeline::GetIniString(path, "HT_ThreadNum", value, sizeof value);
  pipeline::GetIniInt(path, "LogLevel", 0);
  pipeline::GetIniPath(path, "", "PM", value);
  pipeline::ResolveIniPathValue("C:\\a\\b\\bandpipe.ini", std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
