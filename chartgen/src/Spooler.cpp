#include "Spooler.h"

#include <cstring>
#include <new>

#include "platform/FileSystem.h"

namespace chartgen {

bool CFileSpooler::Open(const char* name) {
  if (file_.IsOpen() || name == nullptr) return false;
  return file_.Open(name);
}

uint64_t CFileSpooler::Write(const void* data, uint64_t size) {
  if (!file_.IsOpen()) return 0;
  return std::fwrite(data, 1, static_cast<size_t>(size), file_.Stream());
}

bool CFileSpooler::Finish() { return file_.Commit(); }

void CFileSpooler::Abandon() { file_.Abandon(); }

bool CMemSpooler::Open(const char* name) {
  if (section_.IsOpen() || name == nullptr) return false;
  if (!section_.Open(name)) return false;
  written_ = 0;
  return true;
}

uint64_t CMemSpooler::Write(const void* data, uint64_t size) {
  // Written only when the header, what came before and this block all fit. The bytes go in
  // through the section's descriptor: no view is kept between writes, and a fresh view's page
  // mapping costs far more than the copy.
  if (size > UINT64_MAX - headerSize_ - written_) return 0;
  const int64_t sectionSize = section_.Size();
  if (sectionSize < 0 || headerSize_ + written_ + size > static_cast<uint64_t>(sectionSize)) return 0;
  if (size != 0 && !section_.WriteAt(headerSize_ + written_, data, size)) return 0;
  written_ += size;
  uint8_t count[8];
  for (int i = 0; i < 8; ++i) count[i] = static_cast<uint8_t>(written_ >> (8 * i));
  if (!section_.WriteAt(0, count, sizeof count)) return 0;
  return size;
}

std::unique_ptr<ISpooler> CreateSpooler(const char* name, const char* extension) {
  if (name == nullptr || extension == nullptr) return nullptr;
  const std::string_view text(name);
  const std::string_view ext(extension);
  // The extension alone names no file.
  if (platform::EqualsIgnoreCase(text, ext)) return nullptr;
  const bool isFile = text.size() > ext.size() && platform::EqualsIgnoreCase(text.substr(text.size() - ext.size()), ext);
  if (isFile) return std::unique_ptr<ISpooler>(new (std::nothrow) CFileSpooler);
  return std::unique_ptr<ISpooler>(new (std::nothrow) CMemSpooler);
}

extern "C" int32_t WriteToSpooler(void* userData, const void* data, uint32_t size) {
  auto* spooler = static_cast<ISpooler*>(userData);
  if (spooler == nullptr) return 0;
  return spooler->Write(data, size) == size ? 1 : 0;
}

} // namespace chartgen
