#include "platform/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/FileSystem.h"

namespace platform {

namespace {

class Descriptor {
public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

private:
  int fd_;
};

// Reads into any byte container of char-sized elements.
template <typename Buffer>
ReadFileResult ReadInto(std::string_view path, uint64_t maxBytes, Buffer& out) {
  out.clear();
  if (path.empty()) return ReadFileResult::kCannotOpen;
  const Descriptor file(OpenRegularFile(path, O_RDONLY));
  if (file.Get() < 0) return ReadFileResult::kCannotOpen;
  struct stat st{};
  if (::fstat(file.Get(), &st) != 0) return ReadFileResult::kCannotOpen;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size > maxBytes) return ReadFileResult::kTooLarge;
  try {
    out.resize(static_cast<size_t>(size));
    size_t done = 0;
    for (;;) {
      // One byte past the bound tells a file that grew too large from one that ends there.
      if (done == out.size()) {
        if (done > maxBytes) break;
        const uint64_t grown = done + uint64_t{done < 4096 ? 4096 : done};
        out.resize(static_cast<size_t>(grown - 1 < maxBytes ? grown : maxBytes + 1));
      }
      const ssize_t n = ::read(file.Get(), out.data() + done, out.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        out.clear();
        return ReadFileResult::kReadFailed;
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    out.resize(done);
  } catch (const std::bad_alloc&) {
    out.clear();
    return ReadFileResult::kTooLarge;
  }
  if (out.size() > maxBytes) {
    out.clear();
    return ReadFileResult::kTooLarge;
  }
  return ReadFileResult::kOk;
}

} // namespace

ReadFileResult ReadWholeFile(std::string_view path, uint64_t maxBytes, std::vector<uint8_t>& bytes) {
  return ReadInto(path, maxBytes, bytes);
}

ReadFileResult ReadWholeText(std::string_view path, uint64_t maxBytes, std::string& text) {
  return ReadInto(path, maxBytes, text);
}

} // namespace platform
