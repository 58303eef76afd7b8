#include "resource/ResourceSource.h"

#include <cstdlib>
#include <limits>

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

} // namespace

void ResourceSource::Free(const void* buffer) { std::free(const_cast<void*>(buffer)); }

uint8_t* ReadTdffItem(const char* path, int32_t tag, int32_t id, uint32_t* size) {
  if (size == nullptr || path == nullptr) return nullptr;
  TdffFile file;
  if (file.Open(path, kTdffOpenDirect) != TDFF_OK || file.Document() == nullptr) return nullptr;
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
