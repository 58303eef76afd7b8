#pragma once
// Engine module 3: the raster command writer. Formats the page setup, feeds, positions, raster
// blocks and carriage returns and hands each command to the caller's SendValue (kind 1013); the
// bytes are the printer's wire format. It keeps no memory of what it sent.
#include <cstdint>

#include "EngineRecord.h"
#include "PassRaster.h"

namespace weave {

enum CommandWriterCall : uint32_t {
  kWriterPageSetup = kInternalCall | 0,
  kWriterFeed = kInternalCall | 4,
  kWriterRasterBlock = kInternalCall | 7,
  kWriterCarriageReturn = kInternalCall | 8,
  kWriterFeedWithMark = kInternalCall | 14,
};

// No-output mask bits (job value 1038).
enum NoOutputBit : uint32_t {
  kNoFeed = 0x1,
  kNoDotSize = 0x2,
  kNoEscM = 0x4,
  kNoRasterUnit = 0x8,
};

struct PageSetupParams {
  int32_t x_resolution;
  int32_t y_resolution;
  uint8_t dot_size;
};

uint32_t CommandWriterEntry(uint32_t call, EngineRecord* engine, void* in, void* out);

} // namespace weave
