/*
 * Keeps a directory as an ordered list of items, where a directory item owns a further tree, and
 * serves lookups, edits, loading and saving on it. Key paths are walked tag by tag, from this tree
 * or from the directory named by a handle. The internal helpers throw on failure, and the public
 * methods run them inside TdffGuard to hand back a result code. Code that adds items looks the tag
 * up first, which keeps tags unique within a directory. SaveSize and SaveDirectory describe the
 * same layout and must change together.
 */
#include "resfile/TdffTree.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "TdffLayout.h"
#include "resfile/TdffException.h"
#include "resfile/TdffFormat.h"
#include "resfile/TdffItem.h"
#include "resfile/TdffStream.h"

namespace {

// Limits what one load may consume in total, since entries can point at the same bytes. In a
// 1000-byte stream a directory of two entries costs 36 and leaves 964; if both name the same 600
// bytes, the first leaves 364 and the second is refused.
void Charge(TdffLoadBudget& budget, uint64_t bytes) {
  if (bytes > budget.bytes) TdffThrow(TDFF_ERR_FILE_READ);
  budget.bytes -= bytes;
}

uint32_t TellOrThrow(TdffStream& stream) {
  // The file and memory streams answer -1 for positions above INT32_MAX, so those fail here too.
  int32_t position = stream.Tell();
  if (position < 0) TdffThrow(TDFF_ERR_UNKNOWN);
  return static_cast<uint32_t>(position);
}

uint32_t ToPosition(uint64_t position) {
  // Offsets of the format are 32-bit: a tree whose layout runs past them cannot be written.
  if (position > UINT32_MAX) TdffThrow(TDFF_ERR_PARAM);
  return static_cast<uint32_t>(position);
}

// The writing counterpart of TdffValuesOutOfLine; the two must agree or readers would take values
// for an offset. Empty value items count as inline.
bool IsInline(const TdffItem& item) {
  return !item.IsDirectory() && uint64_t{item.GetCount()} * item.ElementSize() <= kTdffInlineBytes;
}

} // namespace

TdffTree::TdffTree() = default;
TdffTree::~TdffTree() = default;

// A linear search that leaves index untouched when the tag is absent.
TdffItem* TdffTree::Find(int32_t tag, size_t* index) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->Tag() == tag) {
      if (index != nullptr) *index = i;
      return items_[i].get();
    }
  }
  return nullptr;
}

// A null or empty handle means this tree itself.
TdffTree& TdffTree::StartTree(const TdffDirHandle* start) {
  return start != nullptr && !start->IsEmpty() ? *start->Tree() : *this;
}

// A missing tag gives TDFF_ERR_NOTSUPPORT at any level, while an empty path or a value item in the
// middle of the path gives TDFF_ERR_PARAM.
TdffItem& TdffTree::Resolve(std::span<const int32_t> tags, const TdffDirHandle* start) {
  if (tags.empty()) TdffThrow(TDFF_ERR_PARAM);
  TdffTree* tree = &StartTree(start);
  // No end condition is needed: the path is not empty, so the last tag returns and earlier
  // failures throw.
  for (size_t i = 0;; ++i) {
    TdffItem* item = tree->Find(tags[i]);
    if (item == nullptr) TdffThrow(TDFF_ERR_NOTSUPPORT);
    if (i + 1 == tags.size()) return *item;
    if (!item->IsDirectory()) TdffThrow(TDFF_ERR_PARAM);
    tree = item->SubTree();
  }
}

// Unlike Resolve, this takes an empty path, which names the starting directory.
TdffTree& TdffTree::ResolveDirectory(std::span<const int32_t> tags, const TdffDirHandle* start) {
  if (tags.empty()) return StartTree(start);
  TdffItem& item = Resolve(tags, start);
  if (!item.IsDirectory()) TdffThrow(TDFF_ERR_PARAM);
  return *item.SubTree();
}

TdffResult TdffTree::FindTag(int32_t tag, TdffItem** item, uint32_t* index) {
  if (tag == kTdffEndOfPath || item == nullptr) return TDFF_ERR_PARAM;
  size_t at = 0;
  TdffItem* found = Find(tag, &at);
  if (found == nullptr) return TDFF_ERR_NOTSUPPORT;
  *item = found;
  if (index != nullptr) *index = static_cast<uint32_t>(at);
  return TDFF_OK;
}

// The item stays owned by the tree, so the pointer is good only until the item is deleted or
// replaced.
TdffResult TdffTree::FindItem(const int32_t* path, TdffItem** item, const TdffDirHandle* start) {
  return TdffGuard([&] {
    if (item == nullptr) return TDFF_ERR_PARAM;
    *item = &Resolve(TdffTagsOf(path), start);
    return TDFF_OK;
  });
}

TdffResult TdffTree::GetItemAt(int32_t index, TdffItem** item) {
  if (item == nullptr) return TDFF_ERR_PARAM;
  // Counting up from 0, a caller meets TDFF_ERR_NOTSUPPORT as the end of the list; a negative
  // index has its own code.
  if (index < 0) return TDFF_ERR_UNKNOWN;
  if (static_cast<size_t>(index) >= items_.size()) return TDFF_ERR_NOTSUPPORT;
  *item = items_[static_cast<size_t>(index)].get();
  return TDFF_OK;
}

// The path names the directory that receives the item, and the item's own tag names its place
// there. Missing directories are created on the way down.
void TdffTree::PutBelow(std::span<const int32_t> tags, const TdffItem& source) {
  if (!tags.empty()) {
    TdffItem* item = Find(tags[0]);
    if (item == nullptr) {
      // The directory stays even when the rest of the put fails.
      std::unique_ptr<TdffItem> made = TdffItem::Create(tags[0], kTdffDirectory);
      if (!made) TdffThrow(TDFF_ERR_ALLOC_MEM);
      item = made.get();
      items_.push_back(std::move(made));
    }
    if (!item->IsDirectory()) TdffThrow(TDFF_ERR_PARAM);
    item->SubTree()->PutBelow(tags.subspan(1), source);
    return;
  }
  // The terminator cannot serve as a tag, because no path could reach the item again.
  if (source.Tag() == kTdffEndOfPath) TdffThrow(TDFF_ERR_PARAM);
  const uint32_t count = source.GetCount();
  // The values are copied out before anything is changed, because the source may itself be an item
  // of this tree that is about to be overwritten.
  std::vector<uint8_t> values(uint64_t{count} * static_cast<uint32_t>(TdffElementSize(source.ElementType())));
  TdffCheck(source.GetData(values.data(), count));
  size_t place = 0;
  TdffItem* existing = Find(source.Tag(), &place);
  // Putting never changes the type of an item already there; it has to be deleted first.
  if (existing != nullptr && existing->ElementType() != source.ElementType()) TdffThrow(TDFF_ERR_PARAM);
  // The existing item keeps its place in the order. For a directory, SetData merges the image into
  // the tree already there instead of replacing it.
  if (existing != nullptr && count != 0) {
    TdffCheck(existing->SetData(values.data(), count));
    return;
  }
  // A new item, or an empty source: the item ends up as the source holds it.
  std::unique_ptr<TdffItem> made = TdffItem::Create(source.Tag(), source.ElementType());
  if (!made) TdffThrow(TDFF_ERR_ALLOC_MEM);
  // An empty source needs a fresh item because SetData with no values would leave the old ones in
  // most classes.
  if (count != 0) TdffCheck(made->SetData(values.data(), count));
  if (existing != nullptr) {
    items_[place] = std::move(made);
  } else {
    items_.push_back(std::move(made));
  }
}

TdffResult TdffTree::PutItem(const int32_t* path, const TdffItem* source) {
  return TdffGuard([&] {
    if (source == nullptr) return TDFF_ERR_PARAM;
    PutBelow(TdffTagsOf(path), *source);
    return TDFF_OK;
  });
}

TdffResult TdffTree::DeleteItem(const int32_t* path) {
  return TdffGuard([&] {
    std::span<const int32_t> tags = TdffTagsOf(path);
    if (tags.empty()) return TDFF_ERR_PARAM;
    // The last tag is split off: for the tags 10, 20 the directory 10 is resolved and 20 is
    // removed from it. A path of one tag resolves to this tree.
    TdffTree& parent = ResolveDirectory(tags.first(tags.size() - 1), nullptr);
    size_t place = 0;
    if (parent.Find(tags.back(), &place) == nullptr) return TDFF_ERR_NOTSUPPORT;
    parent.items_.erase(parent.items_.begin() + static_cast<std::ptrdiff_t>(place));
    return TDFF_OK;
  });
}

// Both indexes count items within the directory, and to is the final position: moving 0 to 2 in A
// B C D gives B C A D.
TdffResult TdffTree::MoveItem(const int32_t* path, uint32_t from, uint32_t to) {
  return TdffGuard([&] {
    TdffTree& tree = ResolveDirectory(TdffTagsOf(path), nullptr);
    auto& items = tree.items_;
    // Checking against the size before removal is enough, since after it to is at most the number
    // of items left, a valid place to insert. An empty directory always fails here.
    if (to >= items.size()) return TDFF_ERR_PARAM;
    if (from >= items.size()) return TDFF_ERR_UNKNOWN;
    std::unique_ptr<TdffItem> moving = std::move(items[from]);
    items.erase(items.begin() + from);
    items.insert(items.begin() + to, std::move(moving));
    return TDFF_OK;
  });
}

TdffResult TdffTree::SortItems(const int32_t* path, int32_t descending) {
  return TdffGuard([&] {
    TdffTree& tree = ResolveDirectory(TdffTagsOf(path), nullptr);
    // Tags compare as signed numbers, and only this directory is reordered, not the ones nested in
    // it.
    std::stable_sort(tree.items_.begin(), tree.items_.end(), [descending](const auto& a, const auto& b) {
      return descending != 0 ? a->Tag() > b->Tag() : a->Tag() < b->Tag();
    });
    return TDFF_OK;
  });
}

// Both directory reads are refused by the tree whatever their arguments.
TdffResult TdffTree::ReadDirectoryAt(uint32_t, std::vector<TdffBuffer>*, const TdffDirHandle*) {
  return TDFF_ERR_NOTSUPPORT;
}

TdffResult TdffTree::ReadDirectory(const int32_t*, uint32_t, std::vector<TdffBuffer>*, const TdffDirHandle*) {
  return TDFF_ERR_NOTSUPPORT;
}

// Count and capacity are in elements, or in bytes for a directory. Type and count are filled in
// before the buffer is judged, so a first call without a buffer returns
// TDFF_ERR_INSUFFICENT_BUFFER together with the count to allocate for.
TdffResult TdffTree::GetItemData(const int32_t* path, int32_t* elementType, int32_t* count, void* buffer,
                                 int32_t capacity, const TdffDirHandle* start) {
  return TdffGuard([&] {
    if (path == nullptr || elementType == nullptr || count == nullptr) return TDFF_ERR_PARAM;
    *elementType = 0;
    *count = 0;
    const TdffItem& item = Resolve(TdffTagsOf(path), start);
    const uint32_t n = item.GetCount();
    if (n > INT32_MAX) return TDFF_ERR_PARAM;
    *elementType = item.ElementType();
    *count = static_cast<int32_t>(n);
    if (n == 0) return TDFF_OK;
    if (buffer == nullptr || capacity <= 0 || static_cast<uint32_t>(capacity) < n) return TDFF_ERR_INSUFFICENT_BUFFER;
    return item.GetData(buffer, static_cast<uint32_t>(capacity));
  });
}

// Returns a newly made item for this level without attaching it, or null when the tag already
// existed. With the tags 1, 2 on an empty tree, item 2 is filled and put into directory 1, and
// directory 1 goes back to SetItemData to be appended. If setting the data throws, the unattached
// items are destroyed and no empty directories are left behind.
std::unique_ptr<TdffItem> TdffTree::SetBelow(std::span<const int32_t> tags, int32_t elementType, int32_t count,
                                             const void* data) {
  const bool last = tags.size() == 1;
  std::unique_ptr<TdffItem> made;
  TdffItem* item = Find(tags[0]);
  if (item == nullptr) {
    made = TdffItem::Create(tags[0], last ? elementType : kTdffDirectory);
    // Create gives null for an unknown element type and for lack of memory, so no more exact code
    // is possible here.
    if (!made) TdffThrow(TDFF_ERR_UNKNOWN);
    item = made.get();
  }
  if (last) {
    // An existing item keeps its type; data of another type is refused.
    if (item->ElementType() != elementType) TdffThrow(TDFF_ERR_PARAM);
    TdffCheck(item->SetData(data, static_cast<uint32_t>(count)));
  } else {
    if (!item->IsDirectory()) TdffThrow(TDFF_ERR_PARAM);
    TdffTree& below = *item->SubTree();
    std::unique_ptr<TdffItem> child = below.SetBelow(tags.subspan(1), elementType, count, data);
    if (child) below.items_.push_back(std::move(child));
  }
  // Appended by the caller only once everything below has succeeded.
  return made;
}

TdffResult TdffTree::SetItemData(const int32_t* path, int32_t elementType, int32_t count, const void* data) {
  return TdffGuard([&] {
    // Count 0 is allowed with or without data, and the item class decides what it means: a string
    // given with count 0 is measured up to its NUL.
    if (path == nullptr || count < 0 || (count != 0 && data == nullptr)) return TDFF_ERR_PARAM;
    std::span<const int32_t> tags = TdffTagsOf(path);
    if (tags.empty()) return TDFF_ERR_PARAM;
    std::unique_ptr<TdffItem> made = SetBelow(tags, elementType, count, data);
    if (made) items_.push_back(std::move(made));
    return TDFF_OK;
  });
}

// Adds the head, 16 bytes for each entry and the data that lies outside the entries. Three 16-bit
// values alone take 4 + 16 + 6 = 26 bytes; a single 32-bit value beside them adds only its entry,
// giving 42.
uint64_t TdffTree::SaveSize() const {
  uint64_t size = kTdffDirectoryHead + uint64_t{kTdffEntrySize} * items_.size();
  for (const auto& item : items_) {
    if (item->IsDirectory()) {
      size += item->SubTree()->SaveSize();
    } else if (!IsInline(*item)) {
      size += DataSize(*item, 0);
    }
  }
  return size;
}

TdffResult TdffTree::GetSaveSize(uint32_t* size) {
  return TdffGuard([&] {
    if (size == nullptr) return TDFF_ERR_PARAM;
    uint64_t bytes = SaveSize();
    // A directory's size and offsets are stored in 32 bits, so a larger tree has no valid size.
    if (bytes > UINT32_MAX) return TDFF_ERR_PARAM;
    *size = static_cast<uint32_t>(bytes);
    return TDFF_OK;
  });
}

TdffResult TdffTree::EnumItem(const int32_t* path, int32_t index, int32_t* tag, int32_t* elementType, int32_t* count,
                              const TdffDirHandle* start) {
  return TdffGuard([&] {
    if (path == nullptr || tag == nullptr) return TDFF_ERR_PARAM;
    TdffItem* item = nullptr;
    if (TdffResult r = ResolveDirectory(TdffTagsOf(path), start).GetItemAt(index, &item); r != TDFF_OK) return r;
    *tag = item->Tag();
    if (elementType != nullptr) *elementType = item->ElementType();
    // For a directory this is its saved size in bytes, not the number of items in it; GetItemCount
    // gives that.
    if (count != nullptr) *count = static_cast<int32_t>(item->GetCount());
    return TDFF_OK;
  });
}

TdffResult TdffTree::GetItemCount(const int32_t* path, int32_t* count, const TdffDirHandle* start) {
  return TdffGuard([&] {
    if (path == nullptr || count == nullptr) return TDFF_ERR_PARAM;
    *count = static_cast<int32_t>(ResolveDirectory(TdffTagsOf(path), start).items_.size());
    return TDFF_OK;
  });
}

// The handle is built from a pointer to a tree that the item owns, so it must not be used once
// that item is deleted or replaced. An empty path is refused, unlike in GetItemCount.
TdffResult TdffTree::GetDirectory(const int32_t* path, TdffDirHandle* handle) {
  return TdffGuard([&] {
    if (path == nullptr || handle == nullptr) return TDFF_ERR_PARAM;
    TdffItem& item = Resolve(TdffTagsOf(path), nullptr);
    if (!item.IsDirectory()) return TDFF_ERR_PARAM;
    *handle = TdffDirHandle::OfTree(item.SubTree());
    return TDFF_OK;
  });
}

void TdffTree::Clear() { items_.clear(); }

// A count of 0 stands for the item's own count. Directories give 0 because their size comes from
// SaveSize.
uint64_t TdffTree::DataSize(const TdffItem& item, uint32_t count) {
  if (item.IsDirectory()) return 0;
  return uint64_t{count != 0 ? count : item.GetCount()} * item.ElementSize();
}

// Reads from the stream's current position and merges into the items already held; call Clear
// first for an exact copy. The budget is the length of the whole stream and is shared by all
// nested directories.
TdffResult TdffTree::Load(TdffStream* stream) {
  return TdffGuard([&] {
    if (stream == nullptr) return TDFF_ERR_PARAM;
    uint32_t start = TellOrThrow(*stream);
    TdffDirView dir = TdffOpenDirectoryAt(*stream, start);
    TdffLoadBudget budget{stream->Length()};
    LoadDirectory(*stream, dir, budget, 0);
    return TDFF_OK;
  });
}

// Handles each entry in file order, merging it into an item of the same tag and type or making a
// new one. A tag that occurs twice in the file therefore ends as one item. Entries merged before a
// failure stay in the tree.
void TdffTree::LoadDirectory(TdffStream& stream, const TdffDirView& dir, TdffLoadBudget& budget, size_t depth) {
  // Bounds the recursion, and with it the stack, by the longest path that can name an item.
  if (depth >= kTdffMaxDepth) TdffThrow(TDFF_ERR_FILE_READ);
  Charge(budget, kTdffDirectoryHead + uint64_t{dir.entries} * kTdffEntrySize);
  // Places of the tags held so far, so that merging a large directory stays linear.
  std::unordered_map<int32_t, size_t> places;
  // Indexes stay valid through the loop because items are only appended or replaced in place.
  for (size_t i = 0; i < items_.size(); ++i) places.emplace(items_[i]->Tag(), i);

  for (uint32_t index = 0; index < dir.entries; ++index) {
    const TdffEntry entry = TdffReadEntryAt(stream, dir, index);
    // No key path can name the tag -1.
    if (entry.tag == kTdffEndOfPath) TdffThrow(TDFF_ERR_PARAM);
    TdffCheckEntry(dir, entry);
    auto known = places.find(entry.tag);
    TdffItem* existing = known != places.end() ? items_[known->second].get() : nullptr;
    std::unique_ptr<TdffItem> made;
    TdffItem* target = existing;
    if (existing == nullptr || existing->ElementType() != entry.elementType) {
      made = TdffItem::Create(entry.tag, entry.elementType);
      // TdffCheckEntry has already refused unknown types, so null can only mean lack of memory.
      if (!made) TdffThrow(TDFF_ERR_ALLOC_MEM);
      target = made.get();
    }
    if (entry.elementType == kTdffDirectory) {
      TdffDirView nested = TdffNestedDirectory(stream, dir, entry);
      // A new directory is loaded before it is attached, so it never appears half filled; an
      // existing one is filled where it stands.
      target->SubTree()->LoadDirectory(stream, nested, budget, depth + 1);
    } else if (entry.count != 0) {
      // Inline values were paid for with their entry.
      const uint64_t bytes = TdffValueBytes(entry);
      // Charged before the allocation, so the vector cannot grow past what the budget allows.
      if (TdffValuesOutOfLine(entry)) Charge(budget, bytes);
      std::vector<uint8_t> values(bytes);
      TdffReadEntryValue(stream, dir, entry, values.data());
      TdffCheck(target->SetData(values.data(), entry.count));
    }
    if (made && existing != nullptr) {
      // An item of another type is replaced at its old index, which keeps both the order and the
      // map correct.
      items_[known->second] = std::move(made);
    } else if (made) {
      places.emplace(entry.tag, items_.size());
      items_.push_back(std::move(made));
    }
  }
}

TdffResult TdffTree::Save(TdffStream* stream) {
  return TdffGuard([&] {
    if (stream == nullptr) return TDFF_ERR_PARAM;
    SaveDirectory(*stream);
    return TDFF_OK;
  });
}

// Writes the table entry by entry, jumping ahead to the data area for larger values and back again
// for their offset. Offsets count from base, the directory's own start, so a nested directory
// reads the same wherever it is placed.
void TdffTree::SaveDirectory(TdffStream& stream) const {
  const uint64_t base = TellOrThrow(stream);
  TdffCheck(stream.WriteLong(static_cast<uint32_t>(items_.size())));
  if (items_.empty()) return;
  const uint64_t table = kTdffDirectoryHead + uint64_t{kTdffEntrySize} * items_.size();
  uint64_t placed = 0; // bytes of the data area written so far
  for (const auto& item : items_) {
    const uint32_t count = item->GetCount();
    TdffCheck(stream.WriteLong(static_cast<uint32_t>(item->Tag())));
    TdffCheck(stream.WriteLong(static_cast<uint32_t>(item->ElementType())));
    TdffCheck(stream.WriteLong(count));
    // The position of the value field is remembered because the offset goes there after the data
    // is written.
    const uint32_t field = TellOrThrow(stream);
    if (IsInline(*item)) {
      if (count != 0) {
        TdffCheck(stream.WriteTyped(item->GetDataPointer(), item->ElementType(), count));
      } else {
        TdffCheck(stream.WriteLong(0));
      }
      // Values of fewer than four bytes stop inside the field, so the seek is what lines the
      // stream up with the next entry.
      TdffCheck(stream.Seek(field + kTdffInlineBytes));
      continue;
    }
    // With two entries the table takes 36 bytes, so the first data lies at offset 36; if it is 6
    // bytes long, the next lies at 42.
    const uint32_t offset = ToPosition(table + placed);
    TdffCheck(stream.Seek(ToPosition(base + offset)));
    if (item->IsDirectory()) {
      const TdffTree& below = *item->SubTree();
      below.SaveDirectory(stream);
      // Must equal the bytes the nested save occupied, or the data that follows would overlap it
      // or leave a gap.
      placed += below.SaveSize();
    } else {
      TdffCheck(stream.WriteTyped(item->GetDataPointer(), item->ElementType(), count));
      placed += DataSize(*item, 0);
    }
    TdffCheck(stream.Seek(field));
    // Filling the field also leaves the stream at the start of the next entry.
    TdffCheck(stream.WriteLong(offset));
  }
  // Leaves the stream just behind the whole directory instead of behind its table, so a caller can
  // go on writing there.
  TdffCheck(stream.Seek(ToPosition(base + table + placed)));
}
