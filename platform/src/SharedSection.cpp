#include "platform/SharedSection.h"

#include <fcntl.h>
#include <sys/mman.h> // shm_open
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <utility>

namespace platform {

SharedSection::~SharedSection() { Close(); }

std::string SharedSection::ObjectName(std::string_view name) {
  for (std::string_view prefix : {std::string_view("Local\\"), std::string_view("Global\\")}) {
    if (name.substr(0, prefix.size()) == prefix) {
      name.remove_prefix(prefix.size());
      break;
    }
  }
  if (name.empty() || name.find_first_of("\\/") != std::string_view::npos) return "";
  if (name.find('\0') != std::string_view::npos) return "";
  return "/" + std::string(name);
}

bool SharedSection::Open(std::string_view name) {
  if (IsOpen()) return false;
  const std::string object = ObjectName(name);
  if (object.empty()) return false;
  fd_ = shm_open(object.c_str(), O_RDWR, 0);
  return fd_ >= 0;
}

void SharedSection::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

int64_t SharedSection::Size() const {
  struct stat status {};
  if (fd_ < 0 || fstat(fd_, &status) != 0) return -1;
  return status.st_size;
}

bool SharedSection::WriteAt(uint64_t offset, const void* data, uint64_t size) const {
  const int64_t sectionSize = Size();
  if (sectionSize < 0 || offset > static_cast<uint64_t>(sectionSize) || size > static_cast<uint64_t>(sectionSize) - offset) {
    return false;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t done = pwrite(fd_, bytes, static_cast<size_t>(std::min<uint64_t>(size, SSIZE_MAX)), static_cast<off_t>(offset));
    if (done <= 0) return false;
    bytes += done;
    offset += static_cast<uint64_t>(done);
    size -= static_cast<uint64_t>(done);
  }
  return true;
}

} // namespace platform
