#include "InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileSystem.h"

namespace chartbridge {

CInputFile::~CInputFile() { Close(); }

bool CInputFile::Open(const std::string& path) {
  Close();
  // Non-blocking only for the open itself, so that a FIFO in place of the file cannot stall us.
  int fd = ::open(platform::NormalizeSeparators(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  size_ = static_cast<int64_t>(st.st_size);
  return true;
}

void CInputFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

int64_t CInputFile::Read(uint8_t* buffer, size_t size) {
  if (fd_ < 0) return -1;
  ssize_t n = 0;
  do {
    n = ::read(fd_, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -1 : static_cast<int64_t>(n);
}

} // namespace chartbridge
