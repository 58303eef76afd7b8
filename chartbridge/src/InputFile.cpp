/*
 * Keeps one POSIX descriptor, with fd_ at -1 and size_ at 0 while nothing is open; fstat on the
 * opened descriptor sets the size once.
 */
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
  const int fd = platform::OpenRegularFile(path, O_RDONLY);
  if (fd < 0) return false;
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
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
  // A signal that arrives before any data gives EINTR, which is no read error, so the call is
  // repeated.
  do {
    n = ::read(fd_, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -1 : static_cast<int64_t>(n);
}

} // namespace chartbridge
