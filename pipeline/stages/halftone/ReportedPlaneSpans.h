#pragma once
// Where the set bytes of the planes a band's halftone calls reported lie. A conversion prints a
// few columns of the band's width; one scan of its reported lines finds them, so that the split
// reads and the clear writes only those bytes.
//
// dotscreen64 writes a call's output only into the lines it reports, and the buffers start each
// band zero: bytes outside the spans are zero.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "HalftoneStage.h"
#include "HtifInterface.h"

namespace pipeline {

// Bytes [from, to) from the start of a plane.
struct ByteSpan {
  int64_t from = 0;
  int64_t to = 0;
};

class ReportedPlaneSpans {
public:
  // Scans the lines each output reports in its conversion's buffer; false (and no spans) when a
  // plane lies outside that buffer.
  bool Scan(const std::vector<HTIF_DO_OUTPUT>& outputs, const std::vector<ConvBuffer>& buffers);
  // The same a conversion at a time, as each one's calls end (its lines are then still in the
  // cache): Start with the count of conversions, then Add each output with the bytes of its
  // buffer; false (and no spans) as Scan.
  void Start(size_t conversions);
  bool Add(size_t conversion, const HTIF_DO_OUTPUT& out, std::span<const uint8_t> buffer);
  // The same for conversion c's output alone, its planes in [begin, begin + bytes); the spans of
  // any other conversion are dropped.
  bool ScanConversion(size_t c, const HTIF_DO_OUTPUT& out, const uint8_t* begin, int64_t bytes);
  // One span per reported line of conversion c's plane of that head and ink; none when the
  // output reported no such plane.
  std::span<const ByteSpan> Of(size_t conversion, int32_t head, int32_t ink) const;
  // ORs conversion c's ink-k planes of `heads` heads into the planes at `to` over its spans only
  // (outside them the planes are blank, so OR-ing would change nothing); head blocks `toHeadBlock`
  // and `fromHeadBlock` apart, spans clamped to the plane's `planeBytes`.
  void OrSpans(size_t conversion, int32_t ink, int32_t heads, uint8_t* to, int64_t toHeadBlock, const uint8_t* from,
               int64_t fromHeadBlock, int64_t planeBytes) const;
  // Zeroes every span: the buffers are zero again.
  void Clear(const std::vector<HTIF_DO_OUTPUT>& outputs) const;

private:
  struct Plane {
    size_t conversion = 0;
    int32_t head = 0;
    int32_t ink = 0;
    size_t first = 0;
    size_t count = 0;
  };
  // A reporting conversion's planes, head after head, ink after ink.
  struct Conversion {
    size_t firstPlane = 0;
    int32_t heads = 0;
    int32_t inks = 0;
  };
  std::vector<Conversion> conversions_;
  std::vector<Plane> planes_;
  std::vector<ByteSpan> spans_;
};

} // namespace pipeline
