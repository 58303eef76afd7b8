/*
 * Routes parameter reads and writes to the table and adds the special cases of certain ids. A
 * write enters through SetValue, which clears the message and picks a per-id routine; ids without
 * one go to the table directly, job texts being cut to length on the way. Reads go through
 * GetValueCount and GetValues, which filter ink-code lists and treat the plane mask as bytes.
 * ReadInt32s and ReadInt turn stored elements into 32-bit integers for the class's own use. The
 * per-id routines differ mainly in what must succeed before the table is changed.
 */
#include "ParamStore.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <new>

#include "TrovParamIds.h"
#include "ValueCallbacks.h"
#include "common/FormatText.h"

namespace pipeline {

namespace {

constexpr char kMakerName[] = "VORAN";
constexpr int32_t kBytesPerPlaneMaskValue = 4;

// Reads of these ids can drop negative entries, so a stored 5, -1, 7 comes out as 5, 7.
bool IsInkCodeList(int32_t id) {
  return id == paramid::kInksetAllSrc || id == paramid::kInksetColorSrc || id == paramid::KXIDS32_PRT_INKSET_ALL ||
         id == paramid::kInksetColor;
}

// NaN becomes 0 and values beyond the limits stop at them, because casting either directly is
// undefined. Values in range lose their fraction toward zero, so -2.7 gives -2.
int32_t SaturateToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

// The 64-bit overload clamps instead of cutting off the upper bits: 3000000000 gives 2147483647.
int32_t SaturateToInt32(int64_t value) {
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

template <typename T>
T ElementAt(const uint8_t* bytes, int32_t index) {
  T value;
  // The bytes carry no alignment promise for T, so the element is copied out rather than read
  // through a cast pointer.
  std::memcpy(&value, bytes + static_cast<size_t>(index) * sizeof(T), sizeof(T));
  return value;
}

// One stored element of the type as a 32-bit integer.
int32_t ElementAsInt32(int32_t type, const uint8_t* bytes, int32_t index) {
  switch (type) {
    case kParamSint16: case kParamSint16Array: return ElementAt<int16_t>(bytes, index);
    case kParamSint64: case kParamSint64Array: return SaturateToInt32(ElementAt<int64_t>(bytes, index));
    case kParamDouble: case kParamDoubleArray: return SaturateToInt32(ElementAt<double>(bytes, index));
    case kParamUint8Array: return ElementAt<uint8_t>(bytes, index);
    // The explicit sign makes byte 0xFF come out as -1 whether or not the platform's plain char is
    // signed.
    case kParamString: return ElementAt<signed char>(bytes, index);
    // Types not named above are read as four bytes, which is how SINT32 and BOOL are kept.
    default: return ElementAt<int32_t>(bytes, index);
  }
}


// Copies count elements (or what the caller's capacity allows) by the two-pass rule of lists:
// a missing buffer or a capacity below the count reports the count with TROV_ERR_BUFFER_SIZE.
TrovResult CopyOut(const void* source, int32_t count, size_t width, void* buffer, int32_t* number) {
  // The buffer stays untouched on this path: three elements against a capacity of 2 only set the
  // number to 3. A null buffer gets the same error even for an empty source, with a number of 0.
  if (buffer == nullptr || *number < count) {
    *number = count;
    return TROV_ERR_BUFFER_SIZE;
  }
  // An empty vector may hand over a null pointer, which memcpy does not permit even for zero
  // bytes.
  if (count > 0) std::memcpy(buffer, source, static_cast<size_t>(count) * width);
  *number = count;
  return TROV_OK;
}

} // namespace

// One buffer holds the message, so a later failure replaces an earlier one. SelectPrintMode
// therefore saves the text before it restores the old mode.
void ParamStore::SetMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatTextCutV(message_, sizeof message_, format, args);
  va_end(args);
}

// Asks for the count, copies the elements in their stored width, then widens them one by one by
// the entry's type. A count of 0, or -1 for an array never stored, is a success with an empty
// vector.
TrovResult ParamStore::ReadInt32s(int32_t id, std::vector<int32_t>& values, bool check) const {
  values.clear();
  int32_t count = 0;
  if (TrovResult result = table_->GetCount(id, &count, check); result != TROV_OK) return result;
  if (count <= 0) return TROV_OK;
  const ParamEntry* entry = table_->FindEntry(id);
  std::vector<uint8_t> bytes;
  try {
    // Eight bytes per element cover the widest stored type; three 16-bit values reserve 24 bytes
    // and use 6.
    bytes.resize(static_cast<size_t>(count) * sizeof(uint64_t));
    int32_t number = count;
    if (TrovResult result = table_->CopyValues(id, bytes.data(), &number, check); result != TROV_OK) return result;
    values.resize(static_cast<size_t>(number));
    for (int32_t i = 0; i < number; ++i) values[static_cast<size_t>(i)] = ElementAsInt32(entry->type, bytes.data(), i);
  } catch (const std::bad_alloc&) {
    values.clear();
    return TROV_ERR_MEMORY;
  }
  return TROV_OK;
}

TrovResult ParamStore::ReadInt(int32_t id, int32_t* value) const {
  std::vector<int32_t> values;
  if (TrovResult result = ReadInt32s(id, values); result != TROV_OK) return result;
  // ReadInt32s treats an entry without a value as success, so that case has to be turned into an
  // error here; *value is then left alone.
  if (values.empty()) return TROV_ERR_PARAM_NOT_SUPPORT;
  *value = values.front();
  return TROV_OK;
}

// Unlike ReadInt32s, this copies straight into 32-bit slots without converting, so the lists must
// be stored as 32-bit integers. The number goes in as the capacity of 20 and comes back as the
// count, taken before negative codes are dropped.
TrovResult ParamStore::ReadInkCodes(int32_t id, std::vector<int32_t>& codes, bool check) const {
  codes.clear();
  int32_t buffer[kMaxInkCodes];
  int32_t number = kMaxInkCodes;
  if (TrovResult result = table_->CopyValues(id, buffer, &number, check); result != TROV_OK) return result;
  for (int32_t i = 0; i < number; ++i)
    if (buffer[i] >= 0) codes.push_back(buffer[i]);
  return TROV_OK;
}

TrovResult ParamStore::StoreInt32Values(int32_t id, const int32_t* values, int32_t count) {
  return table_->SetInt32Values(id, values, count, false);
}

TrovResult ParamStore::ConvertParamID(int32_t publicId, int32_t* internalId) const {
  if (internalId == nullptr) return TROV_ERR_PARAM;
  // The search runs before the built-in pair below, so a declaration that uses the same public id
  // takes precedence.
  for (const PublicPair& pair : publicIds_) {
    if (pair.public_id == publicId) {
      *internalId = pair.internal_id;
      return TROV_OK;
    }
  }
  // INKSET_ALL(prt) is reachable by this public id even when no declaration names it.
  constexpr int32_t kPublicInksetAll = 528;
  if (publicId == kPublicInksetAll) {
    *internalId = paramid::KXIDS32_PRT_INKSET_ALL;
    return TROV_OK;
  }
  return TROV_ERR_PARAM_OUTRANGE;
}

TrovResult ParamStore::GetValueCount(int32_t id, int32_t* count, bool check) const {
  if (table_ == nullptr) return TROV_ERR_INTERNAL;
  if (count == nullptr) return TROV_ERR_PARAM;
  // Only the checked count leaves out negative codes; an unchecked caller gets the number of
  // stored elements.
  if (check && IsInkCodeList(id)) {
    std::vector<int32_t> codes;
    if (TrovResult result = ReadInkCodes(id, codes, true); result != TROV_OK) return result;
    *count = static_cast<int32_t>(codes.size());
    return TROV_OK;
  }
  // The table counts this id in bytes, so 12 stored bytes are reported as 3 values, and a count of
  // -1 becomes 0.
  if (id == paramid::kPlaneMaskTuples) {
    int32_t bytes = 0;
    if (TrovResult result = table_->GetCount(id, &bytes, check); result != TROV_OK) return result;
    *count = bytes > 0 ? bytes / kBytesPerPlaneMaskValue : 0;
    return TROV_OK;
  }
  return table_->GetCount(id, count, check);
}

TrovResult ParamStore::GetValues(int32_t id, void* buffer, int32_t* number, bool check) const {
  if (table_ == nullptr) return TROV_ERR_INTERNAL;
  if (number == nullptr) return TROV_ERR_PARAM;
  // Negative codes are dropped here whether or not the access check is asked for.
  if (IsInkCodeList(id)) {
    std::vector<int32_t> codes;
    if (TrovResult result = ReadInkCodes(id, codes, check); result != TROV_OK) return result;
    return CopyOut(codes.data(), static_cast<int32_t>(codes.size()), sizeof(int32_t), buffer, number);
  }
  if (id == paramid::kPlaneMaskTuples) {
    int32_t bytes = 0;
    void* stored = nullptr;
    if (TrovResult result = table_->GetCount(id, &bytes, check); result != TROV_OK) return result;
    if (TrovResult result = table_->GetValuePointer(id, &stored, check); result != TROV_OK) return result;
    // An array never stored has a null pointer and a count of -1; both are turned into an empty
    // copy.
    return CopyOut(stored, stored != nullptr && bytes > 0 ? bytes : 0, 1, buffer, number);
  }
  return table_->CopyValues(id, buffer, number, check);
}

TrovResult ParamStore::SetValue(int32_t id, const void* data, int32_t count, bool check) {
  // Cleared before the first test, so an error that sets no text cannot appear with the message of
  // an earlier call.
  message_[0] = '\0';
  if (table_ == nullptr) return TROV_ERR_INTERNAL;
  switch (id) {
    case paramid::kReinitialize: return StoreReinitialize(data, count);
    case paramid::kPrintModeIndex: return StorePrintModeIndex(data, count, check);
    case paramid::kSecondaryPmiFolder: return StoreSecondaryPmiFolder(data, count, check);
    case paramid::kGeoEdgeOn: return StoreGeoEdgeOn(data, count, check);
    case paramid::KXIDS32_J_INKAMOUNT_CALC_MODE: return StoreInkAmountMode(data, count, check);
    case paramid::kMeasuredText: return StoreMeasuredText(data, count, check);
    case paramid::kColorControlBytes: return StoreColorControlBytes(data, count, check);
    case paramid::kInkFactor1024: return StoreInkFactor1024(data, count, check);
    case paramid::kInkFactorPercent: return StoreInkFactorPercent(data, count, check);
    case paramid::kColorInkFactor:
    case paramid::kWhiteInkFactor:
    case paramid::kMetallicInkFactor: return StoreSummaryInkFactor(id, data, count, check);
    case paramid::kPlaneMaskTuples: return StorePlaneMaskTuples(data, count, check);
    case paramid::kCalibResource:
    case paramid::kMediaProfile: return StoreCalibration(id, data, count, check);
    default: break;
  }
  // Job texts share one id range and are cut when too long. The access check is not passed on for
  // them.
  if (id >= paramid::kJobTextFirst && id <= paramid::kJobTextLast) return SetStringLimited(id, data, count);
  return table_->SetTypedValue(id, data, count, check);
}

TrovResult ParamStore::StoreReinitialize(const void* data, int32_t count) {
  if (data == nullptr || count == 0) return TROV_ERR_PARAM_NOT_SUPPORT;
  if (count != 1) return TROV_ERR_PARAM_OUTRANGE;
  int32_t value = 0;
  std::memcpy(&value, data, sizeof value);
  // Zero is accepted and changes nothing; another value rebuilds the table.
  if (value == 0) return TROV_OK;
  // Every value returns to its declaration; the kept paths are stored again, the creation's
  // integers are not. 257 itself is a command and never stored.
  return Initialize(nullptr, nullptr);
}

TrovResult ParamStore::StorePrintModeIndex(const void* data, int32_t count, bool check) {
  if (data == nullptr || count == 0) return TROV_ERR_PARAM_NOT_SUPPORT;
  int32_t mode = 0;
  std::memcpy(&mode, data, sizeof mode);
  // The mode is applied before its index is stored, because SelectPrintMode reads the stored index
  // to find the mode it must return to on failure. Storing first would lose the old one.
  if (TrovResult result = SelectPrintMode(mode); result != TROV_OK) return result;
  return table_->SetTypedValue(paramid::kPrintModeIndex, data, count, check);
}

TrovResult ParamStore::StoreSecondaryPmiFolder(const void* data, int32_t count, bool check) {
  const char* folder = nullptr;
  if (data != nullptr && count != 0) {
    // A terminator must lie within the given bytes before the data is used as a C string: "ab"
    // passes with count 3 and is refused with count 2.
    if (count < 0 || std::memchr(data, '\0', static_cast<size_t>(count)) == nullptr) return TROV_ERR_PARAM_OUTRANGE;
    folder = static_cast<const char*>(data);
  }
  // Attaching comes first, so a folder whose file fails to load is not recorded. Null or empty
  // data detaches the secondary file.
  if (TrovResult result = AttachSecondaryPmi(folder); result != TROV_OK) return result;
  return table_->SetTypedValue(paramid::kSecondaryPmiFolder, data, count, check);
}

TrovResult ParamStore::StoreGeoEdgeOn(const void* data, int32_t count, bool check) {
  if (data != nullptr && count > 0) {
    int32_t on = 0;
    std::memcpy(&on, data, sizeof on);
    int32_t available = 0;
    // Only switching on needs the availability parameter; if that cannot be read, it counts as
    // unavailable. Switching off or clearing skips the test.
    if (on != 0 && (ReadInt(paramid::kGeoEdgeAvailable, &available) != TROV_OK || available == 0))
      return TROV_ERR_PARAM_OUTRANGE;
  }
  return table_->SetTypedValue(paramid::kGeoEdgeOn, data, count, check);
}

TrovResult ParamStore::StoreInkAmountMode(const void* data, int32_t count, bool check) {
  // The copy in 1295 is stored first so that it never holds a mode that 1299 refused.
  if (TrovResult result = table_->SetTypedValue(paramid::kInkAmountModeCopy, data, count, check); result != TROV_OK)
    return result;
  TrovResult result = table_->SetTypedValue(paramid::KXIDS32_J_INKAMOUNT_CALC_MODE, data, count, check);
  if (result != TROV_OK) {
    // After a refusal the copy goes to 0, not back to its former value.
    const int32_t off = 0;
    table_->SetInt32Values(paramid::kInkAmountModeCopy, &off, 1, false);
  }
  return result;
}

TrovResult ParamStore::StoreMeasuredText(const void* data, int32_t count, bool check) {
  if (table_->SetTypedValue(paramid::kMeasuredText, data, count, check) == TROV_OK && count > 0) {
    // The count includes the terminator, so a count of 6 gives a length of 5.
    const int32_t length = count - 1;
    table_->SetInt32Values(paramid::kMeasuredTextLength, &length, 1, false);
  }
  return SetStringLimited(paramid::kMeasuredText, data, count);
}

TrovResult ParamStore::StoreColorControlBytes(const void* data, int32_t count, bool check) {
  // A 2-byte prefix of the form 20 x+2 20 x 01 ... is dropped.
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The length test comes first so that the five bytes compared exist. For example, 20 07 20 05 01
  // 99 is stored as 20 05 01 99.
  if (bytes != nullptr && count > 5 && bytes[0] == 0x20 && bytes[2] == 0x20 && bytes[4] == 0x01 &&
      bytes[1] - bytes[3] == 2) {
    bytes += 2;
    count -= 2;
  }
  return table_->SetTypedValue(paramid::kColorControlBytes, bytes, count, check);
}

TrovResult ParamStore::StorePlaneMaskTuples(const void* data, int32_t count, bool check) {
  // The values are 32-bit integers kept as bytes.
  if (count > std::numeric_limits<int32_t>::max() / kBytesPerPlaneMaskValue) return TROV_ERR_PARAM_OUTRANGE;
  const int32_t bytes = count > 0 ? count * kBytesPerPlaneMaskValue : count;
  return table_->SetTypedValue(paramid::kPlaneMaskTuples, data, bytes, check);
}

TrovResult ParamStore::StoreCalibration(int32_t id, const void* data, int32_t count, bool check) {
  if (TrovResult result = table_->SetTypedValue(id, data, count, check); result != TROV_OK) return result;
  return CheckMediaProfile(id);
}

TrovResult ParamStore::SetStringLimited(int32_t id, const void* text, int32_t count) {
  const ParamEntry* entry = table_->FindEntry(id);
  // The limit is the largest maximum among the count ranges; an entry without ranges keeps 0,
  // which means no cutting.
  int32_t limit = 0;
  if (entry != nullptr)
    for (const ParamRange& range : entry->count_ranges) limit = std::max(limit, range.maximum);
  if (text != nullptr && limit > 0 && limit < count) {
    // With a limit of 10 and a count of 15, ten bytes are taken and the tenth becomes the
    // terminator, leaving nine characters.
    std::string cut(static_cast<const char*>(text), static_cast<size_t>(limit));
    cut.back() = '\0';
    return table_->SetTypedValue(id, cut.data(), limit, false);
  }
  return table_->SetTypedValue(id, text, count, false);
}

int32_t ParamStore::TestMakerModelString(const char** text) const {
  if (table_ == nullptr) return 0;
  int32_t count = 0;
  void* stored = nullptr;
  if (table_->GetCount(paramid::kPrinterModelName, &count, false) != TROV_OK || count <= 0) return 0;
  if (table_->GetValuePointer(paramid::kPrinterModelName, &stored, false) != TROV_OK || stored == nullptr) return 0;
  const char* name = static_cast<const char*>(stored);
  // The caller receives the stored text itself, for both result 1 and result 2.
  if (text != nullptr) *text = name;
  const size_t length = static_cast<size_t>(count);
  const size_t needle = sizeof kMakerName - 1;
  // The sum is compared instead of length minus needle, which would wrap around for a name shorter
  // than the needle.
  for (size_t start = 0; start + needle <= length; ++start) {
    // Only the stored name is folded to upper case, so the constant must stay in capitals.
    size_t k = 0;
    while (k < needle && std::toupper(static_cast<unsigned char>(name[start + k])) == kMakerName[k]) ++k;
    if (k == needle) return 1;
  }
  return 2;
}

int32_t StoreGetValueFunc(void* store, int32_t id, void** data, int32_t* elementSize, int32_t* type) {
  if (store == nullptr) return 0;
  return GetValueFunc(static_cast<ParamStore*>(store)->Table(), id, data, elementSize, type);
}

} // namespace pipeline
