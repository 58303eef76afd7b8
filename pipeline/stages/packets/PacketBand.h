#pragma once
// One band for the packet sender: its image lines and the packet header fields that go with
// them. The spool-type-5 stage fills one per band: the image lines of the band bitmap, '#' 0,
// 'D' the image resolution, 'X', 'Y', 'W' and the height from the band's area, 'L' 1, 'I' 0 and
// 'J' the area's top. The width of the lines and 'W' should agree: a reader of the stream takes
// the pixel count of a line from 'W'.
#include <cstdint>

#include "ImageSlice.h"

namespace htm2 {

struct PacketBand : ImageSlice {
  int32_t packetId = 0; // '#'
  int32_t d = 0;        // 'D'
  int32_t x = 0;        // 'X', left
  int32_t y = 0;        // 'Y', top; advances with every line sent
  int32_t w = 0;        // 'W', width
  int32_t height = 0;   // lines not yet sent
  int32_t bytes = 0;
  int32_t l = 0;        // 'L'
  int32_t i = 0;        // 'I'
  int32_t j = 0;        // 'J', line position; advances with every line sent

  // Drops the first n lines (sent): data, 'Y', 'J', the height and the byte counts move on.
  void Advance(int32_t n);
};

} // namespace htm2
