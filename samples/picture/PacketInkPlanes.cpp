/*
 * Decodes the packets, checks that nothing after them prints, measures the area the chunks cover,
 * and only then allocates one plane per channel and copies the chunks in. Columns count from the
 * page's left edge, rows from the topmost chunk. Planes stay in channel order while they are
 * filled and are sorted by ink code at the end.
 */
#include "PacketInkPlanes.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "PictureLayout.h"
#include "prndecode/PacketStreamDecoder.h"
#include "prndecode/RasterStreamDecoder.h"

namespace prnpicture {
namespace {

// The ink codes of the sample printer for the ink-direct channels, in channel order.
constexpr uint8_t kChannelInks[] = {1, 2, 3, 0};
// A channel past them: an ink code InkColour draws grey.
constexpr uint8_t kUnnamedChannelInk = 255;
constexpr uint8_t kFullAmount = 255;

PrnInkPlanes RefusePackets(std::string message) {
  PrnInkPlanes result;
  result.message = std::move(message);
  return result;
}

} // namespace

PrnInkPlanes ReadPacketInkPlanes(std::span<const uint8_t> prn, size_t at) {
  const prndecode::DecodedStream decoded =
      prndecode::DecodePacketStream(prn.data() + at, prn.size() - at, prndecode::PacketStreamEnd::kOtherCommands);
  if (!decoded.ok) return RefusePackets("a bad command-language (packet) stream from byte " + std::to_string(at) + ": " + decoded.error);
  // What follows the packets is the job's page and job end, with no raster data.
  const prndecode::RasterStreamDecodeResult tail =
      prndecode::RasterStreamDecoder(prndecode::OtherParenCommands::kSkip).Decode(prn.subspan(at + decoded.end));
  // Both decoders count from the start of the bytes they were given, so the offsets are added up
  // to give a position in the whole file.
  if (!tail.Ok())
    return RefusePackets("not a printer command after the packet stream: " + std::string(RasterStreamMessage(tail.error)) +
                         " at byte " + std::to_string(at + decoded.end + tail.errorOffset));
  // Only the packets reach the planes, so a page that also held raster data would be drawn
  // incomplete; it is refused instead.
  for (const prndecode::RasterCommand& c : tail.commands)
    if (c.kind == prndecode::RasterCommandKind::kRasterData) return RefusePackets("raster data after the packet stream");

  // The bounds start inside out, so the first chunk sets all four. They are 64-bit so that x + w
  // and y + h cannot overflow.
  int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
  int32_t channels = 0;
  for (const prndecode::DecodedChunk& chunk : decoded.chunks) {
    // The copy below turns x into an unsigned index, so a negative position has to stop here.
    if (chunk.x < 0 || chunk.y < 0) return RefusePackets("a chunk placed before the page's corner");
    left = std::min<int64_t>(left, chunk.x);
    top = std::min<int64_t>(top, chunk.y);
    right = std::max<int64_t>(right, int64_t{chunk.x} + chunk.w);
    bottom = std::max<int64_t>(bottom, int64_t{chunk.y} + chunk.h);
    channels = std::max(channels, chunk.channels);
  }
  if (decoded.chunks.empty() || channels == 0 || right <= left || bottom <= top)
    return RefusePackets("the packet stream carries no image");
  // The page from its left edge, as the raster streams are drawn.
  left = 0;
  // A single chunk at x 100, y 40, 50 wide and 10 tall gives planes of 150 x 10: the blank left
  // margin is kept, the blank rows above are not.
  const uint64_t width = static_cast<uint64_t>(right - left), height = static_cast<uint64_t>(bottom - top);
  // Units of 1 and 1 match the defaults the result keeps, so the layout checked here is the one
  // the picture is later drawn with.
  if (std::string why = PageTooLargeToDraw(width, height, static_cast<size_t>(channels), 1, 1); !why.empty())
    return RefusePackets(std::move(why));

  PrnInkPlanes result;
  // The copy loop finds a plane by its channel number, so the sort has to wait until all chunks
  // are in. Four channels are made as inks 1, 2, 3, 0 and leave as 0, 1, 2, 3.
  for (int32_t k = 0; k < channels; ++k) {
    InkPlane ink;
    ink.inkCode = static_cast<size_t>(k) < std::size(kChannelInks) ? kChannelInks[k] : kUnnamedChannelInk;
    ink.fullValue = kFullAmount;
    ink.plane.width = static_cast<size_t>(width);
    ink.plane.height = static_cast<size_t>(height);
    ink.plane.dots.assign(width * height, 0);
    result.inks.push_back(std::move(ink));
  }
  for (const prndecode::DecodedChunk& chunk : decoded.chunks) {
    const size_t w = static_cast<size_t>(chunk.w), n = static_cast<size_t>(chunk.channels);
    for (size_t y = 0; y < static_cast<size_t>(chunk.h); ++y) {
      // Pixels are interleaved by channel: in a chunk 3 wide with 4 channels, row 1, column 2,
      // channel 1 is byte 12 + 9 = 21. A chunk with fewer channels than the widest leaves the
      // remaining planes untouched.
      const uint8_t* line = chunk.pixels.data() + y * w * n;
      const size_t row = static_cast<size_t>(chunk.y - top) + y;
      for (size_t k = 0; k < n; ++k) {
        uint8_t* dots = result.inks[k].plane.dots.data() + row * result.inks[k].plane.width + static_cast<size_t>(chunk.x);
        // Where chunks overlap, the larger amount stays, so the byte cannot overflow and the order
        // of the chunks does not matter.
        for (size_t x = 0; x < w; ++x) dots[x] = std::max(dots[x], line[x * n + k]);
      }
    }
  }
  // Channels are by position; the planes are listed by ink code like a raster stream's.
  std::stable_sort(result.inks.begin(), result.inks.end(),
                   [](const InkPlane& a, const InkPlane& b) { return a.inkCode < b.inkCode; });
  result.ok = true;
  return result;
}

} // namespace prnpicture
