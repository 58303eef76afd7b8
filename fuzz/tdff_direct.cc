// The direct reader on arbitrary bytes: every query ends with a code, and a value whose first pass
// succeeds can be read with the size it reported.
#include <cstdint>
#include <vector>

#include "resfile/TdffFile.h"

namespace {

// Directories may share children in a corrupt file; the walk stops after this many entries.
constexpr int kMaxVisits = 4000;

void Walk(TdffDocument& doc, std::vector<int32_t>& path, int& visits) {
  std::vector<int32_t> dirPath(path);
  dirPath.push_back(-1);
  TdffDirHandle handle;
  const TdffDirHandle* start = nullptr;
  if (!path.empty()) {
    if (doc.GetDirectory(dirPath.data(), &handle) != TDFF_OK) return;
    start = &handle;
  }
  std::vector<TdffBuffer> items;
  doc.ReadDirectory(dirPath.data(), static_cast<uint32_t>(path.size() + 1), &items, nullptr);
  int32_t entries = 0;
  if (doc.GetItemCount(dirPath.data(), &entries, nullptr) != TDFF_OK) return;
  for (int32_t i = 0; i < entries && visits < kMaxVisits; ++i, ++visits) {
    int32_t tag = 0, type = 0, count = 0;
    if (doc.EnumItem(dirPath.data(), i, &tag, &type, &count, nullptr) != TDFF_OK) continue;
    const int32_t item[] = {tag, -1};
    if (doc.GetItemData(item, &type, &count, nullptr, 0, start) == TDFF_ERR_INSUFFICENT_BUFFER) {
      std::vector<uint8_t> values(static_cast<size_t>(count) * static_cast<size_t>(TdffElementSize(type)));
      TdffResult second = doc.GetItemData(item, &type, &count, values.data(), count, start);
      if (second == TDFF_ERR_INSUFFICENT_BUFFER) __builtin_trap();
    }
    doc.ReadDirectoryAt(static_cast<uint32_t>(i), &items, start);
    if (type == 71 && path.size() < 64) {
      path.push_back(tag);
      Walk(doc, path, visits);
      path.pop_back();
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  TdffFile file;
  if (file.OpenMemory(data, static_cast<uint32_t>(size), kTdffOpenDirect) != TDFF_OK) return 0;
  std::vector<int32_t> path;
  int visits = 0;
  Walk(*file.Document(), path, visits);
  return 0;
}
