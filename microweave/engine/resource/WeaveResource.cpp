#include "WeaveResource.h"

#include "EngineMemory.h"
#include "ItemTable.h"
#include "ModuleDispatch.h"
#include "WeaveCodec.h"
#include "WeaveCodes.h"

namespace weave {
namespace {

constexpr size_t kHeaderSize = 16;
constexpr size_t kBlockHeaderSize = 24;
constexpr uint32_t kHeaderBytesCounted = 7; // the declared size counts these header bytes
constexpr uint8_t kSignature[3] = {0xAC, 0xCF, 0xA2};
// Every code is at least one bit and copies at most 257 bytes, so a stored byte yields at most
// 8 x 257 bytes; the slack covers the zero bits a stream may end on. A block that declares more
// cannot be genuine, and the declared size is what the decode buffer is allocated from.
constexpr uint64_t kMaxBytesPerStoredByte = 8 * 257;
constexpr uint64_t kUnpackedSlack = 4096;


ResourceContext* ContextOf(EngineRecord* engine) {
  return static_cast<ResourceContext*>(engine->slots->resource);
}

uint32_t Create(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr) return rescode::kCreateNoSlot;
  if (engine->system == nullptr || engine->system->memory.malloc == nullptr) return rescode::kCreateNoMemory;
  auto* context = NewZeroed<ResourceContext>(*engine->system);
  if (context == nullptr) return rescode::kContextMemory;
  context->engine = engine;
  engine->slots->resource = context;
  return kOk;
}

void FreeDecodeBuffer(ResourceContext& context) {
  FreeBlock(*context.engine->system, context.decodeBuffer);
  context.decodeBuffer = nullptr;
  context.decodeCapacity = 0;
}

void FreeAllItems(ResourceContext& context) {
  for (const ItemTableRow* row = kItemTable; row->kind != 0; ++row) FreeItem(context, row->kind);
}

uint32_t Destroy(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr) return rescode::kDestroyNoSlot;
  ResourceContext* context = ContextOf(engine);
  if (context == nullptr) return kOk;
  FreeDecodeBuffer(*context);
  FreeAllItems(*context);
  engine->system->memory.free(context);
  engine->slots->resource = nullptr;
  return kOk;
}

// A conditional block applies when the first item-19 entry of the job's unit and paper source
// lists its selector triple.
bool BlockApplies(const ResourceContext& context, const BlockHeader& block) {
  if (block.selector_a < 0) return true;
  const auto* table = static_cast<const BlockSelectionTable*>(context.items[kItemBlockSelection]);
  if (table == nullptr) return false;
  const CommonRecord& common = *context.engine->common;
  for (uint16_t i = 0; i < table->count; ++i) {
    const BlockSelectionEntry& entry = table->entries[i];
    if (static_cast<uint32_t>(entry.unit) != common.unit_no ||
        static_cast<uint32_t>(entry.paper_source) != common.paper_source) {
      continue;
    }
    for (uint16_t t = 0; t < entry.triple_count; ++t) {
      const SelectorTriple& s = entry.triples[t];
      if (s.selector_a == block.selector_a && s.selector_b == block.selector_b &&
          s.selector_c == block.selector_c) {
        return true;
      }
    }
    return false;
  }
  return false;
}

// The item stream of an applying block: in place for codec 0, decoded into the shared buffer
// for codec 1.
uint32_t DecodeBlock(ResourceContext& context, const uint8_t* stored, const uint8_t*& stream) {
  const BlockHeader& block = context.block;
  if (block.codec == 0) {
    if (block.unpacked_size != block.stored_size) return rescode::kPlainSizes;
    stream = stored;
    return kOk;
  }
  if (block.unpacked_size > uint64_t{block.stored_size} * kMaxBytesPerStoredByte + kUnpackedSlack) {
    return rescode::kUnpackedSize;
  }
  const SystemRecord& system = *context.engine->system;
  if (context.decodeCapacity < block.unpacked_size) {
    FreeDecodeBuffer(context);
    if (context.decodeFloor < block.unpacked_size) context.decodeFloor = block.unpacked_size;
    context.decodeBuffer = NewZeroed<uint8_t>(system, context.decodeFloor);
    if (context.decodeBuffer == nullptr) return rescode::kDecodeMemory;
    context.decodeCapacity = context.decodeFloor;
  }
  system.memory.memset(context.decodeBuffer, 0, context.decodeCapacity);
  DecodeRequest request{};
  request.method = kDecodeBlockCodec;
  request.inputSize = block.stored_size;
  request.input = stored;
  request.outputSize = block.unpacked_size;
  request.output = context.decodeBuffer;
  uint32_t produced = 0;
  uint32_t code = WeaveCodecEntry(kCodecDecode, context.engine, &request, &produced);
  if (code != kOk) return code;
  if (produced != block.unpacked_size) return rescode::kUnpackedSize;
  stream = context.decodeBuffer;
  return kOk;
}

uint32_t ReadItems(ResourceContext& context, const uint8_t* stream, uint32_t version) {
  ItemReader reader(stream, context.block.unpacked_size, version, *context.engine->system,
                    rescode::kItemsPastBlock);
  while (reader.Position() < context.block.unpacked_size) {
    auto kind = static_cast<int32_t>(reader.U32());
    if (reader.Failed()) return reader.Error();
    const ItemTableRow* row = FindItemRow(kind);
    if (row == nullptr) return rescode::kUnknownKind;
    if (version < row->lowestVersion || version > row->highestVersion) return rescode::kKindVersion;
    row->parse(reader, context);
    if (reader.Failed()) return reader.Error();
  }
  return kOk;
}

uint32_t LoadBlocks(ResourceContext& context, const uint8_t* blob, uint32_t version) {
  const uint32_t limit = context.declared_size - kHeaderBytesCounted;
  const uint8_t* region = blob + kHeaderSize;
  uint32_t consumed = 0;
  while (consumed < limit) {
    if (limit - consumed < kBlockHeaderSize) return rescode::kBlocksPastSize;
    ItemReader header(region + consumed, kBlockHeaderSize, version, *context.engine->system,
                      rescode::kBlocksPastSize);
    BlockHeader& block = context.block;
    block.selector_a = header.I32();
    block.selector_b = header.I32();
    block.selector_c = header.I32();
    block.codec = header.U32();
    block.unpacked_size = header.U32();
    block.stored_size = header.U32();
    consumed += kBlockHeaderSize;
    if (block.stored_size == 0) continue;
    const bool applies = BlockApplies(context, block);
    if (applies) {
      if (block.codec > 1) return rescode::kCodec;
      if (block.unpacked_size == 0) return rescode::kUnpackedSize;
    }
    if (block.stored_size > limit - consumed) return rescode::kBlocksPastSize;
    const uint8_t* stored = region + consumed;
    consumed += block.stored_size;
    if (!applies) continue;
    const uint8_t* stream = nullptr;
    uint32_t code = DecodeBlock(context, stored, stream);
    if (code == kOk) code = ReadItems(context, stream, version);
    if (code != kOk) return code;
  }
  return kOk;
}

uint32_t Load(EngineRecord* engine, void* in, void*) {
  if (engine->slots == nullptr) return rescode::kLoadNoSlot;
  ResourceContext* context = ContextOf(engine);
  if (context == nullptr) return rescode::kLoadNoContext;
  const auto* request = static_cast<const LoadRequest*>(in);
  if (request == nullptr) return rescode::kLoadNoRequest;
  if (request->blob == nullptr) return rescode::kLoadNoBlob;
  if (request->size < kHeaderSize) return rescode::kBlobTruncated;

  ItemReader header(request->blob, kHeaderSize, 0, *engine->system, rescode::kBlobTruncated);
  context->major_version = header.U16();
  context->minor_version = header.U16();
  context->header_byte = header.U8();
  context->declared_size = header.U32();
  header.Read(context->signature, 3);
  header.Read(context->header_bytes, 2);
  context->header_word = header.U16();
  if (context->major_version != 2) return rescode::kMajor;
  if (context->minor_version > 5) return rescode::kMinor;
  if (context->declared_size < kHeaderBytesCounted) return rescode::kDeclaredSize;
  for (int i = 0; i < 3; ++i) {
    if (context->signature[i] != kSignature[i]) return rescode::kSignature;
  }
  if (context->declared_size > request->size - (kHeaderSize - kHeaderBytesCounted)) return rescode::kBlobTruncated;

  const uint32_t version = (uint32_t{context->major_version} << 16) | context->minor_version;
  uint32_t code = LoadBlocks(*context, request->blob, version);
  if (code != kOk) return code;

  FreeItem(*context, kItemBlockSelection);
  ItemReader allocator(nullptr, 0, version, *engine->system, rescode::kItemsPastBlock);
  for (const ItemTableRow* row = kItemTable; row->kind != 0; ++row) {
    if (row->postLoad == nullptr) continue;
    row->postLoad(allocator, *context);
    if (allocator.Failed()) return allocator.Error();
  }
  CheckItemIndexes(allocator, *context);
  if (allocator.Failed()) return allocator.Error();
  FreeDecodeBuffer(*context);

  if (request->id != nullptr) {
    const auto* id = static_cast<const ResourceId*>(context->items[kItemId]);
    if (id == nullptr) return rescode::kNoId;
    for (int i = 0; i < 8; ++i) {
      if (id->bytes[i] != request->id[i]) return rescode::kIdDiffers;
    }
  }
  return kOk;
}

uint32_t GetItem(EngineRecord* engine, void* in, void* out) {
  if (engine->slots == nullptr) return rescode::kGetNoSlot;
  const auto* key = static_cast<const ItemKey*>(in);
  if (key == nullptr) return rescode::kGetNoKey;
  auto** answer = static_cast<const void**>(out);
  if (answer == nullptr) return rescode::kGetNoOut;
  ResourceContext* context = ContextOf(engine);
  if (context == nullptr) return rescode::kGetNoContext;
  if (key->kind < 1 || key->kind >= kItemKindCount) return rescode::kGetKind;
  *answer = nullptr;
  if (key->kind == kItemMaskData) {
    for (uint16_t i = 0; i < context->maskDataCount; ++i) {
      const MaskDataEntry& entry = context->maskData[i];
      if (entry.key1 == key->key1 && entry.key2 == key->key2) {
        *answer = &entry.payload;
        break;
      }
    }
    return kOk;
  }
  *answer = context->items[key->kind];
  return kOk;
}

uint32_t BuildDefaults(EngineRecord* engine, void* in, void*) {
  if (engine->slots == nullptr) return rescode::kDefaultsNoSlot;
  const auto* defaults = static_cast<const DefaultsRecord*>(in);
  if (defaults == nullptr) return rescode::kDefaultsNoRecord;
  ResourceContext* context = ContextOf(engine);
  if (context == nullptr) return rescode::kLoadNoContext;
  FreeAllItems(*context);
  for (const ItemTableRow* row = kItemTable; row->kind != 0; ++row) {
    if (row->makeDefault == nullptr) continue;
    ItemReader allocator(nullptr, 0, 0, *engine->system, rescode::kItemsPastBlock);
    allocator.UseArena(&context->arenas[row->kind], rescode::ItemMemory(row->kind));
    row->makeDefault(allocator, *defaults, context->items[row->kind]);
    if (allocator.Failed()) {
      FreeItem(*context, row->kind);
      return allocator.Error();
    }
  }
  return kOk;
}

constexpr ModuleTables<3> kResourceTables = {
    {Create, nullptr, nullptr, nullptr, nullptr, Destroy, Destroy},
    {Load, GetItem, BuildDefaults},
};

} // namespace

uint32_t WeaveResourceEntry(uint32_t call, EngineRecord* engine, void* in, void* out) {
  return Dispatch(kModuleResource, kResourceTables, call, engine, in, out);
}

const void* FindItem(EngineRecord* engine, int32_t kind, int32_t key1, int32_t key2) {
  ItemKey key{kind, key1, key2};
  const void* item = nullptr;
  if (WeaveResourceEntry(kResourceGetItem, engine, &key, &item) != kOk) return nullptr;
  return item;
}

void*& BeginItem(ItemReader& reader, ResourceContext& context, int32_t kind) {
  FreeItem(context, kind);
  reader.UseArena(&context.arenas[kind], rescode::ItemMemory(kind));
  return context.items[kind];
}

void FreeItem(ResourceContext& context, int32_t kind) {
  const SystemRecord& system = *context.engine->system;
  ArenaFree(system, context.arenas[kind]);
  context.items[kind] = nullptr;
  if (kind == kItemMaskData) {
    FreeBlock(system, context.maskData);
    context.maskData = nullptr;
    context.maskDataCount = 0;
    context.maskDataCapacity = 0;
  }
}

} // namespace weave
