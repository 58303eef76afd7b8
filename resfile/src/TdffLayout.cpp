/*
 * Finds directories, entries and values in a stream by seeking to computed positions and reading
 * fixed-size fields. A directory view comes first, from TdffOpenDirectoryAt or
 * TdffNestedDirectory, and entries are then read against it by index or by tag. Value offsets are
 * relative to the start of the directory that holds the entry, so the view has to accompany the
 * entry into the later calls. Failures leave as exceptions, including failed stream calls passed
 * through TdffCheck.
 */
#include "TdffLayout.h"

#include <algorithm>

#include "resfile/TdffException.h"

namespace {

// The cast loses nothing as long as callers pass positions already checked against a range that
// was clamped to the stream's length.
void SeekTo(TdffStream& stream, uint64_t position) { TdffCheck(stream.Seek(static_cast<uint32_t>(position))); }

// Whether [start, start + size) fits a directory range ending at end, allowing the last value
// field of a range that ends with the stream to be cut short.
bool FitsRange(uint64_t start, uint64_t size, uint64_t end, bool endsWithStream) {
  // A head of 4 bytes and one 16-byte entry need 20. With the range ending at 17 the overrun is 3
  // and passes if the stream ends there; at 16 it is 4 and fails.
  if (start + size <= end) return true;
  return endsWithStream && size > 0 && start + size - end < kTdffInlineBytes;
}

} // namespace

std::span<const int32_t> TdffTagsOf(const int32_t* path) {
  std::span<const int32_t> tags;
  TdffCheck(TdffParsePath(path, &tags));
  return tags;
}

TdffDirView TdffReadDirectoryHead(TdffStream& stream, uint64_t start, uint64_t end) {
  const uint64_t streamEnd = stream.Length();
  // Decided before end is clamped, so a range that claims to run past the stream also counts as
  // ending with it.
  const bool endsWithStream = end >= streamEnd;
  end = std::min(end, streamEnd);
  if (start + kTdffDirectoryHead > end) TdffThrow(TDFF_ERR_FILE_READ);
  SeekTo(stream, start);
  uint32_t entries = 0;
  TdffCheck(stream.ReadLong(&entries));
  // The count is widened before the multiplication; in 32 bits a huge count could wrap to a small
  // table size and pass.
  if (!FitsRange(start, kTdffDirectoryHead + uint64_t{entries} * kTdffEntrySize, end, endsWithStream)) {
    TdffThrow(TDFF_ERR_FILE_READ);
  }
  return TdffDirView{start, end, entries, endsWithStream};
}

TdffDirView TdffOpenDirectoryAt(TdffStream& stream, uint64_t start) {
  return TdffReadDirectoryHead(stream, start, stream.Length());
}

TdffEntry TdffReadEntryAt(TdffStream& stream, const TdffDirView& dir, uint32_t index) {
  uint64_t at = dir.start + kTdffDirectoryHead + uint64_t{index} * kTdffEntrySize;
  SeekTo(stream, at);
  uint32_t tag = 0, type = 0, count = 0, value = 0;
  uint32_t valueFieldBytes = kTdffInlineBytes;
  const uint64_t streamEnd = stream.Length();
  // An entry cut short by the stream's end cannot go through ReadEntry, which would fail on the
  // last field.
  if (at + kTdffEntrySize <= streamEnd) {
    TdffCheck(stream.ReadEntry(&tag, &type, &count, &value));
  } else {
    // The directory head allowed this only for the last entry of a range ending with the stream.
    TdffCheck(stream.ReadLong(&tag));
    TdffCheck(stream.ReadLong(&type));
    TdffCheck(stream.ReadLong(&count));
    // With the entry at 4 and a stream of 17 bytes, 17 - (4 + 12) = 1 byte of the field exists,
    // enough for a single 8-bit value.
    valueFieldBytes = static_cast<uint32_t>(streamEnd - (at + 12));
  }
  // Counts are handed to callers as int32_t, so larger ones could not be reported.
  if (count > INT32_MAX) TdffThrow(TDFF_ERR_FILE_READ);
  TdffEntry entry;
  entry.tag = static_cast<int32_t>(tag);
  entry.elementType = static_cast<int32_t>(type);
  entry.count = count;
  entry.valueField = value;
  entry.valueFieldPos = at + 12;
  entry.valueFieldBytes = valueFieldBytes;
  return entry;
}

bool TdffFindEntry(TdffStream& stream, const TdffDirView& dir, int32_t tag, TdffEntry* entry) {
  for (uint32_t i = 0; i < dir.entries; ++i) {
    // A fresh seek is needed for each entry because only its tag, the first 4 of its 16 bytes, is
    // read here.
    SeekTo(stream, dir.start + kTdffDirectoryHead + uint64_t{i} * kTdffEntrySize);
    uint32_t entryTag = 0;
    TdffCheck(stream.ReadLong(&entryTag));
    if (static_cast<int32_t>(entryTag) == tag) {
      *entry = TdffReadEntryAt(stream, dir, i);
      return true;
    }
  }
  return false;
}

uint64_t TdffValueBytes(const TdffEntry& entry) {
  // A directory's count is already a number of bytes, so no element size applies.
  if (entry.elementType == kTdffDirectory) return entry.count;
  return uint64_t{entry.count} * static_cast<uint32_t>(TdffElementSize(entry.elementType));
}

bool TdffValuesOutOfLine(const TdffEntry& entry) {
  return entry.elementType == kTdffDirectory || TdffValueBytes(entry) > kTdffInlineBytes;
}

void TdffCheckEntry(const TdffDirView& dir, const TdffEntry& entry) {
  // The type is settled first because the size calculations below depend on it.
  if (!TdffIsKnownType(entry.elementType)) TdffThrow(TDFF_ERR_PARAM);
  if (entry.elementType == kTdffRecord && entry.count >= 2) TdffThrow(TDFF_ERR_PARAM);
  if (!TdffValuesOutOfLine(entry)) {
    if (TdffValueBytes(entry) > entry.valueFieldBytes) TdffThrow(TDFF_ERR_FILE_READ);
    return;
  }
  // Values out of line need a complete offset, so a cut field is refused here even though it can
  // serve for inline values.
  if (entry.valueFieldBytes < kTdffInlineBytes) TdffThrow(TDFF_ERR_FILE_READ);
  const uint64_t start = dir.start + entry.valueField;
  // Only a nested directory can itself end in a cut value field.
  const bool mayBeCut = entry.elementType == kTdffDirectory && dir.endsWithStream;
  if (!FitsRange(start, TdffValueBytes(entry), dir.end, mayBeCut)) TdffThrow(TDFF_ERR_FILE_READ);
  // Nested directories are written into the data area, after the parent's entry table, so one
  // that starts inside the table would lead back into its parent.
  if (entry.elementType == kTdffDirectory) {
    // With two entries the table ends at 4 + 2 * 16 = 36, the lowest offset a nested directory may
    // have.
    const uint64_t tableEnd = kTdffDirectoryHead + uint64_t{dir.entries} * kTdffEntrySize;
    if (entry.valueField < tableEnd) TdffThrow(TDFF_ERR_FILE_READ);
  }
}

TdffDirView TdffNestedDirectory(TdffStream& stream, const TdffDirView& parent, const TdffEntry& entry) {
  if (entry.elementType != kTdffDirectory) TdffThrow(TDFF_ERR_PARAM);
  TdffCheckEntry(parent, entry);
  const uint64_t start = parent.start + entry.valueField;
  return TdffReadDirectoryHead(stream, start, start + entry.count);
}

void TdffReadEntryValue(TdffStream& stream, const TdffDirView& dir, const TdffEntry& entry, void* destination) {
  // Checked again here so that the read is bounded whichever way the caller obtained the entry.
  TdffCheckEntry(dir, entry);
  if (entry.count == 0) return;
  SeekTo(stream, TdffValuesOutOfLine(entry) ? dir.start + entry.valueField : entry.valueFieldPos);
  TdffCheck(stream.ReadTyped(destination, entry.elementType, entry.count));
}
