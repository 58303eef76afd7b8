#include "resource/CResourceEdit.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace halftone {
namespace {

// The identity of a replacement source: one object per (table image, resource image, listed ids)
// while any holder keeps it, so that every controller of the same files names the same one. The
// index holds them weakly, as the image index holds images.
struct ReplacementIdentity {
  std::shared_ptr<const void> table;
  std::shared_ptr<const void> base;
};

struct ReplacementIdentities {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<const ReplacementIdentity>> byKey;
};

ReplacementIdentities& Identities() {
  static ReplacementIdentities index;
  return index;
}

} // namespace

std::shared_ptr<const void> CResourceEdit::Identity() {
  if (folder_ == nullptr) return nullptr;
  std::shared_ptr<const void> table = tableImage_.Take(table_.tablePath);
  std::shared_ptr<const void> base = base_.Identity();
  if (table == nullptr || base == nullptr) return nullptr;
  // The images are held by the identity, so their addresses name them while the key can be found.
  std::string key;
  const void* images[2] = {table.get(), base.get()};
  key.append(reinterpret_cast<const char*>(images), sizeof images);
  const size_t listed = std::min(static_cast<size_t>(std::max(table_.itemCount, 0)), table_.itemIds.size());
  key.append(reinterpret_cast<const char*>(table_.itemIds.data()), listed * sizeof(uint32_t));
  ReplacementIdentities& index = Identities();
  std::lock_guard lock(index.mutex);
  std::erase_if(index.byKey, [](const auto& entry) { return entry.second.expired(); });
  std::weak_ptr<const ReplacementIdentity>& slot = index.byKey[key];
  std::shared_ptr<const ReplacementIdentity> identity = slot.lock();
  if (identity == nullptr) {
    identity = std::make_shared<const ReplacementIdentity>(ReplacementIdentity{std::move(table), std::move(base)});
    slot = identity;
  }
  return identity;
}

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
