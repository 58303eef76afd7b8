#include "CommandResource.h"

#include <algorithm>
#include <limits>
#include <new>

#include "TrovMessages.h"
#include "platform/FileSystem.h"
#include "platform/WholeFile.h"

namespace pipeline {

bool CommandResource::Load(const char* path, void* valueContext, GetValueCallback valueFunc) {
  formatErrorFlag_ = 1;
  if (path == nullptr) return false;
  std::vector<uint8_t> file;
  const platform::ReadFileResult read = platform::ReadWholeFile(path, kCommandResourceMaxBytes, file);
  if (read == platform::ReadFileResult::kCannotOpen) return false;
  if (read != platform::ReadFileResult::kOk) {
    formatErrorFlag_ = 0;
    return false;
  }
  return Parse(file, valueContext, valueFunc);
}

int64_t CommandResource::SendCapacity(const CommandGroup& group) const {
  int64_t capacity = 0;
  for (const auto& command : group.Commands()) {
    int64_t sum = 0;
    for (const auto& item : command->Items()) sum += std::max(item->GetSize(), 0);
    capacity = std::max(capacity, sum);
  }
  return capacity;
}

TrovResult CommandResource::Send(int32_t groupId, SpoolSink& sink) const {
  const auto found = std::find_if(groups_.begin(), groups_.end(), [&](const auto& g) { return g->Id() == groupId; });
  if (found == groups_.end()) return TROV_OK;
  const CommandGroup& group = **found;

  // A command goes out in one call of an i32 size, so no buffer beyond that is needed.
  const int64_t capacity = std::min<int64_t>(SendCapacity(group), std::numeric_limits<int32_t>::max());
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[static_cast<size_t>(std::max<int64_t>(capacity, 1))]);
  if (!buffer) return TROV_ERR_MEMORY;

  for (const auto& command : group.Commands()) {
    int64_t position = 0;
    for (const auto& item : command->Items()) {
      const int32_t size = item->GetSize();
      if (size > 0) {
        const int64_t room = capacity - position;
        const int32_t written = size > room ? 0 : item->Write(buffer.get() + position, room);
        if (written <= 0) {
          position = 0;
          break;
        }
        position += written;
      } else if (item->Optional() != 1) {
        position = 0;
        break;
      }
    }
    if (position > 0 && sink.Send(buffer.get(), static_cast<int32_t>(position)) == 0) return TROV_ERR_SPOOL;
  }
  return TROV_OK;
}

CommandResourceLoadFailure LoadFailureOf(const CommandResource& resource) {
  if (resource.FormatErrorFlag() != 0)
    return {TROV_ERR_FILE_OPEN | TROV_MODULE_COMMAND, msg::kCommandResourcePathWrong};
  return {TROV_ERR_FILE_FORMAT | TROV_MODULE_COMMAND, msg::kCommandResourceFileWrong};
}

} // namespace pipeline
