#include "platform/Library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/FileSystem.h"

namespace platform {

Library::~Library() { Close(); }

Library::Library(Library&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

Library& Library::operator=(Library&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
    error_ = std::move(other.error_);
  }
  return *this;
}

std::string Library::ResolvePath(std::string_view configured) {
  std::string path = NormalizeSeparators(configured);
  constexpr std::string_view kDll = ".dll";
  if (path.size() >= kDll.size()) {
    std::string_view tail = std::string_view(path).substr(path.size() - kDll.size());
    if (EqualsIgnoreCase(tail, kDll)) {
      path.replace(path.size() - kDll.size(), kDll.size(), ".so");
    }
  }
  return path;
}

Library Library::Open(std::string_view path) {
  Library lib;
  std::string resolved = ResolvePath(path);
  if (resolved.empty()) {
    lib.error_ = "empty library path";
    return lib;
  }
  // dlopen searches the library path for a bare name; a configured module is always a file.
  if (resolved.find('/') == std::string::npos) resolved.insert(0, "./");
  // dlopen would wait for good on a FIFO and read a device without end: only a regular file is
  // handed to it. The loader opens the path again, so a file swapped in between is not seen here.
  const int checked = OpenRegularFile(resolved, O_RDONLY);
  if (checked < 0) {
    const bool notRegular = errno == EISDIR || errno == ENXIO;
    lib.error_ = resolved + ": " + (notRegular ? std::string("not a regular file") : std::strerror(errno));
    return lib;
  }
  ::close(checked);
  lib.handle_ = dlopen(resolved.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib.handle_ == nullptr) {
    const char* text = dlerror();
    lib.error_ = text != nullptr ? text : "cannot load " + resolved;
  }
  return lib;
}

void* Library::Find(const char* name) const {
  if (handle_ == nullptr || name == nullptr) return nullptr;
  return dlsym(handle_, name);
}

void Library::Close() {
  if (handle_ != nullptr) {
    dlclose(handle_);
    handle_ = nullptr;
  }
}

} // namespace platform
