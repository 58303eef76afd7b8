#pragma once
// Engine module 8: owns the weave resource of a job. Load parses the blob once into item
// records; GetItem answers them by kind; BuildDefaults makes a minimal set instead.
#include <cstdint>

#include "EngineRecord.h"
#include "ItemArena.h"
#include "WeaveItems.h"

namespace weave {

enum ResourceCall : uint32_t {
  kResourceLoad = kInternalCall | 0,
  kResourceGetItem = kInternalCall | 1,
  kResourceBuildDefaults = kInternalCall | 2,
};

// The decode size hint of item 19 presizes the shared decode buffer only up to this.
inline constexpr uint32_t kMaxDecodeHint = 16u << 20;

// `size` is the blob's length; the blob need stay valid only during Load.
struct LoadRequest {
  const uint8_t* blob;
  const uint8_t* id;
  uint32_t size;
};

struct ItemKey {
  int32_t kind;
  int32_t key1;
  int32_t key2;
};

// The ink map the defaults build one entry per code from (the job API's command ink table).
struct CommandInkTable {
  uint32_t count;
  uint8_t* mappedCodes;
  uint8_t* channelCodes;
};

struct DefaultsRecord {
  uint8_t hasBitLength;
  uint8_t hasForm;
  uint8_t hasNozzleCount;
  uint8_t hasPosition;
  uint8_t hasPositionStep;
  uint8_t bitLength;
  uint8_t form;
  int32_t nozzleCount;
  int32_t position;
  int32_t positionStep;
  const CommandInkTable* inkMap;
};

struct BlockHeader {
  int32_t selector_a;
  int32_t selector_b;
  int32_t selector_c;
  uint32_t codec;
  uint32_t unpacked_size;
  uint32_t stored_size;
};

struct ResourceContext {
  EngineRecord* engine;
  uint16_t major_version;
  uint16_t minor_version;
  uint8_t header_byte;
  uint32_t declared_size;
  uint8_t signature[3];
  uint8_t header_bytes[2];
  uint16_t header_word;
  void* items[kItemKindCount];
  ItemArena arenas[kItemKindCount]; // kind 18's payloads live in arenas[18]
  uint16_t maskDataFloor;
  uint16_t maskDataCapacity;
  uint16_t maskDataCount;
  MaskDataEntry* maskData;
  uint32_t decodeFloor;
  uint32_t decodeCapacity;
  uint8_t* decodeBuffer;
  BlockHeader block;
};

uint32_t WeaveResourceEntry(uint32_t call, EngineRecord* engine, void* in, void* out);

// GetItem through the dispatcher; null when the item is absent or the call fails.
const void* FindItem(EngineRecord* engine, int32_t kind, int32_t key1 = 0, int32_t key2 = 0);

template <typename T>
const T* FindItemAs(EngineRecord* engine, int32_t kind) {
  return static_cast<const T*>(FindItem(engine, kind));
}

} // namespace weave
