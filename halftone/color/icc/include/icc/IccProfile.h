#pragma once
// The profile reader: a checked header, the tag directory and a table of tags whose raw bytes are
// loaded only when asked for, then parsed into host-order type records (IccTagTypes.h).
#include <cstdint>

#include "icc/IccCodes.h"
#include "icc/IccStream.h"

namespace icc {

// Two host-order halves of an s15Fixed16Number (or u16Fixed16Number): integer, then fraction.
struct IccFixed {
  int16_t integer;
  uint16_t fraction;
};
inline int32_t IccFixedValue(IccFixed f) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(f.integer)) << 16 | f.fraction); }
inline double IccFixedDouble(IccFixed f) { return f.integer + f.fraction / 65536.0; }

inline constexpr int32_t kIccHeaderFlagCount = 17;

struct IccHeaderRecord {
  uint32_t size;
  char cmm[4];
  int32_t versionMajor; // file byte 8, nibbles exchanged
  int32_t versionMinor; // file byte 9, nibbles exchanged
  uint8_t byte10, byte11;
  char deviceClass[4], colorSpace[4], pcs[4];
  uint16_t date[6];
  char magic[4];
  char platform[4];
  int32_t flags[kIccHeaderFlagCount]; // bits of byte 44, bits of byte 45, byte 46 x 256 + byte 47
  char manufacturer[4], model[4];
  uint8_t attributes[8];
  uint16_t intent[2]; // as stored
  uint16_t illuminant[6];
  char creator[4];
  uint8_t profileId[16];
  uint8_t reserved[28];
};

struct IccProfileHeader {
  uint32_t size;
  uint32_t cmm;
  uint32_t version; // 0xMmb
  uint32_t deviceClass, colorSpace, pcs;
  uint16_t date[6];
  uint32_t magic;
  uint32_t platform;
  uint32_t flags; // byte 44 bits 0-7, 45 bits 8-15, 47 bits 16-23, 46 bits 24-31
  uint32_t manufacturer, model;
  uint8_t attributes[8];
  uint32_t intent; // the four stored bytes as one little-endian word
  uint16_t illuminant[6];
  uint32_t creator;
  uint8_t profileId[16];
  uint8_t reserved[28];
};

struct IccTagDirEntry {
  char signature[4];
  uint32_t offset;
  uint32_t size;
};

struct IccTagDirectory {
  IccTagDirEntry* entries;
  int32_t count;
};

struct IccTagTable;

struct IccTagSlot {
  char signature[4];
  int32_t size;
  uint8_t* data; // null until loaded
  int32_t offset;
  int32_t pinned; // nonzero: the table neither loads nor frees the data
  IccTagTable* table;
  int32_t useCount;
};

struct IccTagTable {
  IccStream* stream;
  int32_t count;
  IccTagSlot* slots;
  int32_t capacity; // count + 5
};

struct IccProfile {
  IccProfileSource source;
  IccStream* stream;
  int32_t (*tagCount)(const IccProfile* profile);
  IccProfileHeader header;
  IccTagDirectory* directory;
  IccTagTable* tagTable;
};

struct IccTagInfo {
  char signature[4];
  int32_t zero;
  int32_t size;
  int32_t offset;
};

int32_t IccReadProfile(const IccProfileSource* source, IccProfile** out);
int32_t IccFreeProfile(IccProfile* profile);
int32_t IccReadHeader(IccStream* stream, IccHeaderRecord* out);
void IccKeepHeader(const IccHeaderRecord& record, IccProfileHeader* out);
int32_t IccTagCount(const IccProfile* profile);
int32_t IccGetTagInfo(const IccProfile* profile, int32_t index, IccTagInfo* out);
IccTagSlot* IccLoadTag(IccTagTable* table, const char signature[4]);
// Lowers the use count and frees the raw bytes when it falls below 1 (unpinned slots).
void IccReleaseTag(IccTagSlot* slot);
int32_t IccParseTag(const IccProfile* profile, int32_t tagSize, const void* raw, int32_t* size, void* out);

// Opens from a checked source: the reader's code normalised, then the class checked.
int32_t IccOpenProfile(const IccProfileSource* source, IccProfile** out);

// Header queries.
int32_t IccCheckProfileClass(const IccProfile* profile);
bool IccCheckDataSpace(const char signature[4]);
bool IccCheckPcsSpace(const char signature[4]);
int32_t IccGetProfileSpace(const IccProfileEntry* entry, int32_t what, int32_t* out);
int32_t IccGetDeviceClass(const IccProfile* profile, int32_t* out);
int32_t IccGetMajorVersion(const IccProfile* profile, int32_t* out);
// Lab encoding of a profile version: below 4 the version-2 encoding holds, so those count as 2.
inline int32_t IccLabVersion(int32_t majorVersion) { return majorVersion < 4 ? 2 : majorVersion; }

} // namespace icc
