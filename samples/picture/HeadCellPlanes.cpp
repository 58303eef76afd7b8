#include "HeadCellPlanes.h"

#include <algorithm>
#include <array>
#include <climits>
#include <set>
#include <string>
#include <utility>

#include "PictureLayout.h"

namespace prnpicture {
namespace {

using prndecode::RasterCommand;
using prndecode::RasterCommandKind;

// (column, row) of each head's place in the cell, by the head's rank.
constexpr std::array<std::pair<size_t, size_t>, kSampleHeadPlaces> kHeadPlaces{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};

// The sample printer's nozzles are two lines apart on every head.
constexpr int32_t kHeadNozzlePitch = 2;

PrnInkPlanes Refuse(std::string message) {
  PrnInkPlanes result;
  result.message = std::move(message);
  return result;
}

std::string Where(const prndecode::RasterReplayResult& r) { return " at byte " + std::to_string(r.errorOffset); }

// The rows and last column that hold a dot of any plane; false when none does.
struct Inked {
  size_t firstRow = 0, lastRow = 0, lastColumn = 0;
};
bool FindInked(const std::vector<InkPlane>& inks, Inked& out) {
  bool any = false;
  for (const InkPlane& ink : inks) {
    const prndecode::RasterPlane& p = ink.plane;
    for (size_t y = 0; y < p.height; ++y)
      for (size_t x = 0; x < p.width; ++x) {
        if (p.At(y, x) == 0) continue;
        if (!any) out = {y, y, x};
        any = true;
        out.firstRow = std::min(out.firstRow, y);
        out.lastRow = std::max(out.lastRow, y);
        out.lastColumn = std::max(out.lastColumn, x);
      }
  }
  return any;
}

} // namespace

std::vector<uint8_t> BlockHeads(std::span<const RasterCommand> commands) {
  std::set<uint8_t> heads;
  for (const RasterCommand& c : commands)
    if (c.kind == RasterCommandKind::kRasterData && c.block.longForm) heads.insert(c.block.head);
  return {heads.begin(), heads.end()};
}

PrnInkPlanes ReadHeadCellPlanes(std::span<const RasterCommand> commands, const prndecode::RasterReplaySetup& lattice,
                                const std::vector<uint8_t>& heads, const std::map<uint8_t, int>& bits,
                                const RasterCommand& unit) {
  if (heads.size() > kSampleHeadPlaces)
    return Refuse("the stream names " + std::to_string(heads.size()) + " heads; the sample printer has " +
                  std::to_string(kSampleHeadPlaces));
  // A cell's place is half a dot and half a line: the steps must halve.
  if (unit.unitH % 2 != 0 || unit.unitV % 2 != 0)
    return Refuse("the heads' dots (ESC ( D v " + std::to_string(unit.unitV) + ", h " + std::to_string(unit.unitH) +
                  ") do not halve into the places of a cell");
  prndecode::RasterReplaySetup setup = lattice;
  setup.routes.clear();
  for (const uint8_t head : heads)
    for (const auto& [ink, b] : bits) setup.routes.push_back({ink, head, setup.routes.size(), 0, kHeadNozzlePitch});
  setup.planeCount = setup.routes.size();
  const prndecode::RasterReplayResult measured = prndecode::MeasureRasterStream(commands, setup);
  if (!measured.Ok()) return Refuse(std::string(RasterStreamMessage(measured.error)) + Where(measured));
  const prndecode::RasterExtent& extent = measured.extent;
  if (!extent.inked) return Refuse("the stream prints no dot");
  const uint64_t height = static_cast<uint64_t>(extent.lastRow - extent.firstRow) + 1;
  const uint64_t width = static_cast<uint64_t>(extent.lastColumn) + 1;
  setup.startRow = static_cast<int32_t>(std::clamp<int64_t>(-extent.firstRow, INT32_MIN, INT32_MAX));
  if (-extent.firstRow != setup.startRow)
    return Refuse("the page is too large to draw (" + std::to_string(2 * width) + " x " + std::to_string(2 * height) +
                  " dots)");
  // The heads' lattices take as many bytes as the planes they are laid down on.
  if (std::string why = PageTooLargeToDraw(2 * width, 2 * height, 2 * bits.size(), unit.unitH, unit.unitV); !why.empty())
    return Refuse(std::move(why));
  setup.planeWidth = static_cast<size_t>(width);
  setup.planeHeight = static_cast<size_t>(height);

  PrnInkPlanes result;
  for (const auto& [ink, b] : bits) {
    InkPlane plane{ink, static_cast<uint8_t>((1u << b) - 1), {}};
    plane.plane.width = 2 * setup.planeWidth;
    plane.plane.height = 2 * setup.planeHeight;
    plane.plane.dots.assign(plane.plane.width * plane.plane.height, 0);
    result.inks.push_back(std::move(plane));
  }
  // One head at a time: its lattice planes, laid on its place.
  for (size_t rank = 0; rank < heads.size(); ++rank) {
    prndecode::RasterReplaySetup one = setup;
    one.routes.clear();
    for (const auto& [ink, b] : bits) one.routes.push_back({ink, heads[rank], one.routes.size(), 0, kHeadNozzlePitch});
    one.planeCount = one.routes.size();
    // Blocks of the other heads have no route here: only this head's are replayed.
    std::vector<RasterCommand> own;
    for (const RasterCommand& c : commands)
      if (c.kind != RasterCommandKind::kRasterData || c.block.head == heads[rank]) own.push_back(c);
    const prndecode::RasterReplayResult replay = prndecode::ReplayRasterStream(own, one);
    if (!replay.Ok()) return Refuse(std::string(RasterStreamMessage(replay.error)) + Where(replay));
    const auto [column, row] = kHeadPlaces[rank];
    for (size_t i = 0; i < replay.planes.size(); ++i) {
      const prndecode::RasterPlane& from = replay.planes[i];
      prndecode::RasterPlane& to = result.inks[i].plane;
      for (size_t y = 0; y < from.height; ++y)
        for (size_t x = 0; x < from.width; ++x)
          if (const uint8_t v = from.At(y, x); v != 0) {
            uint8_t& cell = to.dots[(2 * y + row) * to.width + 2 * x + column];
            cell = static_cast<uint8_t>(std::min(255, cell + v));
          }
    }
  }
  // From the first printed row to the last, and to the last printed column.
  Inked inked;
  if (!FindInked(result.inks, inked)) return Refuse("the stream prints no dot");
  for (InkPlane& ink : result.inks) {
    prndecode::RasterPlane& p = ink.plane;
    prndecode::RasterPlane cut;
    cut.width = inked.lastColumn + 1;
    cut.height = inked.lastRow - inked.firstRow + 1;
    cut.dots.resize(cut.width * cut.height);
    for (size_t y = 0; y < cut.height; ++y) {
      const auto from = p.dots.begin() + static_cast<std::ptrdiff_t>((inked.firstRow + y) * p.width);
      std::copy(from, from + static_cast<std::ptrdiff_t>(cut.width),
                cut.dots.begin() + static_cast<std::ptrdiff_t>(y * cut.width));
    }
    p = std::move(cut);
  }
  result.ok = true;
  result.columnUnits = unit.unitH / 2;
  result.rowUnits = unit.unitV / 2;
  return result;
}

} // namespace prnpicture
