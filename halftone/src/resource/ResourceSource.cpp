#include "resource/ResourceSource.h"

#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "resource/TdffImageCache.h"
#include "resfile/TdffFile.h"
#include "resfile/TdffFormat.h"
#include "common/TrovException.h"
#include "platform/WholeFile.h"

namespace halftone {

using trov::TrovException;
using trov::TrovGuard;
namespace {

// A file over the bound is streamed instead; nothing but a regular file is opened either way.
bool ReadWholeSmallFile(const char* path, std::vector<uint8_t>& bytes) {
  return platform::ReadWholeFile(path, kTdffWholeFileLimit, bytes) == platform::ReadFileResult::kOk && !bytes.empty();
}

} // namespace

void ResourceSource::Free(const void* buffer) { std::free(const_cast<void*>(buffer)); }

uint8_t* ReadTdffItem(const char* path, int32_t tag, int32_t id, uint32_t* size, TdffImageHold* hold) {
  if (size == nullptr || path == nullptr) return nullptr;
  if (hold != nullptr)
    if (const std::shared_ptr<const TdffImage> image = hold->Image(path)) return ReadTdffItemOf(*image, tag, id, size);
  std::vector<uint8_t> image;
  TdffFile file;
  const TdffResult opened = ReadWholeSmallFile(path, image)
                                ? file.OpenMemory(image.data(), static_cast<uint32_t>(image.size()), kTdffOpenDirect)
                                : file.Open(path, kTdffOpenDirect);
  if (opened != TDFF_OK || file.Document() == nullptr) return nullptr;
  return ReadTdffItemOf(file, tag, id, size);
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
    if ((probe != TDFF_OK && probe != TDFF_ERR_INSUFFICENT_BUFFER) || !TdffItemBytes(type, count, &bytes))
      throw TrovException(TROV_ERR_RESOURCE);
    *size = bytes;
    return TROV_OK;
  });
}

} // namespace halftone
