#include "resource/ResourceTableLoader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "resfile/TdffFile.h"
#include "resource/ResourceSource.h"
#include "common/TrovException.h"

namespace halftone {

using trov::TrovException;
using trov::TrovGuard;

bool BuildResourceTablePath(const char* folder, int32_t number, char (&path)[260]) {
  if (folder == nullptr) return false;
  const int written = std::snprintf(path, sizeof path, "%s/kxmc_rsp%d.tdf", folder, number);
  if (written < 0 || static_cast<size_t>(written) >= sizeof path) {
    path[0] = '\0';
    return false;
  }
  return true;
}

void ResourceTableLoader::PadSlots() {
  if (itemIds.size() < kReplacementSlots) itemIds.resize(kReplacementSlots, 0xFFFFFFFFu);
}

bool ResourceTableLoader::Lists(uint32_t id) const {
  const auto end = itemIds.begin() + std::min<size_t>(static_cast<size_t>(std::max(itemCount, 0)), itemIds.size());
  return std::find(itemIds.begin(), end, id) != end;
}

TrovResult ResourceTableLoader::Load(const char* folderPath, int32_t tableNumber) {
  return TrovGuard([&]() -> TrovResult {
    if (folderPath == nullptr) throw TrovException(TROV_ERR_PARAM);
    number = tableNumber;
    folder = folderPath;
    if (!BuildResourceTablePath(folderPath, tableNumber, tablePath)) throw TrovException(TROV_ERR_RESOURCE);
    TdffFile file; // closed on every way out
    if (file.Open(tablePath, kTdffOpenDirect) != TDFF_OK) throw TrovException(TROV_ERR_RESOURCE);
    itemCount = 0;
    if (file.Document() == nullptr) return TROV_OK;
    const int32_t dir[] = {kResourceItemTag, kTdffEndOfPath};
    int32_t count = 0;
    const TdffResult counted = file.Document()->GetItemCount(dir, &count, nullptr);
    if (counted == TDFF_ERR_NOTSUPPORT) return TROV_OK; // no directory: an empty table
    if (counted != TDFF_OK || count < 0) throw TrovException(TROV_ERR_RESOURCE);
    // Grown item by item: a damaged count fails at its first missing entry, not at allocation.
    itemIds.clear();
    for (int32_t i = 0; i < count; ++i) {
      int32_t tag = 0;
      if (const TdffResult r = file.Document()->EnumItem(dir, i, &tag, nullptr, nullptr, nullptr); r != TDFF_OK) {
        PadSlots();
        return r;
      }
      itemIds.push_back(static_cast<uint32_t>(tag));
      itemCount = i + 1;
    }
    PadSlots();
    return TROV_OK;
  });
}

} // namespace halftone
