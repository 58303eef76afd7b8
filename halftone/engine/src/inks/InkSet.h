#pragma once
// The inks of an output type: primary order (ink list), plane order, levels, output colour order
// and attributes, built from the built-in ink-set tables.
#include <cstdint>

#include "EnginePool.h"

namespace halftone {

struct EngineCallbackSet;

inline constexpr int kMaxInks = 32;

struct InkCodeList {
  int32_t count;
  int32_t codes[kMaxInks];
};

inline constexpr int32_t kInkSetBuiltIn = 1;
inline constexpr int32_t kInkSetFixed = 2;

struct InkSet {
  const InkCodeList* inkList; // primary order
  int32_t maxLevel[kMaxInks];
  int32_t indexOrder[kMaxInks]; // the dither slot of each ink index, -1 beyond
  int32_t outputOrderCount;
  int32_t outputOrder[kMaxInks];
  int32_t attributeCount;
  int32_t attributes[kMaxInks]; // bit 8 is the ink's attribute bit
  const InkCodeList* planeOrder; // secondary order: the planes of a band
  int32_t sourceKind;            // kInkSetBuiltIn or kInkSetFixed
};

// Null when the id has no ink set for this bit_per_color and replacement value (a code 0 of the
// output colour order is replaced by `replacement`) or the pool is out of memory.
InkSet* GetInkSet(int32_t id, int32_t bitPerColor, int32_t replacement, EnginePool* pool);
int32_t FindInkIndexPrimary(const InkSet* set, int32_t code);
int32_t FindInkIndexSecondary(const InkSet* set, int32_t code);
int32_t GetInkAttributeBit(const InkSet* set, int32_t value);
// Writes the output colour order of ink set `id` as bytes and returns its count; 0 when nothing
// can be written. Uses a pool of its own, destroyed before returning.
int32_t VEX_GetOutputColorOrderRough(int32_t id, uint8_t* out, const EngineCallbackSet* callbacks);

} // namespace halftone
