/*
 * Finds, checks, stores and returns typed parameter values kept in per-group arrays of entries.
 * SetupParamIDTable has to run first, because until then a lookup finds no group and gives null. A
 * checked store passes through EntryFor, the access rule and Validate, and ends in StoreScalar or
 * StoreArray, with the table held exclusively from lookup to copy. Scalars live inside the entry,
 * while arrays live in a separate buffer whose count and capacity are measured in elements.
 * SetDefault keeps a second copy beside the value, and RestoreDefault feeds it back through the
 * same two store helpers.
 */
#include "ParamTable.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

#include "common/TraceFile.h"

namespace pipeline {

namespace {

// Writes a value into an element slot of the stored width, never past it.
template <typename T>
void PutValue(uint8_t* at, int32_t width, T value) {
  std::memcpy(at, &value, std::min(sizeof(T), static_cast<size_t>(width)));
}

bool CanRead(int32_t access) { return access == kParamReadWrite || access == kParamReadOnly; }
bool CanStore(int32_t access) { return access == kParamReadWrite || access == kParamWriteOnly; }

bool IsScalarType(int32_t type) {
  return type == kParamSint32 || type == kParamBool || type == kParamSint16 || type == kParamSint64 ||
         type == kParamDouble;
}

// Ids are compared unsigned, so a negative id is beyond the bound too.
bool WithinIdBound(int32_t id) { return static_cast<uint32_t>(id) < kParamIdBound; }

// Copies the element out instead of dereferencing a cast pointer, so the caller's data need not be
// aligned for T.
template <typename T>
T LoadElement(const void* data, int64_t index) {
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(data) + index * static_cast<int64_t>(sizeof(T)), sizeof(T));
  return value;
}

// 64-bit integers against the 32-bit bounds as 64-bit numbers, doubles as doubles.
template <typename V>
bool InAnyRange(const std::vector<ParamRange>& ranges, V value) {
  for (const ParamRange& r : ranges) {
    if (static_cast<V>(r.minimum) <= value && value <= static_cast<V>(r.maximum)) return true;
  }
  return false;
}

template <typename V>
bool InList(const std::vector<int32_t>& list, V value) {
  for (int32_t entry : list) {
    if (static_cast<V>(entry) == value) return true;
  }
  return false;
}

// T is the stored element type and V the type compared in. A double keeps V = double because an
// integer V would truncate it: 5.5 against the range 1 to 5 would become 5 and pass. The first
// element that fails ends the check.
template <typename T, typename V>
TrovResult CheckEach(const ParamEntry& entry, const void* data, int32_t count) {
  const bool ranges = entry.value_check == kCheckRanges;
  // An entry that asks for a check but declares no ranges or no list refuses every value.
  if (ranges ? entry.value_ranges.empty() : entry.value_list.empty()) return TROV_ERR_PARAM_OUTRANGE;
  for (int32_t i = 0; i < count; ++i) {
    V value = static_cast<V>(LoadElement<T>(data, i));
    if (!(ranges ? InAnyRange(entry.value_ranges, value) : InList(entry.value_list, value)))
      return TROV_ERR_PARAM_OUTRANGE;
  }
  return TROV_OK;
}

// The value check of count elements as the entry's type stores them.
TrovResult CheckElements(const ParamEntry& entry, const void* data, int32_t count) {
  if (entry.value_check == kCheckExistingFile) {
    // Only a text can name a file. Reading it as a C string here relies on Validate having already
    // found the terminator within the count.
    if (entry.type != kParamString) return TROV_ERR_INTERNAL;
    return IsRegularFile(static_cast<const char*>(data)) ? TROV_OK : TROV_ERR_FILE_OPEN;
  }
  // Any other check kind accepts the elements as they are.
  if (entry.value_check != kCheckRanges && entry.value_check != kCheckList) return TROV_OK;
  switch (entry.type) {
    case kParamSint32: case kParamBool: case kParamSint32Array: return CheckEach<int32_t, int64_t>(entry, data, count);
    case kParamSint16: case kParamSint16Array: return CheckEach<int16_t, int64_t>(entry, data, count);
    case kParamSint64: case kParamSint64Array: return CheckEach<int64_t, int64_t>(entry, data, count);
    case kParamDouble: case kParamDoubleArray: return CheckEach<double, double>(entry, data, count);
    case kParamUint8Array: return CheckEach<uint8_t, int64_t>(entry, data, count);
    // All count bytes are checked, the terminator and anything behind it included. A text "AB"
    // stored with count 3 is tested as 65, 66 and 0, so the declared ranges or list must admit 0.
    case kParamString: return CheckEach<signed char, int64_t>(entry, data, count);
    default: return TROV_ERR_INTERNAL;
  }
}

// A buffer of count elements of width bytes, or null when it cannot be had.
std::unique_ptr<uint64_t[]> AllocateElements(int32_t count, int32_t width) {
  const uint64_t bytes = static_cast<uint64_t>(count) * static_cast<uint64_t>(width);
  const uint64_t units = (bytes + 7) / 8;
  if (units == 0 || units > std::numeric_limits<size_t>::max() / sizeof(uint64_t)) return nullptr;
  return std::unique_ptr<uint64_t[]>(new (std::nothrow) uint64_t[static_cast<size_t>(units)]);
}

void StoreScalar(ParamEntry& entry, const void* data) {
  // The full 64-bit slot is cleared first, so a narrower value leaves no bytes of the previous one
  // behind it.
  entry.scalar.i64 = 0;
  // A bool is normalised to 0 or 1, so storing 5 reads back as 1.
  if (entry.type == kParamBool)
    entry.scalar.i32 = LoadElement<int32_t>(data, 0) != 0 ? 1 : 0;
  else
    std::memcpy(&entry.scalar, data, static_cast<size_t>(ParamStoredWidth(entry.type)));
}

} // namespace

TrovResult ParamTable::SetupParamIDTable() {
  std::unique_lock<ReadMostlyLock> guard(lock_);
  // A repeated setup starts from nothing: earlier entries are freed together with their values,
  // and pointers into them become invalid.
  for (int32_t g = 0; g < kParamGroupCount; ++g) {
    groups_[g].reset();
    counts_[g] = 0;
  }
  // Group 0 stays null, which makes FindEntry give null for ids 0 to 255.
  for (int32_t g = 1; g < kParamGroupCount; ++g) {
    groups_[g].reset(new (std::nothrow) ParamEntry[static_cast<size_t>(kParamGroupSizes[g])]());
    // Setup is all or nothing. When one group cannot be allocated, those already made are freed
    // and the table is left as after Release.
    if (!groups_[g]) {
      for (auto& group : groups_) group.reset();
      counts_.fill(0);
      return TROV_ERR_MEMORY;
    }
    counts_[g] = kParamGroupSizes[g];
  }
  return TROV_OK;
}

void ParamTable::Release() {
  std::unique_lock<ReadMostlyLock> guard(lock_);
  for (auto& group : groups_) group.reset();
  counts_.fill(0);
}

// Takes no lock itself. Bits above 15 are dropped, so 0x10205 finds the same entry as 0x0205,
// group 2 index 5; EntryFor adds the bound that tells such ids apart.
ParamEntry* ParamTable::FindEntry(int32_t id) {
  const uint32_t bits = static_cast<uint32_t>(id) & 0xFFFFu;
  const uint32_t group = bits >> 8;
  const uint32_t index = bits & 0xFFu;
  if (group >= static_cast<uint32_t>(kParamGroupCount) || !groups_[group]) return nullptr;
  if (index >= static_cast<uint32_t>(counts_[group])) return nullptr;
  return &groups_[group][index];
}

// Casting const away lets both overloads share one lookup, which changes nothing in the table.
const ParamEntry* ParamTable::FindEntry(int32_t id) const { return const_cast<ParamTable*>(this)->FindEntry(id); }

// Both tests are needed. The bound 2366 is 0x93E, so id 2365 passes it, yet its index 61 lies
// beyond the 61 entries of group 9 and FindEntry gives null.
ParamEntry* ParamTable::EntryFor(int32_t id) { return WithinIdBound(id) ? FindEntry(id) : nullptr; }
const ParamEntry* ParamTable::EntryFor(int32_t id) const { return WithinIdBound(id) ? FindEntry(id) : nullptr; }

// Reads the entry and the data without changing either, so CheckValue can run it under a shared
// lock and SetTypedValue can refuse a value before touching the old one.
TrovResult ParamTable::Validate(const ParamEntry& entry, const void* data, int32_t count) const {
  if (IsScalarType(entry.type)) {
    // A missing scalar and a wrong count give different results: count 0 is not supported, while 2
    // or -1 is out of range.
    if (data == nullptr || count == 0) return TROV_ERR_PARAM_NOT_SUPPORT;
    if (count != 1) return TROV_ERR_PARAM_OUTRANGE;
    return CheckElements(entry, data, 1);
  }
  if (!IsParamArrayType(entry.type)) return TROV_ERR_INTERNAL;
  if (count < 0) return TROV_ERR_PARAM_OUTRANGE;
  // Null data counts as empty whatever the count says. An entry that allows empty accepts it here,
  // before the count ranges and value checks are consulted.
  if (data == nullptr || count == 0) return entry.allow_empty != 0 ? TROV_OK : TROV_ERR_PARAM_OUTRANGE;
  if (entry.count_check == kCountCheckRanges && !InAnyRange(entry.count_ranges, int64_t{count}))
    return TROV_ERR_PARAM_OUTRANGE;
  // A text must carry its terminator within its count before anything reads it as a text.
  if (entry.type == kParamString && std::memchr(data, '\0', static_cast<size_t>(count)) == nullptr)
    return TROV_ERR_PARAM_OUTRANGE;
  return CheckElements(entry, data, count);
}

// Expects the value to be checked already and the exclusive lock to be held. The data must not
// point into the entry's own array, since growing frees that array before the copy.
TrovResult ParamTable::StoreArray(ParamEntry& entry, const void* data, int32_t count) {
  if (data == nullptr || count <= 0) {
    entry.count = 0; // the buffer is kept for the next store
    return TROV_OK;
  }
  const int32_t width = ParamStoredWidth(entry.type);
  // Capacity is in elements, not bytes. With capacity 8, storing 5 elements reuses the buffer and
  // leaves the capacity at 8; storing 9 replaces it.
  if (!entry.array || entry.capacity < count) {
    // The old buffer goes before the new one is requested, so the two never exist together. If the
    // allocation then fails, the previous value is gone and the entry is left empty with capacity
    // 0.
    entry.array.reset();
    entry.array = AllocateElements(count, width);
    if (!entry.array) {
      entry.count = 0;
      entry.capacity = 0;
      return TROV_ERR_MEMORY;
    }
    entry.capacity = count;
  }
  std::memcpy(entry.array.get(), data, static_cast<size_t>(count) * static_cast<size_t>(width));
  entry.count = count;
  return TROV_OK;
}

TrovResult ParamTable::GetValuePointer(int32_t id, void** pointer, bool check) const {
  if (pointer == nullptr) return TROV_ERR_PARAM;
  std::shared_lock<ReadMostlyLock> guard(lock_);
  const ParamEntry* entry = EntryFor(id);
  // An unknown id and a refused access give the same result, and the caller's pointer stays
  // untouched in both cases. An entry without elements succeeds with a null pointer.
  if (entry == nullptr || (check && !CanRead(entry->access))) return TROV_ERR_PARAM_OUTRANGE;
  *pointer = entry->count > 0 ? const_cast<void*>(entry->ValuePointer()) : nullptr;
  return TROV_OK;
}

TrovResult ParamTable::GetCount(int32_t id, int32_t* count, bool check) const {
  if (count == nullptr) return TROV_ERR_PARAM;
  std::shared_lock<ReadMostlyLock> guard(lock_);
  const ParamEntry* entry = EntryFor(id);
  if (entry == nullptr || (check && !CanRead(entry->access))) return TROV_ERR_PARAM_OUTRANGE;
  *count = entry->count;
  return TROV_OK;
}

TrovResult ParamTable::CopyValues(int32_t id, void* buffer, int32_t* number, bool check) const {
  if (number == nullptr) return TROV_ERR_PARAM;
  std::shared_lock<ReadMostlyLock> guard(lock_);
  const ParamEntry* entry = EntryFor(id);
  if (entry == nullptr || *number < 0 || (check && !CanRead(entry->access))) return TROV_ERR_PARAM_OUTRANGE;
  // An array never stored holds no elements.
  const int32_t count = entry->count > 0 ? entry->count : 0;
  // With 5 elements stored and *number at 3, nothing is copied and *number becomes 5, so the
  // caller can retry with a large enough buffer.
  if (buffer == nullptr || *number < count) {
    *number = count;
    return buffer == nullptr && count == 0 ? TROV_OK : TROV_ERR_BUFFER_SIZE;
  }
  const int32_t width = ParamStoredWidth(entry->type);
  if (IsScalarType(entry->type)) {
    std::memcpy(buffer, &entry->scalar, static_cast<size_t>(width));
    *number = 1;
  } else if (IsParamArrayType(entry->type)) {
    if (count > 0) std::memcpy(buffer, entry->array.get(), static_cast<size_t>(count) * static_cast<size_t>(width));
    *number = count;
  } else {
    return TROV_ERR_INTERNAL;
  }
  return TROV_OK;
}

TrovResult ParamTable::SetTypedValue(int32_t id, const void* data, int32_t count, bool check) {
  std::unique_lock<ReadMostlyLock> guard(lock_);
  ParamEntry* entry = EntryFor(id);
  if (entry == nullptr || (check && !CanStore(entry->access))) return TROV_ERR_PARAM_OUTRANGE;
  // A value that fails the checks leaves the stored one unchanged, because nothing is written
  // before this point.
  if (TrovResult result = Validate(*entry, data, count); result != TROV_OK) return result;
  if (IsScalarType(entry->type)) {
    StoreScalar(*entry, data);
    return TROV_OK;
  }
  return StoreArray(*entry, data, count);
}

TrovResult ParamTable::SetInt32Values(int32_t id, const int32_t* values, int32_t count, bool check) {
  int32_t type = 0;
  {
    // The shared lock covers only the type lookup and ends with this block, because SetTypedValue
    // takes the same lock exclusively.
    std::shared_lock<ReadMostlyLock> guard(lock_);
    const ParamEntry* entry = EntryFor(id);
    type = entry != nullptr ? entry->type : 0;
  }
  const int32_t width = ParamStoredWidth(type);
  if (type == kParamSint32 || type == kParamBool || type == kParamSint32Array || width == 0 || count <= 0 || values == nullptr)
    return SetTypedValue(id, values, count, check); // stored as given, or refused by the checks
  std::vector<uint8_t> bytes;
  try {
    // The temporary buffer has the layout of the stored type: three values for a 16-bit array take
    // 6 bytes, and the third starts at offset 4.
    bytes.resize(static_cast<size_t>(count) * static_cast<size_t>(width));
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* at = bytes.data() + static_cast<size_t>(i) * static_cast<size_t>(width);
    const int32_t v = values[i];
    switch (type) {
      case kParamSint16: case kParamSint16Array: PutValue(at, width, static_cast<int16_t>(v)); break;
      case kParamSint64: case kParamSint64Array: PutValue(at, width, static_cast<int64_t>(v)); break;
      case kParamDouble: case kParamDoubleArray: PutValue(at, width, static_cast<double>(v)); break;
      default: PutValue(at, width, static_cast<uint8_t>(v)); break; // bytes and characters
    }
  }
  // The checks run on the converted elements, under the declared type rather than as 32-bit
  // integers.
  return SetTypedValue(id, bytes.data(), count, check);
}

TrovResult ParamTable::CheckValue(int32_t id, const void* data, int32_t count) const {
  std::shared_lock<ReadMostlyLock> guard(lock_);
  const ParamEntry* entry = EntryFor(id);
  if (entry == nullptr) return TROV_ERR_PARAM_OUTRANGE;
  return Validate(*entry, data, count);
}

TrovResult ParamTable::SetDefault(int32_t id, const void* data, int32_t count) {
  std::unique_lock<ReadMostlyLock> guard(lock_);
  ParamEntry* entry = EntryFor(id);
  if (entry == nullptr) return TROV_ERR_PARAM_OUTRANGE;
  // The old default is dropped first, so null data or a count of 0 simply removes it, and a later
  // failure also leaves the entry without one. The current value is not touched, and the new
  // default is not run through Validate.
  entry->default_value.reset();
  entry->default_count = 0;
  if (data == nullptr || count == 0) return TROV_OK;
  if (count < 0) return TROV_ERR_PARAM_OUTRANGE;
  const int32_t width = ParamStoredWidth(entry->type);
  if (width == 0) return TROV_ERR_INTERNAL;
  entry->default_value = AllocateElements(count, width);
  if (!entry->default_value) return TROV_ERR_MEMORY;
  std::memcpy(entry->default_value.get(), data, static_cast<size_t>(count) * static_cast<size_t>(width));
  entry->default_count = count;
  return TROV_OK;
}

TrovResult ParamTable::RestoreDefault(int32_t id) {
  std::unique_lock<ReadMostlyLock> guard(lock_);
  ParamEntry* entry = EntryFor(id);
  if (entry == nullptr) return TROV_ERR_PARAM_OUTRANGE;
  // Without a default this passes null and 0, which StoreArray takes as a request to empty the
  // array while keeping its buffer. Neither the access rule nor Validate applies to a restore.
  if (IsParamArrayType(entry->type)) return StoreArray(*entry, entry->default_value.get(), entry->default_count);
  if (!IsScalarType(entry->type)) return TROV_ERR_INTERNAL;
  if (entry->default_value && entry->default_count > 0)
    StoreScalar(*entry, entry->default_value.get());
  else
    entry->scalar.i64 = 0;
  return TROV_OK;
}

// Takes ownership of the buffer. On an early return it is freed with the parameter and the entry
// keeps its old array; on success the old array is freed, which invalidates pointers handed out to
// it.
TrovResult ParamTable::ReplaceArrayBytes(int32_t id, std::unique_ptr<uint64_t[]> bytes, int64_t byteCount) {
  std::unique_lock<ReadMostlyLock> guard(lock_);
  ParamEntry* entry = EntryFor(id);
  if (entry == nullptr) return TROV_ERR_PARAM_OUTRANGE;
  if (!IsParamArrayType(entry->type)) return TROV_ERR_RESOURCE;
  // The division drops a partial element at the end: 10 bytes of 4-byte elements give a count of
  // 2.
  const int64_t count = byteCount / ParamStoredWidth(entry->type);
  if (count < 0 || count > std::numeric_limits<int32_t>::max()) return TROV_ERR_PARAM_OUTRANGE;
  entry->array = std::move(bytes);
  entry->count = static_cast<int32_t>(count);
  entry->capacity = static_cast<int32_t>(count);
  return TROV_OK;
}

// Gives the outer limits only, not the gaps: ranges 1 to 5 and 10 to 20 yield 1 and 20, although 7
// lies in neither. The minimum is optional and the maximum required.
TrovResult ParamTable::GetValueBounds(int32_t id, int32_t* minimum, int32_t* maximum) const {
  if (maximum == nullptr) return TROV_ERR_PARAM;
  std::shared_lock<ReadMostlyLock> guard(lock_);
  const ParamEntry* entry = EntryFor(id);
  if (entry == nullptr) return TROV_ERR_PARAM_OUTRANGE;
  switch (entry->type) {
    case kParamSint16: case kParamSint32: case kParamSint64: case kParamDouble:
    case kParamSint16Array: case kParamSint32Array: case kParamSint64Array: case kParamDoubleArray: break;
    default: return TROV_ERR_PARAM_NOT_SUPPORT;
  }
  if (entry->value_ranges.empty()) return TROV_ERR_PARAM_NOT_SUPPORT;
  int32_t low = entry->value_ranges.front().minimum;
  int32_t high = entry->value_ranges.front().maximum;
  for (const ParamRange& r : entry->value_ranges) {
    if (r.minimum < low) low = r.minimum;
    if (r.maximum > high) high = r.maximum;
  }
  if (minimum != nullptr) *minimum = low;
  *maximum = high;
  return TROV_OK;
}

int32_t ParamTable::QueryValue(int32_t id, void** data, int32_t* elementSize, int32_t* type) const {
  if (data == nullptr || elementSize == nullptr || type == nullptr) return 0;
  *data = nullptr;
  *elementSize = 0;
  *type = 0;
  std::shared_lock<ReadMostlyLock> guard(lock_);
  // The entry is found by bits 0-15 alone; the count is then read with the id bound applied.
  const ParamEntry* entry = FindEntry(id);
  // The outputs are cleared before the lookup, so an unknown id leaves null, 0 and 0.
  if (entry == nullptr) return 0;
  *type = entry->type;
  const int32_t width = ParamQueryWidth(entry->type);
  if (width == 0) return 0;
  *elementSize = width;
  // Type and element size are already set here, so a caller can learn them although the result is
  // 0. This covers an empty entry and an id such as 0x10205, which matches an entry by its low
  // bits but exceeds the bound.
  if (!WithinIdBound(id) || entry->count <= 0) return 0;
  *data = const_cast<void*>(entry->ValuePointer());
  return entry->count;
}

} // namespace pipeline
