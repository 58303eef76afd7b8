#include "ColorConverterCalls.h"

#include <new>

#include "color/ColorConvertContext.h"

namespace halftone {
namespace {

TrovResult CreateContext(ColorConvertContext** out) {
  if (out == nullptr) return TROV_ERR_PARAM;
  *out = new (std::nothrow) ColorConvertContext;
  return *out != nullptr ? TROV_OK : TROV_ERR_MEMORY;
}

void DestroyContext(ColorConvertContext* ctx) {
  if (ctx == nullptr) return;
  color::DestroyColorConverter(&ctx->converter);
  delete ctx;
}

int32_t CreateConverter(ColorConvertContext* ctx, int32_t size, const void* block) {
  if (ctx == nullptr) return color::CNV_ERR_NULL_ARGUMENT;
  return color::CreateColorConverter(&ctx->converter, size, block, ctx);
}

int32_t DestroyConverter(ColorConvertContext* ctx) {
  return ctx == nullptr ? color::CNV_ERR_NULL_ARGUMENT : color::DestroyColorConverter(&ctx->converter);
}

TrovResult SetInkCount(ColorConvertContext* ctx, int32_t count) {
  return color::SetConverterParam(ctx, color::kParamInkCount, 4, &count);
}

TrovResult MapError(int32_t code) { return static_cast<TrovResult>(color::MapConverterError(code)); }

} // namespace

const ColorConverterCalls kColorConverterCalls{CreateContext,      DestroyContext,          CreateConverter,
                                               DestroyConverter,   color::SetInkCodePairs,  SetInkCount,
                                               color::SetConverterParam, color::GetConvertedData,
                                               MapError};

} // namespace halftone
