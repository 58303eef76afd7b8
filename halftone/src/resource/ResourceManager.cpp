#include "resource/ResourceManager.h"

#include <cstring>
#include <new>

namespace halftone {
namespace {

// Copies text into a 260-character buffer; false when it does not fit with its NUL.
bool CopyPath(const char* text, char (&buffer)[kResourcePathCapacity]) {
  const size_t length = text != nullptr ? strnlen(text, kResourcePathCapacity) : 0;
  if (length >= kResourcePathCapacity) return false;
  if (length > 0) std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  return true;
}

} // namespace

ResourceSource* ResourceManager::Select(int32_t id) {
  if (id > kReplacementModeAbove) {
    if (!edit_) edit_.reset(new (std::nothrow) CResourceEdit(id));
    return edit_.get();
  }
  if (!base_) base_.emplace();
  return &*base_;
}

TrovResult ResourceManager::Init(int32_t printModeIndex, const char* resourcePath, const char* folder,
                                 const InitRecord& record) {
  if (resourcePath == nullptr) return TROV_ERR_PARAM;
  // The source keeps pointers to these copies; longer texts are refused, not cut.
  if (!CopyPath(resourcePath, path_) || !CopyPath(folder, folder_)) return TROV_ERR_PARAM;
  current_ = Select(printModeIndex);
  if (current_ == nullptr) return TROV_ERR_MEMORY;
  if (const TrovResult result = current_->Open(path_, folder != nullptr ? folder_ : nullptr); result != TROV_OK)
    return result;
  return CreateColorConvertData(record);
}

TrovResult ResourceManager::CreateColorConvertData(const InitRecord& record) {
  colourData_.reset();
  if (!NeedsColorConvertData(record)) return TROV_OK;
  colourData_.reset(new (std::nothrow) ColorConvertData(record, current_, converter_));
  return colourData_ ? TROV_OK : TROV_ERR_MEMORY;
}

uint8_t* ResourceManager::ReadResource(uint32_t id, uint32_t* size) {
  if (colourData_ && readMode_ == kReadModeConverted)
    return colourData_->ReadConvertedResource(kResourceItemTag, static_cast<int32_t>(id), size);
  return current_ != nullptr ? current_->ReadById(static_cast<int32_t>(id), size) : nullptr;
}

std::shared_ptr<const void> ResourceManager::SourceIdentity() {
  if (colourData_ && readMode_ == kReadModeConverted) return nullptr;
  return current_ != nullptr ? current_->Identity() : nullptr;
}

int32_t ResourceManager::ReleaseResource(const void* buffer) {
  if (colourData_) {
    if (buffer == nullptr) return 0;
    if (const int32_t index = colourData_->CachedIndexOf(buffer); index >= 0) return index;
    colourData_->Source()->Free(buffer);
    return 0;
  }
  if (current_ != nullptr) current_->Free(buffer);
  return 0;
}

int32_t ResourceManager::ReInitCheck(const InitRecord& record) {
  const bool needed = NeedsColorConvertData(record);
  if (needed != (colourData_ != nullptr)) return 1;
  if (!needed) return 0;
  return colourData_->ReInitCheck(record);
}

} // namespace halftone
