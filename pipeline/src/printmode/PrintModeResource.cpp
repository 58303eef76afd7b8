/*
 * Loads the pair of print-mode files and answers queries that span both. Load reads and checks the
 * images before opening them, and the queries need the files to be open. Queries by print mode go
 * to the primary up to pmi::kLastPrimaryMode; above it they try the secondary and, where that has
 * nothing of its own, go on to the primary under the base mode. Sizes are found by a first call
 * without a buffer, whose "insufficient buffer" answer is the normal outcome and not a failure.
 */
#include "PrintModeResource.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ResourceKind.h"
#include "TdffCodeToResult.h"
#include "common/TrovException.h"
#include "platform/FileSystem.h"
#include "platform/WholeFile.h"
#include "resfile/PmiTags.h"

namespace pipeline {

using trov::TrovException;
using trov::TrovGuard;

namespace {

// A print-mode file holds the tables of a printer's modes (the sample's, 0.7 MiB, holds ten):
// far below this, which stops a wrong file before it takes the memory.
constexpr uint64_t kMostPrintModeFileBytes = uint64_t{256} << 20;

// The whole file in memory; TROV_ERR_FILE_OPEN when it cannot be opened or read.
std::vector<uint8_t> ReadWholeFile(const char* path) {
  std::vector<uint8_t> image;
  // Failures leave by exception, which is why Load calls this inside TrovGuard. A file above the
  // limit is reported as a memory error and not as one that cannot be opened.
  switch (platform::ReadWholeFile(path, kMostPrintModeFileBytes, image)) {
    case platform::ReadFileResult::kOk: return image;
    case platform::ReadFileResult::kTooLarge: throw TrovException(TROV_ERR_MEMORY);
    default: throw TrovException(TROV_ERR_FILE_OPEN);
  }
}

bool IsValueType(int32_t elementType) {
  return elementType == kTdffUInt32 || elementType == kTdffSInt32 || elementType == kTdffString;
}

// The checks made here return the same codes that a failing library query gives after conversion,
// so callers meet a single form of "too small" and "not present".
const TrovResult kBufferTooSmall = TdffCodeToResult(TDFF_ERR_INSUFFICENT_BUFFER);
const TrovResult kNotInResource = TdffCodeToResult(TDFF_ERR_NOTSUPPORT);

} // namespace

TrovResult PrintModeResource::Load(const char* primaryPath, const char* secondaryPath) {
  return TrovGuard([&] {
    std::vector<uint8_t> primary, secondary;
    // Both files are read before either is checked or opened, so an unreadable secondary also
    // stops the primary from being replaced.
    if (primaryPath != nullptr) primary = ReadWholeFile(primaryPath);
    if (secondaryPath != nullptr) secondary = ReadWholeFile(secondaryPath);
    // The narrowing loses nothing, because ReadWholeFile refuses files above 256 MiB.
    const auto primarySize = static_cast<uint32_t>(primary.size());
    const auto secondarySize = static_cast<uint32_t>(secondary.size());
    if (primaryPath != nullptr) {
      // The kind is checked on a separate temporary open, so a file of the wrong kind is refused
      // before OpenMemory touches this object. The check returns a bare class, and the module bits
      // are added here.
      if (TrovResult r = CheckResourceKindInMemory(primary.data(), primarySize, kKindPrimaryPmi); r != TROV_OK) {
        return r | TROV_MODULE_PMI;
      }
    }
    if (secondaryPath != nullptr) {
      if (TrovResult r = CheckResourceKindInMemory(secondary.data(), secondarySize, kKindSecondaryPmi); r != TROV_OK) {
        return r | TROV_MODULE_PMI;
      }
    }
    // The files keep private copies of the images.
    return TdffCodeToResult(OpenMemory(primaryPath != nullptr ? primary.data() : nullptr, primarySize,
                                       secondaryPath != nullptr ? secondary.data() : nullptr, secondarySize));
  });
}

TrovResult PrintModeResource::EnumPmIndex(int32_t* buffer, int32_t capacity, int32_t* count) {
  return TrovGuard([&] {
    if (count == nullptr) throw TrovException(TROV_ERR_PARAM_NOT_SUPPORT);
    if (capacity < 0) throw TrovException(TROV_ERR_PARAM_OUTRANGE);
    // A negative count is taken as no modes, so that it cannot reduce the total of the other file.
    const int32_t primaryCount = std::max(Primary().GetPrintModeCount(), 0);
    const int32_t secondaryCount = std::max(Secondary().GetPrintModeCount(), 0);
    const int32_t total = primaryCount + secondaryCount;
    *count = total;
    // The count has been stored by now, so the caller sees 0 along with the error, and sees the
    // needed size when the buffer is too small.
    if (total <= 0) return TROV_ERR_INTERNAL;
    if (buffer == nullptr || capacity < total) return kBufferTooSmall;
    for (int32_t position = 0; position < total; ++position) {
      // Positions run on across the two files: with 3 primary and 2 secondary modes, position 3
      // asks the secondary for its position 0.
      TdffResult r = position < primaryCount ? Primary().GetPrintModeIndex(position, &buffer[position])
                                             : Secondary().GetPrintModeIndex(position - primaryCount, &buffer[position]);
      if (r != TDFF_OK) return TdffCodeToResult(r);
    }
    return TROV_OK;
  });
}

TrovResult PrintModeResource::GetListedPmInfoValue(int32_t printMode, int32_t id, void* buffer, int32_t capacity,
                                                   int32_t* count) {
  return TrovGuard([&] {
    if (count == nullptr) return TROV_ERR_PARAM_NOT_SUPPORT;
    if (capacity < 0) return TROV_ERR_PARAM_OUTRANGE;
    int32_t listed = 0;
    // The list must exist and hold ids.
    if (Primary().GetPmInfoIdList(nullptr, 0, &listed) != TDFF_ERR_INSUFFICENT_BUFFER) return TROV_ERR_INTERNAL;
    // The sizing call above has set listed to the number of ids; the second call fills exactly
    // that many.
    std::vector<int32_t> ids(static_cast<size_t>(listed));
    if (TdffResult r = Primary().GetPmInfoIdList(ids.data(), listed, &listed); r != TDFF_OK) return TdffCodeToResult(r);
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) return kNotInResource;
    return ReadPmValue(printMode, id, buffer, capacity, count);
  });
}

TrovResult PrintModeResource::ReadPmValue(int32_t printMode, int32_t id, void* buffer, int32_t capacity,
                                          int32_t* count) {
  if (count == nullptr) return TROV_ERR_PARAM_NOT_SUPPORT;
  if (capacity < 0) return TROV_ERR_PARAM_OUTRANGE;
  int32_t type = 0, n = 0;
  // The sizing pass delivers the type and the element count without copying, so the type can be
  // refused before the caller's buffer is written.
  TdffResult first = GetPmInfoValue(printMode, id, &type, &n, nullptr, 0);
  // Also what an id that is not found gives: no element type.
  if (!IsValueType(type)) return kNotInResource;
  *count = n;
  // Success without a buffer means there was nothing to copy, and it is returned as it is with the
  // count already set. Only "insufficient buffer" leads on to the real read; other failures are
  // converted and returned.
  if (first != TDFF_ERR_INSUFFICENT_BUFFER) return TdffCodeToResult(first);
  return TdffCodeToResult(GetPmInfoValue(printMode, id, &type, count, buffer, capacity));
}

TrovResult PrintModeResource::GetColorReproductionList(int32_t printMode, int32_t* buffer, int32_t capacity,
                                                       int32_t* count) {
  if (printMode <= pmi::kLastPrimaryMode) {
    return TdffCodeToResult(Primary().GetColorReproductionList(printMode, buffer, capacity, count));
  }
  // The entry is looked for first, so a secondary mode with its own list never reaches the base
  // mode, even if reading that list then fails.
  if (HasPmEntry(&Secondary(), printMode, pmi::kColorReproductionId) != 0) {
    return TdffCodeToResult(Secondary().GetColorReproductionList(printMode, buffer, capacity, count));
  }
  int32_t base = 0;
  if (TdffResult r = GetBaseMode(printMode, &base); r != TDFF_OK) return TdffCodeToResult(r);
  return TdffCodeToResult(Primary().GetColorReproductionList(base, buffer, capacity, count));
}

TrovResult PrintModeResource::EnumPmParamInfo(int32_t printMode, void* buffer, int32_t* recordCount, uint32_t* size) {
  if (printMode <= pmi::kLastPrimaryMode) {
    return TdffCodeToResult(Primary().EnumPmParamInfo(printMode, buffer, recordCount, size));
  }
  TdffResult r = Secondary().EnumPmParamInfo(printMode, buffer, recordCount, size);
  // Only "not supported" leads to the base mode. Another result, "insufficient buffer" among them,
  // must reach the caller, or a sizing call would get the primary's size for the secondary's
  // records.
  if (r == TDFF_ERR_NOTSUPPORT) {
    // No overrides of its own: those of the primary print mode it inherits from.
    int32_t base = 0;
    r = GetBaseMode(printMode, &base);
    if (r == TDFF_OK) r = Primary().EnumPmParamInfo(base, buffer, recordCount, size);
  }
  return TdffCodeToResult(r);
}

// Collects all values first, because the size of the result is known only once each id has been
// read. After that it writes the records and the value area into the caller's buffer in one go.
TrovResult PrintModeResource::EnumPmInfoValue(int32_t printMode, void* buffer, int32_t* recordCount, uint32_t* size) {
  return TrovGuard([&] {
    int32_t listed = 0;
    TdffResult first = Primary().GetPmValueIdList(nullptr, 0, &listed);
    // This exit comes before the check of the output pointers and leaves recordCount and size as
    // they were.
    if (first == TDFF_OK) return TROV_OK; // an empty list: nothing to set
    if (first != TDFF_ERR_INSUFFICENT_BUFFER) return TdffCodeToResult(first);
    std::vector<int32_t> ids(static_cast<size_t>(listed));
    if (TdffResult r = Primary().GetPmValueIdList(ids.data(), listed, &listed); r != TDFF_OK) {
      return TdffCodeToResult(r);
    }
    if (recordCount == nullptr || size == nullptr || ids.empty()) return TROV_ERR_PARAM;
    *recordCount = static_cast<int32_t>(ids.size());

    std::vector<std::vector<int32_t>> values(ids.size());
    TrovResult failure = TROV_OK;
    uint64_t elements = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
      int32_t count = 0;
      TrovResult r = ReadPmValue(printMode, ids[i], nullptr, 0, &count);
      // A sizing read gives "buffer too small" for an id that has values and success for one
      // without, so both go on.
      if (TrovErrorClass(r) != TROV_OK && TrovErrorClass(r) != TROV_ERR_BUFFER_SIZE) {
        failure = r;
        break;
      }
      if (count > 0) {
        values[i].resize(static_cast<size_t>(count));
        if (TrovResult read = ReadPmValue(printMode, ids[i], values[i].data(), count, &count); read != TROV_OK) {
          failure = read;
          break;
        }
      }
      elements += values[i].size();
    }
    // Three ids with 1, 2 and 0 values need 3 * 24 + 3 * 4 = 84 bytes. The sum is made in 64 bits
    // so that the limit check sees the true size before it is narrowed.
    const uint64_t needed = (uint64_t{kPmInfoValueRecordBytes} * ids.size()) + elements * sizeof(int32_t);
    if (needed > UINT32_MAX) return TROV_ERR_MEMORY;
    // The caller's capacity has to be saved, since the next line overwrites it with the needed
    // size.
    const uint32_t given = *size;
    *size = static_cast<uint32_t>(needed);
    if (failure != TROV_OK) return failure;
    if (buffer == nullptr || given < needed) return kBufferTooSmall;

    auto* bytes = static_cast<uint8_t*>(buffer);
    // The values start right behind the last record, at byte 72 for three ids.
    int32_t* area = reinterpret_cast<int32_t*>(bytes + uint64_t{kPmInfoValueRecordBytes} * ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
      // The record points into the caller's own buffer, so the records hold only while that buffer
      // stays in place; a copy made elsewhere would still point to the old one.
      PmInfoValue record{ids[i], values[i].empty() ? nullptr : area, static_cast<int32_t>(values[i].size())};
      if (!values[i].empty()) std::memcpy(area, values[i].data(), values[i].size() * sizeof(int32_t));
      area += values[i].size();
      // The step is the fixed record size and not sizeof, so where pointers are shorter the tail
      // of each record is left unwritten.
      std::memcpy(bytes + uint64_t{kPmInfoValueRecordBytes} * i, &record, sizeof record);
    }
    return TROV_OK;
  });
}

bool MakeSecondaryPmiPath(const char* folder, std::string* path) {
  if (folder == nullptr || path == nullptr) return false;
  std::string text(folder);
  // Settings written on Windows use "\\"; folders given on this system use "/".
  const size_t last = text.find_last_of("\\/");
  if (last == std::string::npos) return false;
  // The separator already used in the folder is repeated: "C:\res" becomes "C:\res\kxmc_pmi.tdf",
  // while "/data/res/" gets none added. On a false return the path is left unchanged.
  if (last + 1 != text.size()) text += text[last];
  *path = text + kSecondaryPmiFileName;
  return true;
}

} // namespace pipeline
