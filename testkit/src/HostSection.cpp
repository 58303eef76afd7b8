#include "testkit/HostSection.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

namespace testkit {

HostSection::HostSection(const std::string& name, size_t size) : name_("/" + name), size_(size) {
  const int fd = shm_open(name_.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
  EXPECT_GE(fd, 0) << name_;
  if (fd < 0) return;
  EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
  close(fd);
}

HostSection::~HostSection() { shm_unlink(name_.c_str()); }

std::vector<uint8_t> HostSection::Bytes() const {
  const int fd = shm_open(name_.c_str(), O_RDONLY, 0);
  if (fd < 0) return {};
  std::vector<uint8_t> bytes(size_);
  void* view = mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd, 0);
  if (view != MAP_FAILED) {
    std::memcpy(bytes.data(), view, size_);
    munmap(view, size_);
  } else {
    bytes.clear();
  }
  close(fd);
  return bytes;
}

} // namespace testkit
