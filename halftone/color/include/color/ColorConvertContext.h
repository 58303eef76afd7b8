#pragma once
// One conversion as the halftone module interface drives it: the converter, the calibration whose
// ink limiter and derived inks the ink-limit route applies, the ink code pairs and the samples
// of the record pass that the replay pass hands back channel by channel. Results are module codes.
#include <cstdint>
#include <vector>

#include "TrovErrors.h"
#include "color/ColorConverter.h"

namespace tone {
class ToneLutBuilder;
class InkLimitTable;
} // namespace tone

namespace color {

inline constexpr int32_t kMaxSampledChannels = 16;

struct InkCodePair {
  int32_t inkCode = 0;
  uint8_t colourCode = 0;
};

struct SampleRecord {
  int32_t value[kMaxSampledChannels] = {};
};

} // namespace color

namespace halftone {

struct ColorConvertContext {
  color::ColorConverter* converter = nullptr;
  color::ChannelValueCallback valueCallback = nullptr;
  int32_t inkCount = 0;
  tone::ToneLutBuilder* calibration = nullptr;
  tone::InkLimitTable* limiter = nullptr;
  std::vector<color::InkCodePair> pairs;
  int32_t pairCount = 0;
  int32_t recording = 0;
  int32_t sampleCount = 0;
  std::vector<int32_t> cursors;
  std::vector<color::SampleRecord> samples;
};

} // namespace halftone

namespace color {

using Context = halftone::ColorConvertContext;

inline constexpr int32_t kParamReplacementLut = 0;
inline constexpr int32_t kParamOptionTable = 1;
inline constexpr int32_t kParamInkCount = 2;
inline constexpr int32_t kParamCalibration = 3;

TrovResult SetConverterParam(Context* ctx, int32_t type, int32_t length, const void* data);
TrovResult SetInkCodePairs(Context* ctx, int32_t count, const int32_t* inkCodes, const uint8_t* colourCodes);
TrovResult GetConvertedData(Context* ctx, uint32_t* size, void* buffer);
int32_t ConverterValueCallback(uint8_t colourCode, uint8_t channelCount, const uint8_t* channelCodes,
                               int32_t* nodeValues, int32_t* value, void* userData);
int32_t LookupConverterValue(Context* ctx, uint8_t colourCode, uint8_t channelCount, const uint8_t* channelCodes,
                             const int32_t* nodeValues, int32_t* value);
TrovResult RunConverterRecordPass(Context* ctx, uint32_t* size);
TrovResult RunConverterReplayPass(Context* ctx);
TrovResult RefreshConverterData(Context* ctx);
// Limits one node's values (low byte of each) to the limiter's total; only listed channels are
// written when the node is reduced.
TrovResult ReduceInkValues(tone::InkLimitTable* limiter, int32_t count, const int32_t* src, int32_t* dst);

} // namespace color
