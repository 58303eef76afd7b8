// Opening and freeing profiles: header, tag directory, tag table and on-demand tag bytes.
#include <cstring>

#include "icc/IccByteOrder.h"
#include "icc/IccProfile.h"

namespace icc {
namespace {

constexpr int64_t kDirectoryCountAt = 128;
constexpr int64_t kDirectoryAt = 132;
constexpr int64_t kEntryBytes = 12;
constexpr int32_t kSpareSlots = 5;

uint32_t SigNumber(const char sig[4]) { return IccLoadBig32(reinterpret_cast<const uint8_t*>(sig)); }
uint8_t SwapNibbles(uint8_t b) { return static_cast<uint8_t>(b << 4 | b >> 4); }

int32_t DirectoryCount(const IccProfile* profile) { return profile->directory->count; }

// True when the byte at `last` can be read (so everything up to it lies in the stream).
bool Reaches(IccStream* stream, int64_t last) {
  uint8_t probe;
  return last < 0 || IccStreamReadAt(stream, &probe, last, 1) == 0;
}

void FreeDirectory(IccTagDirectory* directory) {
  if (directory == nullptr) return;
  IccFree(directory->entries);
  IccFree(directory);
}

void FreeTagTable(IccTagTable* table) {
  if (table == nullptr) return;
  for (int32_t i = 0; i < table->count; ++i)
    if (table->slots[i].pinned == 0) IccFree(table->slots[i].data);
  IccFree(table->slots);
  IccFree(table);
}

// The count at 128 and the entries after it; the whole array must lie in the stream.
int32_t ReadTagDirectory(IccStream* stream, IccTagDirectory* directory) {
  uint32_t count;
  if (IccStreamReadU32(stream, &count, kDirectoryCountAt) != 0) return -1;
  if (!Reaches(stream, kDirectoryAt + kEntryBytes * static_cast<int64_t>(count) - 1)) return -1;
  if (count > static_cast<uint32_t>(INT32_MAX - kSpareSlots)) return -1;
  directory->entries = static_cast<IccTagDirEntry*>(IccAlloc(count, sizeof(IccTagDirEntry)));
  if (directory->entries == nullptr) return -1;
  directory->count = static_cast<int32_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t b[kEntryBytes];
    if (IccStreamReadAt(stream, b, kDirectoryAt + kEntryBytes * static_cast<int64_t>(i), kEntryBytes) != 0) return -1;
    IccTagDirEntry& e = directory->entries[i];
    std::memcpy(e.signature, b, 4);
    e.offset = IccLoadBig32(b + 4);
    e.size = IccLoadBig32(b + 8);
  }
  return 0;
}

IccTagTable* BuildTagTable(IccStream* stream, const IccTagDirectory& directory) {
  auto* table = static_cast<IccTagTable*>(IccAlloc(1, sizeof(IccTagTable)));
  if (table == nullptr) return nullptr;
  table->stream = stream;
  table->capacity = directory.count + kSpareSlots;
  table->slots = static_cast<IccTagSlot*>(IccAlloc(static_cast<uint64_t>(table->capacity), sizeof(IccTagSlot)));
  if (table->slots == nullptr) {
    IccFree(table);
    return nullptr;
  }
  table->count = directory.count;
  for (int32_t i = 0; i < directory.count; ++i) {
    const IccTagDirEntry& e = directory.entries[i];
    IccTagSlot& s = table->slots[i];
    std::memcpy(s.signature, e.signature, 4);
    s.size = static_cast<int32_t>(e.size);
    s.data = nullptr;
    s.offset = static_cast<int32_t>(e.offset);
    s.pinned = 0;
    s.table = table;
    s.useCount = 0;
  }
  return table;
}

// Frees what a profile holds and the profile; the stream is closed.
void DestroyProfile(IccProfile* profile) {
  FreeTagTable(profile->tagTable);
  FreeDirectory(profile->directory);
  IccCloseStream(profile->stream);
  IccFree(profile);
}

} // namespace

int32_t IccReadHeader(IccStream* stream, IccHeaderRecord* out) {
  uint8_t b[128];
  if (out == nullptr || IccStreamReadAt(stream, b, 0, sizeof b) != 0) return -1;
  IccHeaderRecord& h = *out;
  h.size = IccLoadBig32(b);
  std::memcpy(h.cmm, b + 4, 4);
  h.versionMajor = SwapNibbles(b[8]);
  h.versionMinor = SwapNibbles(b[9]);
  h.byte10 = b[10];
  h.byte11 = b[11];
  std::memcpy(h.deviceClass, b + 12, 4);
  std::memcpy(h.colorSpace, b + 16, 4);
  std::memcpy(h.pcs, b + 20, 4);
  for (int i = 0; i < 6; ++i) h.date[i] = IccLoadBig16(b + 24 + 2 * i);
  std::memcpy(h.magic, b + 36, 4);
  std::memcpy(h.platform, b + 40, 4);
  for (int i = 0; i < 8; ++i) {
    h.flags[i] = b[44] >> i & 1;
    h.flags[8 + i] = b[45] >> i & 1;
  }
  h.flags[16] = b[46] * 256 + b[47];
  std::memcpy(h.manufacturer, b + 48, 4);
  std::memcpy(h.model, b + 52, 4);
  std::memcpy(h.attributes, b + 56, 8);
  std::memcpy(h.intent, b + 64, 4);
  for (int i = 0; i < 6; ++i) h.illuminant[i] = IccLoadBig16(b + 68 + 2 * i);
  std::memcpy(h.creator, b + 80, 4);
  std::memcpy(h.profileId, b + 84, 16);
  std::memcpy(h.reserved, b + 100, 28);
  return 0;
}

void IccKeepHeader(const IccHeaderRecord& r, IccProfileHeader* out) {
  IccProfileHeader& h = *out;
  h.size = r.size;
  h.cmm = SigNumber(r.cmm);
  // The record holds the version bytes nibble-exchanged: major in the high nibble of the first,
  // minor in the low and the revision in the high nibble of the second.
  h.version = static_cast<uint32_t>((r.versionMajor >> 4 & 0xF) << 8 | (r.versionMinor & 0xF) << 4 |
                                    (r.versionMinor >> 4 & 0xF));
  h.deviceClass = SigNumber(r.deviceClass);
  h.colorSpace = SigNumber(r.colorSpace);
  h.pcs = SigNumber(r.pcs);
  std::memcpy(h.date, r.date, sizeof h.date);
  h.magic = SigNumber(r.magic);
  h.platform = SigNumber(r.platform);
  uint32_t flags = 0;
  for (int i = 0; i < 16; ++i) flags |= static_cast<uint32_t>(r.flags[i] & 1) << i;
  const auto b46 = static_cast<uint32_t>(r.flags[16] >> 8 & 0xFF), b47 = static_cast<uint32_t>(r.flags[16] & 0xFF);
  h.flags = flags | b47 << 16 | b46 << 24;
  h.manufacturer = SigNumber(r.manufacturer);
  h.model = SigNumber(r.model);
  std::memcpy(h.attributes, r.attributes, 8);
  uint8_t intent[4];
  std::memcpy(intent, r.intent, 4);
  h.intent = static_cast<uint32_t>(intent[0]) | static_cast<uint32_t>(intent[1]) << 8 |
             static_cast<uint32_t>(intent[2]) << 16 | static_cast<uint32_t>(intent[3]) << 24;
  std::memcpy(h.illuminant, r.illuminant, sizeof h.illuminant);
  h.creator = SigNumber(r.creator);
  std::memcpy(h.profileId, r.profileId, 16);
  std::memcpy(h.reserved, r.reserved, 28);
}

int32_t IccReadProfile(const IccProfileSource* source, IccProfile** out) {
  if (out != nullptr) *out = nullptr;
  if (source == nullptr || out == nullptr) return kIccBadArgument;
  IccStream* stream = IccOpenStream(*source);
  if (stream == nullptr) return kIccCannotOpen;
  char magic[4];
  if (IccStreamReadAt(stream, magic, 36, 4) != 0 || !IccSigEquals(magic, "acsp")) {
    IccCloseStream(stream);
    return kIccNotUsable;
  }
  // Cleared, so that every failure below can free whatever fields were made.
  auto* profile = static_cast<IccProfile*>(IccAlloc(1, sizeof(IccProfile)));
  if (profile == nullptr) {
    IccCloseStream(stream);
    return kIccNoMemory;
  }
  profile->source = *source;
  profile->stream = stream;
  profile->tagCount = DirectoryCount;
  IccHeaderRecord header;
  if (IccReadHeader(stream, &header) != 0 || !IccSigEquals(header.magic, "acsp")) {
    DestroyProfile(profile);
    return kIccNotUsable;
  }
  IccKeepHeader(header, &profile->header);
  profile->directory = static_cast<IccTagDirectory*>(IccAlloc(1, sizeof(IccTagDirectory)));
  if (profile->directory == nullptr) {
    DestroyProfile(profile);
    return kIccNotUsable;
  }
  if (ReadTagDirectory(stream, profile->directory) != 0 ||
      (profile->tagTable = BuildTagTable(stream, *profile->directory)) == nullptr) {
    DestroyProfile(profile);
    return kIccCannotOpen;
  }
  if (IccSigEquals(header.deviceClass, "nmcl")) {
    DestroyProfile(profile);
    return kIccNotSupported;
  }
  *out = profile;
  return kIccOk;
}

int32_t IccFreeProfile(IccProfile* profile) {
  if (profile == nullptr) return kIccBadArgument;
  DestroyProfile(profile);
  return kIccOk;
}

int32_t IccTagCount(const IccProfile* profile) {
  return profile == nullptr || profile->directory == nullptr ? 0 : profile->tagCount(profile);
}

int32_t IccGetTagInfo(const IccProfile* profile, int32_t index, IccTagInfo* out) {
  if (profile == nullptr || out == nullptr || index < 0 || index >= IccTagCount(profile)) return kIccBadArgument;
  const IccTagDirEntry& e = profile->directory->entries[index];
  std::memcpy(out->signature, e.signature, 4);
  out->zero = 0;
  out->size = static_cast<int32_t>(e.size);
  out->offset = static_cast<int32_t>(e.offset);
  return kIccOk;
}

IccTagSlot* IccLoadTag(IccTagTable* table, const char signature[4]) {
  if (table == nullptr || signature == nullptr) return nullptr;
  for (int32_t i = 0; i < table->count; ++i) {
    IccTagSlot& s = table->slots[i];
    if (std::memcmp(s.signature, signature, 4) != 0) continue;
    if (s.data == nullptr && s.pinned == 0) {
      // Offsets and sizes are unsigned in the file; a tag that does not lie wholly in the stream
      // loads nothing rather than a buffer that was never read.
      const auto offset = static_cast<int64_t>(static_cast<uint32_t>(s.offset));
      const auto size = static_cast<int64_t>(static_cast<uint32_t>(s.size));
      if (s.size < 0 || !Reaches(table->stream, offset + size - 1)) return nullptr;
      auto* data = static_cast<uint8_t*>(IccAlloc(static_cast<uint64_t>(size), 1));
      if (data == nullptr) return nullptr;
      if (IccStreamReadAt(table->stream, data, offset, size) != 0) {
        IccFree(data);
        return nullptr;
      }
      s.data = data;
    }
    ++s.useCount;
    return &s;
  }
  return nullptr;
}

void IccReleaseTag(IccTagSlot* slot) {
  if (slot == nullptr) return;
  if (--slot->useCount < 1 && slot->pinned == 0) {
    IccFree(slot->data);
    slot->data = nullptr;
    slot->useCount = 0;
  }
}

} // namespace icc
