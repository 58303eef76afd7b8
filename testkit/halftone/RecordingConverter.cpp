#include "testkit/RecordingConverter.h"

#include <algorithm>

namespace halftone {
struct ColorConvertContext {
  testkit::ConversionRecord record;
};
} // namespace halftone

namespace testkit {
namespace {

using halftone::ColorConvertContext;

TrovResult CreateContext(ColorConvertContext** out) {
  if (RecordingLog().failContext) return TROV_ERR_MEMORY;
  *out = new ColorConvertContext();
  ++RecordingLog().contextsAlive;
  return TROV_OK;
}

void DestroyContext(ColorConvertContext* ctx) {
  if (ctx == nullptr) return;
  --RecordingLog().contextsAlive;
  delete ctx;
}

int32_t CreateConverter(ColorConvertContext* ctx, int32_t size, const void* block) {
  if (RecordingLog().failCreateConverterWith != 0) return RecordingLog().failCreateConverterWith;
  const auto* bytes = static_cast<const uint8_t*>(block);
  ctx->record.raw.assign(bytes, bytes + size);
  return 0;
}

int32_t DestroyConverter(ColorConvertContext*) { return 0; }

TrovResult SetInkCodePairs(ColorConvertContext* ctx, int32_t count, const int32_t* inks, const uint8_t* colours) {
  ctx->record.pairsSet = true;
  ctx->record.pairInks.assign(inks, inks + count);
  ctx->record.pairColours.assign(colours, colours + count);
  return TROV_OK;
}

TrovResult SetInkCount(ColorConvertContext* ctx, int32_t count) {
  ctx->record.inkCount = count;
  return TROV_OK;
}

TrovResult SetConverterParam(ColorConvertContext* ctx, int32_t type, int32_t length, const void* data) {
  if (type == halftone::kConverterParamToneBuilder) ctx->record.toneBuilder = data;
  if (type == halftone::kConverterParamCalibration) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    ctx->record.calibration.assign(bytes, bytes + length);
  }
  return TROV_OK;
}

TrovResult GetConvertedData(ColorConvertContext* ctx, uint32_t* size, void* buffer) {
  const std::vector<uint8_t> converted = ConvertedForm(ctx->record.raw);
  if (buffer == nullptr) {
    *size = static_cast<uint32_t>(converted.size());
    return TROV_OK;
  }
  if (*size < converted.size()) return TROV_ERR_BUFFER_SIZE;
  std::copy(converted.begin(), converted.end(), static_cast<uint8_t*>(buffer));
  *size = static_cast<uint32_t>(converted.size());
  RecordingLog().conversions.push_back(ctx->record);
  return TROV_OK;
}

TrovResult MapConverterError(int32_t code) { return code == 0x10001 ? TROV_ERR_MEMORY : TROV_ERR_INTERNAL; }

const halftone::ColorConverterCalls kCalls{CreateContext,   DestroyContext, CreateConverter,
                                           DestroyConverter, SetInkCodePairs, SetInkCount,
                                           SetConverterParam, GetConvertedData, MapConverterError};

} // namespace

RecordingConverterLog& RecordingLog() {
  static RecordingConverterLog log;
  return log;
}

void ResetRecordingConverter() { RecordingLog() = {}; }

const halftone::ColorConverterCalls* RecordingConverterCalls() { return &kCalls; }

std::vector<uint8_t> ConvertedForm(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> out(raw.size() + 2);
  out[0] = 'C';
  out[1] = 'V';
  std::copy(raw.begin(), raw.end(), out.begin() + 2);
  return out;
}

} // namespace testkit
