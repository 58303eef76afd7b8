#pragma once
// What every separation walk does before its first pixel: fetch the plane rows once, record the
// span, skip to the first pixel. The span and every offset are formed in 64 bits, and a walk
// writes nothing when its output range does not fit the band row.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "BandBuffer.h"
#include "BandPlanes.h"
#include "Sep8Inline.h"

namespace halftone::sepcmyk8 {

// The plane rows and attribute rows a walk writes: Rows 1 (band row 0) or 2 (both rows; row 1
// is row 0's memory while the band's rows are identical).
template <int N, int Rows>
struct OutputRows {
  uint8_t* plane[Rows][N];
  uint8_t* attribute[Rows]; // null when the band has no attribute plane

  // False when a plane row is missing (a 16-bit band, say): the walk then touches nothing.
  bool Fetch(const BandBuffer* band) {
    for (int r = 0; r < Rows; ++r) {
      for (int m = 0; m < N; ++m) {
        plane[r][m] = GetPlane8(band, m, r);
        if (plane[r][m] == nullptr) {
          return false;
        }
      }
    }
    uint8_t* attributes = static_cast<uint8_t*>(band->attributes);
    attribute[0] = attributes;
    if constexpr (Rows == 2) {
      attribute[1] = attributes == nullptr || band->rowsIdentical == 1 ? attributes : attributes + band->stride;
    }
    return true;
  }
};

// Stores [start, end) as the band's span when 0 <= start <= end <= stride; true then.
inline bool RecordSpan(BandBuffer* band, int64_t start, int64_t end) {
  if (start < 0 || start > end || end > band->stride) {
    return false;
  }
  band->spanStart = static_cast<int32_t>(start);
  band->spanEnd = static_cast<int32_t>(end);
  return true;
}

// The row table entries and attribute pointer copies of one call over Rows input rows (Entries
// channel pointers in all), moved by addition.
template <int Entries, int Rows>
struct RowCursor {
  const uint8_t* channel[Entries];
  const uint8_t* attribute[Rows];
  ptrdiff_t pixelBytes;     // pixelOffset samples
  ptrdiff_t attributeBytes; // intentOffset
  int highByte;             // 1 for 16-bit samples: the channel value is the sample's high byte

  RowCursor(const uint8_t** rows, const uint8_t* const* attributeRows, int32_t pixelOffset, int32_t elementSize,
            int32_t intentOffset)
      : pixelBytes(static_cast<ptrdiff_t>(pixelOffset) * elementSize), attributeBytes(intentOffset),
        highByte(elementSize == 2 ? 1 : 0) {
    for (int e = 0; e < Entries; ++e) {
      channel[e] = rows[e];
    }
    for (int r = 0; r < Rows; ++r) {
      attribute[r] = attributeRows[r];
    }
  }

  SEP8_INLINE void Advance(int64_t pixels) { AdvanceBytes(pixels * pixelBytes, pixels * attributeBytes); }

  SEP8_INLINE void AdvanceBytes(ptrdiff_t channelBytes, ptrdiff_t attributeStep) {
    for (auto& entry : channel) {
      entry += channelBytes;
    }
    for (auto& entry : attribute) {
      entry += attributeStep;
    }
  }

  void StoreBack(const uint8_t** rows) const {
    for (int e = 0; e < Entries; ++e) {
      rows[e] = channel[e];
    }
  }
};

// Columns p and p + 1 of a row, with one store when both lie inside it.
inline void StorePair(uint8_t* row, int32_t column, uint8_t first, uint8_t second, bool pairFits) {
  if (pairFits) {
    const uint8_t pair[2] = {first, second};
    std::memcpy(row + column, pair, 2);
  } else {
    row[column] = first;
  }
}

} // namespace halftone::sepcmyk8
