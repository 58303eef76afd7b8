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
// Writes `content`, of the file's own size, over the file at `path` in place and gives the file
// back its access and modification times: of its stat fields only the change time can tell, and
// not on a file system whose clock ticks in whole seconds.
void OverwriteKeepingTimes(const std::string& path, const std::vector<uint8_t>& content);
std::string ReadFileText(const std::string& path);

// A GoogleTest fixture owning one TempDir.
class TempDirTest : public ::testing::Test {
protected:
  TempDir temp_;
};

} // namespace testkit
