#include "WeaveResourceFile.h"

#include <cstdlib>
#include <limits>
#include <new>

#include "resfile/TdffFile.h"

namespace mwif {

uint32_t WeaveItemElementSize(int32_t elementType) {
  switch (elementType) {
    case 1: case 2: case 51: case 71: case 99: return 1;
    case 3: case 4: return 2;
    case 5: case 6: return 4;
    case 7: case 8: case 9: case 25: case 26: return 8;
    case 61: return 12;
    default: return 0;
  }
}

WeaveResourceFile::WeaveResourceFile(std::string path) : path_(std::move(path)) {}

WeaveResourceFile::~WeaveResourceFile() = default;

uint8_t* WeaveResourceFile::ReadItem(int32_t key, uint32_t* size) {
  if (size != nullptr) *size = 0;
  if (!file_) file_.reset(new (std::nothrow) TdffFile());
  if (!file_ || file_->Open(path_.c_str(), kTdffOpenDirect) != TDFF_OK || file_->Document() == nullptr) return nullptr;
  const int32_t path[] = {kWeaveResourceTag, key == 0 ? 256 : key, kTdffEndOfPath};
  int32_t type = 0, count = 0;
  if (file_->Document()->GetItemData(path, &type, &count, nullptr, 0, nullptr) != TDFF_ERR_INSUFFICENT_BUFFER) return nullptr;
  // The engine takes the blob's size as a u32; the item is read in one block.
  const uint64_t bytes = uint64_t{WeaveItemElementSize(type)} * static_cast<uint64_t>(count < 0 ? 0 : count);
  if (bytes == 0 || bytes > std::numeric_limits<int32_t>::max()) return nullptr;
  auto* block = static_cast<uint8_t*>(std::malloc(bytes));
  if (block == nullptr) return nullptr;
  // The capacity is counted in elements.
  if (file_->Document()->GetItemData(path, &type, &count, block, count, nullptr) != TDFF_OK) {
    std::free(block);
    return nullptr;
  }
  if (size != nullptr) *size = static_cast<uint32_t>(bytes);
  return block;
}

} // namespace mwif
