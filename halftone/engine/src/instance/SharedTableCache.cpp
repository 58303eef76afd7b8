#include "SharedTableCache.h"

#include <new>
#include <string_view>

namespace halftone {

SharedTableCache& SharedTableCache::Process() {
  static SharedTableCache cache;
  return cache;
}

size_t SharedTableCache::KeyHash::operator()(const std::string& key) const {
  constexpr size_t kHead = 512, kSamples = 4096;
  if (key.size() <= kHead + kSamples) return std::hash<std::string_view>{}(key);
  std::string sampled(key, 0, kHead);
  const size_t step = (key.size() - kHead) / kSamples;
  for (size_t i = 0; i < kSamples; ++i) sampled.push_back(key[kHead + i * step]);
  sampled.append(reinterpret_cast<const char*>(&step), sizeof step);
  return std::hash<std::string>{}(sampled);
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
