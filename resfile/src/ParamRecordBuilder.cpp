/*
 * Turns the tagged items of a parameter directory into fixed-size records followed by a shared
 * data area for their lists, names and defaults. Deliver runs one build function twice over the
 * sources, first without a buffer to learn the size, then into the caller's buffer. Both passes
 * must make the same Put calls in the same order, or the measured size no longer fits what is
 * written. The pointers in a finished record point into that buffer, so moving its bytes breaks
 * them.
 */
#include "ParamRecordBuilder.h"

#include <cstring>

#include "PmiKey.h"
#include "resfile/PmiTags.h"
#include "resfile/TdffException.h"
#include "resfile/TdffFormat.h"

namespace {

constexpr size_t kBlockAlignment = 8;

// Rounds up to the next multiple of 8 and leaves a multiple as it is: 13 gives 20 / 8 * 8 = 16,
// and 16 gives 23 / 8 * 8 = 16.
size_t AlignUp(size_t offset) { return (offset + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment; }

// Reads the fields of one record from its items under one set of rules.
class FieldReader {
public:
  FieldReader(ParamItemSource& items, PmiRecordRules rules, RecordArea& area)
      : items_(items), rules_(rules), area_(area) {}

  bool Has(int32_t tag) {
    ParamItem item;
    return items_.Find(tag, &item);
  }

  // A single 32-bit value; fallback when the item is absent (refused for a required item under
  // the file's rules) or empty.
  int32_t Single(int32_t tag, bool required, int32_t fallback) {
    ParamItem item;
    if (!Find(tag, required, &item) || item.count == 0) return fallback;
    if (item.count > 1) TdffThrow(TDFF_ERR_INSUFFICENT_BUFFER);
    if (!IsInt32Type(item.elementType)) TdffThrow(TDFF_ERR_PARAM);
    int32_t value;
    std::memcpy(&value, item.bytes, sizeof value);
    return value;
  }

  // A 32-bit list copied into the data area; *count elements (pairs when pairs is set).
  const void* List(int32_t tag, bool required, bool pairs, int32_t* count) {
    *count = 0;
    ParamItem item;
    if (!Find(tag, required, &item) || item.count == 0) return nullptr;
    if (!IsInt32Type(item.elementType)) TdffThrow(TDFF_ERR_PARAM);
    // A minimum without its maximum.
    if (pairs && item.count % 2 != 0) TdffThrow(TDFF_ERR_FILE);
    *count = pairs ? item.count / 2 : item.count;
    return area_.Put(item.bytes, static_cast<size_t>(item.count) * 4);
  }

  // The name, always NUL-terminated in the data area (empty when the cache has none).
  const char* Name(int32_t tag, bool required) {
    ParamItem item;
    static const char kEmpty = '\0';
    // One zero byte is stored for a missing or empty name, so a written record's name still points
    // at an empty string.
    if (!Find(tag, required, &item) || item.count == 0) return static_cast<const char*>(area_.Put(&kEmpty, 1));
    if (item.elementType != kTdffString) TdffThrow(TDFF_ERR_PARAM);
    return static_cast<const char*>(area_.Put(item.bytes, static_cast<size_t>(item.count)));
  }

  // The default's elements in their own type; false when the item is absent.
  bool Default(int32_t tag, bool required, int32_t* count, const void** value) {
    *count = 0;
    *value = nullptr;
    ParamItem item;
    // An item that is present but empty still counts as a default: true, with a count of 0 and a
    // null value.
    if (!Find(tag, required, &item)) return false;
    *count = item.count;
    *value = area_.Put(item.bytes, static_cast<size_t>(item.count) * static_cast<size_t>(TdffElementSize(item.elementType)));
    return true;
  }

  bool FileRules() const { return rules_ == PmiRecordRules::File; }

private:
  // File rules throw here for a missing required item; Cache rules ignore the required flag, and
  // the caller goes on with its fallback.
  bool Find(int32_t tag, bool required, ParamItem* item) {
    if (items_.Find(tag, item)) return true;
    if (required && FileRules()) TdffThrow(TDFF_ERR_NOTSUPPORT);
    return false;
  }

  ParamItemSource& items_;
  PmiRecordRules rules_;
  RecordArea& area_;
};

template <class Record, class Build>
TdffResult Deliver(std::span<const ParamRecordSource> sources, PmiRecordRules rules, void* buffer, uint32_t* size,
                   Build build) {
  return TdffGuard([&] {
    if (size == nullptr) return TDFF_ERR_PARAM;
    // The record array is padded so that the data area starts aligned. No sources give 0, and a
    // null buffer then still answers TDFF_ERR_INSUFFICENT_BUFFER with *size 0.
    const size_t records = AlignUp(sources.size() * sizeof(Record));
    RecordArea measure(nullptr, records);
    for (const ParamRecordSource& source : sources) build(*source.items, rules, source.id, nullptr, measure);
    if (measure.End() > UINT32_MAX) return TDFF_ERR_ALLOC_MEM;
    const uint32_t needed = static_cast<uint32_t>(measure.End());
    // Compared before *size is overwritten, because the same variable brings the capacity in and
    // takes the needed size out.
    const bool fits = buffer != nullptr && *size >= needed;
    *size = needed;
    if (!fits) return TDFF_ERR_INSUFFICENT_BUFFER;
    auto* bytes = static_cast<uint8_t*>(buffer);
    auto* out = static_cast<Record*>(buffer);
    RecordArea area(bytes, records);
    for (size_t i = 0; i < sources.size(); ++i) build(*sources[i].items, rules, sources[i].id, &out[i], area);
    return TDFF_OK;
  });
}

} // namespace

// Aligns the start of a block, not its end: with the offset at 40, 5 bytes go to 40 and end at 45,
// and the next block starts at 48. An empty block also moves the offset to the boundary. All this
// happens without a buffer too, which keeps both passes in step.
const void* RecordArea::Put(const void* data, size_t bytes) {
  offset_ = AlignUp(offset_);
  const void* at = nullptr;
  if (buffer_ != nullptr && bytes != 0) {
    std::memcpy(buffer_ + offset_, data, bytes);
    at = buffer_ + offset_;
  }
  offset_ += bytes;
  return at;
}

bool BufferItemSource::Find(int32_t tag, ParamItem* item) {
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    if (it->Tag() != tag) continue;
    *item = ParamItem{it->ElementType(), it->Count(), it->Data()};
    return true;
  }
  return false;
}

// Reads type and count first, then the bytes, and keeps the result by tag, absent items included.
// Deliver builds a record twice and the builders ask with Has before reading, so without this
// store the same item would be read repeatedly.
bool FileItemSource::Find(int32_t tag, ParamItem* item) {
  auto known = read_.find(tag);
  if (known == read_.end()) {
    const PmiKey key{tag};
    Held held{};
    TdffResult first = doc_.GetItemData(key.data(), &held.elementType, &held.count, nullptr, 0, &dir_);
    if (first == TDFF_ERR_NOTSUPPORT) {
      known = read_.emplace(tag, std::nullopt).first;
    } else {
      if (first != TDFF_OK && first != TDFF_ERR_INSUFFICENT_BUFFER) TdffThrow(first);
      held.bytes.resize(static_cast<size_t>(held.count) * static_cast<size_t>(TdffElementSize(held.elementType)));
      if (held.count != 0) {
        TdffCheck(doc_.GetItemData(key.data(), &held.elementType, &held.count, held.bytes.data(), held.count, &dir_));
      }
      // Map nodes do not move, so byte pointers handed out earlier stay valid while further tags
      // are added.
      known = read_.emplace(tag, std::move(held)).first;
    }
  }
  if (!known->second) return false;
  *item = ParamItem{known->second->elementType, known->second->count, known->second->bytes.data()};
  return true;
}

// Fills a local record and copies it out only when record is set, so the measuring pass makes the
// same Put calls. The order of the list, name and default reads fixes the layout of the data area.
void BuildParamIDInfo(ParamItemSource& items, PmiRecordRules rules, int32_t id, ParamIDInfo* record, RecordArea& area) {
  FieldReader f(items, rules, area);
  ParamIDInfo r{};
  r.internalId = id;
  r.typeCode = f.Single(pmi::kTypeCode, true, 0);
  r.access = f.Single(pmi::kAccess, true, 0);
  r.valueCheck = f.Single(pmi::kValueCheck, true, 0);
  r.valueRanges = static_cast<const PmiRange*>(f.List(pmi::kValueRanges, true, true, &r.valueRangeCount));
  r.valueList = static_cast<const int32_t*>(f.List(pmi::kValueList, true, false, &r.valueListCount));
  // Under File rules this item decides for its whole block: once it is there, the ranges and the
  // empty flag are required too. Without it a type code of -5 gives allowEmpty 1, and 5 gives 0.
  if (f.Has(pmi::kCountCheck)) {
    r.countCheck = f.Single(pmi::kCountCheck, true, 0);
    r.countRanges = static_cast<const PmiRange*>(f.List(pmi::kCountRanges, true, true, &r.countRangeCount));
    r.allowEmpty = f.Single(pmi::kAllowEmpty, true, 0);
  } else {
    // Arrays may be empty unless the declaration checks their counts.
    r.allowEmpty = r.typeCode < 0 ? 1 : 0;
  }
  r.name = f.Name(pmi::kName, true);
  f.Default(pmi::kDefault, true, &r.defaultCount, &r.defaultValue);
  r.publicId = f.Single(pmi::kPublicId, false, pmi::kNoPublicId);
  if (record != nullptr) *record = r;
}

void BuildPmParamInfo(ParamItemSource& items, PmiRecordRules rules, int32_t id, PmParamInfo* record, RecordArea& area) {
  FieldReader f(items, rules, area);
  PmParamInfo r{};
  r.internalId = id;
  // Under the file's rules a block is there when its first item is; a present block is complete.
  const bool fileRules = f.FileRules();
  if (!fileRules || f.Has(pmi::kValueCheck)) {
    r.hasValueCheck = 1;
    r.valueCheck = f.Single(pmi::kValueCheck, fileRules, 0);
    r.valueRanges = static_cast<const PmiRange*>(f.List(pmi::kValueRanges, fileRules, true, &r.valueRangeCount));
    r.valueList = static_cast<const int32_t*>(f.List(pmi::kValueList, fileRules, false, &r.valueListCount));
  }
  if (!fileRules || f.Has(pmi::kCountCheck)) {
    r.hasCountCheck = 1;
    r.countCheck = f.Single(pmi::kCountCheck, fileRules, 0);
    r.countRanges = static_cast<const PmiRange*>(f.List(pmi::kCountRanges, fileRules, true, &r.countRangeCount));
    r.allowEmpty = f.Single(pmi::kAllowEmpty, fileRules, 0);
  }
  r.hasDefault = f.Default(pmi::kDefault, false, &r.defaultCount, &r.defaultValue) ? 1 : 0;
  // Overwrites the flags set above. A check value of 0 clears its flag even when ranges were
  // found, and those ranges still take space in the data area. An empty default gives 0 here but 1
  // under File rules.
  if (!fileRules) {
    // The cache's reading: the flags follow the values.
    r.hasValueCheck = r.valueCheck != 0;
    r.hasCountCheck = r.countCheck != 0;
    r.hasDefault = r.defaultCount != 0;
  }
  if (record != nullptr) *record = r;
}

TdffResult DeliverParamIDInfo(std::span<const ParamRecordSource> sources, PmiRecordRules rules, void* buffer,
                              uint32_t* size) {
  return Deliver<ParamIDInfo>(sources, rules, buffer, size, BuildParamIDInfo);
}

TdffResult DeliverPmParamInfo(std::span<const ParamRecordSource> sources, PmiRecordRules rules, void* buffer,
                              uint32_t* size) {
  return Deliver<PmParamInfo>(sources, rules, buffer, size, BuildPmParamInfo);
}
