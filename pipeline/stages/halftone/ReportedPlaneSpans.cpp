/*
 * Finds the range of set bytes in each reported line of each plane, so that later steps can OR or
 * zero those ranges alone. Start sizes the conversion table, Add appends a conversion's planes and
 * spans, and Scan and ScanConversion wrap the two for many outputs or one. The three vectors form
 * a chain: a conversion points at its first plane, and a plane at its first span. Of follows that
 * chain for OrSpans, while Clear walks the planes directly. Offsets are kept instead of pointers,
 * so the output records used later must describe the same buffers.
 */
#include "ReportedPlaneSpans.h"

#include <algorithm>
#include <cstring>

namespace pipeline {

namespace {

constexpr int64_t kBlock = 64;
// Blank lines are walked four blocks at a time: one test a run instead of one a block.
constexpr int64_t kRun = 4 * kBlock;

// Four 16-byte loads OR-ed in registers (a loop over words goes through the stack).
typedef uint64_t Lanes __attribute__((vector_size(16)));

// Copying through memcpy lets p have any alignment.
Lanes LanesOf(const uint8_t* p) {
  Lanes lanes;
  std::memcpy(&lanes, p, sizeof lanes);
  return lanes;
}

Lanes BlockBits(const uint8_t* p) { return (LanesOf(p) | LanesOf(p + 16)) | (LanesOf(p + 32) | LanesOf(p + 48)); }

bool IsBlank(Lanes any) { return (any[0] | any[1]) == 0; }

bool BlockIsBlank(const uint8_t* p) { return IsBlank(BlockBits(p)); }

bool RunIsBlank(const uint8_t* p) {
  return IsBlank((BlockBits(p) | BlockBits(p + kBlock)) | (BlockBits(p + 2 * kBlock) | BlockBits(p + 3 * kBlock)));
}

// The set bytes of a line lie in the span: the whole blank blocks at either end, and a blank
// tail shorter than a block, are left out.
ByteSpan SetSpan(const uint8_t* line, int64_t bytes) {
  const auto blank = [](uint8_t b) { return b == 0; };
  // Only whole blocks are tested with vectors. For a 200-byte line whole is 192; with just byte 70
  // set, the front walk stops at 64, the 8-byte tail is blank, and the back walk stops at 128,
  // giving [64, 128).
  const int64_t whole = bytes - bytes % kBlock;
  int64_t from = 0;
  while (from + kRun <= whole && RunIsBlank(line + from)) from += kRun;
  while (from < whole && BlockIsBlank(line + from)) from += kBlock;
  int64_t to = bytes;
  // Every whole block is blank, so only the tail can hold set bytes and it is trimmed byte by byte
  // at its end. In a 200-byte line with byte 195 set the span is [192, 196); a blank line gives
  // the empty span {0, 0}.
  if (from == whole) {
    while (to > from && line[to - 1] == 0) --to;
    return to > from ? ByteSpan{from, to} : ByteSpan{};
  }
  // The block at `from` is set, so the walks back stop at it.
  if (std::all_of(line + whole, line + bytes, blank)) {
    // The run test keeps at least the block at `from` out of each run, so it cannot step past it.
    to = whole;
    while (to - kRun >= from + kBlock && RunIsBlank(line + to - kRun)) to -= kRun;
    while (BlockIsBlank(line + to - kBlock)) to -= kBlock;
  }
  return ByteSpan{from, to};
}

struct PlaneGeometry {
  int64_t lineBytes = 0;
  int64_t headBlock = 0;
};

PlaneGeometry Geometry(const HTIF_DO_OUTPUT& out) {
  // Divides by inkNum, so it may be used only on outputs that passed Reports; Clear meets this
  // because only such outputs get planes.
  return {out.outputLineSize / out.inkNum, static_cast<int64_t>(out.bufferHeight) * out.outputLineSize};
}

bool Reports(const HTIF_DO_OUTPUT& out) {
  // The last test keeps a plane's line at one byte or more after the division by inkNum.
  return out.outputData != nullptr && out.inkNum > 0 && out.outputLineNum > 0 && out.outputLineSize >= out.inkNum;
}

} // namespace

bool ReportedPlaneSpans::Scan(const std::vector<HTIF_DO_OUTPUT>& outputs, const std::vector<ConvBuffer>& buffers) {
  Start(outputs.size());
  for (size_t c = 0; c < outputs.size(); ++c) {
    if (!Reports(outputs[c])) continue;
    if (c >= buffers.size()) return false;
    const std::span<const uint8_t> buffer(buffers[c].data.get(),
                                          static_cast<size_t>(std::max<int64_t>(buffers[c].size, 0)));
    if (!Add(c, outputs[c], buffer)) return false;
  }
  return true;
}

void ReportedPlaneSpans::Start(size_t conversions) {
  planes_.clear();
  spans_.clear();
  // A fresh entry has no heads and no inks, so Of returns nothing for a conversion that is never
  // added.
  conversions_.assign(conversions, Conversion{});
}

bool ReportedPlaneSpans::Add(size_t c, const HTIF_DO_OUTPUT& out, std::span<const uint8_t> buffer) {
  // An output without lines is no failure; it just leaves its entry empty.
  if (!Reports(out)) return true;
  if (c >= conversions_.size()) {
    Start(0);
    return false;
  }
  // The plane index is taken before the planes are pushed. The loops below must keep their
  // head-then-ink order, because Of computes positions from it.
  conversions_[c] = {planes_.size(), std::max(out.outputHeadNum, 1), std::min(out.inkNum, kHtifMaxInks)};
  const uint8_t* begin = buffer.data();
  const uint8_t* end = begin + buffer.size();
  const PlaneGeometry g = Geometry(out);
  const int64_t planeBytes = g.lineBytes * out.outputLineNum;
  for (int32_t h = 0; h < std::max(out.outputHeadNum, 1); ++h)
    for (int32_t k = 0; k < std::min(out.inkNum, kHtifMaxInks); ++k) {
      const uint8_t* plane = out.outputData + h * g.headBlock + static_cast<int64_t>(k) * out.inkOffset;
      // The length is compared with the bytes left after `plane`, so no address past the buffer
      // has to be formed.
      if (plane < begin || plane > end || planeBytes > end - plane) {
        // Drops the spans of conversions added earlier too, so a caller never works with a partial
        // set.
        Start(0);
        return false;
      }
      planes_.push_back({c, h, k, spans_.size(), static_cast<size_t>(out.outputLineNum)});
      for (int32_t i = 0; i < out.outputLineNum; ++i) {
        ByteSpan span = SetSpan(plane + i * g.lineBytes, g.lineBytes);
        if (span.to > span.from) {
          span.from += i * g.lineBytes;
          span.to += i * g.lineBytes;
        }
        spans_.push_back(span);
      }
    }
  return true;
}

std::span<const ByteSpan> ReportedPlaneSpans::Of(size_t conversion, int32_t head, int32_t ink) const {
  if (conversion >= conversions_.size()) return {};
  const Conversion& c = conversions_[conversion];
  if (head < 0 || head >= c.heads || ink < 0 || ink >= c.inks) return {};
  // With 4 inks, head 1 and ink 2 lie 1 x 4 + 2 = 6 planes after the conversion's first.
  const size_t index = c.firstPlane + static_cast<size_t>(head) * static_cast<size_t>(c.inks) + static_cast<size_t>(ink);
  const Plane& p = planes_[index];
  return std::span<const ByteSpan>(spans_).subspan(p.first, p.count);
}

void ReportedPlaneSpans::Clear(const std::vector<HTIF_DO_OUTPUT>& outputs) const {
  for (const Plane& p : planes_) {
    const HTIF_DO_OUTPUT& out = outputs[p.conversion];
    uint8_t* plane = out.outputData + p.head * Geometry(out).headBlock + static_cast<int64_t>(p.ink) * out.inkOffset;
    for (size_t s = p.first; s < p.first + p.count; ++s)
      if (spans_[s].to > spans_[s].from)
        std::memset(plane + spans_[s].from, 0, static_cast<size_t>(spans_[s].to - spans_[s].from));
  }
}

void ReportedPlaneSpans::OrSpans(size_t conversion, int32_t ink, int32_t heads, uint8_t* to, int64_t toHeadBlock,
                                 const uint8_t* from, int64_t fromHeadBlock, int64_t planeBytes) const {
  for (int32_t h = 0; h < heads; ++h)
    for (const ByteSpan& set : Of(conversion, h, ink)) {
      // Cuts off what reaches past the plane: [364, 400) with planeBytes 380 ORs 16 bytes, and a
      // span wholly beyond it is skipped.
      const int64_t a = std::max<int64_t>(set.from, 0), b = std::min(set.to, planeBytes);
      if (a < b) HalftoneStage::OrLines(to + h * toHeadBlock, a, 0, from + h * fromHeadBlock, a, 0, b - a, 1);
    }
}

bool ReportedPlaneSpans::ScanConversion(size_t c, const HTIF_DO_OUTPUT& out, const uint8_t* begin, int64_t bytes) {
  // Sizing the table to c + 1 makes index c valid; the entries below it stay empty.
  Start(c + 1);
  return Add(c, out, std::span<const uint8_t>(begin, static_cast<size_t>(std::max<int64_t>(bytes, 0))));
}

} // namespace pipeline
