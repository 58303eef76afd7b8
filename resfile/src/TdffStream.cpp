/*
 * Converts typed values between host memory and the byte order of the stream. It builds on the raw
 * Read and Write that the concrete streams supply, and the order mark held by the stream decides
 * how units are assembled. ReadTyped and WriteTyped choose the unit width from the element type,
 * so callers can move any supported type through one call. Strings take a separate path that masks
 * their characters, while raw bytes and directory images pass unchanged.
 */
#include "resfile/TdffStream.h"

#include <cstring>
#include <new>

#include "resfile/TdffFormat.h"

namespace {

// Assembles one unit of width bytes stored in the given order into a host value, or the reverse.
uint64_t LoadUnit(const uint8_t* bytes, uint32_t width, bool bigEndian) {
  uint64_t v = 0;
  for (uint32_t i = 0; i < width; ++i) {
    uint32_t shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
    v |= uint64_t{bytes[i]} << shift;
  }
  return v;
}

void StoreUnit(uint8_t* bytes, uint32_t width, bool bigEndian, uint64_t v) {
  for (uint32_t i = 0; i < width; ++i) {
    uint32_t shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
    bytes[i] = static_cast<uint8_t>(v >> shift);
  }
}

// The memcpy calls read host values without requiring the pointer to be aligned for them. Widths
// other than 2 and 4 are handled as 8.
uint64_t HostUnit(const uint8_t* p, uint32_t width) {
  switch (width) {
    case 2: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    case 4: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    default: { uint64_t v; std::memcpy(&v, p, 8); return v; }
  }
}

void SetHostUnit(uint8_t* p, uint32_t width, uint64_t v) {
  switch (width) {
    case 2: { uint16_t u = static_cast<uint16_t>(v); std::memcpy(p, &u, 2); break; }
    case 4: { uint32_t u = static_cast<uint32_t>(v); std::memcpy(p, &u, 4); break; }
    default: std::memcpy(p, &v, 8); break;
  }
}

constexpr uint32_t kRecordFields = 6;

} // namespace

bool TdffStream::IsBigEndian() const { return mark_ == kTdffBigEndianMark; }

// Reads everything in one call, then converts each unit in place. A null buffer is refused even
// for count 0, and so is a total above the 32-bit length that Read takes.
TdffResult TdffStream::ReadUnits(void* values, uint32_t count, uint32_t width) {
  if (values == nullptr) return TDFF_ERR_PARAM;
  uint64_t total = uint64_t{count} * width;
  if (total > UINT32_MAX) return TDFF_ERR_PARAM;
  auto* bytes = static_cast<uint8_t*>(values);
  if (TdffResult r = Read(bytes, static_cast<uint32_t>(total)); r != TDFF_OK) return r;
  const bool big = IsBigEndian();
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* p = bytes + uint64_t{i} * width;
    // Needed even when stream and host agree on the order, in which case it puts back the same
    // bytes; the host's own order is never tested.
    SetHostUnit(p, width, LoadUnit(p, width, big));
  }
  return TDFF_OK;
}

// Each unit is converted in a small local buffer because the caller's data is const. A failure
// part way leaves the earlier units written.
TdffResult TdffStream::WriteUnits(const void* values, uint32_t count, uint32_t width) {
  if (values == nullptr) return TDFF_ERR_PARAM;
  const auto* bytes = static_cast<const uint8_t*>(values);
  const bool big = IsBigEndian();
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t unit[8];
    StoreUnit(unit, width, big, HostUnit(bytes + uint64_t{i} * width, width));
    if (TdffResult r = Write(unit, width); r != TDFF_OK) return r;
  }
  return TDFF_OK;
}

TdffResult TdffStream::ReadBytes(void* buffer, uint32_t count) {
  if (buffer == nullptr) return TDFF_ERR_PARAM;
  return Read(buffer, count);
}
TdffResult TdffStream::ReadShorts(uint16_t* values, uint32_t count) { return ReadUnits(values, count, 2); }
TdffResult TdffStream::ReadLongs(uint32_t* values, uint32_t count) { return ReadUnits(values, count, 4); }
TdffResult TdffStream::Read64(uint64_t* values, uint32_t count) { return ReadUnits(values, count, 8); }
// A real travels as the 64-bit unit of its IEEE 754 bit pattern.
TdffResult TdffStream::ReadReals(double* values, uint32_t count) { return ReadUnits(values, count, 8); }
TdffResult TdffStream::ReadRecord(uint16_t* fields) {
  if (fields == nullptr) return TDFF_ERR_PARAM;
  auto* bytes = reinterpret_cast<uint8_t*>(fields);
  // Each of the six 16-bit fields is converted by itself, 12 bytes in all.
  for (uint32_t i = 0; i < kRecordFields; ++i) {
    if (TdffResult r = ReadUnits(bytes + 2 * i, 1, 2); r != TDFF_OK) return r;
  }
  return TDFF_OK;
}

TdffResult TdffStream::WriteBytes(const void* data, uint32_t count) {
  if (data == nullptr) return TDFF_ERR_PARAM;
  return Write(data, count);
}
TdffResult TdffStream::WriteShorts(const uint16_t* values, uint32_t count) { return WriteUnits(values, count, 2); }
TdffResult TdffStream::WriteLongs(const uint32_t* values, uint32_t count) { return WriteUnits(values, count, 4); }
TdffResult TdffStream::Write64(const uint64_t* values, uint32_t count) { return WriteUnits(values, count, 8); }
TdffResult TdffStream::WriteRecord(const uint16_t* fields) { return WriteUnits(fields, kRecordFields, 2); }

// The count includes the final NUL. The text is masked in a copy, so the caller's string keeps its
// characters.
TdffResult TdffStream::WriteString(const void* data, uint32_t count) {
  if (data == nullptr) return TDFF_ERR_PARAM;
  if (count == 0) return TDFF_OK;
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[count]);
  if (!bytes) return TDFF_ERR_ALLOC_MEM;
  const auto* text = static_cast<const uint8_t*>(data);
  // The loop stops before the last byte: for count 4, bytes 0 to 2 are masked.
  for (uint32_t i = 0; i + 1 < count; ++i) bytes[i] = text[i] ^ TDFF_STRING_MASK;
  // The last byte is forced to 0 whatever the caller passed, because ReadTyped rejects a string
  // that does not end in an unmasked NUL.
  bytes[count - 1] = 0;
  return Write(bytes.get(), count);
}

// The count is in elements, and the buffer must have room for all of them. Count 0 succeeds before
// the type or the buffer is looked at, so it does not prove that a type is known.
TdffResult TdffStream::ReadTyped(void* buffer, int32_t elementType, uint32_t count) {
  if (count == 0) return TDFF_OK;
  if (buffer == nullptr) return TDFF_ERR_PARAM;
  auto* bytes = static_cast<uint8_t*>(buffer);
  switch (elementType) {
    case kTdffUInt8: case kTdffSInt8: case kTdffDirectory: case kTdffRaw:
      return ReadBytes(bytes, count);
    case kTdffUInt16: case kTdffSInt16: return ReadUnits(bytes, count, 2);
    case kTdffUInt32: case kTdffSInt32: return ReadUnits(bytes, count, 4);
    case kTdffUInt64: case kTdffSInt64: case kTdffReal: return ReadUnits(bytes, count, 8);
    case kTdffUPair: case kTdffSPair:
      // A pair is two 32-bit units, each swapped by itself; treating it as one 64-bit unit would
      // exchange its halves when the orders differ. The bound keeps 2 * count from wrapping.
      if (count > UINT32_MAX / 2) return TDFF_ERR_PARAM;
      return ReadUnits(bytes, 2 * count, 4);
    case kTdffString: {
      if (TdffResult r = ReadBytes(bytes, count); r != TDFF_OK) return r;
      // Every stored string ends with a NUL; without it the text would run on in memory.
      if (bytes[count - 1] != 0) return TDFF_ERR_FILE_READ;
      // XOR with the same mask undoes what WriteString did.
      for (uint32_t i = 0; i + 1 < count; ++i) bytes[i] ^= TDFF_STRING_MASK;
      return TDFF_OK;
    }
    case kTdffRecord:
      // At most one record can be held by an entry, the same limit that TdffCheckEntry applies.
      if (count >= 2) return TDFF_ERR_PARAM;
      return ReadRecord(reinterpret_cast<uint16_t*>(bytes));
    default: return TDFF_ERR_PARAM;
  }
}

// Mirrors ReadTyped case by case; a type added to one needs the same unit width in the other or
// its values will not survive a round trip.
TdffResult TdffStream::WriteTyped(const void* data, int32_t elementType, uint32_t count) {
  if (count == 0) return TDFF_OK;
  if (data == nullptr) return TDFF_ERR_PARAM;
  switch (elementType) {
    case kTdffUInt8: case kTdffSInt8: case kTdffDirectory: case kTdffRaw:
      return WriteBytes(data, count);
    case kTdffUInt16: case kTdffSInt16: return WriteUnits(data, count, 2);
    case kTdffUInt32: case kTdffSInt32: return WriteUnits(data, count, 4);
    case kTdffUInt64: case kTdffSInt64: case kTdffReal: return WriteUnits(data, count, 8);
    case kTdffUPair: case kTdffSPair:
      if (count > UINT32_MAX / 2) return TDFF_ERR_PARAM;
      return WriteUnits(data, 2 * count, 4);
    case kTdffString: return WriteString(data, count);
    case kTdffRecord:
      if (count >= 2) return TDFF_ERR_PARAM;
      return WriteUnits(data, kRecordFields, 2);
    default: return TDFF_ERR_PARAM;
  }
}

// The fields follow each other in the file in exactly this order, 4 bytes each.
TdffResult TdffStream::ReadEntry(uint32_t* tag, uint32_t* elementType, uint32_t* count, uint32_t* value) {
  for (uint32_t* out : {tag, elementType, count, value}) {
    if (out == nullptr) continue;
    if (TdffResult r = ReadLongs(out, 1); r != TDFF_OK) return r;
  }
  return TDFF_OK;
}
