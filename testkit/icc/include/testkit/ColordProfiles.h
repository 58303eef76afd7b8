#pragma once
// Debian's colord profiles for the ICC tests. ctest hands the folder the build was configured
// with in TROV_ICC_TESTDATA, so that test objects do not hold a path of the clone they were built in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace testkit::icc {

// Empty when no folder was configured.
inline std::filesystem::path ColordProfileFolder() {
  const char* folder = std::getenv("TROV_ICC_TESTDATA");
  return folder != nullptr ? std::filesystem::path(folder) : std::filesystem::path();
}

// Whether the profiles are there. A test without them is skipped when no folder was configured,
// and fails when the configured folder is empty. Call as `if (!HaveColordProfiles()) return;`.
inline bool HaveColordProfiles() {
  const std::filesystem::path folder = ColordProfileFolder();
  std::error_code ec;
  if (!folder.empty() && std::filesystem::is_directory(folder, ec) && !std::filesystem::is_empty(folder, ec))
    return true;
  const std::string why = "no profiles in " + folder.string() +
                          ": run scripts/test.sh, which fetches Debian's colord profiles into .testdata/icc";
  if (folder.empty())
    [&] { GTEST_SKIP() << why; }();
  else
    ADD_FAILURE() << why;
  return false;
}

// A profile's bytes, empty when it cannot be read.
inline std::vector<uint8_t> ReadColordProfile(const std::string& name) {
  std::ifstream file(ColordProfileFolder() / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace testkit::icc
