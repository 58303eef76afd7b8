/*
 * Decodes the file once, then picks a reader: packet streams and streams naming several heads go
 * to their own functions, and the rest is replayed here. That replay takes two passes over the
 * same commands, one to measure the printed area and one to fill planes of exactly that size. The
 * setup object is built up between the steps, so their order matters: routes before measuring,
 * start row and plane size before replaying.
 */
#include "PrnInkPlanes.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "HeadCellPlanes.h"
#include "PacketInkPlanes.h"
#include "PictureLayout.h"
#include "prndecode/RasterStreamDecoder.h"

namespace prnpicture {
namespace {

using prndecode::RasterCommand;
using prndecode::RasterCommandKind;

// The sample printer's head: the stream does not carry it.
constexpr int32_t kNozzlePitchRows = 2;
constexpr int32_t kNozzleRowOffset = 0;

std::string At(size_t offset) { return " at byte " + std::to_string(offset); }

PrnInkPlanes Refuse(std::string message) {
  PrnInkPlanes result;
  result.message = std::move(message);
  return result;
}

// The command language's packet stream (chart mode 8) begins with an image header packet:
// ESC o, a 16-bit length, "mkim".
bool IsPacketStreamAt(std::span<const uint8_t> prn, size_t at) {
  constexpr uint8_t kHeaderPacket[] = {0x1B, 'o'};
  constexpr uint8_t kHeaderTag[] = {'m', 'k', 'i', 'm'};
  // The length test runs first, so neither comparison reads past the end. The subtraction is
  // unsigned, so at must not lie beyond the data. The two length bytes in between are not
  // compared.
  return prn.size() - at >= 8 && std::equal(std::begin(kHeaderPacket), std::end(kHeaderPacket), prn.begin() + at) &&
         std::equal(std::begin(kHeaderTag), std::end(kHeaderTag), prn.begin() + at + 4);
}

// The bits per dot of each ink, from the bits codes of its blocks.
std::map<uint8_t, int> BitsPerInk(std::span<const RasterCommand> commands, const prndecode::RasterReplaySetup& setup) {
  std::map<uint8_t, int> bits;
  for (const RasterCommand& c : commands) {
    if (c.kind != RasterCommandKind::kRasterData) continue;
    int b = 0;
    for (const auto& [code, n] : setup.dotBits)
      if (code == c.block.bits) b = n;
    // An ink gets its entry, starting at 0, with its first raster block; when its blocks differ,
    // the largest dot size wins.
    int& most = bits[c.block.ink];
    most = std::max(most, b);
  }
  return bits;
}

} // namespace

PrnInkPlanes ReadPrnInkPlanes(std::span<const uint8_t> prn) {
  const prndecode::RasterStreamDecodeResult decoded =
      prndecode::RasterStreamDecoder(prndecode::OtherParenCommands::kSkip).Decode(prn);
  // The raster decoder stops at the first packet, so its error offset is where a packet stream
  // would begin.
  if (!decoded.Ok() && IsPacketStreamAt(prn, decoded.errorOffset)) return ReadPacketInkPlanes(prn, decoded.errorOffset);
  if (!decoded.Ok())
    return Refuse("not a raster printer stream: " + std::string(RasterStreamMessage(decoded.error)) +
                  At(decoded.errorOffset));

  // The raster unit of the page: the last ESC ( D before the first raster block.
  const RasterCommand* unit = nullptr;
  for (const RasterCommand& c : decoded.commands) {
    if (c.kind == RasterCommandKind::kRasterData) break;
    // This points into decoded.commands, which therefore has to outlive every use of unit.
    if (c.kind == RasterCommandKind::kRasterUnit) unit = &c;
  }
  if (unit == nullptr || unit->unitH == 0 || unit->unitV == 0) return Refuse("no raster unit (ESC ( D) before the raster data");

  prndecode::RasterReplaySetup setup;
  setup.columnUnit = setup.positionUnit = unit->unitH;
  setup.addOverprints = true;
  const std::map<uint8_t, int> bits = BitsPerInk(decoded.commands, setup);
  if (bits.empty()) return Refuse("no raster data (ESC i) in the stream");
  // This branch comes before any route is made, since the other reader sets up its own.
  if (const std::vector<uint8_t> heads = BlockHeads(decoded.commands); heads.size() > 1)
    return ReadHeadCellPlanes(decoded.commands, setup, heads, bits, *unit);
  // The map is ordered, so inks 0, 1 and 17 get planes 0, 1 and 2. Plane i thus belongs to route
  // i, which the error message and the result below rely on, and the inks come out lowest code
  // first.
  for (const auto& [ink, b] : bits) {
    setup.routes.push_back({ink, -1, setup.routes.size(), kNozzleRowOffset, kNozzlePitchRows});
  }
  setup.planeCount = setup.routes.size();

  const prndecode::RasterReplayResult measured = prndecode::MeasureRasterStream(decoded.commands, setup);
  if (!measured.Ok())
    return Refuse(std::string(RasterStreamMessage(measured.error)) + At(measured.errorOffset));
  const prndecode::RasterExtent& extent = measured.extent;
  if (!extent.inked) return Refuse("the stream prints no dot");
  // The shift puts the first printed row at plane row 0: rows -3 to 10 give a start row of 3 and a
  // height of 14.
  setup.startRow = static_cast<int32_t>(std::clamp<int64_t>(-extent.firstRow, INT32_MIN, INT32_MAX));
  const uint64_t height = static_cast<uint64_t>(extent.lastRow - extent.firstRow) + 1;
  const uint64_t width = static_cast<uint64_t>(extent.lastColumn) + 1;
  // The two differ only when the clamp changed the value, meaning the shift does not fit the
  // 32-bit start row.
  if (-extent.firstRow != setup.startRow)
    return Refuse("the page is too large to draw (" + std::to_string(width) + " x " + std::to_string(height) + " dots)");
  // Checked before the replay, which is given these sizes for its planes.
  if (std::string why = PageTooLargeToDraw(width, height, setup.planeCount, unit->unitH, unit->unitV); !why.empty())
    return Refuse(std::move(why));
  setup.planeWidth = static_cast<size_t>(width);
  setup.planeHeight = static_cast<size_t>(height);

  prndecode::RasterReplayResult replay = prndecode::ReplayRasterStream(decoded.commands, setup);
  if (!replay.Ok())
    return Refuse(std::string(RasterStreamMessage(replay.error)) + At(replay.errorOffset) + " (ink " +
                  std::to_string(setup.routes[replay.plane].ink) + ", row " + std::to_string(replay.row) + ", column " +
                  std::to_string(replay.column) + ")");

  PrnInkPlanes result;
  result.ok = true;
  result.columnUnits = unit->unitH;
  result.rowUnits = unit->unitV;
  for (size_t i = 0; i < setup.routes.size(); ++i) {
    const int b = bits.at(setup.routes[i].ink);
    // Two bits give a full value of 3, one bit gives 1. Overprints may leave dots above it, which
    // DrawInkPicture caps. The plane is moved out, so replay.planes is spent afterwards.
    result.inks.push_back({setup.routes[i].ink, static_cast<uint8_t>((1u << b) - 1), std::move(replay.planes[i])});
  }
  return result;
}

} // namespace prnpicture
