#pragma once
// Cuts the halftoned high-resolution band into kx x ky pass images of 16 lines, so that each can
// be woven and sent on its own. Bands arrive in any height: lines short of a block of 16 x ky are
// held until a later band or the page-end flush completes it, and a band is taken in as many calls
// as it has blocks (the caller advances by the lines used). One splitter per stage, on the band
// call's thread; the conversion forks and joins its workers inside the call.
#include <cstdint>
#include <vector>

#include "PassFormatter.h"

namespace pipeline {

struct PassRect {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// One call's input: line i of ink j lies at data + i x lineBytes + j x inkStride.
struct PassBand {
  int32_t passCount = 0;
  int32_t inks = 0;
  int32_t xres = 0, yres = 0, bits = 0;
  const uint8_t* data = nullptr;
  PassRect rect;           // band lines of the page; no lines = a flush without data
  int32_t lineBytes = 0;
  int64_t inkStride = 0;
  int32_t threads = 1;
  bool flush = false;
};

// What a call produced: passCount pass images with 16 lines of outLineBytes per ink (nothing
// ready: all zero), and the band lines it took.
struct PassOutput {
  std::vector<uint8_t*> passes;
  PassRect rect;
  int32_t outLineBytes = 0;
  int32_t outInkBytes = 0;
  int32_t linesUsed = 0;
  bool Ready() const { return rect.y1 > rect.y0; }
};

class PassSplitter {
public:
  // Page start: a converter for the depth (null: TROV_ERR_MEMORY for the page), tables built by
  // the caller through BuildTables.
  PassConverter* SetBitDepth(int32_t bits);
  // 0, TROV_ERR_PARAM (format), TROV_ERR_MEMORY (buffers), TROV_ERR_INTERNAL (set-up, conversion).
  uint32_t Process(const PassBand& band, PassOutput* out);
  // Page start and job end: forgets the format and the pass buffer.
  void Reset();

  int32_t HeldLines() const { return held_; }
  const PassFormat& Format() const { return format_; }
  const PassFormatter& Formatter() const { return formatter_; }

private:
  uint32_t SetUp(const PassBand& band, int32_t lines);
  void Hold(const PassBand& band, int32_t from, int32_t count, int32_t at);

  PassFormatter formatter_;
  std::vector<uint8_t> accumulation_;
  std::vector<uint8_t> passBuffer_;
  int32_t held_ = 0;
  PassFormat format_;          // kx 0: not yet set for this page
  int32_t nextLine_ = 0;
  int32_t outLineBytes_ = 0;
  int32_t blockLines_ = 0;
  int32_t lineBytes_ = 0;      // the geometry the page started with
  int32_t inks_ = 0;
  int32_t pixels_ = 0;
  int32_t state_ = 0;          // 0 before the first page start, 1 formatter free, 2 set up
};

} // namespace pipeline
