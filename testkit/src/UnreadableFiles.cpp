#include "testkit/UnreadableFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace testkit {

std::vector<UnreadableFile> UnopenableFiles(const TempDir& dir) {
  std::vector<UnreadableFile> files;
  const std::string folder = dir.File("a-folder");
  std::filesystem::create_directory(folder);
  files.push_back({"a folder", folder});
  const std::string fifo = dir.File("a-fifo");
  EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  files.push_back({"a FIFO", fifo});
  files.push_back({"a device without end", "/dev/zero"});
  if (::geteuid() != 0) {
    const std::string closed = dir.Write("no-read", std::string_view("k=v\n"));
    EXPECT_EQ(::chmod(closed.c_str(), 0), 0);
    files.push_back({"a file without read permission", closed});
  }
  return files;
}

std::vector<UnreadableFile> UnreadableFiles(const TempDir& dir, uint64_t tooLargeBytes) {
  std::vector<UnreadableFile> files = UnopenableFiles(dir);
  const std::string large = dir.Write("too-large", std::string_view("k=v\n"));
  EXPECT_EQ(::truncate(large.c_str(), static_cast<off_t>(tooLargeBytes + 1)), 0);
  files.push_back({"a file over the bound", large});
  return files;
}

} // namespace testkit
