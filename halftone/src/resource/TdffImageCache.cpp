#include "resource/TdffImageCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "resfile/TdffFile.h"
#include "resfile/TdffFormat.h"

namespace halftone {

namespace {

TdffFileStat StatOf(const struct stat& info) {
  return TdffFileStat{{static_cast<int64_t>(info.st_dev), static_cast<int64_t>(info.st_ino),
                       static_cast<int64_t>(info.st_size), static_cast<int64_t>(info.st_mtim.tv_sec),
                       static_cast<int64_t>(info.st_mtim.tv_nsec), static_cast<int64_t>(info.st_ctim.tv_sec),
                       static_cast<int64_t>(info.st_ctim.tv_nsec)}};
}

using ContentDigest = std::array<uint8_t, 32>; // SHA-256

bool DigestOf(const std::vector<uint8_t>& bytes, ContentDigest& digest) {
  unsigned int length = 0;
  return EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) == 1 &&
         length == digest.size();
}

bool SmallRegular(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_size > 0 && static_cast<uint64_t>(info.st_size) <= kTdffWholeFileLimit;
}

// The whole file as one open of it reads it, with what fstat said of that open file.
bool ReadWhole(const char* path, std::vector<uint8_t>& bytes, TdffFileStat& version) {
  const int fd = platform::OpenRegularFile(path, O_RDONLY);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = fstat(fd, &info) == 0 && SmallRegular(info);
  if (ok) {
    version = StatOf(info);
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
  return ok;
}

} // namespace

// One content of a resource file, open on its bytes.
class TdffImage {
public:
  TdffFile file;
  mutable std::mutex lookups; // the reader's queries share its stream
  std::vector<uint8_t> bytes; // what the file held, for the next read of it to compare
};

namespace {

// A path's image as its last reader found it there, with the file's stat fields then.
struct LastRead {
  TdffFileStat stat;
  std::weak_ptr<const TdffImage> image;
};

struct ImageIndex {
  std::mutex mutex;
  std::map<ContentDigest, std::weak_ptr<const TdffImage>> images;
  std::map<std::string, LastRead, std::less<>> lastReads;
  int64_t reads = 0;
};

ImageIndex& Index() {
  static ImageIndex index;
  return index;
}

// The image of the bytes read from `path`: the path's last image where the file's stat fields
// are those of its last read and the bytes are the same (a comparison costs less than a
// digest), else the image of the same digest while anyone holds it, else a new one.
std::shared_ptr<const TdffImage> ImageOf(std::string_view path, std::vector<uint8_t>&& bytes,
                                         const TdffFileStat& stat) {
  ImageIndex& index = Index();
  {
    std::lock_guard lock(index.mutex);
    if (const auto last = index.lastReads.find(path); last != index.lastReads.end() && last->second.stat == stat)
      if (std::shared_ptr<const TdffImage> image = last->second.image.lock(); image != nullptr && image->bytes == bytes)
        return image;
  }
  ContentDigest digest{};
  if (!DigestOf(bytes, digest)) return nullptr;
  // Held across the opening, so that sources reading one content at once open it once.
  std::lock_guard lock(index.mutex);
  std::shared_ptr<const TdffImage> image;
  if (const auto found = index.images.find(digest); found != index.images.end()) image = found->second.lock();
  if (image == nullptr) {
    std::erase_if(index.images, [](const auto& entry) { return entry.second.expired(); });
    std::erase_if(index.lastReads, [](const auto& entry) { return entry.second.image.expired(); });
    ++index.reads;
    auto opened = std::make_shared<TdffImage>();
    if (opened->file.OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), kTdffOpenDirect) != TDFF_OK ||
        opened->file.Document() == nullptr)
      return nullptr;
    opened->bytes = std::move(bytes);
    index.images.insert_or_assign(digest, opened);
    image = std::move(opened);
  }
  if (const auto last = index.lastReads.find(path); last != index.lastReads.end())
    last->second = LastRead{stat, image};
  else
    index.lastReads.emplace(std::string(path), LastRead{stat, image});
  return image;
}

} // namespace

std::shared_ptr<const TdffImage> TdffImageHold::ReadNow(const char* path) {
  std::vector<uint8_t> bytes;
  TdffFileStat version;
  std::shared_ptr<const TdffImage> image =
      ReadWhole(path, bytes, version) ? ImageOf(path, std::move(bytes), version) : nullptr;
  held_ = image;
  heldPath_ = image != nullptr ? path : "";
  heldStat_ = version;
  return image;
}

std::shared_ptr<const TdffImage> TdffImageHold::Take(const char* path) {
  if (path == nullptr) return nullptr;
  std::lock_guard lock(mutex_);
  std::shared_ptr<const TdffImage> image = ReadNow(path);
  taken_ = image != nullptr;
  return image;
}

std::shared_ptr<const TdffImage> TdffImageHold::Image(const char* path) {
  if (path == nullptr) return nullptr;
  std::lock_guard lock(mutex_);
  const bool same = held_ != nullptr && heldPath_ == path;
  if (same && taken_) return held_; // what the identity stands for, not what the file holds now
  taken_ = false;
  struct stat info {};
  if (stat(path, &info) != 0 || !SmallRegular(info)) {
    held_ = nullptr;
    return nullptr;
  }
  if (same && StatOf(info) == heldStat_) return held_;
  return ReadNow(path);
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
