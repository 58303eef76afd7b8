#include "platform/SharedSection.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace platform {

SectionView::~SectionView() {
  if (data_ != nullptr) munmap(data_, length_);
}

SectionView::SectionView(SectionView&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), length_(std::exchange(other.length_, 0)) {}

SectionView& SectionView::operator=(SectionView&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) munmap(data_, length_);
    data_ = std::exchange(other.data_, nullptr);
    length_ = std::exchange(other.length_, 0);
  }
  return *this;
}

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

SectionView SharedSection::Map(uint64_t length) const {
  struct stat status {};
  if (fd_ < 0 || length == 0 || fstat(fd_, &status) != 0 || status.st_size < 0) return {};
  if (length > static_cast<uint64_t>(status.st_size) || length > SIZE_MAX) return {};
  void* data = mmap(nullptr, static_cast<size_t>(length), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (data == MAP_FAILED) return {};
  return SectionView(static_cast<uint8_t*>(data), static_cast<size_t>(length));
}

} // namespace platform
