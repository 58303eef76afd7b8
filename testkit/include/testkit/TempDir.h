#pragma once
// A fresh folder per test, removed with everything in it afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(std::string_view name) const;
  // Writes a file below the folder (parents created) and gives its full path.
  std::string Write(std::string_view name, std::string_view content) const;
  std::string Write(std::string_view name, const std::vector<uint8_t>& content) const;

private:
  std::string path_;
};

std::vector<uint8_t> ReadFileBytes(const std::string& path);
std::string ReadFileText(const std::string& path);

// A GoogleTest fixture owning one TempDir.
class TempDirTest : public ::testing::Test {
protected:
  TempDir temp_;
};

} // namespace testkit
