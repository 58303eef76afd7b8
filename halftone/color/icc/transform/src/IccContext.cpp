// A context: the transform's sampled stage compiled into one engine for a line format.
#include <cstdlib>

#include "icc/transform/IccTransformApi.h"

namespace icc {
namespace {

int32_t InterpForLevel(const IccTransform& t, const SampledClut& clut) {
  const bool fewOutputs = clut.outputs == 1 || clut.outputs == 3 || clut.outputs == 4;
  const bool tetrahedral = t.inputSpace == kIccSpaceRgb && fewOutputs;
  switch (t.samplingLevel) {
  case 1: return tetrahedral ? kInterpTetrahedral : kInterpMultilinear;
  case 2: case 4:
    return (t.options.flags & kIccOptNoGrayCorrection) && tetrahedral ? kInterpTetrahedral : kInterpMultilinear;
  default: return kInterpMultilinear;
  }
}

// Formats against the spaces, then channel counts, then the line geometry: a line's last pixel
// must end within its stride, so a padded layout cannot read or write past the buffer.
int32_t CheckFormats(const IccTransform& t, const IccLineFormat& f) {
  if (IccCheckFormatSpace(f.inputFormat, t.inputSpace) != 0) return kIccFormatMismatch;
  if (IccCheckFormatSpace(f.outputFormat, t.outputSpace) != 0) return kIccFormatMismatch;
  if (f.inputChannels < IccMinChannelsOfSpace(t.inputSpace) || f.inputChannels > 16) return kIccLineFormat;
  if (f.outputChannels < IccMinChannelsOfSpace(t.outputSpace) || f.outputChannels > 16) return kIccLineFormat;
  if (f.width <= 0 || f.lines <= 0 || double(f.width) * double(f.lines) > 9e10) return kIccLineFormat;
  IccFormatInfo in{}, out{};
  IccDescribeFormat(f.inputFormat, &in);
  IccDescribeFormat(f.outputFormat, &out);
  const auto fits = [&](const IccFormatInfo& info, int32_t channels, int32_t stride) {
    const int64_t sampleBytes = info.bits > 8 ? 2 : 1;
    const int64_t layoutSamples = IccChannelsOfLayout(info.layout);
    const int64_t lastSample = int64_t(f.width - 1) * channels + (layoutSamples > channels ? layoutSamples : channels);
    return stride > 0 && lastSample * sampleBytes <= stride;
  };
  if (!fits(in, f.inputChannels, f.inputStride) || !fits(out, f.outputChannels, f.outputStride)) return kIccLineFormat;
  return kIccOk;
}

} // namespace

int32_t IccCreateContext(IccTransform* transform, const IccLineFormat* format, int32_t flags, IccContext** out) {
  if (!out) return kIccBadArgument;
  *out = nullptr;
  if (!transform || !format || !transform->stage) return kIccNullObject;
  if (flags & ~kIccContextAllowed) return kIccBadArgument;
  if (transform->stage->kind != kIccStageSampled) return kIccNotSupported;
  if (const int32_t r = CheckFormats(*transform, *format); r != 0) return r;
  const SampledClut& clut = transform->stage->clut;
  IccFormatInfo in{}, outInfo{};
  IccDescribeFormat(format->inputFormat, &in);
  IccDescribeFormat(format->outputFormat, &outInfo);

  EngineSetup setup{};
  setup.mode = kEngineModeClut;
  setup.markValue = -1;
  setup.labEncoding = transform->majorVersion;
  setup.clutClass = 2;
  setup.interp = InterpForLevel(*transform, clut);
  setup.inChannels = clut.inputs;
  setup.gridSize = clut.gridSizes;
  setup.positionBits = 16;
  setup.outChannels = clut.outputs;
  setup.nodePositions = clut.nodePositions;
  setup.clutSamples = clut.values;
  LineLayout layout{format->width, format->lines,
                    {in.bits, format->inputStride, in.layout, format->inputChannels, in.sampleKind},
                    {outInfo.bits, format->outputStride, outInfo.layout, format->outputChannels, outInfo.sampleKind}};
  uint32_t engineFlags = uint32_t(flags) & 0x3u;
  if (transform->options.flags & kIccOptEngineParams) {
    engineFlags |= kEngineInkLimit;
    for (int i = 0; i < 5; ++i) setup.inkLimit[i] = transform->options.engineParams[i];
  }
  auto* context = static_cast<IccContext*>(std::calloc(1, sizeof(IccContext)));
  if (!context) return kIccNoMemory;
  const int32_t r = CreateTransformEngine(setup, &layout, engineFlags, &context->engine);
  if (r != 0) {
    std::free(context);
    return IccMapApiError(r);
  }
  context->transform = transform;
  context->format = *format;
  *out = context;
  return kIccOk;
}

int32_t IccTransformLines(IccContext* context, int32_t lines, const void* input, void* output) {
  if (!context || !context->engine) return kIccNullObject;
  if (!input || !output || lines <= 0 || lines > context->format.lines) return kIccBadArgument;
  const auto* in = static_cast<const uint8_t*>(input);
  auto* out = static_cast<uint8_t*>(output);
  const IccLineFormat& f = context->format;
  const bool forward = f.inputChannels >= f.outputChannels;
  for (int32_t k = 0; k < lines; ++k) {
    const int32_t line = forward ? k : lines - 1 - k;
    const int32_t r = TransformLine(context->engine, 1, in + int64_t(line) * f.inputStride,
                                    out + int64_t(line) * f.outputStride);
    if (r != 0) return IccMapApiError(r);
  }
  return kIccOk;
}

int32_t IccDeleteContext(IccContext* context) {
  if (!context) return kIccNullObject;
  FreeTransformEngine(context->engine);
  std::free(context);
  return kIccOk;
}

} // namespace icc
