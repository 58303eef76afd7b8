#pragma once
// A colour converter for tests: its calls table records what each conversion was given, and it
// "converts" a block into 'C', 'V' followed by the raw bytes. One recording per process; tests
// Reset it first. Not thread-safe.
#include <cstdint>
#include <vector>

#include "ColorConverterCalls.h"

namespace testkit {

struct ConversionRecord {
  std::vector<uint8_t> raw;
  bool pairsSet = false;
  std::vector<int32_t> pairInks;
  std::vector<uint8_t> pairColours;
  int32_t inkCount = -1;
  const void* toneBuilder = nullptr;
  std::vector<uint8_t> calibration; // empty: none given
};

struct RecordingConverterLog {
  std::vector<ConversionRecord> conversions;
  int32_t contextsAlive = 0;
  int32_t failCreateConverterWith = 0; // non-zero: createConverter answers it
  bool failContext = false;
};

RecordingConverterLog& RecordingLog();
void ResetRecordingConverter();
const halftone::ColorConverterCalls* RecordingConverterCalls();
// The converted form of a raw block.
std::vector<uint8_t> ConvertedForm(const std::vector<uint8_t>& raw);

} // namespace testkit
