#pragma once
// Engine module 10: packs pass data with PackBits and unpacks compressed resource blocks with
// the shared block codec.
#include <cstdint>

#include "EngineRecord.h"
#include "common/BlockCodec.h"

namespace weave {

enum CodecCall : uint32_t {
  kCodecEncode = kInternalCall | 0,
  kCodecDecode = kInternalCall | 1,
};

enum EncodeMethod : uint8_t { kEncodeCopy = 0, kEncodePackBits = 1 };
enum DecodeMethod : uint8_t { kDecodeCopy = 0, kDecodeBlockCodec = 2 };

// The run parameter's magnitude (at most 128) is the shortest run written as a repeat packet;
// its sign chooses how a literal packet starts; 0 copies.
struct EncodeRequest {
  uint8_t method;
  const int32_t* runParameter;
  uint32_t inputSize;
  const uint8_t* input;
  uint8_t* output;
};

struct DecodeRequest {
  uint8_t method;
  uint64_t reserved;
  uint32_t inputSize;
  const uint8_t* input;
  uint32_t outputSize; // the exact unpacked size
  uint8_t* output;
};

// The module's code for how a block decode ended (0 when it produced the whole output).
uint32_t CodecStatusCode(blockcodec::StreamStatus status);

// Out: u32 bytes written.
uint32_t WeaveCodecEntry(uint32_t call, EngineRecord* engine, void* in, void* out);

} // namespace weave
