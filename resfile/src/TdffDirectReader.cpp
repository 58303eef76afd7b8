/*
 * Answers lookups straight from a file or a private copy of a memory image, without building a
 * tree. SetFileName or SetBuffer chooses the source; after that each lookup opens its own stream,
 * walks a path of tags down from the root or from a given handle, and reads just the entries it
 * needs. No position is kept between calls, so lookups do not depend on each other's order.
 * Helpers report failure by throwing, and the public lookups run them inside TdffGuard. Editing
 * and saving are refused.
 */
#include "resfile/TdffDirectReader.h"

#include <cstring>
#include <new>

#include "TdffLayout.h"
#include "common/TraceFile.h"
#include "resfile/TdffException.h"
#include "resfile/TdffFormat.h"
#include "resfile/TdffStream.h"

namespace {

constexpr uint32_t kMarkOffset = 4;
// The root offset follows 4 signature bytes, 2 mark bytes and 2 version bytes.
constexpr uint32_t kRootOffsetField = 8;

} // namespace

// State of a single lookup: its own stream, and the directory reached so far, which Descend
// replaces at each step.
struct TdffDirectReader::Query {
  std::unique_ptr<TdffStream> stream;
  TdffDirView dir; // the directory the query starts in

  // Follows one tag of a key path into its nested directory. The directory's bounds were checked
  // when it was entered, so a read that fails here is bad data, not a missing tag.
  void Descend(int32_t tag) {
    TdffEntry entry;
    // A missing tag and a tag that is not a directory give different codes, so callers can tell an
    // absent path from a wrong one.
    if (!TdffFindEntry(*stream, dir, tag, &entry)) TdffThrow(TDFF_ERR_NOTSUPPORT);
    if (entry.elementType != kTdffDirectory) TdffThrow(TDFF_ERR_PARAM);
    dir = TdffNestedDirectory(*stream, dir, entry);
  }

  void DescendAll(std::span<const int32_t> tags) {
    for (int32_t tag : tags) Descend(tag);
  }

  // Every entry of dir as a buffer. A well-formed directory's values do not overlap, so their
  // bytes add up to no more than the directory holds; more means entries share data.
  void ReadAll(std::vector<TdffBuffer>& items) {
    items.resize(dir.entries);
    // With 100 bytes in the directory and two entries of 60, the first leaves 40 and the second is
    // refused before its buffer is allocated. This keeps a small file from demanding huge amounts
    // of memory through shared data.
    uint64_t budget = dir.end - dir.start;
    for (uint32_t i = 0; i < dir.entries; ++i) {
      const TdffEntry entry = TdffReadEntryAt(*stream, dir, i);
      // As the tree's load: a directory holding an entry that cannot be read is bad as a whole.
      TdffCheckEntry(dir, entry);
      const uint64_t bytes = TdffValueBytes(entry);
      if (bytes > budget) TdffThrow(TDFF_ERR_FILE_READ);
      budget -= bytes;
      TdffBuffer& item = items[i];
      TdffCheck(item.Allocate(entry.tag, entry.elementType, static_cast<int32_t>(entry.count)));
      TdffReadEntryValue(*stream, dir, entry, item.Data());
    }
  }
};

TdffDirectReader::~TdffDirectReader() = default;

// Opens the current source and enters the directory where the lookup begins: the one at start, or
// the root if start is null or empty. It throws on failure, so a returned Query has both stream
// and dir set.
TdffDirectReader::Query TdffDirectReader::OpenQuery(const TdffDirHandle* start) const {
  Query query;
  if (useImage_ && image_) {
    query.stream = MakeTdffMemoryStream(image_.get(), imageSize_);
  } else {
    if (path_.empty()) TdffThrow(TDFF_ERR_PARAM);
    query.stream = MakeTdffFileStream(path_.c_str(), kTraceReadBinary);
  }
  if (!query.stream) TdffThrow(TDFF_ERR_ALLOC_MEM);
  TdffStream& stream = *query.stream;
  uint8_t mark[2] = {};
  uint32_t position = 0;
  if (stream.Seek(kMarkOffset) != TDFF_OK || stream.ReadBytes(mark, 2) != TDFF_OK) TdffThrow(TDFF_ERR_UNKNOWN);
  // The mark is put together from single bytes, low byte first, because the stream does not know
  // its byte order yet: 0x34 0x12 gives 0x1234 on any host. It must be set before ReadLong or any
  // directory read.
  stream.SetByteOrderMark(static_cast<uint16_t>(mark[0] | (mark[1] << 8)));
  if (start != nullptr && !start->IsEmpty()) {
    position = start->Position();
  } else if (stream.Seek(kRootOffsetField) != TDFF_OK || stream.ReadLong(&position) != TDFF_OK) {
    TdffThrow(TDFF_ERR_UNKNOWN);
  }
  if (stream.Seek(position) != TDFF_OK) TdffThrow(TDFF_ERR_UNKNOWN);
  query.dir = TdffOpenDirectoryAt(stream, position);
  return query;
}

// Nothing to load, since lookups open their own streams. Success is needed because
// TdffFile::ReadHeader returns this result as its own.
TdffResult TdffDirectReader::Load(TdffStream*) { return TDFF_OK; }

// Only stores the path; OpenQuery opens the file at each lookup, so a missing file is not noticed
// here.
TdffResult TdffDirectReader::SetFileName(const char* path) {
  return TdffGuard([&] {
    useImage_ = false;
    if (path == nullptr) return TDFF_ERR_PARAM;
    path_ = path;
    return TDFF_OK;
  });
}

TdffResult TdffDirectReader::SetBuffer(const void* image, uint32_t size) {
  useImage_ = true;
  if (image == nullptr || size == 0) return TDFF_ERR_PARAM;
  // Copied because later lookups read the image after the caller may have released it. The old
  // image is replaced only once the new copy exists.
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[size]);
  if (!copy) return TDFF_ERR_ALLOC_MEM;
  std::memcpy(copy.get(), image, size);
  image_ = std::move(copy);
  imageSize_ = size;
  return TDFF_OK;
}

void TdffDirectReader::Clear() {
  image_.reset();
  imageSize_ = 0;
}

// Can be called twice: first with a null buffer to learn the type and count, then with a buffer
// large enough. Both outputs are written before the capacity test, so they are filled in when
// TDFF_ERR_INSUFFICENT_BUFFER comes back. capacity counts elements, not bytes.
TdffResult TdffDirectReader::GetItemData(const int32_t* path, int32_t* elementType, int32_t* count, void* buffer,
                                         int32_t capacity, const TdffDirHandle* start) {
  return TdffGuard([&] {
    if (path == nullptr || elementType == nullptr || count == nullptr) return TDFF_ERR_PARAM;
    std::span<const int32_t> tags = TdffTagsOf(path);
    Query query = OpenQuery(start);
    // The empty path asks for the tag -1, which names no item.
    if (tags.empty()) return TDFF_ERR_NOTSUPPORT;
    // All tags but the last must name directories: for 10, 20, 30 this enters 10 and then 20, and
    // 30 is looked up there as the item.
    query.DescendAll(tags.first(tags.size() - 1));
    TdffEntry entry;
    if (!TdffFindEntry(*query.stream, query.dir, tags.back(), &entry)) return TDFF_ERR_NOTSUPPORT;
    *elementType = entry.elementType;
    *count = static_cast<int32_t>(entry.count);
    TdffCheckEntry(query.dir, entry);
    // An item without elements succeeds even with a null buffer.
    if (entry.count == 0) return TDFF_OK;
    // The sign is tested before the cast, as a capacity of -1 would turn into 4,294,967,295 and
    // pass.
    if (buffer == nullptr || capacity <= 0 || static_cast<uint32_t>(capacity) < entry.count) {
      return TDFF_ERR_INSUFFICENT_BUFFER;
    }
    TdffReadEntryValue(*query.stream, query.dir, entry, buffer);
    return TDFF_OK;
  });
}

// Reads the entry at a position instead of by tag; an empty path lists the starting directory
// itself. An index past the end gives TDFF_ERR_NOTSUPPORT, so a caller can count up from 0 until
// that code appears.
TdffResult TdffDirectReader::EnumItem(const int32_t* path, int32_t index, int32_t* tag, int32_t* elementType,
                                      int32_t* count, const TdffDirHandle* start) {
  return TdffGuard([&] {
    if (path == nullptr || tag == nullptr) return TDFF_ERR_PARAM;
    std::span<const int32_t> tags = TdffTagsOf(path);
    Query query = OpenQuery(start);
    query.DescendAll(tags);
    if (index < 0 || static_cast<uint32_t>(index) >= query.dir.entries) return TDFF_ERR_NOTSUPPORT;
    const TdffEntry entry = TdffReadEntryAt(*query.stream, query.dir, static_cast<uint32_t>(index));
    TdffCheckEntry(query.dir, entry);
    *tag = entry.tag;
    if (elementType != nullptr) *elementType = entry.elementType;
    if (count != nullptr) *count = static_cast<int32_t>(entry.count);
    return TDFF_OK;
  });
}

TdffResult TdffDirectReader::GetItemCount(const int32_t* path, int32_t* count, const TdffDirHandle* start) {
  return TdffGuard([&] {
    if (path == nullptr || count == nullptr) return TDFF_ERR_PARAM;
    std::span<const int32_t> tags = TdffTagsOf(path);
    Query query = OpenQuery(start);
    query.DescendAll(tags);
    if (query.dir.entries > INT32_MAX) return TDFF_ERR_FILE_READ;
    *count = static_cast<int32_t>(query.dir.entries);
    return TDFF_OK;
  });
}

// Turns a path into a handle holding the directory's offset, so later lookups can start there
// without walking the path again. The walk always begins at the root, and the offset has meaning
// only for the source it came from.
TdffResult TdffDirectReader::GetDirectory(const int32_t* path, TdffDirHandle* handle) {
  return TdffGuard([&] {
    if (path == nullptr || handle == nullptr) return TDFF_ERR_PARAM;
    std::span<const int32_t> tags = TdffTagsOf(path);
    if (tags.empty()) return TDFF_ERR_PARAM;
    Query query = OpenQuery(nullptr);
    query.DescendAll(tags);
    *handle = TdffDirHandle::OfPosition(static_cast<uint32_t>(query.dir.start));
    return TDFF_OK;
  });
}

TdffResult TdffDirectReader::ReadDirectory(const int32_t* path, uint32_t depth, std::vector<TdffBuffer>* items,
                                           const TdffDirHandle* start) {
  return TdffGuard([&] {
    if (path == nullptr || items == nullptr) return TDFF_ERR_PARAM;
    std::span<const int32_t> tags = TdffTagsOf(path);
    Query query = OpenQuery(start);
    uint32_t remaining = depth;
    for (int32_t tag : tags) {
      // depth counts the starting directory too, so a path of n tags needs at least n + 1. With
      // depth 3, two tags bring remaining to 1 and a third throws. Thrown directly because
      // TdffThrow would use the text from TdffErrorName.
      if (remaining <= 1) throw TdffException(TDFF_ERR_UNKNOWN, "TROV_ERR_UNKNOWN");
      --remaining;
      query.Descend(tag);
    }
    query.ReadAll(*items);
    return TDFF_OK;
  });
}

// Like ReadDirectory, but picks the nested directory by its position in the starting one and goes
// down exactly one level.
TdffResult TdffDirectReader::ReadDirectoryAt(uint32_t index, std::vector<TdffBuffer>* items,
                                             const TdffDirHandle* start) {
  return TdffGuard([&] {
    if (items == nullptr) return TDFF_ERR_PARAM;
    Query query = OpenQuery(start);
    if (index >= query.dir.entries) return TDFF_ERR_PARAM;
    const TdffEntry entry = TdffReadEntryAt(*query.stream, query.dir, index);
    if (entry.elementType != kTdffDirectory) return TDFF_ERR_PARAM;
    query.dir = TdffNestedDirectory(*query.stream, query.dir, entry);
    query.ReadAll(*items);
    return TDFF_OK;
  });
}

// The calls below need a document held in memory, which this reader does not keep, so they refuse
// without looking at their arguments.
TdffResult TdffDirectReader::Save(TdffStream*) { return TDFF_ERR_NOTSUPPORT; }
TdffResult TdffDirectReader::FindItem(const int32_t*, TdffItem**, const TdffDirHandle*) { return TDFF_ERR_NOTSUPPORT; }
TdffResult TdffDirectReader::PutItem(const int32_t*, const TdffItem*) { return TDFF_ERR_NOTSUPPORT; }
TdffResult TdffDirectReader::DeleteItem(const int32_t*) { return TDFF_ERR_NOTSUPPORT; }
TdffResult TdffDirectReader::MoveItem(const int32_t*, uint32_t, uint32_t) { return TDFF_ERR_NOTSUPPORT; }
TdffResult TdffDirectReader::SortItems(const int32_t*, int32_t) { return TDFF_ERR_NOTSUPPORT; }
TdffResult TdffDirectReader::SetItemData(const int32_t*, int32_t, int32_t, const void*) { return TDFF_ERR_NOTSUPPORT; }
TdffResult TdffDirectReader::GetSaveSize(uint32_t*) { return TDFF_ERR_NOTSUPPORT; }
