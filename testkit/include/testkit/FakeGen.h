#pragma once
// Reading back what the stand-in generator program (testkit/fakegen) recorded in the folder it
// ran in.
#include <sstream>
#include <string>
#include <vector>

#include "testkit/TempDir.h"

namespace testkit {

constexpr const char* kFakeGenRunFile = "fakegen-run.txt";
constexpr const char* kFakeGenFdsFile = "fakegen-fds.txt";
// What "--write=PATH" writes.
constexpr const char* kFakeGenChartText = "FAKEGEN CHART DATA\n";

// argv of the last run in the folder, argv[0] first; empty when it did not run there.
inline std::vector<std::string> FakeGenArguments(const std::string& folder) {
  std::string text = ReadFileText(folder + "/" + kFakeGenRunFile);
  std::vector<std::string> args;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') {
      args.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return args;
}

// The descriptors that were open in the last run in the folder.
inline std::vector<int> FakeGenDescriptors(const std::string& folder) {
  std::istringstream in(ReadFileText(folder + "/" + kFakeGenFdsFile));
  std::vector<int> fds;
  for (int fd = 0; in >> fd;) fds.push_back(fd);
  return fds;
}

} // namespace testkit
