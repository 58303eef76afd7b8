// The tree loader on arbitrary bytes: a load either fails with a code or gives a tree whose every
// item can be read, and which saves to an image that loads back and saves to the same bytes.
#include <cstdint>
#include <vector>

#include "resfile/TdffFile.h"
#include "resfile/TdffItem.h"
#include "resfile/TdffTree.h"

namespace {

void Walk(TdffTree& tree, size_t depth) {
  for (int32_t i = 0;; ++i) {
    TdffItem* item = nullptr;
    if (tree.GetItemAt(i, &item) != TDFF_OK) break;
    const int32_t path[] = {item->Tag(), -1};
    TdffDirHandle here = TdffDirHandle::OfTree(&tree);
    int32_t type = 0, count = 0;
    TdffResult first = tree.GetItemData(path, &type, &count, nullptr, 0, &here);
    if (first == TDFF_ERR_INSUFFICENT_BUFFER) {
      std::vector<uint8_t> values(static_cast<size_t>(count) * static_cast<size_t>(TdffElementSize(type)));
      if (tree.GetItemData(path, &type, &count, values.data(), count, &here) != TDFF_OK) __builtin_trap();
    } else if (first != TDFF_OK) {
      __builtin_trap();
    }
    if (item->IsDirectory()) Walk(*item->SubTree(), depth + 1);
  }
}

std::vector<uint8_t> SaveImage(TdffFile& file) {
  uint32_t size = 0;
  if (file.SaveToMemory(nullptr, 0, &size, 0) != TDFF_ERR_INSUFFICENT_BUFFER) __builtin_trap();
  std::vector<uint8_t> image(size);
  if (file.SaveToMemory(image.data(), size, &size, 0) != TDFF_OK) __builtin_trap();
  return image;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  TdffFile file;
  if (file.OpenMemory(data, static_cast<uint32_t>(size), kTdffOpenTree) != TDFF_OK) return 0;
  Walk(static_cast<TdffTree&>(*file.Document()), 0);

  std::vector<uint8_t> saved = SaveImage(file);
  TdffFile again;
  if (again.OpenMemory(saved.data(), static_cast<uint32_t>(saved.size()), kTdffOpenTree) != TDFF_OK) __builtin_trap();
  if (SaveImage(again) != saved) __builtin_trap();
  return 0;
}
