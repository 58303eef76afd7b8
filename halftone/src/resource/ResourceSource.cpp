#include "resource/ResourceSource.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "resfile/TdffFile.h"
#include "resfile/TdffFormat.h"
#include "common/TrovException.h"

namespace halftone {

using trov::TrovException;
using trov::TrovGuard;
namespace {

// Bytes of an item: its count times its element width, which the file states.
bool ItemBytes(int32_t type, int32_t count, uint32_t* bytes) {
  const int64_t width = TdffElementSize(type);
  const int64_t total = static_cast<int64_t>(count) * width;
  if (width == 0 || count < 0 || total > std::numeric_limits<int32_t>::max()) return false;
  *bytes = static_cast<uint32_t>(total);
  return true;
}

// A resource file small enough to read whole. Every item an engine instance reads opens the
// file again, and every instance of a page reads several: one read of a small file costs less
// than the seeks and reads of looking each item up in it.
constexpr uint64_t kWholeFileLimit = uint64_t{1} << 20;

bool ReadWholeSmallFile(const char* path, std::vector<uint8_t>& bytes) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), &std::fclose);
  if (file == nullptr) return false;
  struct stat info {};
  if (fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
      static_cast<uint64_t>(info.st_size) > kWholeFileLimit)
    return false;
  bytes.resize(static_cast<size_t>(info.st_size));
  return std::fread(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
}

} // namespace

void ResourceSource::Free(const void* buffer) { std::free(const_cast<void*>(buffer)); }

uint8_t* ReadTdffItem(const char* path, int32_t tag, int32_t id, uint32_t* size) {
  if (size == nullptr || path == nullptr) return nullptr;
  std::vector<uint8_t> image;
  TdffFile file;
  const TdffResult opened = ReadWholeSmallFile(path, image)
                                ? file.OpenMemory(image.data(), static_cast<uint32_t>(image.size()), kTdffOpenDirect)
                                : file.Open(path, kTdffOpenDirect);
  if (opened != TDFF_OK || file.Document() == nullptr) return nullptr;
  const int32_t key[] = {tag, id, kTdffEndOfPath};
  int32_t type = 0, count = 0;
  const TdffResult probe = file.Document()->GetItemData(key, &type, &count, nullptr, 0, nullptr);
  uint32_t bytes = 0;
  if ((probe != TDFF_OK && probe != TDFF_ERR_INSUFFICENT_BUFFER) || !ItemBytes(type, count, &bytes)) return nullptr;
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

TrovResult GetTdffItemSize(const char* path, int32_t id, uint32_t* size) {
  return TrovGuard([&]() -> TrovResult {
    if (size == nullptr) throw TrovException(TROV_ERR_PARAM);
    TdffFile file;
    if (path == nullptr || file.Open(path, kTdffOpenDirect) != TDFF_OK || file.Document() == nullptr)
      throw TrovException(TROV_ERR_RESOURCE);
    const int32_t key[] = {kResourceItemTag, id, kTdffEndOfPath};
    int32_t type = 0, count = 0;
    const TdffResult probe = file.Document()->GetItemData(key, &type, &count, nullptr, 0, nullptr);
    uint32_t bytes = 0;
    if ((probe != TDFF_OK && probe != TDFF_ERR_INSUFFICENT_BUFFER) || !ItemBytes(type, count, &bytes))
      throw TrovException(TROV_ERR_RESOURCE);
    *size = bytes;
    return TROV_OK;
  });
}

} // namespace halftone
