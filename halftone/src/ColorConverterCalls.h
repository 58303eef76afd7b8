#pragma once
// The colour converter as the conversion data sees it: one table of the converter's C calls.
// The converter itself belongs to the colour-conversion code, which fills the table (its profile
// route still fails). Tests hand a recording
// converter of their own to the resource manager.
#include <cstdint>

#include "TrovErrors.h"

namespace halftone {

struct ColorConvertContext; // the converter's own; opaque here

struct ColorConverterCalls {
  TrovResult (*createContext)(ColorConvertContext** out);
  void (*destroyContext)(ColorConvertContext* ctx); // also frees the context's lists
  // Loads the converter from a raw resource block; the code is the converter's own.
  int32_t (*createConverter)(ColorConvertContext* ctx, int32_t size, const void* block);
  int32_t (*destroyConverter)(ColorConvertContext* ctx);
  TrovResult (*setInkCodePairs)(ColorConvertContext* ctx, int32_t count, const int32_t* inkCodes,
                                const uint8_t* colourCodes);
  TrovResult (*setInkCount)(ColorConvertContext* ctx, int32_t count);
  TrovResult (*setConverterParam)(ColorConvertContext* ctx, int32_t type, int32_t length, const void* data);
  TrovResult (*getConvertedData)(ColorConvertContext* ctx, uint32_t* size, void* buffer);
  TrovResult (*mapConverterError)(int32_t code);
};

// Converter parameter types.
inline constexpr int32_t kConverterParamCalibration = 1;
inline constexpr int32_t kConverterParamToneBuilder = 3;

// The module's converter, filled in by the colour-conversion code.
extern const ColorConverterCalls kColorConverterCalls;

inline bool HasConverter(const ColorConverterCalls* calls) { return calls != nullptr && calls->createContext != nullptr; }

} // namespace halftone
