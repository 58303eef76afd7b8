// Parts of the store that read the print-mode resource: initialisation from its declarations,
// print-mode selection and enumeration, the secondary print-mode file and the colour-reproduction
// check.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "ConvertCacheRecord.h"
#include "ParamStore.h"
#include "PrintModeResource.h"
#include "PublicParamIdTable.h"
#include "TdffCodeToResult.h"
#include "TrovMessages.h"
#include "TrovParamIds.h"
#include "resfile/PmiRecords.h"

namespace pipeline {

namespace {

// The id bound that 260 reports.
constexpr int32_t kIdBoundValue = static_cast<int32_t>(kParamIdBound);
constexpr TrovResult kDetailMask = 0xFFFF;
// Compared with the low 16 bits of a result only, so the upper bits do not affect the test.
constexpr TrovResult kTdffNotSupportDetail = 0x3200;

// Together with IsParamArrayType this decides which type codes a declaration may use;
// SetParamIdInfo refuses a code that is in neither group.
bool IsScalarTypeCode(int32_t type) {
  return type == kParamSint32 || type == kParamBool || type == kParamSint16 || type == kParamSint64 ||
         type == kParamDouble;
}

// A buffer of bytes, 8-byte aligned so that records read in place.
std::unique_ptr<uint64_t[]> AllocateBytes(uint64_t bytes) {
  // A size of zero also gives null, which callers report as a memory error.
  if (bytes == 0 || bytes > UINT32_MAX) return nullptr;
  // The size is rounded up to whole units, so 13 bytes take two. The contents are unset until the
  // resource call fills them.
  return std::unique_ptr<uint64_t[]>(new (std::nothrow) uint64_t[(bytes + 7) / 8]);
}

// Whether count elements of width bytes at data lie inside the buffer the records came in.
bool InsideBuffer(const void* data, int64_t count, int64_t width, const void* begin, uint64_t size) {
  // With no elements nothing will be read, so even a null pointer passes. CopyRanges and CopyList
  // likewise yield an empty list for such a count.
  if (count <= 0) return true;
  if (data == nullptr) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  const auto* b = static_cast<const uint8_t*>(begin);
  if (p < b || p > b + size) return false;
  // The needed bytes are compared with the bytes left, so no pointer past the buffer is formed. In
  // a 100-byte buffer, three 4-byte elements at offset 90 need 12 of the remaining 10 and are
  // refused.
  return static_cast<uint64_t>(count) * static_cast<uint64_t>(width) <= static_cast<uint64_t>(b + size - p);
}

// The copies are needed because the records' buffer is freed once the caller has applied them,
// while the entry keeps its checks.
std::vector<ParamRange> CopyRanges(const PmiRange* ranges, int32_t count) {
  std::vector<ParamRange> copy;
  for (int32_t i = 0; i < count; ++i) copy.push_back({ranges[i].minimum, ranges[i].maximum});
  return copy;
}

std::vector<int32_t> CopyList(const int32_t* list, int32_t count) {
  return count > 0 ? std::vector<int32_t>(list, list + count) : std::vector<int32_t>();
}

// A value as it was declared: no value stored yet.
void ResetValue(ParamEntry& entry) {
  // Gives the value slot the same state as ParamEntry::Declare does, but keeps the identity, the
  // checks and the default.
  entry.scalar.i64 = 0;
  entry.array.reset();
  const bool isArray = IsParamArrayType(entry.type);
  entry.count = isArray ? -1 : 1;
  entry.capacity = isArray ? -1 : 1;
}

} // namespace

// The order matters: blocks owned by the old table are freed, the table is rebuilt, the
// declarations are stored, then the paths and integers override the declared values, and the print
// mode is applied last on top of them. A failure returns at once and leaves the steps already done
// in place.
TrovResult ParamStore::Initialize(const std::vector<StorePath>* paths, const std::vector<StoreInteger>* integers) {
  if (table_ == nullptr || resource_ == nullptr) return TROV_ERR_INTERNAL;
  // Null keeps the paths of the earlier call, which is how StoreReinitialize brings them back.
  if (paths != nullptr) paths_ = *paths;
  resource_->Secondary().Reset();
  // Must run before the table is released, because the record that leads to the blocks is stored
  // in that table.
  ReleaseConversionCache();

  // The pairs are gathered anew by the declarations; without this a second initialisation would
  // add each of them again.
  publicIds_.clear();
  table_->Release();
  if (TrovResult result = table_->SetupParamIDTable(); result != TROV_OK) {
    SetMessage("%s", msg::kInitSetupTable);
    return result;
  }
  if (TrovResult result = DeclareParameters(); result != TROV_OK) return result;

  for (const StorePath& path : paths_) {
    // An empty path leaves the declared value in place.
    if (path.text.empty()) continue;
    // This goes to the table directly, so the per-id rules of SetValue do not run for kept paths.
    // The size includes the terminator.
    const TrovResult result =
        table_->SetTypedValue(path.id, path.text.c_str(), static_cast<int32_t>(path.text.size() + 1), false);
    if (result != TROV_OK) {
      SetMessage(msg::kInitSetPath, path.id, path.text.c_str());
      return result;
    }
  }
  if (integers != nullptr) {
    for (const StoreInteger& integer : *integers) {
      if (TrovResult result = StoreInt32Values(integer.id, &integer.value, 1); result != TROV_OK) {
        SetMessage(msg::kInitSetInteger, integer.id, integer.value);
        return result;
      }
    }
  }
  // Converted to the declared element type: a file may declare these 64-bit or real.
  if (TrovResult result = StoreInt32Values(paramid::kIdBound, &kIdBoundValue, 1); result != TROV_OK)
    return result;

  int32_t modes = 0;
  // Called for the count, and to refresh the print-mode count parameter. The result is ignored
  // because a null buffer gives a size error even when modes exist.
  EnumPrintModes(nullptr, &modes);
  std::vector<int32_t> mode;
  if (TrovResult result = ReadInt32s(paramid::kPrintModeIndex, mode); result != TROV_OK) return result;
  // Without offered modes or a stored index there is nothing to select, and the declared values
  // stand.
  if (modes == 0 || mode.empty()) return TROV_OK;
  return SelectPrintMode(mode.front());
}

void ParamStore::ReleaseConversionCache() {
  int32_t bytes = 0;
  void* stored = nullptr;
  if (table_->GetCount(paramid::kConvertCacheRecord, &bytes, false) != TROV_OK || bytes <= 0) return;
  // Only a whole record is one that the halftone module left; anything else holds no blocks of it.
  if (table_->GetValuePointer(paramid::kConvertCacheRecord, &stored, false) == TROV_OK && stored != nullptr &&
      bytes == static_cast<int32_t>(sizeof(ConvertCacheRecord)))
    ReleaseConvertCache(static_cast<ConvertCacheRecord*>(stored));
  // The record is emptied so that its released blocks are not reached through it again.
  SetValue(paramid::kConvertCacheRecord, nullptr, 0, false);
}

TrovResult ParamStore::DeclareParameters() {
  int32_t records = 0;
  uint32_t size = 0;
  // The first pass has no buffer and only asks for the size. A buffer-size error is the expected
  // answer, so plain success here counts as a failure too.
  TrovResult result = TdffCodeToResult(resource_->Primary().EnumParamIDInfo(nullptr, &records, &size));
  if (TrovErrorClass(result) != TROV_ERR_BUFFER_SIZE || size == 0) {
    SetMessage("%s", msg::kInitEnumParamIdInfo);
    return TROV_ERR_PMI;
  }
  std::unique_ptr<uint64_t[]> buffer = AllocateBytes(size);
  if (!buffer) return TROV_ERR_MEMORY;
  uint32_t filled = size;
  result = TdffCodeToResult(resource_->Primary().EnumParamIDInfo(buffer.get(), &records, &filled));
  if (result != TROV_OK) {
    SetMessage("%s", msg::kInitEnumParamIdInfo);
    return result;
  }
  // The record count is tested against the buffer before it is used as an index bound.
  if (records < 0 || static_cast<uint64_t>(records) * sizeof(ParamIDInfo) > size) {
    SetMessage("%s", msg::kInitEnumParamIdInfo);
    return TROV_ERR_PMI;
  }
  const auto* infos = reinterpret_cast<const ParamIDInfo*>(buffer.get());
  // The first record that fails ends the initialisation; those before it stay declared.
  for (int32_t i = 0; i < records; ++i)
    if (TrovResult declared = SetParamIdInfo(infos[i], buffer.get(), size); declared != TROV_OK) return declared;
  return TROV_OK;
}

// Takes one record through three stages: tests that leave the entry alone, the declaration with
// its checks, then the default and the first value. The public id is registered last, so a record
// that failed cannot be found by it.
TrovResult ParamStore::SetParamIdInfo(const ParamIDInfo& info, const void* buffer, uint64_t size) {
  const int32_t id = info.internalId;
  ParamEntry* entry = id > 0 && static_cast<uint32_t>(id) < kParamIdBound ? table_->FindEntry(id) : nullptr;
  if (entry == nullptr) {
    SetMessage(msg::kDeclareNotFound, id);
    return TROV_ERR_PARAM_OUTRANGE;
  }
  const int32_t type = info.typeCode;
  // The stored width further down depends on the type, so a code without a known kind is refused
  // first.
  if (!IsScalarTypeCode(type) && !IsParamArrayType(type)) return TROV_ERR_INTERNAL;
  // The lists and the default are read in the declared type's width; each must lie inside the
  // records' own buffer, whatever the file said about them.
  const char* name = info.name != nullptr && InsideBuffer(info.name, 1, 1, buffer, size) ? info.name : "";
  // The lists are tested before Declare touches the entry, so a refused record leaves it as it
  // was.
  if (!InsideBuffer(info.valueRanges, info.valueRangeCount, sizeof(PmiRange), buffer, size) ||
      !InsideBuffer(info.valueList, info.valueListCount, sizeof(int32_t), buffer, size) ||
      !InsideBuffer(info.countRanges, info.countRangeCount, sizeof(PmiRange), buffer, size)) {
    SetMessage(msg::kDeclareDefault, name);
    return TROV_ERR_PMI;
  }
  const int32_t publicId = info.publicId == kPublicIdFromTable ? LookupPublicParamId(id) : info.publicId;

  entry->Declare(type, info.access, id, publicId, name);
  // The checks are set before the default and the value are stored, so that those calls find the
  // declared checks in the entry.
  entry->value_check = info.valueCheck;
  entry->count_check = info.countCheck;
  entry->allow_empty = info.allowEmpty;
  try {
    entry->value_ranges = CopyRanges(info.valueRanges, info.valueRangeCount);
    entry->value_list = CopyList(info.valueList, info.valueListCount);
    entry->count_ranges = CopyRanges(info.countRanges, info.countRangeCount);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }

  // The width comes from the declared type: a default of four doubles needs 32 bytes inside the
  // buffer.
  if (!InsideBuffer(info.defaultValue, info.defaultCount, ParamStoredWidth(type), buffer, size)) {
    SetMessage(msg::kDeclareDefault, entry->name);
    return TROV_ERR_PMI;
  }
  if (TrovResult result = table_->SetDefault(id, info.defaultValue, info.defaultCount); result != TROV_OK) {
    SetMessage(msg::kDeclareDefault, entry->name);
    return result;
  }
  if (TrovResult result = table_->SetTypedValue(id, info.defaultValue, info.defaultCount, false); result != TROV_OK) {
    // A declared default that is out of range is an error of the resource file, so it is reported
    // as TROV_ERR_PMI; other failures pass through unchanged.
    if (result != TROV_ERR_PARAM_OUTRANGE) return result;
    SetMessage(msg::kDeclareValue, entry->name);
    return TROV_ERR_PMI;
  }
  // Parameters without a public id, marked -1, get no pair.
  if (publicId > 0) publicIds_.push_back({publicId, id});
  return TROV_OK;
}

int32_t ParamStore::CountPrintModes() {
  const int32_t primary = resource_->Primary().GetPrintModeCount();
  const int32_t secondary = resource_->Secondary().GetPrintModeCount();
  // A negative count is taken as 0 so that it cannot reduce the other file's share: 12 and -1 give
  // 12.
  const int32_t total = std::max(primary, 0) + std::max(secondary, 0);
  table_->SetInt32Values(paramid::kPrintModeCount, &total, 1, false);
  return total;
}

TrovResult ParamStore::EnumPrintModes(int32_t* buffer, int32_t* number) {
  if (number == nullptr) return TROV_ERR_PARAM_NOT_SUPPORT;
  if (table_ == nullptr || resource_ == nullptr) return TROV_ERR_INTERNAL;
  // Stores the unfiltered total first; when a spool type is in force, the store near the end
  // replaces it with the number listed.
  CountPrintModes();
  std::vector<int32_t> spoolType;
  // Without a spool type there is nothing to filter by, so the resource answers directly.
  if (ReadInt32s(paramid::kDefSpoolType, spoolType) != TROV_OK || spoolType.empty())
    return resource_->EnumPmIndex(buffer, *number, number);

  // Saved because *number is overwritten with the count before the two are compared.
  const int32_t capacity = *number;
  std::vector<int32_t> listed;
  TrovResult result = ListModesForSpoolType(spoolType.front(), listed);
  if (result == TROV_OK) {
    const int32_t count = static_cast<int32_t>(listed.size());
    // As many modes as fit are written even if the call then fails: with five listed and room for
    // three, three are copied, the number becomes 5 and the result is TROV_ERR_BUFFER_SIZE. A
    // negative capacity copies nothing.
    if (buffer != nullptr)
      for (int32_t i = 0; i < std::min(count, capacity); ++i) buffer[i] = listed[static_cast<size_t>(i)];
    *number = count;
    result = capacity < 0                            ? TROV_ERR_PARAM_OUTRANGE
             : buffer == nullptr || capacity < count ? TROV_ERR_BUFFER_SIZE
                                                     : TROV_OK;
  } else {
    // The filter could not be applied: every offered mode is listed.
    result = resource_->EnumPmIndex(buffer, capacity, number);
  }
  // Runs for a count query as well, so the parameter follows the filtered list even when the
  // result is a size error.
  table_->SetTypedValue(paramid::kPrintModeCount, number, 1, false);
  return result;
}

TrovResult ParamStore::ListModesForSpoolType(int32_t spoolType, std::vector<int32_t>& listed) {
  int32_t all = 0;
  TrovResult result = resource_->EnumPmIndex(nullptr, 0, &all);
  // A success that reports no modes becomes an error, which makes EnumPrintModes fall back to the
  // unfiltered list.
  if (TrovErrorClass(result) != TROV_ERR_BUFFER_SIZE || all <= 0) return result == TROV_OK ? TROV_ERR_INTERNAL : result;
  std::vector<int32_t> modes;
  try {
    modes.resize(static_cast<size_t>(all));
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  if (result = resource_->EnumPmIndex(modes.data(), all, &all); result != TROV_OK) return result;
  for (int32_t mode : modes) {
    int32_t count = 0;
    // A size query: a mode with a spool-type list answers with a buffer-size error and the length
    // of that list.
    result = resource_->ReadPmValue(mode, paramid::kModeSpoolTypes, nullptr, 0, &count);
    // A mode that names no spool types supports every one.
    if (((result & kDetailMask) == kTdffNotSupportDetail) || (result == TROV_OK && count == 0)) {
      listed.push_back(mode);
      continue;
    }
    // A mode whose list cannot be sized or read is left out without failing the rest.
    if (TrovErrorClass(result) != TROV_ERR_BUFFER_SIZE || count <= 0) continue;
    std::vector<int32_t> types;
    try {
      types.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
      return TROV_ERR_MEMORY;
    }
    if (resource_->ReadPmValue(mode, paramid::kModeSpoolTypes, types.data(), count, &count) != TROV_OK) continue;
    if (std::find(types.begin(), types.end(), spoolType) != types.end()) listed.push_back(mode);
  }
  return TROV_OK;
}

// Works in two passes: ApplyPrintModeInfo changes checks and defaults, then ApplyPrintModeValues
// stores the mode's values. The values come second because the first pass resets entries that have
// a flagged default and would wipe them.
TrovResult ParamStore::SelectPrintMode(int32_t mode) {
  if (mode < 0) return TROV_ERR_PARAM_OUTRANGE;
  if (table_ == nullptr || resource_ == nullptr) return TROV_ERR_INTERNAL;
  if (TrovResult result = ApplyPrintModeInfo(mode); result != TROV_OK) return result;
  const TrovResult result = ApplyPrintModeValues(mode);
  if (result != TROV_OK) {
    // The mode in force gets its values back; the failure and its message stay the answer.
    int32_t current = -1;
    // Relies on the parameter still holding the previous mode, since callers store the new index
    // only after success. Reselecting the same mode has no other mode to return to.
    if (ReadInt(paramid::kPrintModeIndex, &current) == TROV_OK && current != mode && current >= 0) {
      char failure[kStoreMessageCapacity];
      // Applying the old mode can write messages of its own, so the first failure's text is kept
      // aside and put back.
      std::memcpy(failure, message_, sizeof failure);
      if (ApplyPrintModeInfo(current) == TROV_OK) ApplyPrintModeValues(current);
      std::memcpy(message_, failure, sizeof failure);
    }
  }
  return result;
}

TrovResult ParamStore::ApplyPrintModeInfo(int32_t mode) {
  int32_t records = 0;
  uint32_t size = 0;
  TrovResult result = resource_->EnumPmParamInfo(mode, nullptr, &records, &size);
  // Success without a buffer, or the not-supported detail, means that the mode overrides nothing.
  if (TrovErrorClass(result) == TROV_OK || (result & kDetailMask) == kTdffNotSupportDetail) return TROV_OK;
  if (TrovErrorClass(result) != TROV_ERR_BUFFER_SIZE) return result;
  std::unique_ptr<uint64_t[]> buffer = AllocateBytes(size);
  if (!buffer) return TROV_ERR_MEMORY;
  uint32_t filled = size;
  if (result = resource_->EnumPmParamInfo(mode, buffer.get(), &records, &filled); result != TROV_OK) return result;
  if (records < 0 || static_cast<uint64_t>(records) * sizeof(PmParamInfo) > size) return TROV_ERR_PMI;
  const auto* overrides = reinterpret_cast<const PmParamInfo*>(buffer.get());
  // Whatever the cause, a failing override is reported as TROV_ERR_PMI; those before it stay
  // applied.
  for (int32_t i = 0; i < records; ++i)
    if (ApplyOverride(overrides[i], buffer.get(), size) != TROV_OK) return TROV_ERR_PMI;
  return TROV_OK;
}

// Checks are changed on the entry itself, as at declaration: modes are selected between jobs,
// when no worker reads the table.
TrovResult ParamStore::ApplyOverride(const PmParamInfo& info, const void* buffer, uint64_t size) {
  const int32_t id = info.internalId;
  ParamEntry* entry = id > 0 && static_cast<uint32_t>(id) < kParamIdBound ? table_->FindEntry(id) : nullptr;
  // An entry can exist without being declared; it then has internal id 0 and no type to judge an
  // override by.
  if (entry == nullptr || entry->internal_id == 0) return TROV_ERR_PARAM_OUTRANGE;
  if (!InsideBuffer(info.valueRanges, info.valueRangeCount, sizeof(PmiRange), buffer, size) ||
      !InsideBuffer(info.valueList, info.valueListCount, sizeof(int32_t), buffer, size) ||
      !InsideBuffer(info.countRanges, info.countRangeCount, sizeof(PmiRange), buffer, size))
    return TROV_ERR_PMI;
  try {
    // Each flagged group is replaced as a whole. An unflagged group keeps what is in force, which
    // may come from an earlier mode.
    if (info.hasValueCheck != 0) {
      entry->value_check = info.valueCheck;
      entry->value_ranges = CopyRanges(info.valueRanges, info.valueRangeCount);
      entry->value_list = CopyList(info.valueList, info.valueListCount);
    }
    if (info.hasCountCheck != 0) {
      entry->count_check = info.countCheck;
      entry->count_ranges = CopyRanges(info.countRanges, info.countRangeCount);
      // Whether an empty value is allowed belongs to the count check and changes with its flag.
      entry->allow_empty = info.allowEmpty;
    }
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  if (info.hasDefault == 0) return TROV_OK;
  // A flagged default without data leaves the value as declared, unset.
  ResetValue(*entry);
  if (info.defaultCount <= 0 || info.defaultValue == nullptr) return TROV_OK;
  if (!InsideBuffer(info.defaultValue, info.defaultCount, ParamStoredWidth(entry->type), buffer, size)) {
    SetMessage(msg::kModeOverrideDefault, entry->name);
    return TROV_ERR_PMI;
  }
  // The checks were replaced above, so the default and the value meet the mode's own checks and
  // not the previous ones.
  if (TrovResult result = table_->SetDefault(id, info.defaultValue, info.defaultCount); result != TROV_OK) {
    SetMessage(msg::kModeOverrideDefault, entry->name);
    return result;
  }
  if (TrovResult result = table_->SetTypedValue(id, info.defaultValue, info.defaultCount, false); result != TROV_OK) {
    SetMessage(msg::kModeOverrideValue, entry->name);
    return result;
  }
  return TROV_OK;
}

TrovResult ParamStore::ApplyPrintModeValues(int32_t mode) {
  int32_t records = 0;
  uint32_t size = 0;
  TrovResult result = resource_->EnumPmInfoValue(mode, nullptr, &records, &size);
  if (result == TROV_OK) return result; // the mode sets no values
  if (TrovErrorClass(result) != TROV_ERR_BUFFER_SIZE) {
    SetMessage("%s", msg::kModeEnumValues);
    return result;
  }
  std::unique_ptr<uint64_t[]> buffer = AllocateBytes(size);
  if (!buffer) return TROV_ERR_MEMORY;
  uint32_t filled = size;
  if (result = resource_->EnumPmInfoValue(mode, buffer.get(), &records, &filled); result != TROV_OK) {
    SetMessage("%s", msg::kModeEnumValues);
    return result;
  }
  if (records < 0 || static_cast<uint64_t>(records) * kPmInfoValueRecordBytes > size) {
    SetMessage("%s", msg::kModeEnumValues);
    return TROV_ERR_PMI;
  }
  const auto* base = reinterpret_cast<const uint8_t*>(buffer.get());
  for (int32_t i = 0; i < records; ++i) {
    PmInfoValue value;
    // Records follow each other at kPmInfoValueRecordBytes, not at the size of the struct, so one
    // may start where the struct cannot be read in place. The copied pointer still leads into the
    // buffer, which must outlive the store.
    std::memcpy(&value, base + static_cast<size_t>(i) * kPmInfoValueRecordBytes, sizeof value);
    if (!InsideBuffer(value.values, value.count, sizeof(int32_t), buffer.get(), size)) {
      SetMessage(msg::kModeValueById, value.internalId);
      return TROV_ERR_PMI;
    }
    if (result = StoreModeValue(value); result != TROV_OK) return result;
  }
  return TROV_OK;
}

TrovResult ParamStore::StoreModeValue(const PmInfoValue& value) {
  const int32_t id = value.internalId;
  const ParamEntry* entry = id > 0 && static_cast<uint32_t>(id) < kParamIdBound ? table_->FindEntry(id) : nullptr;
  if (entry == nullptr || entry->internal_id == 0) {
    SetMessage(msg::kModeValueById, id);
    return TROV_ERR_PMI;
  }
  // Three routes by id and type: ink percentages have their own routine, strings pass their bytes
  // unchanged, and the rest are converted from 32-bit integers to the entry's element type.
  TrovResult result;
  if (id == paramid::kInkFactorPercent)
    result = StoreModeInkFactorPercent(value.values, value.count); // its factor forms follow
  else if (entry->type == kParamString)
    result = table_->SetTypedValue(id, value.values, value.count, false); // the characters, packed
  else
    result = StoreInt32Values(id, value.values, value.count);
  // The value came from the resource, so being out of range is reported as an error of that file.
  if (result == TROV_ERR_PARAM_OUTRANGE) {
    SetMessage(msg::kModeValue, entry->name);
    return TROV_ERR_PMI;
  }
  if (result != TROV_OK) return result;

  // What the mode set is what a later default restore brings back.
  int32_t count = 0;
  void* stored = nullptr;
  // The default is read back from the entry, because storing may have converted the elements;
  // integers given for a double entry are held as doubles by now. A count of -1 is passed on as 0.
  table_->GetCount(id, &count, false);
  table_->GetValuePointer(id, &stored, false);
  if (result = table_->SetDefault(id, stored, count > 0 ? count : 0); result != TROV_OK) {
    SetMessage(msg::kModeDefault, entry->name);
    return result;
  }
  return TROV_OK;
}

TrovResult ParamStore::IsColorReproductionSupported(int32_t value) {
  if (table_ == nullptr || resource_ == nullptr) return TROV_ERR_INTERNAL;
  int32_t mode = 0;
  // Failing to learn the mode or its list gives the same answer as a value missing from the list.
  // Only a missing table or resource and a failed allocation are told apart.
  if (ReadInt(paramid::kPrintModeIndex, &mode) != TROV_OK) return TROV_ERR_PARAM_OUTRANGE;
  int32_t count = 0;
  if (TrovErrorClass(resource_->GetColorReproductionList(mode, nullptr, 0, &count)) != TROV_ERR_BUFFER_SIZE ||
      count <= 0)
    return TROV_ERR_PARAM_OUTRANGE;
  std::vector<int32_t> list;
  try {
    list.resize(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  if (resource_->GetColorReproductionList(mode, list.data(), count, &count) != TROV_OK) return TROV_ERR_PARAM_OUTRANGE;
  return std::find(list.begin(), list.end(), value) != list.end() ? TROV_OK : TROV_ERR_PARAM_OUTRANGE;
}

TrovResult ParamStore::AttachSecondaryPmi(const char* folder) {
  if (table_ == nullptr || resource_ == nullptr) return TROV_ERR_INTERNAL;
  if (folder != nullptr) {
    std::string path;
    if (!MakeSecondaryPmiPath(folder, &path)) return TROV_ERR_FILE_OPEN;
    // Only the secondary path is handed over. On failure the function returns before the mode
    // count is refreshed.
    if (TrovResult result = resource_->Load(nullptr, path.c_str()); result != TROV_OK) return result;
  } else {
    resource_->Secondary().Reset();
  }
  // Attaching or detaching can change how many modes are offered, so the stored count is
  // refreshed. The print mode in force is not selected again here.
  CountPrintModes();
  return TROV_OK;
}

} // namespace pipeline
