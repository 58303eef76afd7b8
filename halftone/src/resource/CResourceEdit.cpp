#include "resource/CResourceEdit.h"

namespace halftone {

TrovResult CResourceEdit::Open(const char* path, const char* folder) {
  if (path == nullptr || folder == nullptr) return TROV_ERR_PARAM;
  if (const TrovResult result = base_.Open(path, folder); result != TROV_OK) return result;
  folder_ = folder;
  return table_.Load(folder, tableNumber_);
}

uint8_t* CResourceEdit::Read(int32_t tag, int32_t id, uint32_t* size) {
  if (table_.Lists(static_cast<uint32_t>(id))) return ReadTdffItem(table_.tablePath, tag, id, size, &tableImage_);
  return base_.Read(tag, id, size);
}

TrovResult CResourceEdit::GetSize(int32_t id, uint32_t* size) {
  if (table_.Lists(static_cast<uint32_t>(id))) return GetTdffItemSize(table_.tablePath, id, size);
  return base_.GetSize(id, size);
}

} // namespace halftone
