// The settings reader on arbitrary file contents: every lookup must end without a fault.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    char pattern[] = "/tmp/fuzz-settings-XXXXXX";
    int fd = mkstemp(pattern);
    if (fd >= 0) close(fd);
    return std::string(pattern);
  }();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  char value[260];
  pipeline::GetIniString(path.c_str(), "HT_ThreadNum", value, sizeof value);
  pipeline::GetIniInt(path.c_str(), "LogLevel", 0);
  pipeline::GetIniPath(path.c_str(), "", "PM", value);
  pipeline::ResolveIniPathValue("C:\\a\\b\\bandpipe.ini", std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
