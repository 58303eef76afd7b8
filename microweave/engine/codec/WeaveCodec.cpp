#include "WeaveCodec.h"

#include "EngineMemory.h"
#include "ModuleDispatch.h"
#include "PackBits.h"
#include "WeaveCodes.h"
#include "common/BlockCodec.h"

namespace weave {
namespace {

struct CodecContext {
  EngineRecord* engine;
  blockcodec::BlockDecoderState* work; // made at the first block decode, kept until Destroy
};

uint32_t Create(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr) return codeccode::kCreateNoSlot;
  if (engine->system == nullptr || engine->system->memory.malloc == nullptr) return codeccode::kCreateNoMemory;
  auto* context = NewZeroed<CodecContext>(*engine->system);
  if (context == nullptr) return codeccode::kContextMemory;
  context->engine = engine;
  engine->slots->codec = context;
  return kOk;
}

uint32_t Destroy(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr) return codeccode::kDestroyNoSlot;
  auto* context = static_cast<CodecContext*>(engine->slots->codec);
  if (context == nullptr) return kOk;
  FreeBlock(*engine->system, context->work);
  engine->system->memory.free(context);
  engine->slots->codec = nullptr;
  return kOk;
}

uint32_t Encode(EngineRecord* engine, void* in, void* out) {
  if (engine->slots == nullptr) return codeccode::kEncodeNoSlot;
  const auto* request = static_cast<const EncodeRequest*>(in);
  if (request == nullptr) return codeccode::kEncodeNoRequest;
  auto* written = static_cast<uint32_t*>(out);
  if (written == nullptr) return codeccode::kEncodeNoOut;
  if (engine->slots->codec == nullptr) return codeccode::kEncodeNoContext;
  if (request->method > kEncodePackBits) return codeccode::kEncodeMethod;
  const int32_t run = request->runParameter != nullptr ? *request->runParameter : 0;
  if (request->method == kEncodeCopy || run == 0) {
    if (request->inputSize > 0) engine->system->memory.memcpy(request->output, request->input, request->inputSize);
    *written = request->inputSize;
    return kOk;
  }
  *written = static_cast<uint32_t>(PackBitsEncode(request->input, request->inputSize, run, request->output));
  return kOk;
}

uint32_t Decode(EngineRecord* engine, void* in, void* out) {
  if (engine->slots == nullptr) return codeccode::kDecodeNoSlot;
  const auto* request = static_cast<const DecodeRequest*>(in);
  if (request == nullptr) return codeccode::kDecodeNoRequest;
  auto* written = static_cast<uint32_t*>(out);
  if (written == nullptr) return codeccode::kDecodeNoOut;
  auto* context = static_cast<CodecContext*>(engine->slots->codec);
  if (context == nullptr) return codeccode::kDecodeNoContext;
  if (request->method != kDecodeCopy && request->method != kDecodeBlockCodec) return codeccode::kDecodeMethod;
  *written = 0;
  if (request->method == kDecodeCopy) {
    if (request->inputSize > 0) engine->system->memory.memcpy(request->output, request->input, request->inputSize);
    *written = request->inputSize;
    return kOk;
  }
  if (request->inputSize == 0) return kOk;
  if (request->outputSize == 0) return codeccode::kNoOutputSize;
  if (context->work == nullptr) {
    context->work = NewZeroed<blockcodec::BlockDecoderState>(*engine->system);
    if (context->work == nullptr) return codeccode::kWorkMemory;
  }
  size_t produced = 0;
  blockcodec::StreamStatus status = blockcodec::DecodeStream(*context->work, request->input, request->inputSize,
                                                             request->output, request->outputSize, produced);
  *written = static_cast<uint32_t>(produced);
  return CodecStatusCode(status);
}

constexpr ModuleTables<2> kCodecTables = {
    {Create, nullptr, nullptr, nullptr, nullptr, Destroy, Destroy},
    {Encode, Decode},
};

} // namespace

uint32_t CodecStatusCode(blockcodec::StreamStatus status) {
  switch (status) {
    case blockcodec::StreamStatus::kOk: return kOk;
    case blockcodec::StreamStatus::kEndSymbol: return codeccode::kEndSymbol;
    case blockcodec::StreamStatus::kOutputOverrun: return codeccode::kOutputOverrun;
    case blockcodec::StreamStatus::kNothingProduced: return codeccode::kNothingProduced;
    case blockcodec::StreamStatus::kBadTree: return codeccode::kBadNode;
    case blockcodec::StreamStatus::kBadChild: return codeccode::kBadChild;
  }
  return codeccode::kBadNode;
}

uint32_t WeaveCodecEntry(uint32_t call, EngineRecord* engine, void* in, void* out) {
  return Dispatch(kModuleCodec, kCodecTables, call, engine, in, out);
}

} // namespace weave
