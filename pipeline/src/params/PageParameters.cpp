// The parameters derived before each page: the print-mode resource's conditional rules, the page
// data blocks 1585 and 1586 from their data or file parameters, and the layer weave parameters
// 2314 from the halftone resource.
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "ParamStore.h"
#include "PrintModeResource.h"
#include "TdffCodeToResult.h"
#include "TrovParamIds.h"
#include "platform/FileSystem.h"
#include "platform/WholeFile.h"
#include "resfile/PmiRecords.h"
#include "resfile/TdffFile.h"

namespace pipeline {

namespace {

// Expected values that accept the element and every one after it.
constexpr int32_t kAcceptRest = -1;
// These markers are tested before plain equality. A stored -2 against this one is not accepted
// with the rest, but it still equals the expected value, so the comparison goes on with the next
// element.
constexpr int32_t kAcceptRestIfNotNegative = -2;
constexpr int32_t kAcceptRestIfNegative = -3;
// The paper-size rule's values are in 1/360 inch.
constexpr int64_t kPaperSizeUnitsPerInch = 360;

// The directory of the halftone resource that holds the layer weave items.
constexpr int32_t kHalftoneLayerWeaveItems = 0x40000019;
// Used for fewer than two layers. From two layers on, kLayerWeaveSelect picks one of the two
// choice items.
constexpr int32_t kLayerWeaveItemSingle = 0x400012BC;
constexpr int32_t kLayerWeaveItemChoice0 = 0x400012BD;
constexpr int32_t kLayerWeaveItemChoice1 = 0x400012BE;

// A page-data file becomes one byte parameter that every page set-up copies: far above what a
// page's data needs, so that a wrong file is refused before it takes the memory.
constexpr uint64_t kMostPageDataFileBytes = uint64_t{256} << 20;

} // namespace

bool ParamStore::MatchesCondition(int32_t id, const std::vector<int32_t>& expected) const {
  std::vector<int32_t> stored;
  // A stored list longer than the expected one never matches, even if the expected one ends in an
  // accept-rest marker: {1, 5, 7} fails against {1, -1}. A shorter one is compared over its own
  // length, so an empty list matches anything.
  if (ReadInt32s(id, stored) != TROV_OK || stored.size() > expected.size()) return false;
  for (size_t k = 0; k < stored.size(); ++k) {
    const int32_t want = expected[k], have = stored[k];
    // Returning here leaves the remaining elements uncompared: stored {4, 9, 2} matches {4, -1,
    // 0}.
    if (want == kAcceptRest || (want == kAcceptRestIfNotNegative && have >= 0) ||
        (want == kAcceptRestIfNegative && have < 0))
      return true;
    if (want != have) return false;
  }
  return true;
}

TrovResult ParamStore::ApplyPaperSizeValue(int32_t id, int32_t resolutionId, const std::vector<int32_t>& values) {
  void* stored = nullptr;
  if (table_->GetValuePointer(id, &stored, false) != TROV_OK || stored == nullptr) return TROV_ERR_INTERNAL;
  int32_t current = 0;
  if (TrovResult result = ReadInt(id, &current); result != TROV_OK) return result;
  if (current > 0) return TROV_OK; // the caller's size stands
  int32_t resolution = 0;
  // The value and the resolution are both needed for the conversion, and lacking either is
  // reported as an error of the print mode resource.
  if (values.empty() || ReadInt(resolutionId, &resolution) != TROV_OK) return TROV_ERR_PMI;
  // Multiplying before dividing keeps fractions of an inch, and 64 bits hold the product. A value
  // of 3060 at 600 dots per inch gives 3060 * 600 / 360 = 5100 dots.
  const int64_t dots = static_cast<int64_t>(values.front()) * resolution / kPaperSizeUnitsPerInch;
  if (dots < std::numeric_limits<int32_t>::min() || dots > std::numeric_limits<int32_t>::max()) return TROV_ERR_PMI;
  const int32_t size = static_cast<int32_t>(dots);
  const TrovResult result = table_->SetInt32Values(id, &size, 1, false);
  // The size came from the resource's rule and not from the caller, so a range error is turned
  // into a resource error.
  return result == TROV_ERR_PARAM_OUTRANGE ? TROV_ERR_PMI : result;
}

TrovResult ParamStore::LoadFileIntoParam(int32_t targetId, int32_t pathId) {
  int32_t count = 0;
  void* stored = nullptr;
  // An empty text names no file, as no text does.
  if (table_->GetCount(pathId, &count, false) != TROV_OK || count <= 0 ||
      table_->GetValuePointer(pathId, &stored, false) != TROV_OK || stored == nullptr ||
      static_cast<const char*>(stored)[0] == '\0')
    return table_->RestoreDefault(targetId);
  // A path value is a stored text, so it holds its NUL within its count.
  const char* text = static_cast<const char*>(stored);
  // strnlen stops at the NUL or at the stored count, so the read stays within the value.
  const std::string path(text, strnlen(text, static_cast<size_t>(count)));
  std::vector<uint8_t> content;
  switch (platform::ReadWholeFile(path, kMostPageDataFileBytes, content)) {
    case platform::ReadFileResult::kOk: break;
    case platform::ReadFileResult::kCannotOpen: return TROV_ERR_FILE_OPEN;
    case platform::ReadFileResult::kTooLarge: return TROV_ERR_MEMORY;
    case platform::ReadFileResult::kReadFailed: return TROV_ERR_FILE_FORMAT;
  }
  // An empty file is an error, in contrast to an empty path, which restores the target's default.
  if (content.empty()) return TROV_ERR_FILE_FORMAT;
  // The table takes array storage in words, so that every element type lies aligned.
  const size_t bytes = content.size();
  // Rounded up to whole words: 13 bytes take (13 + 7) / 8 = 2 words.
  std::unique_ptr<uint64_t[]> buffer(new (std::nothrow) uint64_t[(bytes + 7) / 8]);
  if (!buffer) return TROV_ERR_MEMORY;
  std::memcpy(buffer.get(), content.data(), bytes);
  // The exact byte count is passed, without the padding of the last word, and the table takes over
  // the buffer.
  return table_->ReplaceArrayBytes(targetId, std::move(buffer), static_cast<int64_t>(bytes));
}

TrovResult ParamStore::DerivePageData(int32_t targetId, int32_t bytesId, int32_t pathId) {
  int32_t count = 0;
  void* stored = nullptr;
  // Stored bytes take precedence, and the file is read only when there are none.
  if (table_->GetCount(bytesId, &count, false) == TROV_OK && count > 0 &&
      table_->GetValuePointer(bytesId, &stored, false) == TROV_OK && stored != nullptr) {
    // The count is in the source's elements; the target reads as many bytes of its own width.
    const ParamEntry* source = table_->FindEntry(bytesId);
    const ParamEntry* target = table_->FindEntry(targetId);
    const int64_t sourceWidth = source != nullptr ? ParamStoredWidth(source->type) : 0;
    const int64_t targetWidth = target != nullptr ? ParamStoredWidth(target->type) : 0;
    // A width of 0 means an unknown parameter or a type without a stored width, and the division
    // below needs a width above 0.
    if (sourceWidth == 0 || targetWidth == 0) return TROV_ERR_INTERNAL;
    // Bytes that do not fill a target element are dropped: 10 one-byte elements become 10 / 4 = 2
    // elements of a four-byte target.
    return table_->SetTypedValue(targetId, stored, static_cast<int32_t>(count * sourceWidth / targetWidth), false);
  }
  return LoadFileIntoParam(targetId, pathId);
}

TrovResult ParamStore::ApplyConditionalRules() {
  if (resource_ == nullptr) return TROV_ERR_INTERNAL;
  std::vector<PmRuleGroup> groups;
  if (TdffResult code = resource_->Primary().GetRules(&groups); code != TDFF_OK) return TdffCodeToResult(code);
  // Groups are applied in order against the live table, so the conditions of a later group see
  // what earlier groups have stored. An error ends the work and leaves those stores in place.
  for (const PmRuleGroup& group : groups) {
    for (const PmRule& rule : group) {
      bool matched = false;
      if (TrovResult result = ApplyRule(rule, &matched); result != TROV_OK) return result;
      if (matched) break; // the first matching rule of a group is the only one applied
    }
  }
  return TROV_OK;
}

bool ParamStore::EvaluateConditions(const PmRule& rule) const {
  // All conditions must hold. A rule without conditions matches, so within its group no rule after
  // it is reached.
  for (const RuleEntry& condition : rule.conditions)
    if (!MatchesCondition(condition.internalId, condition.values)) return false;
  return true;
}

TrovResult ParamStore::ApplyRule(const PmRule& rule, bool* matched) {
  *matched = EvaluateConditions(rule);
  if (!*matched) return TROV_OK;
  // The paper-size rule is known by its shape alone: one condition on the paper size, then exactly
  // two results, width before height. Any other shape has its values stored as they stand, with no
  // conversion to dots.
  const bool paperSizeRule = rule.conditions.size() == 1 && rule.conditions[0].internalId == paramid::kPaperSizeId &&
                             rule.results.size() == 2 && rule.results[0].internalId == paramid::kPaperWidth &&
                             rule.results[1].internalId == paramid::kPaperHeight;
  if (paperSizeRule) {
    // Width goes with the X resolution and height with the Y resolution. Each is decided
    // separately, so a caller's width can stand while the height comes from the rule.
    if (TrovResult result = ApplyPaperSizeValue(paramid::kPaperWidth, paramid::kResolutionX, rule.results[0].values);
        result != TROV_OK)
      return result;
    return ApplyPaperSizeValue(paramid::kPaperHeight, paramid::kResolutionY, rule.results[1].values);
  }
  for (const RuleEntry& action : rule.results) {
    // Results are stored one by one, and those before a failing one remain stored.
    if (TrovResult result =
            StoreInt32Values(action.internalId, action.values.data(), static_cast<int32_t>(action.values.size()));
        result != TROV_OK)
      return result;
  }
  return TROV_OK;
}

// Meant to be called twice: first with a null buffer to learn the size in bytes, then with a
// buffer of that size. Each call opens the resource file anew.
TrovResult ParamStore::ReadResourceItem(int32_t tag, void* buffer, int32_t* size) {
  if (size == nullptr) return TROV_ERR_PARAM;
  int32_t count = 0;
  void* stored = nullptr;
  if (table_->GetCount(paramid::kHalftoneResourcePath, &count, false) != TROV_OK || count <= 0 ||
      table_->GetValuePointer(paramid::kHalftoneResourcePath, &stored, false) != TROV_OK || stored == nullptr)
    return TROV_ERR_INTERNAL;
  const char* text = static_cast<const char*>(stored);
  const std::string path(text, strnlen(text, static_cast<size_t>(count)));
  TdffFile file;
  if (TdffResult code = file.Open(path.c_str(), kTdffOpenDirect); code != TDFF_OK) return TdffCodeToResult(code);
  if (file.Document() == nullptr) return TdffCodeToResult(TDFF_ERR_NOTSUPPORT);
  const int32_t key[] = {kHalftoneLayerWeaveItems, tag, kTdffEndOfPath};
  int32_t type = 0, elements = 0;
  TdffResult code = file.Document()->GetItemData(key, &type, &elements, nullptr, 0, nullptr);
  // This first read passes no buffer and is after the type and element count alone, so the
  // insufficient-buffer code is expected here.
  if (code != TDFF_OK && code != TDFF_ERR_INSUFFICENT_BUFFER) return TdffCodeToResult(code);
  const int64_t bytes = static_cast<int64_t>(elements) * TdffElementSize(type);
  // The product is formed in 64 bits, so an item too large for the 32-bit size is detected before
  // it is narrowed.
  if (bytes < 0 || bytes > std::numeric_limits<int32_t>::max()) return TROV_ERR_FILE_FORMAT;
  // `*size` carries the capacity in and the item's size out, so the capacity is saved before the
  // next line replaces it.
  const int32_t capacity = *size;
  *size = static_cast<int32_t>(bytes);
  if (buffer == nullptr || capacity < bytes)
    return bytes == 0 ? TROV_OK : TdffCodeToResult(TDFF_ERR_INSUFFICENT_BUFFER);
  return TdffCodeToResult(file.Document()->GetItemData(key, &type, &elements, buffer, elements, nullptr));
}

TrovResult ParamStore::UpdateInternalParameters() {
  if (table_ == nullptr) return TROV_ERR_INTERNAL;
  // The rules run first because they may store parameters, and the page data must be derived from
  // the values they leave.
  if (TrovResult result = ApplyConditionalRules(); result != TROV_OK) return result;
  if (TrovResult result = DerivePageData(paramid::kPageData1, paramid::kPageDataBytes1, paramid::kPageDataFile1);
      result != TROV_OK)
    return result;
  return DerivePageData(paramid::kPageData2, paramid::kPageDataBytes2, paramid::kPageDataFile2);
}

TrovResult ParamStore::SetWeaveLayerParameters(int32_t outGroupInfoNum) {
  if (table_ == nullptr || resource_ == nullptr) return TROV_ERR_INTERNAL;
  std::vector<int32_t> check;
  if (TrovResult result = ReadInt32s(paramid::kLayerCountCheck, check); result != TROV_OK) return result;
  // An empty or zero check value turns this step off, and the layer weave parameters stay as they
  // are.
  if (check.empty() || check.front() == 0) return TROV_OK;

  int32_t expected = 1;
  if (ReadInt(paramid::kHeadSplitNum, &expected) != TROV_OK) expected = 1;
  // No output groups counts as one layer, which agrees with the expected count of 1 used when
  // kHeadSplitNum cannot be read.
  const int32_t layers = outGroupInfoNum == 0 ? 1 : outGroupInfoNum;
  if (layers != expected) return TROV_ERR_PARAM_OUTRANGE;

  int32_t tag = kLayerWeaveItemSingle;
  if (layers >= 2) {
    int32_t choice = -1;
    // The selection is read only from two layers on, so with a single layer it may be absent.
    if (ReadInt(paramid::kLayerWeaveSelect, &choice) != TROV_OK) return TROV_ERR_INTERNAL;
    if (choice == 0)
      tag = kLayerWeaveItemChoice0;
    else if (choice == 1)
      tag = kLayerWeaveItemChoice1;
    else
      return TROV_ERR_INTERNAL;
  }

  int32_t size = 0;
  // The size decides here and not the result, as a size query on a non-empty item returns the
  // insufficient-buffer error. A size still 0 means either a real error or an empty item, and the
  // result tells which.
  if (TrovResult result = ReadResourceItem(tag, nullptr, &size); size == 0) return result;
  std::unique_ptr<uint8_t[]> item(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
  if (!item) return TROV_ERR_MEMORY;
  if (TrovResult result = ReadResourceItem(tag, item.get(), &size); result != TROV_OK) return result;
  // The item's bytes are counted in elements of the declared type, so a wider type never reads
  // past them.
  const ParamEntry* entry = table_->FindEntry(paramid::kLayerWeaveParams);
  // An unknown or zero width is replaced by 1, so the division below is defined. With a four-byte
  // type, an item of 10 bytes is stored as 2 elements.
  const int32_t width = entry != nullptr && ParamStoredWidth(entry->type) > 0 ? ParamStoredWidth(entry->type) : 1;
  return table_->SetTypedValue(paramid::kLayerWeaveParams, item.get(), size / width, false);
}

} // namespace pipeline
