#include "SharedTableCache.h"

#include "EnginePool.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace halftone {
namespace {

uint64_t LoadWord(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

} // namespace

SharedTableCache& SharedTableCache::Process() {
  static SharedTableCache cache;
  return cache;
}

size_t SharedTableCache::KeyHash(std::string_view key) {
  // Every byte takes part, four words at a time in four independent lanes. Each step (xor, then
  // an odd multiplier) is one-to-one, so keys that differ in one word never meet in a lane; the
  // lanes are mixed once at the end. Keys hold tables of kilobytes: the loop is the lookup's cost.
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  uint64_t a = key.size(), b = 0x243F6A8885A308D3ull, c = 0x13198A2E03707344ull, d = 0xA4093822299F31D0ull;
  const char* at = key.data();
  size_t left = key.size();
  for (; left >= 32; left -= 32, at += 32) {
    a = (a ^ LoadWord(at)) * kMultiplier;
    b = (b ^ LoadWord(at + 8)) * kMultiplier;
    c = (c ^ LoadWord(at + 16)) * kMultiplier;
    d = (d ^ LoadWord(at + 24)) * kMultiplier;
  }
  for (; left >= 8; left -= 8, at += 8) a = (a ^ LoadWord(at)) * kMultiplier;
  uint64_t tail = 0;
  std::memcpy(&tail, at, left);
  b ^= tail;
  uint64_t h = 0;
  for (const uint64_t lane : {a, b, c, d}) h = (h ^ lane) * kMultiplier, h ^= h >> 32;
  return static_cast<size_t>(h);
}

int64_t SharedTableCache::Builds() const {
  std::lock_guard lock(mutex_);
  return builds_;
}

SharedTableCache::Entry* SharedTableCache::Lookup(size_t hash, const std::string& key) {
  const auto [first, last] = entries_.equal_range(hash);
  for (auto it = first; it != last; ++it)
    if (it->second.key == key) return &it->second;
  return nullptr;
}

void SharedTableCache::Erase(size_t hash, const Entry* entry) {
  const auto [first, last] = entries_.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    if (&it->second == entry) {
      entries_.erase(it);
      return;
    }
  }
}

void SharedTableCache::DropReleasedWhenGrown() {
  if (entries_.size() < entriesSweepAt_) return;
  std::erase_if(entries_, [](const auto& e) { return !e.second.building && e.second.table.expired(); });
  entriesSweepAt_ = std::max(kFirstSweep, 2 * entries_.size());
}

void SharedTableCache::DropReleasedBytesWhenGrown() {
  if (sharedBytes_.size() < bytesSweepAt_) return;
  std::erase_if(sharedBytes_, [](const auto& offered) { return offered.second.table.expired(); });
  bytesSweepAt_ = std::max(kFirstSweep, 2 * sharedBytes_.size());
}

void SharedTableCache::ShareBytes(const Table& table, const void* data, size_t size) {
  if (table == nullptr || data == nullptr || size == 0) return;
  std::lock_guard lock(mutex_);
  const auto* first = static_cast<const uint8_t*>(data);
  // Offers that start inside the new bytes belong to tables gone since (live tables do not
  // overlap): left, they would stand before the new offer in Holding's search.
  for (auto inside = sharedBytes_.upper_bound(first);
       inside != sharedBytes_.end() && static_cast<size_t>(inside->first - first) < size;)
    inside = inside->second.table.expired() ? sharedBytes_.erase(inside) : std::next(inside);
  auto it = sharedBytes_.find(first);
  if (it == sharedBytes_.end()) {
    DropReleasedBytesWhenGrown();
    sharedBytes_.emplace(first, SharedBytes{size, table});
    return;
  }
  // A table gone leaves its address free for another's bytes.
  SharedBytes& offered = it->second;
  if (offered.table.expired() || offered.size < size) offered = SharedBytes{size, table};
}

void SharedTableCache::SharePoolBlocks(const Table& table, const EnginePool* pool) {
  if (pool == nullptr) return;
  for (const EnginePoolBlock* block = pool->first; block != nullptr; block = block->next)
    ShareBytes(table, block->data, block->size);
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

bool TableKey::AddSharedSource(const SharedTableCache& cache, const void* data, size_t size) {
  SharedTableCache::Table source = cache.Holding(data, size);
  if (source == nullptr) return false;
  const auto address = reinterpret_cast<uintptr_t>(data);
  bytes_.push_back('S');
  Add(address).Add(size);
  sources_.push_back(std::move(source));
  return true;
}

TableKey& TableKey::AddSource(const SharedTableCache& cache, const void* data, size_t size) {
  if (AddSharedSource(cache, data, size)) return *this;
  bytes_.push_back('B');
  Add(size);
  return AddBytes(data, size);
}

SharedTableCache::Table SharedTableCache::Find(const std::string& key, const Builder& build) {
  const size_t hash = KeyHash(key);
  std::unique_lock lock(mutex_);
  Entry* entry = nullptr;
  for (;;) {
    entry = Lookup(hash, key);
    if (entry == nullptr) break;
    if (Table table = entry->table.lock()) return table;
    if (!entry->building) break;
    built_.wait(lock);
  }
  if (entry == nullptr) {
    DropReleasedWhenGrown();
    entry = &entries_.emplace(hash, Entry{key, {}, false})->second;
  }
  // The entry stays where it is while it builds: sweeps pass it by, and growth moves no element.
  entry->building = true;
  ++builds_;
  lock.unlock();
  Table table;
  try {
    table = build();
  } catch (...) {
    // Whatever the builder throws is its failure: the entry must not stay "building", or every
    // later caller of the key would wait for ever.
    table = nullptr;
  }
  lock.lock();
  entry->building = false;
  entry->table = table;
  if (table == nullptr) Erase(hash, entry);
  built_.notify_all();
  return table;
}

} // namespace halftone
