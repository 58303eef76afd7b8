#pragma once
// Locating directories, entries and values in a stream, shared by the tree's load and the direct
// reader so that both accept exactly the same files. Every offset and count read from the data is
// checked against the directory that holds it before it is followed; the checks throw
// TdffException with TDFF_ERR_FILE_READ (bad data), so no length read from a file is used
// unchecked.
//
// A directory is taken to occupy [start, end): the root and a directory named by a handle run to
// the end of the stream, a nested directory covers the byte size its entry gives and lies inside
// its parent, after the parent's entry table (so it can never lead back into its parent).
//
// A writer leaves the bytes of a value field beyond its values unwritten, so a file may end up to
// three bytes into the value field of its very last entry; those bytes read as zero.
#include <cstdint>
#include <span>

#include "resfile/TdffFormat.h"
#include "resfile/TdffStream.h"

// The tags of a key path before its -1 (TdffParsePath, throwing its failure).
std::span<const int32_t> TdffTagsOf(const int32_t* path);

struct TdffDirView {
  uint64_t start = 0;
  uint64_t end = 0;
  uint32_t entries = 0;
  bool endsWithStream = false; // end is the stream's end, so its last value field may be cut
};

struct TdffEntry {
  int32_t tag = 0;
  int32_t elementType = 0;
  uint32_t count = 0;
  uint32_t valueField = 0;   // the offset, for values out of line
  uint64_t valueFieldPos = 0;
  uint32_t valueFieldBytes = kTdffInlineBytes; // fewer where the stream ends inside the field
};

// Reads the entry count of the directory at start; its entry table must lie before end.
TdffDirView TdffReadDirectoryHead(TdffStream& stream, uint64_t start, uint64_t end);
// The directory at start, running to the end of the stream.
TdffDirView TdffOpenDirectoryAt(TdffStream& stream, uint64_t start);
// Entry i (below dir.entries); counts above 0x7FFFFFFF are bad data.
TdffEntry TdffReadEntryAt(TdffStream& stream, const TdffDirView& dir, uint32_t index);
// The first entry with the tag; false when none has it.
bool TdffFindEntry(TdffStream& stream, const TdffDirView& dir, int32_t tag, TdffEntry* entry);

// Bytes the entry's values take: count x element size (the count itself for a directory).
uint64_t TdffValueBytes(const TdffEntry& entry);
// Values of a directory entry, or of more than four bytes, lie at the offset in the value field.
bool TdffValuesOutOfLine(const TdffEntry& entry);
// Refuses an entry that no reader can take: an element type the format does not define or a
// record count above 1 (TDFF_ERR_PARAM), values or a nested directory outside the directory
// (TDFF_ERR_FILE_READ). Readers check every entry before they report its count, so a caller never
// sizes a buffer from a count that the file cannot back.
void TdffCheckEntry(const TdffDirView& dir, const TdffEntry& entry);
// The nested directory of a directory entry (element type 71).
TdffDirView TdffNestedDirectory(TdffStream& stream, const TdffDirView& parent, const TdffEntry& entry);
// Reads the entry's count elements into destination, which holds TdffValueBytes(entry) bytes.
void TdffReadEntryValue(TdffStream& stream, const TdffDirView& dir, const TdffEntry& entry, void* destination);
