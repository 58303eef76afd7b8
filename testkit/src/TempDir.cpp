#include "testkit/TempDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace testkit {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "trovtest-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string TempDir::File(std::string_view name) const { return (fs::path(path_) / name).string(); }

std::string TempDir::Write(std::string_view name, std::string_view content) const {
  fs::path full = fs::path(path_) / name;
  fs::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + full.string());
  return full.string();
}

std::string TempDir::Write(std::string_view name, const std::vector<uint8_t>& content) const {
  return Write(name, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

namespace {

// The whole file (nothing when it cannot be opened), read in blocks of the file's size: printed
// pages run to megabytes, and a stream iterator's character-at-a-time code may be the one copy a
// test program's unoptimised build keeps.
template <class Bytes>
Bytes ReadWhole(const std::string& path) {
  constexpr size_t kBlock = 64 * 1024;
  Bytes bytes;
  std::ifstream in(path, std::ios::binary);
  if (!in) return bytes;
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  if (end < 0) {
    in.clear(); // not seekable: read from where it stands, the start
  } else {
    in.seekg(0, std::ios::beg);
  }
  size_t block = end > 0 ? static_cast<size_t>(end) + 1 : kBlock; // one read that meets the end
  for (;;) {
    const size_t at = bytes.size();
    bytes.resize(at + block);
    in.read(reinterpret_cast<char*>(bytes.data() + at), static_cast<std::streamsize>(block));
    bytes.resize(at + static_cast<size_t>(in.gcount()));
    if (!in) break;
    block = kBlock;
  }
  return bytes;
}

} // namespace

std::vector<uint8_t> ReadFileBytes(const std::string& path) { return ReadWhole<std::vector<uint8_t>>(path); }

std::string ReadFileText(const std::string& path) { return ReadWhole<std::string>(path); }

void OverwriteKeepingTimes(const std::string& path, const std::vector<uint8_t>& content) {
  struct stat before {};
  if (stat(path.c_str(), &before) != 0 || static_cast<size_t>(before.st_size) != content.size())
    throw std::runtime_error("not a file of that size: " + path);
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  const bool written = pwrite(fd, content.data(), content.size(), 0) == static_cast<ssize_t>(content.size());
  const bool closed = close(fd) == 0;
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  if (!written || !closed || utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
    throw std::runtime_error("cannot rewrite " + path);
}

} // namespace testkit
