// The mode-table and settings readers on arbitrary file contents: every read must end without a
// fault, whatever the lines hold.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "ModeTable.h"
#include "SettingsFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The readers report every bad line; the fuzzer needs none of it.
  return std::freopen("/dev/null", "w", stdout) != nullptr ? 0 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A file in memory when the system has such a folder: the readers open it many times a run.
  static const std::string path = [] {
    for (std::string pattern : {"/dev/shm/fuzz-modes-XXXXXX", "/tmp/fuzz-modes-XXXXXX"}) {
      const int fd = mkstemp(pattern.data());
      if (fd < 0) continue;
      close(fd);
      return pattern;
    }
    return std::string("/tmp/fuzz-modes");
  }();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  chartgen::ModeRecord record;
  const int32_t mode = size > 0 ? static_cast<int8_t>(data[0]) : 0;
  chartgen::ReadModeTable(path.c_str(), mode, record);
  chartgen::ParseModeLine(std::string_view(reinterpret_cast<const char*>(data), size), record);
  chartgen::IniInfo ini;
  chartgen::ReadSettings(path.c_str(), ini);
  return 0;
}
