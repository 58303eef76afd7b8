#pragma once
// The typed value store behind the parameter store: one entry per internal id, addressed by
// group (id >> 8) and index (id & 0xFF), with the checks each value must pass. Every value the
// pipeline, the halftone module and the microweave module exchange lives here.
//
// Threads: the halftone workers read and store values through the callbacks while the pipeline
// reads others, so every operation on values runs under the table's lock (shared for reads).
// A pointer handed out by GetValuePointer or QueryValue points into the table and stays valid
// until the value is stored again with more elements than its capacity, restored from its default
// or the table is released; reading through it is not guarded.
#include <array>
#include <cstdint>
#include <memory>
#include <shared_mutex>

#include "ParamEntry.h"
#include "ReadMostlyLock.h"
#include "TrovErrors.h"

namespace pipeline {

inline constexpr int32_t kParamGroupCount = 10;
inline constexpr uint32_t kParamIdBound = 2366;
// Entries per group; group 0 has none.
inline constexpr std::array<int32_t, kParamGroupCount> kParamGroupSizes = {0, 60, 21, 101, 79, 39, 134, 25, 11, 61};

class ParamTable {
public:
  ParamTable() = default;
  ~ParamTable() { Release(); }
  ParamTable(const ParamTable&) = delete;
  ParamTable& operator=(const ParamTable&) = delete;

  // Allocates the nine groups, zero-filled; TROV_ERR_MEMORY when that fails.
  TrovResult SetupParamIDTable();
  // Frees every buffer of every entry and the groups.
  void Release();

  // The entry of bits 0-15 of the id, or null when the group is above 9 or the index beyond the
  // group. Declarations are filled through it while the store initialises, before any worker runs.
  ParamEntry* FindEntry(int32_t id);
  const ParamEntry* FindEntry(int32_t id) const;

  // With check set, reading needs access kind 0 or 1 and storing kind 0 or 2.
  TrovResult GetValuePointer(int32_t id, void** pointer, bool check) const;
  TrovResult GetCount(int32_t id, int32_t* count, bool check) const;
  // The two-pass copy: without a buffer, or with *number below the count, *number becomes the
  // count (TROV_ERR_BUFFER_SIZE when it is not 0); else the value is copied and *number set.
  TrovResult CopyValues(int32_t id, void* buffer, int32_t* number, bool check) const;
  TrovResult SetTypedValue(int32_t id, const void* data, int32_t count, bool check);
  // SetTypedValue for 32-bit integers held by the system itself: converted to the declared element
  // type first, since a print-mode file may declare any id 16-bit, 64-bit or real.
  TrovResult SetInt32Values(int32_t id, const int32_t* values, int32_t count, bool check);
  // The checks of SetTypedValue, without the access rule and without storing.
  TrovResult CheckValue(int32_t id, const void* data, int32_t count) const;
  TrovResult SetDefault(int32_t id, const void* data, int32_t count);
  // Stores the default copy as the value; without a default an array becomes empty and a scalar 0.
  TrovResult RestoreDefault(int32_t id);
  // Replaces an array's value by the bytes given, without any check (a file load): count and
  // capacity become the number of whole elements the bytes hold. TROV_ERR_RESOURCE for a target
  // that is not an array.
  TrovResult ReplaceArrayBytes(int32_t id, std::unique_ptr<uint64_t[]> bytes, int64_t byteCount);
  // Smallest lower and largest upper bound of the value ranges.
  TrovResult GetValueBounds(int32_t id, int32_t* minimum, int32_t* maximum) const;
  // The core of GetValueFunc: element count, 0 when there is nothing to read.
  int32_t QueryValue(int32_t id, void** data, int32_t* elementSize, int32_t* type) const;
  // Appends the "[ParamID]" dump of every declared entry to the table-information log. A null
  // path (no trace logger) gives TROV_ERR_PARAM_NOT_SUPPORT; an empty path or one that cannot be
  // opened TROV_ERR_FILE_OPEN.
  TrovResult DumpTable(const char* tableLogPath) const;

private:
  // Unlocked cores, for operations that already hold the lock.
  const ParamEntry* EntryFor(int32_t id) const;
  ParamEntry* EntryFor(int32_t id);
  TrovResult Validate(const ParamEntry& entry, const void* data, int32_t count) const;
  TrovResult StoreArray(ParamEntry& entry, const void* data, int32_t count);

  mutable ReadMostlyLock lock_;
  std::array<std::unique_ptr<ParamEntry[]>, kParamGroupCount> groups_;
  std::array<int32_t, kParamGroupCount> counts_{};
};

} // namespace pipeline
