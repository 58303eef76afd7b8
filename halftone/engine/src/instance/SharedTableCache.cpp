#include "SharedTableCache.h"

#include <array>
#include <cstring>
#include <new>
#include <utility>
#include <string_view>

namespace halftone {

SharedTableCache& SharedTableCache::Process() {
  static SharedTableCache cache;
  return cache;
}

size_t SharedTableCache::KeyHash::operator()(const std::string& key) const {
  constexpr size_t kHead = 512, kSamples = 4096;
  if (key.size() <= kHead + kSamples) return std::hash<std::string_view>{}(key);
  // On the stack: every further instance hashes its keys, some of them whole resources.
  std::array<char, kHead + kSamples + sizeof(size_t)> sampled;
  std::memcpy(sampled.data(), key.data(), kHead);
  const size_t step = (key.size() - kHead) / kSamples;
  const char* from = key.data() + kHead;
  for (size_t i = 0; i < kSamples; ++i) sampled[kHead + i] = from[i * step];
  std::memcpy(sampled.data() + kHead + kSamples, &step, sizeof step);
  return std::hash<std::string_view>{}(std::string_view(sampled.data(), sampled.size()));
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
  std::erase_if(sharedBytes_, [](const auto& offered) { return offered.second.table.expired(); });
}

void SharedTableCache::ShareBytes(const Table& table, const void* data, size_t size) {
  if (table == nullptr || data == nullptr || size == 0) return;
  std::lock_guard lock(mutex_);
  SharedBytes& offered = sharedBytes_[static_cast<const uint8_t*>(data)];
  // A table gone leaves its address free for another's bytes.
  if (offered.table.expired() || offered.size < size) offered = SharedBytes{size, table};
}

SharedTableCache::Table SharedTableCache::Holding(const void* data, size_t size) const {
  const auto* first = static_cast<const uint8_t*>(data);
  std::lock_guard lock(mutex_);
  auto it = sharedBytes_.upper_bound(first);
  if (first == nullptr || it == sharedBytes_.begin()) return nullptr;
  --it;
  const auto offset = static_cast<size_t>(first - it->first);
  if (offset > it->second.size || size > it->second.size - offset) return nullptr;
  return it->second.table.lock();
}

namespace {
// A table built from shared sources, holding them for as long as it lives.
struct TableWithSources {
  SharedTableCache::Table table;
  std::vector<SharedTableCache::Table> sources;
};
} // namespace

SharedTableCache::Table SharedTableCache::Find(const TableKey& key, const Builder& build) {
  if (key.Sources().empty()) return Find(key.Bytes(), build);
  return Find(key.Bytes(), [&]() -> Table {
    Table table = build();
    if (table == nullptr) return nullptr;
    const void* data = table.get();
    return Table(std::make_shared<const TableWithSources>(TableWithSources{std::move(table), key.Sources()}), data);
  });
}

TableKey& TableKey::AddSource(const SharedTableCache& cache, const void* data, size_t size) {
  if (SharedTableCache::Table source = cache.Holding(data, size)) {
    const auto address = reinterpret_cast<uintptr_t>(data);
    bytes_.push_back('S');
    Add(address).Add(size);
    sources_.push_back(std::move(source));
    return *this;
  }
  bytes_.push_back('B');
  Add(size);
  return AddBytes(data, size);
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
