/*
 * Encodes a slice of interleaved pixels as one piece: a header, a table of coded lengths, then the
 * coded plane lines. Channels are split into planes in groups of four, and each line of each plane
 * is coded on its own, or copied raw for the one-channel format. MaxEncodedSize gives the room a
 * caller must provide, and Encode checks it before writing the piece. Table and data are filled in
 * the same order: group, line, plane.
 */
#include "ImageEncoder.h"

#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "LineCodec.h"
#include "PacketFormat.h"

namespace htm2 {

namespace {

// Channels are coded in groups of four (4-byte pixels, missing channels 0); the one-channel
// format is one plane stored raw.
struct PieceLayout {
  int32_t groups;
  int32_t planes; // per group
  bool raw;
};

// Rounds up to whole groups: 6 channels make 2 groups and 8 planes, the last two of them zeros.
PieceLayout LayoutOf(const ImageSlice& piece) {
  const int32_t groups = (piece.elementSize + 3) / 4;
  if (piece.format == kFormatOneChannel) return {groups, 1, true};
  return {groups, 4, false};
}

bool IsCodablePiece(const ImageSlice& piece) {
  if (!IsEncodableFormat(piece.format) || piece.lines <= 0 || piece.width <= 0 || piece.data == nullptr) return false;
  const int32_t size = ElementSizeOf(piece.format);
  // The products are taken in 64 bits so that a large width cannot overflow and pass the stride
  // check.
  return piece.elementSize == size && int64_t{piece.stride} >= int64_t{piece.width} * size;
}

// Most significant byte first.
void PutU32(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v >> 24);
  at[1] = static_cast<uint8_t>(v >> 16);
  at[2] = static_cast<uint8_t>(v >> 8);
  at[3] = static_cast<uint8_t>(v);
}

// The mode argument matters only for the one-channel format, and the ink flag only for formats not
// named here.
uint8_t ModeByte(int32_t format, int32_t mode, bool inkFlag) {
  switch (format) {
  case kFormatCmyk:
    return 0;
  case kFormatRgb:
    return 1;
  case kFormatOneChannel:
    return static_cast<uint8_t>(33 + mode);
  default:
    return inkFlag ? 3 : 2;
  }
}

// The planes of channels first.. of one line, one after the other, in a single pass over the
// pixels; a channel past the pixel's own is a plane of zeros.
void GatherPlanes(const uint8_t* row, size_t width, size_t pixel, size_t first, size_t planes, uint8_t* out) {
  // The common four-channel case in one pass; it gives the same planes as the general loop below.
  if (pixel == 4 && first == 0 && planes == 4) {
    for (size_t x = 0; x < width; ++x) {
      const uint8_t* at = row + 4 * x;
      out[x] = at[0];
      out[width + x] = at[1];
      out[2 * width + x] = at[2];
      out[3 * width + x] = at[3];
    }
    return;
  }
  for (size_t p = 0; p < planes; ++p) {
    uint8_t* plane = out + p * width;
    const size_t channel = first + p;
    if (channel < pixel) {
      for (size_t x = 0; x < width; ++x) plane[x] = row[x * pixel + channel];
    } else {
      std::memset(plane, 0, width);
    }
  }
}

} // namespace

// Returns 0 for a piece that cannot be coded. The bound allows one byte over the width for a coded
// line: 4 channels, 10 lines and width 100 make 40 plane lines, so 160 table bytes and 40 * 101 =
// 4040 data bytes follow the header.
int64_t ImageEncoder::MaxEncodedSize(const ImageSlice& piece) {
  if (!IsCodablePiece(piece)) return 0;
  const PieceLayout layout = LayoutOf(piece);
  const int64_t planeLines = int64_t{layout.groups} * layout.planes * piece.lines;
  const int64_t lineBytes = layout.raw ? piece.width : int64_t{piece.width} + 1;
  return kPieceHeaderSize + planeLines * 4 + planeLines * lineBytes;
}

TrovResult ImageEncoder::Encode(const ImageSlice& piece, uint8_t* out, size_t capacity, int32_t mode,
                                int32_t* outSize) const {
  if (outSize != nullptr) *outSize = 0;
  if (out == nullptr || outSize == nullptr || !IsCodablePiece(piece)) return TROV_ERR_PARAM;
  const int64_t most = MaxEncodedSize(piece);
  // Checked first because outSize is 32 bits wide.
  if (most > std::numeric_limits<int32_t>::max()) return TROV_ERR_INTERNAL;
  if (static_cast<uint64_t>(most) > capacity) return TROV_ERR_PARAM;

  const PieceLayout layout = LayoutOf(piece);
  out[0] = kPieceMarker;
  out[1] = ModeByte(piece.format, mode, inkFlag_);
  out[2] = static_cast<uint8_t>(4 * layout.groups);
  out[3] = piece.format == kFormatCmyk || piece.format == kFormatRgb || layout.raw ? 0 : kInkPieceFlag;
  PutU32(out + 4, static_cast<uint32_t>(piece.lines));

  const size_t tableBytes = static_cast<size_t>(layout.groups) * layout.planes * piece.lines * 4;
  uint8_t* table = out + kPieceHeaderSize;
  // The length table's size is known beforehand, so the data can start right behind it while the
  // lengths are filled in along the way.
  uint8_t* coded = table + tableBytes;
  const size_t width = static_cast<size_t>(piece.width);
  const size_t pixel = static_cast<size_t>(piece.elementSize);

  const auto planeCount = static_cast<size_t>(layout.planes);
  std::vector<uint8_t> planes;
  try {
    planes.resize(width * planeCount);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  for (int32_t group = 0; group < layout.groups; ++group) {
    for (int32_t line = 0; line < piece.lines; ++line) {
      const uint8_t* row = piece.data + int64_t{line} * piece.stride;
      if (!layout.raw) GatherPlanes(row, width, pixel, static_cast<size_t>(group) * 4, planeCount, planes.data());
      for (int32_t p = 0; p < layout.planes; ++p) {
        int32_t length;
        if (layout.raw) {
          std::memcpy(coded, row, width);
          length = piece.width;
        } else {
          length = EncodePlaneLine(planes.data() + static_cast<size_t>(p) * width, piece.width, coded);
        }
        PutU32(table + (static_cast<size_t>(line) * layout.planes + p) * 4, static_cast<uint32_t>(length));
        coded += length;
      }
    }
    // Moves to the next group's part of the table, while the coded data simply runs on.
    table += static_cast<size_t>(layout.planes) * piece.lines * 4;
  }
  *outSize = static_cast<int32_t>(coded - out);
  return TROV_OK;
}

} // namespace htm2
