#include "SharedTableCache.h"

#include <new>

namespace halftone {

SharedTableCache& SharedTableCache::Process() {
  static SharedTableCache cache;
  return cache;
}

int64_t SharedTableCache::Builds() const {
  std::lock_guard lock(mutex_);
  return builds_;
}

void SharedTableCache::DropReleased() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (!it->second.building && it->second.table.expired()) {
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

SharedTableCache::Table SharedTableCache::Find(const std::string& key, const Builder& build) {
  std::unique_lock lock(mutex_);
  for (;;) {
    auto it = entries_.find(key);
    if (it == entries_.end()) break;
    if (Table table = it->second.table.lock()) return table;
    if (!it->second.building) break;
    built_.wait(lock);
  }
  DropReleased();
  entries_[key].building = true;
  ++builds_;
  lock.unlock();
  Table table;
  try {
    table = build();
  } catch (const std::bad_alloc&) {
    table = nullptr;
  }
  lock.lock();
  Entry& entry = entries_[key];
  entry.building = false;
  entry.table = table;
  if (table == nullptr) entries_.erase(key);
  built_.notify_all();
  return table;
}

} // namespace halftone
