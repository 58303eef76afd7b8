#pragma once
// What every reader and writer of a TDFF file agrees on: the element types and their sizes, the
// string mask, the byte-order mark, the fixed sizes of the layout and the form of key paths.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "resfile/TdffErrors.h"

// Element types. The library moves the bytes of each pair alike; this build takes the odd member
// as unsigned and the even one as signed.
enum TdffElementType : int32_t {
  kTdffUInt8 = 1,
  kTdffSInt8 = 2,
  kTdffUInt16 = 3,
  kTdffSInt16 = 4,
  kTdffUInt32 = 5,
  kTdffSInt32 = 6,
  kTdffUInt64 = 7,
  kTdffSInt64 = 8,
  kTdffReal = 9,
  kTdffUPair = 25,
  kTdffSPair = 26,
  kTdffString = 51,
  kTdffRecord = 61,      // six 16-bit fields; a file holds exactly one per item
  kTdffDirectory = 71,   // count = byte size of the nested directory
  kTdffRaw = 99,
};

inline constexpr int32_t kTdffElementTypeCount = 100;

namespace tdff_detail {
constexpr std::array<int32_t, kTdffElementTypeCount> MakeElementSizes() {
  std::array<int32_t, kTdffElementTypeCount> t{};
  t[1] = t[2] = t[51] = t[71] = t[99] = 1;
  t[3] = t[4] = 2;
  t[5] = t[6] = 4;
  t[7] = t[8] = t[9] = t[25] = t[26] = 8;
  t[61] = 12;
  return t;
}
} // namespace tdff_detail

// Size of one element by element type; 0 for every type the format does not define.
inline constexpr std::array<int32_t, kTdffElementTypeCount> TDFF_ELEMENT_SIZE = tdff_detail::MakeElementSizes();

// The size table as a function that also takes types outside 0..99 (size 0).
constexpr int32_t TdffElementSize(int32_t type) {
  return type >= 0 && type < kTdffElementTypeCount ? TDFF_ELEMENT_SIZE[type] : 0;
}
constexpr bool TdffIsKnownType(int32_t type) { return TdffElementSize(type) != 0; }

// Stored string bytes, all but the last, are the text bytes XOR this mask.
inline constexpr uint8_t TDFF_STRING_MASK = 0xA5;

// A file whose mark is this value is big-endian; any other mark means little-endian.
inline constexpr uint16_t kTdffBigEndianMark = 0x1111;
inline constexpr uint16_t kTdffLittleEndianMark = 0x2222;

inline constexpr uint32_t kTdffHeaderSize = 28;
inline constexpr uint32_t kTdffEntrySize = 16;
inline constexpr uint32_t kTdffDirectoryHead = 4;
inline constexpr uint32_t kTdffInlineBytes = 4;

// Open modes of TdffFile: 1 loads the in-memory tree, every other mode attaches the direct reader.
inline constexpr int32_t kTdffOpenTree = 1;
inline constexpr int32_t kTdffOpenDirect = 0;

// A key path is an array of tags ending with this value.
inline constexpr int32_t kTdffEndOfPath = -1;
// Nesting depth that any reader follows, and so the longest key path accepted. Far above what a
// resource file uses, it keeps a corrupt file from driving the readers into deep recursion.
inline constexpr size_t kTdffMaxDepth = 64;

// The tags of a key path before its -1; TDFF_ERR_PARAM for a null path or one without a -1
// within kTdffMaxDepth tags.
TdffResult TdffParsePath(const int32_t* path, std::span<const int32_t>* tags);
