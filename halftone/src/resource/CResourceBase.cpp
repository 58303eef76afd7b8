#include "resource/CResourceBase.h"

namespace halftone {

TrovResult CResourceBase::Open(const char* path, const char*) {
  if (path == nullptr) return TROV_ERR_PARAM;
  path_ = path;
  return TROV_OK;
}

uint8_t* CResourceBase::Read(int32_t tag, int32_t id, uint32_t* size) { return ReadTdffItem(path_, tag, id, size, &image_); }

std::shared_ptr<const void> CResourceBase::Identity() { return path_ != nullptr ? image_.Take(path_) : nullptr; }

TrovResult CResourceBase::GetSize(int32_t id, uint32_t* size) { return GetTdffItemSize(path_, id, size); }

} // namespace halftone
