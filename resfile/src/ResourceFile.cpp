/*
 * Reads and writes a tagged resource file through key paths: print modes with the value sets and
 * value tables they name, thresholds, rules, and parameter declarations and overrides. Errors
 * thrown while reading are turned into result codes by TdffGuard. The class keeps the directories
 * of the selected print mode and the parameter directories already found, so later reads can start
 * there. Those handles belong to the open file, so Reset drops them with it before another is
 * opened. List and record queries take two passes, the first for the size.
 */
#include "resfile/ResourceFile.h"

#include <cstring>

#include "ParamRecordBuilder.h"
#include "PmiKey.h"
#include "resfile/PmiTags.h"
#include "resfile/TdffException.h"
#include "resfile/TdffFormat.h"

namespace {

constexpr int32_t kThresholdEntryCapacity = 8;
constexpr size_t kNameLimit = 128;

// Writes the items of one declaration or override through the file's SetItemData.
class RecordWriter {
public:
  // Stores the directory tags once; Put appends the item tag for each write. dir_ takes up to 6
  // tags, so the 8 places of the path in Put also hold the item tag and the end mark.
  RecordWriter(TdffFile& file, std::initializer_list<int32_t> directory) : file_(file) {
    size_t i = 0;
    for (int32_t tag : directory) {
      // An id or print mode of -1 would end the key path.
      if (tag == kTdffEndOfPath) TdffThrow(TDFF_ERR_PARAM);
      dir_[i++] = tag;
    }
    depth_ = i;
  }

  void Single(int32_t tag, int32_t value) { Put(tag, kTdffSInt32, 1, &value); }
  void List(int32_t tag, const void* values, int32_t count) { Put(tag, kTdffSInt32, count, count != 0 ? values : nullptr); }
  void Pairs(int32_t tag, const PmiRange* pairs, int32_t count) {
    // A pair is written as two 32-bit elements, so 3 pairs give a count of 6. The upper limit
    // keeps the doubling from overflowing.
    if (count < 0 || count > INT32_MAX / 2) TdffThrow(TDFF_ERR_PARAM);
    List(tag, pairs, 2 * count);
  }
  void Name(int32_t tag, const char* name) {
    const char* text = name != nullptr ? name : "";
    Put(tag, kTdffString, static_cast<int32_t>(strnlen(text, kNameLimit)) + 1, text);
  }
  void Put(int32_t tag, int32_t elementType, int32_t count, const void* data) {
    int32_t path[8];
    std::memcpy(path, dir_, depth_ * sizeof(int32_t));
    path[depth_] = tag;
    path[depth_ + 1] = kTdffEndOfPath;
    TdffCheck(file_.SetItemData(path, elementType, count, data));
  }

private:
  TdffFile& file_;
  int32_t dir_[6] = {};
  size_t depth_ = 0;
};

} // namespace

ResourceFile::ResourceFile() = default;

// A virtual call in a destructor does not reach a derived class, so a derived class has to clear
// its own state itself.
ResourceFile::~ResourceFile() { ResourceFile::Reset(); }

// The selection and the directory handles belong to the file being closed, so they go with it. The
// mode mask is not touched and carries over to the next file.
void ResourceFile::Reset() {
  file_.Close();
  selection_ = Selection{};
  declarationDirs_.clear();
  overrideDirs_.clear();
}

void ResourceFile::TakeModeMask() {
  // A file without a readable mask keeps the mask in force.
  int32_t mask = 0;
  if (GetModeMask(&mask) == TDFF_OK) SetModeMask(mask);
}

// The old file is closed before the new one is tried, so a failed open does not leave the former
// file in use.
TdffResult ResourceFile::OpenMemory(const void* image, uint32_t size, int32_t openMode) {
  Reset();
  if (TdffResult r = file_.OpenMemory(image, size, openMode); r != TDFF_OK) return r;
  TakeModeMask();
  return TDFF_OK;
}

TdffResult ResourceFile::Open(const char* path, int32_t openMode) {
  Reset();
  if (TdffResult r = file_.Open(path, openMode); r != TDFF_OK) return r;
  TakeModeMask();
  return TDFF_OK;
}

TdffResult ResourceFile::SaveToMemory(void* buffer, uint32_t capacity, uint32_t* size, uint16_t byteOrderMark) {
  return file_.SaveToMemory(buffer, capacity, size, byteOrderMark);
}

TdffResult ResourceFile::Save(const char* path, uint16_t byteOrderMark) { return file_.Save(path, byteOrderMark); }

// *size comes in as the capacity and goes out as the item's count, also when the buffer is too
// small. A caller can ask with a null buffer and repeat with the count it got.
TdffResult ResourceFile::GetKind(char* buffer, int32_t* size) {
  return TdffGuard([&] {
    if (size == nullptr) return TDFF_ERR_PARAM;
    TdffDocument& doc = DocumentOf(file_);
    const PmiKey key{pmi::kKind};
    int32_t type = 0, count = 0;
    TdffResult first = doc.GetItemData(key.data(), &type, &count, nullptr, 0, nullptr);
    if (first != TDFF_OK && first != TDFF_ERR_INSUFFICENT_BUFFER) return first;
    if (count != 0 && type != kTdffString) return TDFF_ERR_PARAM;
    const int32_t capacity = *size;
    *size = count;
    if (count == 0) return TDFF_OK;
    if (buffer == nullptr || capacity < count) return TDFF_ERR_INSUFFICENT_BUFFER;
    return doc.GetItemData(key.data(), &type, &count, buffer, capacity, nullptr);
  });
}

// Takes effect at the next ScanPrintModes, which drops a print mode whose readable flags share no
// bit with the mask.
TdffResult ResourceFile::SetModeMask(int32_t mask) {
  modeMask_ = mask;
  return TDFF_OK;
}

TdffResult ResourceFile::GetFileId(int32_t* value) {
  return TdffGuard([&] {
    ReadSingle(DocumentOf(file_), PmiKey{pmi::kFileId}, nullptr, value);
    return TDFF_OK;
  });
}

// The tag decides where the value lies: two tags sit at the top of the file and ignore printMode,
// two sit in the print mode's directory. Other tags are refused.
TdffResult ResourceFile::GetHeaderValue(int32_t tag, int32_t* value, int32_t printMode) {
  return TdffGuard([&] {
    if (value == nullptr) return TDFF_ERR_PARAM;
    if (tag == pmi::kHeaderValue1 || tag == pmi::kHeaderValue2) {
      ReadSingle(DocumentOf(file_), PmiKey{tag}, nullptr, value);
    } else if (tag == pmi::kModeHeaderValue1 || tag == pmi::kModeHeaderValue2) {
      ReadSingle(DocumentOf(file_), PmiKey{pmi::kTables, pmi::kPrintModes, printMode, tag}, nullptr, value);
    } else {
      return TDFF_ERR_PARAM;
    }
    return TDFF_OK;
  });
}

TdffResult ResourceFile::GetModeMask(int32_t* value) {
  return TdffGuard([&] {
    ReadSingle(DocumentOf(file_), PmiKey{pmi::kModeMask}, nullptr, value);
    return TDFF_OK;
  });
}

// Asks for one position after another until one is refused: with 5 table entries of which 3 are
// offered, positions 0 to 2 succeed and position 3 ends the count at 3. A table that cannot be
// counted gives -1. Other errors at a position also end the count there.
int32_t ResourceFile::GetPrintModeCount() {
  int32_t modes = 0;
  TdffResult counted = TdffGuard([&] {
    return DocumentOf(file_).GetItemCount(PmiKey{pmi::kTables, pmi::kPrintModes}.data(), &modes, nullptr);
  });
  if (counted != TDFF_OK) return -1;
  for (int32_t position = 0; position < modes; ++position) {
    int32_t printMode = 0;
    if (GetPrintModeIndex(position, &printMode) != TDFF_OK) return position;
  }
  return modes;
}

TdffResult ResourceFile::GetPmInfoIdList(int32_t* buffer, int32_t capacity, int32_t* count) {
  return TdffGuard([&] {
    return ReadInt32List(DocumentOf(file_), PmiKey{pmi::kTables, pmi::kInfoIds}, nullptr, buffer, capacity, count);
  });
}

TdffResult ResourceFile::GetPmValueIdList(int32_t* buffer, int32_t capacity, int32_t* count) {
  return TdffGuard([&] {
    return ReadInt32List(DocumentOf(file_), PmiKey{pmi::kTables, pmi::kValueIds}, nullptr, buffer, capacity, count);
  });
}

TdffResult ResourceFile::GetPmExtraIdList(int32_t* buffer, int32_t capacity, int32_t* count) {
  return TdffGuard([&] {
    return ReadInt32List(DocumentOf(file_), PmiKey{pmi::kTables, pmi::kExtraIds}, nullptr, buffer, capacity, count);
  });
}

// Collects the offered print modes in table order and stops once limit are found, so a caller
// after one position need not read the whole table.
TdffResult ResourceFile::ScanPrintModes(size_t limit, std::vector<int32_t>* modes) {
  return TdffGuard([&] {
    modes->clear();
    TdffDocument& doc = DocumentOf(file_);
    TdffDirHandle table;
    TdffCheck(doc.GetDirectory(PmiKey{pmi::kTables, pmi::kPrintModes}.data(), &table));
    int32_t entries = 0;
    const int32_t here[] = {kTdffEndOfPath};
    TdffCheck(doc.GetItemCount(here, &entries, &table));
    for (int32_t position = 0; position < entries && modes->size() < limit; ++position) {
      int32_t printMode = 0;
      // A position that cannot be read ends the table; the modes found so far are the result.
      if (doc.EnumItem(here, position, &printMode, nullptr, nullptr, &table) != TDFF_OK) break;
      if (printMode < 0) return TDFF_ERR_UNKNOWN;
      int32_t flags = 0;
      // The inner guard turns a missing or malformed flags item into a code; without it the
      // exception would end the scan. Flags of 6 share no bit with a mask of 1 and are skipped;
      // with a mask of 2 they are kept.
      TdffResult read = TdffGuard([&] {
        ReadSingle(doc, PmiKey{printMode, pmi::kModeFlags}, &table, &flags);
        return TDFF_OK;
      });
      // A print mode without readable flags is offered whatever the mask.
      if (read == TDFF_OK && (flags & modeMask_) == 0) continue;
      modes->push_back(printMode);
    }
    return TDFF_OK;
  });
}

TdffResult ResourceFile::GetPrintModeIndex(int32_t position, int32_t* printMode) {
  if (printMode == nullptr || position < 0) return TDFF_ERR_PARAM;
  std::vector<int32_t> modes;
  // Scanning for position + 1 modes makes the last one found the answer: position 2 stops at the
  // third offered mode. Adding in size_t keeps the largest position from overflowing.
  if (TdffResult r = ScanPrintModes(static_cast<size_t>(position) + 1, &modes); r != TDFF_OK) return r;
  if (modes.size() <= static_cast<size_t>(position)) return TDFF_ERR_PARAM;
  *printMode = modes.back();
  return TDFF_OK;
}

// The handle is emptied first, so after a failure it does not still point at an earlier directory.
TdffResult ResourceFile::GetModeDirectory(int32_t tableTag, int32_t index, TdffDirHandle* handle) {
  handle->Reset();
  return TdffGuard([&] { return DocumentOf(file_).GetDirectory(PmiKey{pmi::kTables, tableTag, index}.data(), handle); });
}

// A value of the selected print mode is read from its stored directory, others by the full key
// path, and the selection does not change. -1 is kept off the short way and refused by PmiKey.
TdffResult ResourceFile::ReadModeValue(int32_t printMode, int32_t tag, int32_t* value) {
  return TdffGuard([&] {
    if (value == nullptr) return TDFF_ERR_PARAM;
    TdffDocument& doc = DocumentOf(file_);
    if (printMode == selection_.printMode && printMode != -1) {
      ReadSingle(doc, PmiKey{tag}, &selection_.modeDir, value);
    } else {
      ReadSingle(doc, PmiKey{pmi::kTables, pmi::kPrintModes, printMode, tag}, nullptr, value);
    }
    return TDFF_OK;
  });
}

// Finds the directories of a print mode and of the tables it names. Everything is gathered in next
// and stored in one step, so a failure part way leaves no partial selection behind. Asking for the
// selected mode again returns at once; -1 goes on to the search, where its key is refused.
TdffResult ResourceFile::SelectPrintMode(int32_t printMode) {
  if (printMode == selection_.printMode && printMode != -1) return TDFF_OK;
  selection_ = Selection{};
  Selection next;
  if (TdffResult r = GetModeDirectory(pmi::kPrintModes, printMode, &next.modeDir); r != TDFF_OK) return r;
  // A row holds the index item's tag, the table that index points into, and where to put index and
  // directory.
  struct Named {
    int32_t indexTag;
    int32_t tableTag;
    int32_t* index;
    TdffDirHandle* dir;
  };
  // The threshold table's index must name a value table as well.
  const Named named[] = {
      {pmi::kValueSetIndex, pmi::kValueSets, &next.valueSet, &next.valueSetDir},
      {pmi::kValueTableIndex, pmi::kValueTables, &next.valueTable, &next.valueTableDir},
      {pmi::kThresholdTableIndex, pmi::kValueTables, &next.thresholdTable, &next.thresholdValueDir},
  };
  for (const Named& n : named) {
    // Read inside the directory just found rather than walking the whole key path again.
    int32_t index = 0;
    TdffResult read = TdffGuard([&] {
      ReadSingle(DocumentOf(file_), PmiKey{n.indexTag}, &next.modeDir, &index);
      return TDFF_OK;
    });
    // The three index items must all be readable; one missing item fails the whole selection.
    if (read != TDFF_OK) return read;
    // An index of 0 or less names no table, and its directory handle stays empty.
    if (index > 0) {
      if (TdffResult r = GetModeDirectory(n.tableTag, index, n.dir); r != TDFF_OK) return r;
      *n.index = index;
    }
  }
  next.printMode = printMode;
  selection_ = next;
  return TDFF_OK;
}

// Looks in the print mode's directory, then in its value set, then in its value table, so a value
// held by the mode hides the shared ones. The call also moves the selection to printMode.
TdffResult ResourceFile::GetPmInfoValue(int32_t printMode, int32_t id, int32_t* elementType, int32_t* count,
                                        void* buffer, int32_t capacity) {
  return TdffGuard([&] {
    if (elementType == nullptr || count == nullptr) return TDFF_ERR_PARAM;
    TdffCheck(SelectPrintMode(printMode));
    TdffDocument& doc = DocumentOf(file_);
    const PmiKey key{id};
    for (const TdffDirHandle* dir : {&selection_.modeDir, &selection_.valueSetDir, &selection_.valueTableDir}) {
      if (dir->IsEmpty()) continue;
      TdffResult r = doc.GetItemData(key.data(), elementType, count, buffer, capacity, dir);
      // Only a missing item leads on to the next directory. TDFF_ERR_INSUFFICENT_BUFFER means the
      // item was found, so it is returned at once.
      if (r != TDFF_ERR_NOTSUPPORT) return r;
    }
    return TDFF_ERR_NOTSUPPORT;
  });
}

// Addresses the value set by its own index, as GetValueTableValue does for value tables; the
// selection is neither used nor changed.
TdffResult ResourceFile::GetValueSetValue(int32_t valueSet, int32_t id, int32_t* elementType, int32_t* count,
                                          void* buffer, int32_t capacity) {
  return TdffGuard([&] {
    if (elementType == nullptr || count == nullptr) return TDFF_ERR_PARAM;
    return DocumentOf(file_).GetItemData(PmiKey{pmi::kTables, pmi::kValueSets, valueSet, id}.data(), elementType,
                                         count, buffer, capacity, nullptr);
  });
}

TdffResult ResourceFile::GetValueTableValue(int32_t valueTable, int32_t id, int32_t* elementType, int32_t* count,
                                            void* buffer, int32_t capacity) {
  return TdffGuard([&] {
    if (elementType == nullptr || count == nullptr) return TDFF_ERR_PARAM;
    return DocumentOf(file_).GetItemData(PmiKey{pmi::kTables, pmi::kValueTables, valueTable, id}.data(), elementType,
                                         count, buffer, capacity, nullptr);
  });
}

// Goes from the print mode to its value set and reads the list there. An index of -1 gives
// TDFF_ERR_NOTSUPPORT from the key.
TdffResult ResourceFile::GetColorReproductionList(int32_t printMode, int32_t* buffer, int32_t capacity,
                                                  int32_t* count) {
  return TdffGuard([&] {
    if (count == nullptr) return TDFF_ERR_PARAM;
    int32_t valueSet = 0;
    TdffCheck(GetValueSetIndex(printMode, &valueSet));
    return ReadInt32List(DocumentOf(file_), PmiKey{pmi::kTables, pmi::kValueSets, valueSet, pmi::kColorReproductionId},
                         nullptr, buffer, capacity, count);
  });
}

// Returns the result of the first entry whose threshold does not exceed value, so the order of the
// entries matters. With (100, 3), (50, 2) and (0, 1), a value of 70 passes over 100 and stops at
// 50 with result 2. A value of -1 fits none of them and gives TDFF_ERR_NOTSUPPORT.
TdffResult ResourceFile::LookupThreshold(int32_t printMode, int32_t id, int32_t value, int32_t* result) {
  return TdffGuard([&] {
    if (result == nullptr) return TDFF_ERR_PARAM;
    int32_t table = 0;
    TdffCheck(GetThresholdTableIndex(printMode, &table));
    if (table < 0) return TDFF_ERR_NOTSUPPORT;
    TdffDocument& doc = DocumentOf(file_);
    TdffDirHandle entries;
    TdffCheck(doc.GetDirectory(PmiKey{pmi::kTables, pmi::kThresholdTables, table, id}.data(), &entries));
    int32_t n = 0;
    const int32_t here[] = {kTdffEndOfPath};
    TdffCheck(doc.GetItemCount(here, &n, &entries));
    // Entries are addressed by tags running from 1, not by position; a gap in the tags is passed
    // over like an unreadable entry.
    for (int32_t i = 1; i <= n; ++i) {
      int32_t entry[kThresholdEntryCapacity] = {};
      int32_t type = 0, count = 0;
      const PmiKey key{i};
      // An entry needs a threshold and a result; one that cannot be read is passed over.
      if (doc.GetItemData(key.data(), &type, &count, nullptr, 0, &entries) != TDFF_ERR_INSUFFICENT_BUFFER) continue;
      if (!IsInt32Type(type) || count < 2 || count > kThresholdEntryCapacity) continue;
      if (doc.GetItemData(key.data(), &type, &count, entry, kThresholdEntryCapacity, &entries) != TDFF_OK) continue;
      if (entry[0] <= value) {
        *result = entry[1];
        return TDFF_OK;
      }
    }
    return TDFF_ERR_NOTSUPPORT;
  });
}

TdffResult ResourceFile::GetItemData(const int32_t* path, int32_t* elementType, int32_t* count, void* buffer,
                                     int32_t capacity) {
  return TdffGuard(
      [&] { return DocumentOf(file_).GetItemData(path, elementType, count, buffer, capacity, nullptr); });
}

// Works only on a document opened as a tree; other modes are refused before item is touched.
TdffResult ResourceFile::FindItem(const int32_t* path, TdffItem** item) {
  if (file_.OpenMode() != kTdffOpenTree || file_.Document() == nullptr) return TDFF_ERR_NOTSUPPORT;
  return file_.Document()->FindItem(path, item, nullptr);
}

// PmiFile::FillRules takes TDFF_ERR_NOTSUPPORT from here to mean a file without rules, so that
// code has to come through unchanged.
TdffResult ResourceFile::GetRuleGroupCount(int32_t* count) {
  return TdffGuard([&] {
    if (count == nullptr) return TDFF_ERR_PARAM;
    return DocumentOf(file_).GetItemCount(PmiKey{pmi::kRules}.data(), count, nullptr);
  });
}

TdffResult ResourceFile::GetRuleCount(int32_t groupTag, int32_t* count) {
  return TdffGuard([&] {
    if (count == nullptr) return TDFF_ERR_PARAM;
    return DocumentOf(file_).GetItemCount(PmiKey{pmi::kRules, groupTag}.data(), count, nullptr);
  });
}

TdffResult ResourceFile::GetRuleGroupTag(int32_t position, int32_t* tag) {
  return TdffGuard([&] {
    return DocumentOf(file_).EnumItem(PmiKey{pmi::kRules}.data(), position, tag, nullptr, nullptr, nullptr);
  });
}

TdffResult ResourceFile::GetRuleTag(int32_t groupTag, int32_t position, int32_t* tag) {
  return TdffGuard([&] {
    return DocumentOf(file_).EnumItem(PmiKey{pmi::kRules, groupTag}.data(), position, tag, nullptr, nullptr, nullptr);
  });
}

// Appends to list without clearing it, so the caller starts with an empty one, as GetRule does. An
// error part way leaves the entries read so far.
TdffResult ResourceFile::ReadRuleList(const TdffDirHandle& rule, int32_t listTag, std::vector<RuleEntry>* list) {
  return TdffGuard([&] {
    if (list == nullptr) return TDFF_ERR_PARAM;
    TdffDocument& doc = DocumentOf(file_);
    const PmiKey listKey{listTag};
    int32_t entries = 0;
    TdffCheck(doc.GetItemCount(listKey.data(), &entries, &rule));
    for (int32_t position = 0; position < entries; ++position) {
      RuleEntry entry;
      TdffCheck(doc.EnumItem(listKey.data(), position, &entry.internalId, nullptr, nullptr, &rule));
      int32_t count = 0;
      // The first read brings only the count. An empty item is kept as an entry without values.
      TdffResult first = ReadInt32List(doc, PmiKey{listTag, entry.internalId}, &rule, nullptr, 0, &count);
      if (first != TDFF_OK && first != TDFF_ERR_INSUFFICENT_BUFFER) return first;
      if (count > 0) {
        entry.values.resize(static_cast<size_t>(count));
        TdffCheck(ReadInt32List(doc, PmiKey{listTag, entry.internalId}, &rule, entry.values.data(), count, &count));
      }
      list->push_back(std::move(entry));
    }
    return TDFF_OK;
  });
}

// Positions are turned into tags first, because directories are found by tag. Both lists are
// cleared before the lookups, so a failed one does not leave the contents of an earlier rule.
TdffResult ResourceFile::GetRule(int32_t groupPosition, int32_t rulePosition, PmRule* rule) {
  return TdffGuard([&] {
    if (rule == nullptr) return TDFF_ERR_PARAM;
    rule->conditions.clear();
    rule->results.clear();
    int32_t group = 0, tag = 0;
    TdffCheck(GetRuleGroupTag(groupPosition, &group));
    TdffCheck(GetRuleTag(group, rulePosition, &tag));
    TdffDirHandle dir;
    TdffCheck(DocumentOf(file_).GetDirectory(PmiKey{pmi::kRules, group, tag}.data(), &dir));
    TdffCheck(ReadRuleList(dir, pmi::kRuleConditions, &rule->conditions));
    return ReadRuleList(dir, pmi::kRuleResults, &rule->results);
  });
}

TdffResult ResourceFile::GetValueSetIndex(int32_t printMode, int32_t* value) {
  return ReadModeValue(printMode, pmi::kValueSetIndex, value);
}

TdffResult ResourceFile::GetThresholdTableIndex(int32_t printMode, int32_t* value) {
  return ReadModeValue(printMode, pmi::kThresholdTableIndex, value);
}

TdffResult ResourceFile::GetValueTableIndex(int32_t printMode, int32_t* value) {
  return ReadModeValue(printMode, pmi::kValueTableIndex, value);
}

namespace {

// The tags of a directory's entries, in file order; two-pass on the caller's buffer.
TdffResult ListEntryTags(TdffDocument& doc, const PmiKey& directory, int32_t* buffer, int32_t capacity,
                         int32_t* count) {
  if (count == nullptr) return TDFF_ERR_PARAM;
  TdffDirHandle dir;
  TdffCheck(doc.GetDirectory(directory.data(), &dir));
  const int32_t here[] = {kTdffEndOfPath};
  int32_t entries = 0;
  TdffCheck(doc.GetItemCount(here, &entries, &dir));
  *count = entries;
  // A null buffer gets this answer even for an empty directory; ReadIds takes a different first
  // answer for a failure.
  if (buffer == nullptr || capacity < entries) return TDFF_ERR_INSUFFICENT_BUFFER;
  for (int32_t i = 0; i < entries; ++i) TdffCheck(doc.EnumItem(here, i, &buffer[i], nullptr, nullptr, &dir));
  return TDFF_OK;
}

} // namespace

TdffResult ResourceFile::GetParamIdList(int32_t* buffer, int32_t capacity, int32_t* count) {
  return TdffGuard([&] {
    return ListEntryTags(DocumentOf(file_), PmiKey{pmi::kParams, pmi::kDeclarations}, buffer, capacity, count);
  });
}

TdffResult ResourceFile::GetPmParamIdList(int32_t printMode, int32_t* buffer, int32_t capacity, int32_t* count) {
  return TdffGuard([&] {
    return ListEntryTags(DocumentOf(file_), PmiKey{pmi::kParams, pmi::kOverrides, printMode}, buffer, capacity,
                         count);
  });
}

// Finds the directory of a declaration, marked by a printMode of -1, or of an override, and
// remembers it until Reset. The search is linear and compares both mode and id, since overrides of
// several print modes share one list.
TdffResult ResourceFile::CachedParamDirectory(int32_t printMode, int32_t id, TdffDirHandle* handle) {
  std::vector<ParamDir>& cache = printMode == -1 ? declarationDirs_ : overrideDirs_;
  for (const ParamDir& dir : cache) {
    if (dir.printMode == printMode && dir.id == id) {
      *handle = dir.handle;
      return TDFF_OK;
    }
  }
  return TdffGuard([&] {
    TdffDocument& doc = DocumentOf(file_);
    if (printMode == -1) {
      TdffCheck(doc.GetDirectory(PmiKey{pmi::kParams, pmi::kDeclarations, id}.data(), handle));
    } else {
      TdffCheck(doc.GetDirectory(PmiKey{pmi::kParams, pmi::kOverrides, printMode, id}.data(), handle));
    }
    // Reached only when the directory was found, so a failed lookup is tried again next time.
    cache.push_back(ParamDir{printMode, id, *handle});
    return TDFF_OK;
  });
}

TdffResult ResourceFile::GetParamDirectory(int32_t id, TdffDirHandle* handle) {
  return CachedParamDirectory(-1, id, handle);
}

// Without this check CachedParamDirectory would take -1 for a declaration and look there.
TdffResult ResourceFile::GetPmParamDirectory(int32_t printMode, int32_t id, TdffDirHandle* handle) {
  // -1 is no print mode; its key would name nothing anyway.
  if (printMode == -1) return TDFF_ERR_NOTSUPPORT;
  return CachedParamDirectory(printMode, id, handle);
}

// Makes one source per declared id and lets DeliverParamIDInfo measure and write. The items are
// read from the file again on each call, but the directories come from the cache after the first.
TdffResult ResourceFile::EnumParamIDInfo(void* buffer, int32_t* recordCount, uint32_t* size) {
  return TdffGuard([&] {
    if (recordCount == nullptr || size == nullptr) return TDFF_ERR_PARAM;
    std::vector<int32_t> ids;
    TdffCheck(ReadIds([&](int32_t* b, int32_t c, int32_t* n) { return GetParamIdList(b, c, n); }, &ids));
    *recordCount = static_cast<int32_t>(ids.size());
    TdffDocument& doc = DocumentOf(file_);
    // Held by pointer because sources stores the addresses, which must not change while this
    // vector grows.
    std::vector<std::unique_ptr<FileItemSource>> items;
    std::vector<ParamRecordSource> sources;
    for (int32_t id : ids) {
      TdffDirHandle dir;
      TdffCheck(GetParamDirectory(id, &dir));
      items.push_back(std::make_unique<FileItemSource>(doc, dir));
      sources.push_back({id, items.back().get()});
    }
    return DeliverParamIDInfo(sources, PmiRecordRules::File, buffer, size);
  });
}

TdffResult ResourceFile::GetParamIDInfo(int32_t id, void* buffer, uint32_t* size) {
  return TdffGuard([&] {
    if (size == nullptr) return TDFF_ERR_PARAM;
    TdffDirHandle dir;
    TdffCheck(GetParamDirectory(id, &dir));
    FileItemSource items(DocumentOf(file_), dir);
    const ParamRecordSource source{id, &items};
    return DeliverParamIDInfo({&source, 1}, PmiRecordRules::File, buffer, size);
  });
}

TdffResult ResourceFile::EnumPmParamInfo(int32_t printMode, void* buffer, int32_t* recordCount, uint32_t* size) {
  return TdffGuard([&] {
    if (recordCount == nullptr || size == nullptr) return TDFF_ERR_PARAM;
    std::vector<int32_t> ids;
    TdffCheck(ReadIds([&](int32_t* b, int32_t c, int32_t* n) { return GetPmParamIdList(printMode, b, c, n); }, &ids));
    *recordCount = static_cast<int32_t>(ids.size());
    TdffDocument& doc = DocumentOf(file_);
    std::vector<std::unique_ptr<FileItemSource>> items;
    std::vector<ParamRecordSource> sources;
    for (int32_t id : ids) {
      TdffDirHandle dir;
      TdffCheck(GetPmParamDirectory(printMode, id, &dir));
      items.push_back(std::make_unique<FileItemSource>(doc, dir));
      sources.push_back({id, items.back().get()});
    }
    return DeliverPmParamInfo(sources, PmiRecordRules::File, buffer, size);
  });
}

TdffResult ResourceFile::GetPmParamInfo(int32_t printMode, int32_t id, void* buffer, uint32_t* size) {
  return TdffGuard([&] {
    if (size == nullptr) return TDFF_ERR_PARAM;
    TdffDirHandle dir;
    TdffCheck(GetPmParamDirectory(printMode, id, &dir));
    FileItemSource items(DocumentOf(file_), dir);
    const ParamRecordSource source{id, &items};
    return DeliverPmParamInfo({&source, 1}, PmiRecordRules::File, buffer, size);
  });
}

// Writes under the id given, not the internalId in the record. The default's element type comes
// from the caller, because reading a record fills in only the default's count and value. Nothing
// is rolled back: a failed write leaves the items written before it in the document.
TdffResult ResourceFile::PutParamIDInfo(int32_t id, const ParamIDInfo* records, int32_t recordCount,
                                        int32_t defaultType) {
  if (file_.OpenMode() != kTdffOpenTree || file_.Document() == nullptr) return TDFF_ERR_NOTSUPPORT;
  return TdffGuard([&] {
    if (records == nullptr || recordCount <= 0) return TDFF_ERR_PARAM;
    RecordWriter w(file_, {pmi::kParams, pmi::kDeclarations, id});
    for (int32_t i = 0; i < recordCount; ++i) {
      const ParamIDInfo& r = records[i];
      w.Single(pmi::kTypeCode, r.typeCode);
      w.Single(pmi::kAccess, r.access);
      w.Single(pmi::kValueCheck, r.valueCheck);
      w.Pairs(pmi::kValueRanges, r.valueRanges, r.valueRangeCount);
      w.List(pmi::kValueList, r.valueList, r.valueListCount);
      // Written even when it is 0. A record read without a count block therefore gets one when
      // written, with the allowEmpty value that was derived from its type code.
      w.Single(pmi::kCountCheck, r.countCheck);
      w.Pairs(pmi::kCountRanges, r.countRanges, r.countRangeCount);
      w.Single(pmi::kAllowEmpty, r.allowEmpty);
      w.Name(pmi::kName, r.name);
      w.Put(pmi::kDefault, defaultType, r.defaultCount, r.defaultCount != 0 ? r.defaultValue : nullptr);
      w.Single(pmi::kPublicId, r.publicId);
    }
    return TDFF_OK;
  });
}

// The flags decide which blocks are written, which matches the File rules, where the presence of
// an item sets the flag again. A block whose flag is 0 is left out; items already stored for it
// are not removed here.
TdffResult ResourceFile::PutPmParamInfo(int32_t printMode, int32_t id, const PmParamInfo* records,
                                        int32_t recordCount, int32_t defaultType) {
  if (file_.OpenMode() != kTdffOpenTree || file_.Document() == nullptr) return TDFF_ERR_NOTSUPPORT;
  return TdffGuard([&] {
    if (records == nullptr || recordCount <= 0) return TDFF_ERR_PARAM;
    RecordWriter w(file_, {pmi::kParams, pmi::kOverrides, printMode, id});
    for (int32_t i = 0; i < recordCount; ++i) {
      const PmParamInfo& r = records[i];
      if (r.hasValueCheck != 0) {
        w.Single(pmi::kValueCheck, r.valueCheck);
        w.Pairs(pmi::kValueRanges, r.valueRanges, r.valueRangeCount);
        w.List(pmi::kValueList, r.valueList, r.valueListCount);
      }
      if (r.hasCountCheck != 0) {
        w.Single(pmi::kCountCheck, r.countCheck);
        w.Pairs(pmi::kCountRanges, r.countRanges, r.countRangeCount);
        w.Single(pmi::kAllowEmpty, r.allowEmpty);
      }
      // An empty default is written as an item of count 0, which the File rules read back as
      // hasDefault 1.
      if (r.hasDefault != 0) w.Put(pmi::kDefault, defaultType, r.defaultCount, r.defaultCount != 0 ? r.defaultValue : nullptr);
    }
    return TDFF_OK;
  });
}

// Reads by the full key path and neither uses nor changes the selection; the tag is not limited as
// in GetHeaderValue.
TdffResult ResourceFile::GetPmHeaderValue(int32_t printMode, int32_t tag, int32_t* value) {
  return TdffGuard([&] {
    ReadSingle(DocumentOf(file_), PmiKey{pmi::kTables, pmi::kPrintModes, printMode, tag}, nullptr, value);
    return TDFF_OK;
  });
}
