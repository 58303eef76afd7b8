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
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace halftone {

class SharedTableCache {
public:
  using Table = std::shared_ptr<const void>;
  // The table, or null when it cannot be built (nothing is kept for a failed build).
  using Builder = std::function<Table()>;

  // The module's cache.
  static SharedTableCache& Process();

  // The table of `key`: the one built before while any user still holds it, else `build()`'s.
  Table Find(const std::string& key, const Builder& build);
  // Builds done so far (the tests count them).
  int64_t Builds() const;

private:
  struct Entry {
    std::weak_ptr<const void> table;
    bool building = false;
  };
  // Keys hold whole source tables: the hash reads their length, head and a sample of the rest,
  // and the map's comparison of the whole key decides.
  struct KeyHash {
    size_t operator()(const std::string& key) const;
  };
  void DropReleased();

  mutable std::mutex mutex_;
  std::condition_variable built_;
  std::unordered_map<std::string, Entry, KeyHash> entries_;
  int64_t builds_ = 0;
};

// The bytes of a table's inputs, in order, as the cache's key. A key may hold a whole source
// table: its storage stays with the thread for the next key, so that building one costs a copy
// and no fresh memory.
class TableKey {
public:
  explicit TableKey(const char* kind) : bytes_(std::move(Spare())) {
    bytes_.assign(kind);
    bytes_.push_back('\0');
  }
  ~TableKey() { Spare() = std::move(bytes_); }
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
  const std::string& Bytes() const { return bytes_; }

private:
  static std::string& Spare() {
    thread_local std::string spare;
    return spare;
  }
  std::string bytes_;
};

} // namespace halftone
