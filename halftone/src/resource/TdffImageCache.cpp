#include "resource/TdffImageCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "resfile/TdffFile.h"
#include "resfile/TdffFormat.h"

namespace halftone {

namespace {

// What names one version of a file: device, inode, size, modification and change times.
struct FileVersion {
  int64_t values[7];
  bool operator==(const FileVersion&) const = default;
  auto operator<=>(const FileVersion&) const = default;
};

FileVersion VersionOf(const struct stat& info) {
  return FileVersion{{static_cast<int64_t>(info.st_dev), static_cast<int64_t>(info.st_ino),
                      static_cast<int64_t>(info.st_size), static_cast<int64_t>(info.st_mtim.tv_sec),
                      static_cast<int64_t>(info.st_mtim.tv_nsec), static_cast<int64_t>(info.st_ctim.tv_sec),
                      static_cast<int64_t>(info.st_ctim.tv_nsec)}};
}

} // namespace

// The file at one identity, open on its bytes.
class TdffImage {
public:
  TdffFile file;
  mutable std::mutex lookups; // the reader's queries share its stream
  std::string path;
  FileVersion version{};
};

namespace {

bool SmallRegular(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_size > 0 && static_cast<uint64_t>(info.st_size) <= kTdffWholeFileLimit;
}

// The file's bytes, when the open file is still the one `identity` names.
std::shared_ptr<TdffImage> ReadImage(const char* path, const FileVersion& version) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  std::vector<uint8_t> bytes;
  bool ok = fstat(fd, &info) == 0 && SmallRegular(info) && VersionOf(info) == version;
  if (ok) {
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (ok && done < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      ok = got > 0;
      if (ok) done += static_cast<size_t>(got);
    }
  }
  ::close(fd);
  if (!ok) return nullptr;
  auto image = std::make_shared<TdffImage>();
  if (image->file.OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), kTdffOpenDirect) != TDFF_OK ||
      image->file.Document() == nullptr)
    return nullptr;
  image->path = path;
  image->version = version;
  return image;
}

// An image's place in the index: the file's path and version. Looked up by a view of both, so
// that finding an image builds no string.
struct ImageKey {
  std::string path;
  FileVersion version;
};
struct ImageKeyView {
  std::string_view path;
  FileVersion version;
};
struct ImageKeyLess {
  using is_transparent = void;
  template <typename A, typename B> bool operator()(const A& a, const B& b) const {
    if (const auto order = a.version <=> b.version; order != 0) return order < 0;
    return std::string_view(a.path) < std::string_view(b.path);
  }
};

struct ImageIndex {
  std::mutex mutex;
  std::map<ImageKey, std::weak_ptr<const TdffImage>, ImageKeyLess> images;
  int64_t reads = 0;
};

ImageIndex& Index() {
  static ImageIndex index;
  return index;
}

} // namespace

std::shared_ptr<const TdffImage> TdffImageHold::Image(const char* path) {
  struct stat info {};
  if (path == nullptr || stat(path, &info) != 0 || !SmallRegular(info)) return nullptr;
  const FileVersion version = VersionOf(info);
  {
    // The image this source read last, while the file is still that version.
    std::lock_guard lock(mutex_);
    if (held_ != nullptr && held_->version == version && held_->path == path) return held_;
  }
  const ImageKeyView key{path, version};
  ImageIndex& index = Index();
  std::shared_ptr<const TdffImage> image;
  {
    // Held across the read, so that sources asking for one file at once read it once.
    std::lock_guard lock(index.mutex);
    if (const auto found = index.images.find(key); found != index.images.end()) image = found->second.lock();
    if (image == nullptr) {
      std::erase_if(index.images, [](const auto& entry) { return entry.second.expired(); });
      ++index.reads;
      image = ReadImage(path, version);
      if (image == nullptr) return nullptr;
      index.images.insert_or_assign(ImageKey{std::string(path), version}, image);
    }
  }
  std::lock_guard lock(mutex_);
  held_ = image;
  return image;
}

bool TdffItemBytes(int32_t type, int32_t count, uint32_t* bytes) {
  const int64_t width = TdffElementSize(type);
  const int64_t total = static_cast<int64_t>(count) * width;
  if (width == 0 || count < 0 || total > std::numeric_limits<int32_t>::max()) return false;
  *bytes = static_cast<uint32_t>(total);
  return true;
}

int64_t TdffImageReads() {
  std::lock_guard lock(Index().mutex);
  return Index().reads;
}

uint8_t* ReadTdffItemOf(const TdffFile& file, int32_t tag, int32_t id, uint32_t* size) {
  if (file.Document() == nullptr || size == nullptr) return nullptr;
  const int32_t key[] = {tag, id, kTdffEndOfPath};
  int32_t type = 0, count = 0;
  const TdffResult probe = file.Document()->GetItemData(key, &type, &count, nullptr, 0, nullptr);
  uint32_t bytes = 0;
  if ((probe != TDFF_OK && probe != TDFF_ERR_INSUFFICENT_BUFFER) || !TdffItemBytes(type, count, &bytes)) return nullptr;
  auto* buffer = static_cast<uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes));
  if (buffer == nullptr) return nullptr;
  int32_t type2 = 0, count2 = 0;
  if (file.Document()->GetItemData(key, &type2, &count2, buffer, count, nullptr) != TDFF_OK || type2 != type ||
      count2 != count) {
    std::free(buffer);
    return nullptr;
  }
  *size = bytes;
  return buffer;
}

uint8_t* ReadTdffItemOf(const TdffImage& image, int32_t tag, int32_t id, uint32_t* size) {
  std::lock_guard lock(image.lookups);
  return ReadTdffItemOf(image.file, tag, id, size);
}

} // namespace halftone
