#pragma once
// Engine callbacks for tests: memory from the heap with a count of live blocks (and an optional
// failure after n allocations), the C library's string functions, and resources answered from a
// map of id to bytes or from a TDFF file's items {0x40000015, id}. Reads and releases are counted.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EngineCallbackSet.h"

class TdffFile;

namespace testkit {

class EngineResourceHost {
public:
  EngineResourceHost();
  ~EngineResourceHost();
  EngineResourceHost(const EngineResourceHost&) = delete;
  EngineResourceHost& operator=(const EngineResourceHost&) = delete;

  void Put(uint32_t id, std::vector<uint8_t> bytes) { items_[id] = std::move(bytes); }
  // Answers the ids from the TDFF file's items {0x40000015, id} instead of the map.
  bool UseTdffFile(const std::string& path);

  halftone::EngineCallbackSet Callbacks();

  int ReadsOf(uint32_t id) const;
  int TotalReads() const;
  int Outstanding() const { return outstandingReads_; } // reads not yet released
  int MaxReadsOfOneId() const;

  // Heap blocks handed out by alloc and not yet freed, over every host.
  static int LiveBlocks();
  // alloc fails from the n-th call on (counting from 0); -1 never.
  void FailAllocAfter(int n) { failAfter_ = n; allocCalls_ = 0; }

private:
  static const uint8_t* Read(void* context, uint32_t* size, uint32_t id, uint32_t kind);
  static void Release(void* context, const uint8_t* bytes);
  static void* Alloc(int32_t count, int32_t size, void* context);

  std::map<uint32_t, std::vector<uint8_t>> items_;
  std::unique_ptr<TdffFile> tdff_;
  std::map<uint32_t, int> reads_;
  std::map<const uint8_t*, std::vector<uint8_t>> lent_;
  int outstandingReads_ = 0;
  int failAfter_ = -1;
  int allocCalls_ = 0;
};

// The halftone resource item of a TDFF file: {kEngineResourceTag, id}.
inline constexpr int32_t kEngineResourceTag = 0x40000015;

} // namespace testkit
