#pragma once
// Tables that engine instances build from their inputs and never change afterwards, built once
// and shared. Every conversion and every halftone worker of a page starts an engine instance of
// its own, and on a chart page dozens of them build the same kernel LUT from the same inputs:
// the cache keeps one copy per distinct input. A key holds the bytes of every input that
// determines the table, so a table is only shared where each instance would have built the same
// bytes. The cache holds its tables weakly: the instances' pools hold the references
// (PoolHoldTable), so a table goes with its last user and the cache keeps no memory alive.
//
// One cache per loaded module (Process()): immutable tables behind a lock, not state an
// instance owns, so no instance's result or record depends on another's. Safe from several
// threads at once: while a key is being built, other callers of that key wait for its build.
//
// A table built from another shared table names its source by identity rather than by bytes
// (TableKey::AddSource): every further instance would otherwise copy, hash and compare source
// tables of hundreds of kilobytes. A shared table is immutable, so its address stands for its
// bytes while it lives; the table built from it holds it, so the address cannot come back with
// other bytes while a key naming it can still be found.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace halftone {

class TableKey;
struct EnginePool;

class SharedTableCache {
public:
  using Table = std::shared_ptr<const void>;
  // The table, or null when it cannot be built (nothing is kept for a failed build; a builder
  // that throws has failed, and its exception goes no further).
  using Builder = std::function<Table()>;

  // The module's cache.
  static SharedTableCache& Process();

  // The table of `key`: the one built before while any user still holds it, else `build()`'s.
  Table Find(const std::string& key, const Builder& build);
  // The same for a key that may name source tables: a table built for it holds them.
  Table Find(const TableKey& key, const Builder& build);
  // Offers `size` bytes at `data`, inside `table`, as a source later keys may name by identity.
  void ShareBytes(const Table& table, const void* data, size_t size);
  // Offers every block of `pool`, which lives inside `table`.
  void SharePoolBlocks(const Table& table, const EnginePool* pool);
  // The live table offered with bytes that hold all of [data, data + size), or null.
  Table Holding(const void* data, size_t size) const;
  // Builds done so far (the tests count them).
  int64_t Builds() const;

private:
  struct SharedBytes {
    size_t size = 0;
    std::weak_ptr<const void> table;
  };
  struct Entry {
    std::string key;
    std::weak_ptr<const void> table;
    bool building = false;
  };
  // A key's hash is computed once per lookup and kept with its entry (the map's own key), so that
  // neither a lookup, nor the map's growth, nor a sweep hashes a stored key again; the comparison
  // of the whole key decides between entries of one hash.
  static size_t KeyHash(std::string_view key);
  Entry* Lookup(size_t hash, const std::string& key);
  void Erase(size_t hash, const Entry* entry);
  // Entries and offered bytes whose tables are gone are dropped once their maps have doubled
  // since the last sweep (first at kFirstSweep): a sweep on every build would walk every key of
  // the page.
  static constexpr size_t kFirstSweep = 64;
  void DropReleasedWhenGrown();
  void DropReleasedBytesWhenGrown();

  mutable std::mutex mutex_;
  std::condition_variable built_;
  std::unordered_multimap<size_t, Entry> entries_;
  std::map<const uint8_t*, SharedBytes> sharedBytes_; // by their first byte
  size_t entriesSweepAt_ = kFirstSweep;
  size_t bytesSweepAt_ = kFirstSweep;
  int64_t builds_ = 0;
};

// The bytes of a table's inputs, in order, as the cache's key. A key may hold a whole source
// table: its storage (and that of its list of sources) stays with the thread for the next key, so
// that building one costs a copy and no fresh memory.
class TableKey {
public:
  explicit TableKey(const char* kind) : bytes_(std::move(Spare())), sources_(std::move(SpareSources())) {
    bytes_.assign(kind);
    bytes_.push_back('\0');
  }
  ~TableKey() {
    sources_.clear();
    Spare() = std::move(bytes_);
    SpareSources() = std::move(sources_);
  }
  TableKey(const TableKey&) = delete;
  TableKey& operator=(const TableKey&) = delete;
  template <typename T> TableKey& Add(const T& value) { return AddBytes(&value, sizeof value); }
  template <typename T> TableKey& AddArray(const T* values, int64_t count) {
    Add(count).Add(values != nullptr);
    return values == nullptr ? *this : AddBytes(values, static_cast<size_t>(count) * sizeof(T));
  }
  TableKey& AddBytes(const void* data, size_t size) {
    bytes_.append(static_cast<const char*>(data), size);
    return *this;
  }
  // Source bytes: by identity where they lie in a table `cache` shares (the key then holds that
  // table until the key goes), else by value.
  TableKey& AddSource(const SharedTableCache& cache, const void* data, size_t size);
  // The same by identity only: false, and nothing added, where the bytes lie in no table `cache`
  // shares (a caller that cannot name its source shares nothing and builds its own).
  bool AddSharedSource(const SharedTableCache& cache, const void* data, size_t size);
  const std::string& Bytes() const { return bytes_; }
  const std::vector<SharedTableCache::Table>& Sources() const { return sources_; }

private:
  static std::string& Spare() {
    thread_local std::string spare;
    return spare;
  }
  static std::vector<SharedTableCache::Table>& SpareSources() {
    thread_local std::vector<SharedTableCache::Table> spare;
    return spare;
  }
  std::string bytes_;
  std::vector<SharedTableCache::Table> sources_;
};

} // namespace halftone
