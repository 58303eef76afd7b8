// Re-interleaving the colour table of a LUT container that was stored plane by plane.
#include <cstring>

#include "common/BlockCodec.h"

namespace blockcodec {
namespace {

constexpr size_t kOlderGridCounts = 72;
constexpr size_t kOlderGridTables = 76;
constexpr size_t kDirectoryStart = 16;
constexpr uint8_t kClutTag[4] = {'c', 'l', 'u', 't'};

bool IsOlderLayout(const uint8_t* c) { return c[14] == ' ' || c[14] == '2'; }

int32_t LocateOlder(const uint8_t* c, size_t length, ClutTablePlace& place) {
  if (c[15] != '1' && c[15] != '2' && c[15] != '3') return kUnpackBadContainer;
  if (length < kOlderGridTables) return kUnpackBadContainer;
  const uint64_t g1 = c[kOlderGridCounts], g2 = c[kOlderGridCounts + 1], g3 = c[kOlderGridCounts + 2],
                 channels = c[kOlderGridCounts + 3];
  place.offset = kOlderGridTables + g1 + g2 + g3;
  place.size = static_cast<size_t>(g1 * g2 * g3 * channels);
  place.channels = static_cast<uint32_t>(channels);
  return kUnpackOk;
}

int32_t LocateCurrent(const uint8_t* c, size_t length, ClutTablePlace& place) {
  size_t record = 0;
  bool found = false;
  for (size_t at = kDirectoryStart; at + 8 <= length; at += 4) {
    if (std::memcmp(c + at, kClutTag, 4) == 0) {
      record = ReadLengthWord(c + at + 4);
      found = true;
      break;
    }
  }
  // The record's fixed head (tag, dimension, channels, kept byte, four grid counts) must be there.
  if (!found || record > length || length - record < 11 || std::memcmp(c + record, kClutTag, 4) != 0)
    return kUnpackBadContainer;
  const uint8_t* r = c + record;
  const uint64_t channels = r[5];
  uint64_t points = 1, grids = 0;
  size_t head = 0;
  if (r[4] == 3) {
    head = 10;
  } else if (r[4] == 4) {
    head = 11;
  } else {
    return kUnpackBadContainer;
  }
  for (size_t axis = 0; axis < head - 7; ++axis) {
    points *= r[7 + axis];
    grids += r[7 + axis];
  }
  place.offset = record + head + channels + grids;
  place.size = static_cast<size_t>(points * channels);
  place.channels = static_cast<uint32_t>(channels);
  return kUnpackOk;
}

} // namespace

int32_t LocateClutTable(const uint8_t* container, size_t length, ClutTablePlace& place) {
  place = ClutTablePlace{};
  if (container == nullptr || length < 17 || container[0] != 'K' || container[1] != 'X') return kUnpackBadContainer;
  int32_t code = kUnpackBadContainer;
  if (IsOlderLayout(container))
    code = LocateOlder(container, length, place);
  else if (container[15] == '5' && container[16] == '5')
    code = LocateCurrent(container, length, place);
  if (code != kUnpackOk) return code;
  // The whole table must lie inside the container, in planes of equal size.
  if (place.channels < 1 || place.offset > length || place.size > length - place.offset ||
      place.size % place.channels != 0) {
    place = ClutTablePlace{};
    return kUnpackBadContainer;
  }
  return kUnpackOk;
}

void InterleaveClutTable(uint8_t* container, const ClutTablePlace& place, uint8_t* scratch) {
  if (place.size == 0 || place.channels == 0) return;
  uint8_t* table = container + place.offset;
  const size_t points = place.size / place.channels;
  for (size_t k = 0; k < place.channels; ++k) {
    const uint8_t* plane = table + k * points;
    for (size_t p = 0; p < points; ++p) scratch[p * place.channels + k] = plane[p];
  }
  std::memcpy(table, scratch, place.size);
}

} // namespace blockcodec
