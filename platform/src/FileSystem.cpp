#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {

bool StatOf(std::string_view path, struct stat& out) {
  if (path.empty()) return false;
  std::string native = NormalizeSeparators(path);
  return ::stat(native.c_str(), &out) == 0;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

} // namespace

std::string NormalizeSeparators(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool Exists(std::string_view path) {
  struct stat st{};
  return StatOf(path, st);
}

bool IsRegularFile(std::string_view path) {
  struct stat st{};
  return StatOf(path, st) && S_ISREG(st.st_mode);
}

bool IsDirectory(std::string_view path) {
  struct stat st{};
  return StatOf(path, st) && S_ISDIR(st.st_mode);
}

int64_t FileSize(std::string_view path) {
  struct stat st{};
  if (!StatOf(path, st) || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

std::string JoinPath(std::string_view a, std::string_view b) {
  if (a.empty() || (!b.empty() && IsSeparator(b.front()))) return NormalizeSeparators(b);
  std::string out = NormalizeSeparators(a);
  if (!IsSeparator(out.back())) out.push_back('/');
  out += NormalizeSeparators(b);
  return out;
}

std::string ParentFolder(std::string_view path) {
  std::string native = NormalizeSeparators(path);
  size_t cut = native.find_last_of('/');
  if (cut == std::string::npos) return {};
  if (cut == 0) return "/";
  return native.substr(0, cut);
}

bool CreateDirectories(std::string_view path) {
  if (path.empty()) return false;
  std::error_code ec;
  std::filesystem::path native(NormalizeSeparators(path));
  std::filesystem::create_directories(native, ec);
  return std::filesystem::is_directory(native, ec);
}

bool IsPrivateFolder(std::string_view path) {
  if (path.empty()) return false;
  std::string native = NormalizeSeparators(path);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  struct stat st{};
  if (::lstat(native.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

int OpenRegularFile(std::string_view path, int flags, unsigned mode) {
  if (path.empty()) return -1;
  const std::string native = NormalizeSeparators(path);
  const int fd = ::open(native.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
  if (fd < 0) return -1;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int why = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    ::close(fd);
    errno = why;
    return -1;
  }
  // Non-blocking was for the open alone; a regular file reads the same either way, but the
  // descriptor is handed on, so it goes back to what a plain open gives.
  if ((flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int OpenNoFollow(std::string_view path, int flags, unsigned mode) { return OpenRegularFile(path, flags | O_NOFOLLOW, mode); }

namespace {

std::FILE* OpenCheckedStream(std::string_view path, std::string_view fopenMode, int extraFlags) {
  if (path.empty() || fopenMode.empty()) return nullptr;
  const bool update = fopenMode.find('+') != std::string_view::npos;
  int flags = extraFlags;
  switch (fopenMode.front()) {
    case 'r': flags |= update ? O_RDWR : O_RDONLY; break;
    case 'w': flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return nullptr;
  }
  const int fd = OpenRegularFile(path, flags, 0644);
  if (fd < 0) return nullptr;
  // fdopen takes the same mode text; "t" is a Windows text-mode letter with no meaning here.
  std::string mode;
  for (char c : fopenMode)
    if (c != 't') mode.push_back(c);
  std::FILE* stream = ::fdopen(fd, mode.c_str());
  if (stream == nullptr) ::close(fd);
  return stream;
}

} // namespace

std::FILE* OpenRegularStream(std::string_view path, std::string_view fopenMode) {
  return OpenCheckedStream(path, fopenMode, 0);
}

std::FILE* OpenStreamNoFollow(std::string_view path, std::string_view fopenMode) {
  return OpenCheckedStream(path, fopenMode, O_NOFOLLOW);
}

} // namespace platform
