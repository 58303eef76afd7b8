#include "prndecode/RasterStreamReplay.h"

#include <algorithm>

namespace prndecode {
namespace {

// Walks the commands as the printer moves: with `measure`, every dot widens result_.extent and no
// plane is filled; else every dot is laid down on its plane.
class Replayer {
public:
  Replayer(const RasterReplaySetup& setup, bool measure)
      : setup_(setup), measure_(measure), head_(setup.startRow), unitH_(setup.fallbackUnitH) {
    if (measure) return;
    result_.planes.resize(setup.planeCount);
    for (RasterPlane& plane : result_.planes) {
      plane.width = setup.planeWidth;
      plane.height = setup.planeHeight;
      plane.dots.assign(setup.planeWidth * setup.planeHeight, 0);
    }
  }

  RasterReplayResult Run(std::span<const RasterCommand> commands) {
    for (const RasterCommand& c : commands) {
      switch (c.kind) {
      case RasterCommandKind::kRasterUnit: unitH_ = c.unitH; break;
      case RasterCommandKind::kVerticalFeed: head_ += c.value; break;
      case RasterCommandKind::kHorizontalPosition: x_ = c.value * setup_.positionUnit; break;
      case RasterCommandKind::kCarriageReturn: x_ = 0; break;
      case RasterCommandKind::kRasterData:
        if (!Place(c)) {
          result_.errorOffset = c.offset;
          return std::move(result_);
        }
        break;
      default: break;
      }
    }
    return std::move(result_);
  }

private:
  bool Fail(RasterStreamError error) {
    result_.error = error;
    return false;
  }

  const InkRoute* RouteOf(const RasterDataBlock& b) const {
    for (const InkRoute& r : setup_.routes) {
      if (r.ink == b.ink && (r.head < 0 || (b.longForm && r.head == b.head))) return &r;
    }
    return nullptr;
  }

  int BitsOf(uint8_t code) const {
    for (const auto& [c, bits] : setup_.dotBits) {
      if (c == code) return (bits == 1 || bits == 2 || bits == 4 || bits == 8) ? bits : 0;
    }
    return 0;
  }

  bool Place(const RasterCommand& c) {
    const RasterDataBlock& b = c.block;
    const InkRoute* route = RouteOf(b);
    if (route == nullptr || route->plane >= setup_.planeCount) return Fail(RasterStreamError::kUnknownInk);
    const int bits = BitsOf(b.bits);
    if (bits == 0) return Fail(RasterStreamError::kBadBitsCode);
    if (unitH_ == 0) return Fail(RasterStreamError::kNoRasterUnit);
    if (b.lines.size() < size_t{b.bytesPerLine} * b.lineCount) return Fail(RasterStreamError::kPackBitsSize);
    result_.plane = route->plane;
    const int64_t unit = setup_.columnUnit == 0 ? 1 : setup_.columnUnit;
    const int dotsPerByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (size_t k = 0; k < b.lineCount; ++k) {
      const int64_t row = head_ + route->rowOffset + static_cast<int64_t>(k) * route->pitch;
      const uint8_t* line = b.lines.data() + k * b.bytesPerLine;
      for (size_t byte = 0; byte < b.bytesPerLine; ++byte) {
        if (line[byte] == 0) continue;
        for (int d = 0; d < dotsPerByte; ++d) {
          const uint8_t value = static_cast<uint8_t>(line[byte] >> (8 - bits * (d + 1)) & mask);
          if (value == 0) continue;
          const int64_t units = x_ + static_cast<int64_t>(byte * dotsPerByte + d) * unitH_;
          result_.row = row;
          result_.column = units / unit;
          if (units % unit != 0) return Fail(RasterStreamError::kDotOffGrid);
          if (measure_) {
            Widen(row, result_.column);
          } else if (!Put(result_.planes[route->plane], row, result_.column, value)) {
            return false;
          }
        }
      }
    }
    return true;
  }

  bool Put(RasterPlane& plane, int64_t row, int64_t column, uint8_t value) {
    if (row < 0 || static_cast<uint64_t>(row) >= plane.height || static_cast<uint64_t>(column) >= plane.width)
      return Fail(RasterStreamError::kDotOutsidePlane);
    uint8_t& cell = plane.dots[static_cast<size_t>(row) * plane.width + static_cast<size_t>(column)];
    if (cell != 0 && !setup_.addOverprints) return Fail(RasterStreamError::kDotPrintedTwice);
    cell = static_cast<uint8_t>(std::min(255, cell + value));
    return true;
  }

  void Widen(int64_t row, int64_t column) {
    RasterExtent& e = result_.extent;
    if (!e.inked) {
      e = {true, row, row, column, column};
      return;
    }
    e.firstRow = std::min(e.firstRow, row);
    e.lastRow = std::max(e.lastRow, row);
    e.firstColumn = std::min(e.firstColumn, column);
    e.lastColumn = std::max(e.lastColumn, column);
  }

  const RasterReplaySetup& setup_;
  const bool measure_;
  RasterReplayResult result_;
  int64_t head_;
  int64_t x_ = 0;
  uint8_t unitH_;
};

} // namespace

RasterReplayResult ReplayRasterStream(std::span<const RasterCommand> commands, const RasterReplaySetup& setup) {
  return Replayer(setup, false).Run(commands);
}

RasterReplayResult MeasureRasterStream(std::span<const RasterCommand> commands, const RasterReplaySetup& setup) {
  return Replayer(setup, true).Run(commands);
}

} // namespace prndecode
