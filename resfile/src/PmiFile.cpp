/*
 * Answers print-mode, parameter and rule queries from memory, reading a part of the file through
 * the base class when it is first needed. Item lists and overrides are held for one print mode at
 * a time. The fill methods gather into local containers and move them into the members only when
 * complete, so a failure leaves no half-filled cache. Record queries then feed the cached items to
 * the record builder under its Cache rules. The caches describe the open file only, so Reset drops
 * both together.
 */
#include "resfile/PmiFile.h"

#include <cstring>

#include "ParamRecordBuilder.h"
#include "PmiKey.h"
#include "resfile/PmiTags.h"
#include "resfile/TdffException.h"
#include "resfile/TdffFormat.h"

namespace {

// A path holding only the end mark names the directory the call starts from.
constexpr int32_t kHere[] = {kTdffEndOfPath};
// Rule lists lie two levels below the group directory.
constexpr uint32_t kRuleListDepth = 10;

// Searches from the end, so of two items with one tag the later counts, as in
// BufferItemSource::Find.
const TdffBuffer* LastWithTag(const std::vector<TdffBuffer>& items, int32_t tag) {
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (it->Tag() == tag) return &*it;
  }
  return nullptr;
}

// Every item of the index-th entry's directory, for each id of the list.
template <class Entry>
void ReadParamDirectories(TdffDocument& doc, const PmiKey& directory, const std::vector<int32_t>& ids,
                          std::vector<Entry>* entries) {
  TdffDirHandle dir;
  TdffCheck(doc.GetDirectory(directory.data(), &dir));
  // Ids and directories are matched by position alone, so ids must be the entry tags of this same
  // directory in file order, as GetParamIdList and GetPmParamIdList deliver them.
  for (size_t i = 0; i < ids.size(); ++i) {
    Entry entry{ids[i], {}};
    TdffCheck(doc.ReadDirectoryAt(static_cast<uint32_t>(i), &entry.items, &dir));
    entries->push_back(std::move(entry));
  }
}

// An empty item becomes an entry without values whatever its element type; the type matters only
// when there is something to copy.
RuleEntry ToRuleEntry(const TdffBuffer& item) {
  RuleEntry entry{item.Tag(), {}};
  if (item.Count() == 0) return entry;
  if (!IsInt32Type(item.ElementType())) TdffThrow(TDFF_ERR_PARAM);
  entry.values.resize(static_cast<size_t>(item.Count()));
  std::memcpy(entry.values.data(), item.Data(), entry.values.size() * sizeof(int32_t));
  return entry;
}

} // namespace

PmiFile::PmiFile() = default;

PmiFile::~PmiFile() { PmiFile::Reset(); }

void PmiFile::ClearCaches() {
  declarations_.clear();
  overrides_.clear();
  overridesMode_ = -1;
  rules_.clear();
  modeItems_ = ItemList{};
  valueSetItems_ = ItemList{};
  valueTableItems_ = ItemList{};
  offeredModes_.clear();
}

void PmiFile::Reset() {
  ResourceFile::Reset();
  ClearCaches();
}

// A null path is accepted and changes nothing: a file already open stays open with its caches.
TdffResult PmiFile::Open(const char* path) {
  if (path == nullptr) return TDFF_OK;
  return TdffGuard([&] { return ResourceFile::Open(path, kTdffOpenDirect); });
}

TdffResult PmiFile::GetPrintModeIndex(int32_t position, int32_t* printMode) {
  if (printMode == nullptr) return TDFF_ERR_PARAM;
  if (offeredModes_.empty()) {
    std::vector<int32_t> modes;
    // SIZE_MAX lifts the limit, so one scan collects the whole offered list. Positions count
    // offered modes, not table entries.
    if (TdffResult r = ScanPrintModes(SIZE_MAX, &modes); r != TDFF_OK) return r;
    offeredModes_ = std::move(modes);
  }
  if (offeredModes_.empty()) return TDFF_ERR_UNKNOWN;
  if (position < 0 || static_cast<size_t>(position) >= offeredModes_.size()) return TDFF_ERR_PARAM;
  *printMode = offeredModes_[static_cast<size_t>(position)];
  return TDFF_OK;
}

TdffResult PmiFile::SelectLists(int32_t printMode) {
  return TdffGuard([&] {
    TdffCheck(SelectPrintMode(printMode));
    const Selection& s = Selected();
    if (s.modeDir.IsEmpty()) return TDFF_ERR_UNKNOWN;
    TdffDocument& doc = DocumentOf(File());
    ItemList mode, valueSet, valueTable;
    TdffCheck(doc.ReadDirectory(kHere, 1, &mode.items, &s.modeDir));
    mode.key = printMode;
    // An index of 0 or less names no table, and its list stays empty.
    if (s.valueSet > 0) {
      TdffCheck(doc.ReadDirectory(kHere, 1, &valueSet.items, &s.valueSetDir));
      valueSet.key = s.valueSet;
    }
    if (s.valueTable > 0) {
      TdffCheck(doc.ReadDirectory(kHere, 1, &valueTable.items, &s.valueTableDir));
      valueTable.key = s.valueTable;
    }
    // Kept only as a whole, so a failed selection is tried again by the next query.
    modeItems_ = std::move(mode);
    valueSetItems_ = std::move(valueSet);
    valueTableItems_ = std::move(valueTable);
    return TDFF_OK;
  });
}

// The mode's own items win over those of the value set, and these over the value table. Capacity
// counts elements, while the copy takes the item's size in bytes.
TdffResult PmiFile::GetPmInfoValue(int32_t printMode, int32_t id, int32_t* elementType, int32_t* count, void* buffer,
                                   int32_t capacity) {
  if (elementType == nullptr || count == nullptr) return TDFF_ERR_PARAM;
  if (printMode == -1 || printMode != modeItems_.key) {
    modeItems_ = ItemList{};
    if (TdffResult r = SelectLists(printMode); r != TDFF_OK) return r;
  }
  const TdffBuffer* item = nullptr;
  for (const ItemList* list : {&modeItems_, &valueSetItems_, &valueTableItems_}) {
    if ((item = LastWithTag(list->items, id)) != nullptr) break;
  }
  if (item == nullptr) return TDFF_ERR_NOTSUPPORT;
  *elementType = item->ElementType();
  *count = item->Count();
  // A size query: type and count are already set. Both answers mean that the item exists, which is
  // how PmiFilePair::HasPmEntry reads them.
  if (buffer == nullptr) return item->Count() == 0 ? TDFF_OK : TDFF_ERR_INSUFFICENT_BUFFER;
  if (capacity < item->Count()) return TDFF_ERR_INSUFFICENT_BUFFER;
  if (item->Size() != 0) std::memcpy(buffer, item->Data(), static_cast<size_t>(item->Size()));
  return TDFF_OK;
}

TdffResult PmiFile::FillDeclarations() {
  if (!declarations_.empty()) return TDFF_OK;
  return TdffGuard([&] {
    std::vector<int32_t> ids;
    TdffCheck(ReadIds([&](int32_t* b, int32_t c, int32_t* n) { return GetParamIdList(b, c, n); }, &ids));
    std::vector<ParamItems> filled;
    ReadParamDirectories(DocumentOf(File()), PmiKey{pmi::kParams, pmi::kDeclarations}, ids, &filled);
    declarations_ = std::move(filled);
    return TDFF_OK;
  });
}

// Holds one print mode at a time. The old list and its mark are dropped before the read, so a
// failure leaves neither behind.
TdffResult PmiFile::FillOverrides(int32_t printMode) {
  // A print mode of -1 can find the mark equal but then finds the list empty, and it fails when
  // its key is built.
  if (overridesMode_ == printMode && !overrides_.empty()) return TDFF_OK;
  overrides_.clear();
  overridesMode_ = -1;
  return TdffGuard([&] {
    std::vector<int32_t> ids;
    TdffCheck(ReadIds([&](int32_t* b, int32_t c, int32_t* n) { return GetPmParamIdList(printMode, b, c, n); }, &ids));
    std::vector<ParamItems> filled;
    ReadParamDirectories(DocumentOf(File()), PmiKey{pmi::kParams, pmi::kOverrides, printMode}, ids, &filled);
    overrides_ = std::move(filled);
    overridesMode_ = printMode;
    return TDFF_OK;
  });
}

namespace {

template <class Deliver, class Entry>
TdffResult DeliverCached(const std::vector<Entry>& entries, const int32_t* onlyId, void* buffer, uint32_t* size,
                         Deliver deliver) {
  std::vector<BufferItemSource> items;
  // sources keeps the addresses of elements of items, so this vector must not reallocate while it
  // grows; the reserve covers the largest possible number.
  items.reserve(entries.size());
  std::vector<ParamRecordSource> sources;
  for (const Entry& entry : entries) {
    if (onlyId != nullptr && entry.id != *onlyId) continue;
    items.emplace_back(entry.items);
    sources.push_back({entry.id, &items.back()});
    if (onlyId != nullptr) break; // the first entry of the id
  }
  // An unknown id is answered here, because deliver would take an empty source list for a valid
  // request of size 0.
  if (onlyId != nullptr && sources.empty()) {
    *size = 0;
    return TDFF_ERR_NOTSUPPORT;
  }
  return deliver(sources, PmiRecordRules::Cache, buffer, size);
}

} // namespace

// The count is set before delivery, so a size query with a null buffer brings back both the count
// and the size.
TdffResult PmiFile::EnumParamIDInfo(void* buffer, int32_t* recordCount, uint32_t* size) {
  if (recordCount == nullptr || size == nullptr) return TDFF_ERR_PARAM;
  if (TdffResult r = FillDeclarations(); r != TDFF_OK) return r;
  *recordCount = static_cast<int32_t>(declarations_.size());
  return DeliverCached(declarations_, nullptr, buffer, size, DeliverParamIDInfo);
}

TdffResult PmiFile::GetParamIDInfo(int32_t id, void* buffer, uint32_t* size) {
  if (size == nullptr) return TDFF_ERR_PARAM;
  if (TdffResult r = FillDeclarations(); r != TDFF_OK) return r;
  return DeliverCached(declarations_, &id, buffer, size, DeliverParamIDInfo);
}

TdffResult PmiFile::EnumPmParamInfo(int32_t printMode, void* buffer, int32_t* recordCount, uint32_t* size) {
  if (recordCount == nullptr || size == nullptr) return TDFF_ERR_PARAM;
  if (TdffResult r = FillOverrides(printMode); r != TDFF_OK) return r;
  *recordCount = static_cast<int32_t>(overrides_.size());
  return DeliverCached(overrides_, nullptr, buffer, size, DeliverPmParamInfo);
}

TdffResult PmiFile::GetPmParamInfo(int32_t printMode, int32_t id, void* buffer, uint32_t* size) {
  if (size == nullptr) return TDFF_ERR_PARAM;
  if (TdffResult r = FillOverrides(printMode); r != TDFF_OK) return r;
  return DeliverCached(overrides_, &id, buffer, size, DeliverPmParamInfo);
}

// Keeps the raw items of the rules by group, in file order; GetRules converts them to values on
// each call.
TdffResult PmiFile::FillRules() {
  if (!rules_.empty()) return TDFF_OK;
  return TdffGuard([&] {
    int32_t groups = 0;
    // When the table is missing, rules_ stays empty and the next call asks the file again.
    TdffResult counted = GetRuleGroupCount(&groups);
    // A file without a rule table has no rules.
    if (counted == TDFF_ERR_NOTSUPPORT) return TDFF_OK;
    TdffCheck(counted);
    TdffDocument& doc = DocumentOf(File());
    std::vector<std::vector<CachedRule>> filled;
    for (int32_t g = 0; g < groups; ++g) {
      int32_t groupTag = 0, rules = 0;
      TdffCheck(GetRuleGroupTag(g, &groupTag));
      TdffDirHandle groupDir;
      // The reads below start at this directory, so their keys hold the rule and list tags but not
      // the group.
      TdffCheck(doc.GetDirectory(PmiKey{pmi::kRules, groupTag}.data(), &groupDir));
      TdffCheck(doc.GetItemCount(kHere, &rules, &groupDir));
      std::vector<CachedRule> group;
      for (int32_t position = 0; position < rules; ++position) {
        CachedRule rule{};
        TdffResult found = doc.EnumItem(kHere, position, &rule.tag, nullptr, nullptr, &groupDir);
        // Fewer rules than counted end the group early and keep those already read; other errors
        // abandon the whole fill.
        if (found == TDFF_ERR_NOTSUPPORT) break;
        TdffCheck(found);
        TdffCheck(doc.ReadDirectory(PmiKey{rule.tag, pmi::kRuleConditions}.data(), kRuleListDepth, &rule.conditions,
                                    &groupDir));
        TdffCheck(doc.ReadDirectory(PmiKey{rule.tag, pmi::kRuleResults}.data(), kRuleListDepth, &rule.results,
                                    &groupDir));
        group.push_back(std::move(rule));
      }
      // A group without rules is kept as well, so group positions match the file.
      filled.push_back(std::move(group));
    }
    rules_ = std::move(filled);
    return TDFF_OK;
  });
}

TdffResult PmiFile::GetRules(std::vector<PmRuleGroup>* groups) {
  return TdffGuard([&] {
    if (groups == nullptr) return TDFF_ERR_PARAM;
    // Cleared before the fill, so a failure does not leave an earlier answer. An item that cannot
    // be converted leaves the groups finished before it.
    groups->clear();
    TdffCheck(FillRules());
    for (const auto& cachedGroup : rules_) {
      PmRuleGroup group;
      for (const CachedRule& cached : cachedGroup) {
        PmRule rule;
        for (const TdffBuffer& item : cached.conditions) rule.conditions.push_back(ToRuleEntry(item));
        for (const TdffBuffer& item : cached.results) rule.results.push_back(ToRuleEntry(item));
        group.push_back(std::move(rule));
      }
      groups->push_back(std::move(group));
    }
    return TDFF_OK;
  });
}
