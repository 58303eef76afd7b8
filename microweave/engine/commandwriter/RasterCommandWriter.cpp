// Engine module 3: the raster command writer. Every command is built from its fixed template in
// a small local buffer and sent at once; raster data are handed over in place.
#include "RasterCommandWriter.h"

#include <cstddef>

#include "EngineMemory.h"
#include "ModuleDispatch.h"
#include "ModuleRecords.h"
#include "WeaveCodes.h"
#include "WeaveItems.h"
#include "WeaveResource.h"

namespace weave {

namespace cc = cmdcode;

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr size_t kInternalSlots = 15;
constexpr uint32_t kMaxBlockField = 65535;
constexpr uint8_t kSelectedInkBits = 3;

struct CommandWriterContext {
  EngineRecord* engine;
  uint32_t noOutputMask;
  const CommandFormRecord* form;   // item 15, refreshed at every StartPage
  const CountedList<uint16_t>* inkSelection; // item 42's list, when enabled
  const CodeList* rowCodes;        // item 11, fetched only with the list
};

CommandWriterContext* ContextOf(EngineRecord* engine) {
  return static_cast<CommandWriterContext*>(engine->slots->commandWriter);
}

bool Suppressed(const CommandWriterContext& c, uint32_t bit) { return (c.noOutputMask & bit) != 0; }

uint32_t Send(EngineRecord* engine, const uint8_t* data, size_t size, uint8_t flag, uint32_t refused) {
  CommandChunk chunk{data, static_cast<uint32_t>(size), flag};
  const CallbackFunctions& callbacks = engine->system->callbacks;
  return callbacks.SendValue(callbacks.p_reference_sv, kValueCommandBytes, &chunk) != 0 ? kOk : refused;
}

void PutLe32(uint8_t* at, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
  at[2] = static_cast<uint8_t>(v >> 16);
  at[3] = static_cast<uint8_t>(v >> 24);
}

// ESC ( c with four parameter bytes holding `value`.
uint32_t SendParen32(EngineRecord* engine, uint8_t letter, int32_t value, uint32_t refused) {
  uint8_t bytes[9] = {kEsc, '(', letter, 4, 0};
  PutLe32(bytes + 5, value);
  return Send(engine, bytes, sizeof bytes, 0, refused);
}

// Signed 32-bit division as the printer's unit fields take it: truncated, low byte kept.
uint8_t UnitByte(int32_t base, int32_t resolution) {
  return static_cast<uint8_t>(static_cast<int64_t>(base) / resolution);
}

// ---- public calls ---------------------------------------------------------------------------

uint32_t StartJob(EngineRecord* engine, void* in, void*) {
  if (engine->slots == nullptr || engine->system == nullptr) return cc::kStartNoSlot;
  if (in == nullptr) return cc::kStartNoArgs;
  if (engine->slots->commandWriter == nullptr) {
    auto* made = NewZeroed<CommandWriterContext>(*engine->system);
    if (made == nullptr) return cc::kContextMemory;
    engine->slots->commandWriter = made;
  }
  CommandWriterContext& c = *ContextOf(engine);
  c = CommandWriterContext{};
  c.engine = engine;
  c.noOutputMask = static_cast<uint32_t>(static_cast<const CommandWriterJobArgs*>(in)->noOutputMask);
  const auto* selection = static_cast<const CommandInkSelection*>(FindItem(engine, kItemCommandInkSelection));
  if (selection == nullptr || selection->enable != 1) return kOk;
  if (selection->payload == nullptr) return cc::kSelectionNoList;
  const auto* codes = FindItemAs<CodeList>(engine, kItemRowCodes);
  if (codes == nullptr) return cc::kSelectionNoRowCodes;
  const CountedList<uint16_t>& list = *selection->payload;
  for (uint16_t i = 0; i < list.count; ++i) {
    if (list.entries == nullptr || list.entries[i] >= codes->count) return cc::kSelectionIndex;
  }
  c.inkSelection = &list;
  c.rowCodes = codes;
  return kOk;
}

uint32_t StartPage(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr) return cc::kPageNoSlot;
  CommandWriterContext* c = ContextOf(engine);
  if (c == nullptr) return cc::kPageNoContext;
  c->form = FindItemAs<CommandFormRecord>(engine, kItemCommandForm);
  return c->form == nullptr ? cc::kNoCommandForm : kOk;
}

uint32_t EndJob(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr || engine->system == nullptr) return cc::kEndNoSlot;
  FreeBlock(*engine->system, engine->slots->commandWriter);
  engine->slots->commandWriter = nullptr;
  return kOk;
}

// ---- internal calls -------------------------------------------------------------------------

uint32_t PageSetup(EngineRecord* engine, void* in, void*) {
  CommandWriterContext* c = ContextOf(engine);
  if (c == nullptr) return cc::kNoContext;
  const auto* params = static_cast<const PageSetupParams*>(in);
  if (params == nullptr) return cc::kSetupNoArgs;
  if (c->form == nullptr) return cc::kSetupNoForm;
  const CommandFormRecord& form = *c->form;
  if (!Suppressed(*c, kNoRasterUnit)) {
    if (params->x_resolution == 0 || params->y_resolution == 0) return cc::kZeroResolution;
    const auto base = static_cast<uint16_t>(form.base_resolution);
    const uint8_t bytes[9] = {kEsc, '(', 'D', 4, 0, static_cast<uint8_t>(base), static_cast<uint8_t>(base >> 8),
                              UnitByte(form.base_resolution, params->y_resolution),
                              UnitByte(form.base_resolution, params->x_resolution)};
    if (uint32_t code = Send(engine, bytes, sizeof bytes, 0, cc::kSendRasterUnit)) return code;
  }
  if (!Suppressed(*c, kNoEscM)) {
    if (form.esc_m_form == 0) {
      const uint8_t bytes[6] = {kEsc, '(', 'm', 1, 0, static_cast<uint8_t>(form.esc_m_value)};
      if (uint32_t code = Send(engine, bytes, sizeof bytes, 0, cc::kSendEscM)) return code;
    } else if (uint32_t code = SendParen32(engine, 'm', form.esc_m_value, cc::kSendEscM)) {
      return code;
    }
  }
  if (!Suppressed(*c, kNoDotSize)) {
    const uint8_t bytes[7] = {kEsc, '(', 'e', 2, 0, 0, params->dot_size};
    if (uint32_t code = Send(engine, bytes, sizeof bytes, 0, cc::kSendDotSize)) return code;
  }
  return kOk;
}

uint32_t Feed(EngineRecord* engine, void* in, void*) {
  CommandWriterContext* c = ContextOf(engine);
  if (c == nullptr) return cc::kNoContext;
  if (in == nullptr) return cc::kFeedNoDistance;
  if (Suppressed(*c, kNoFeed)) return kOk;
  return SendParen32(engine, 'v', *static_cast<const int32_t*>(in), cc::kSendFeed);
}

uint32_t FeedWithMark(EngineRecord* engine, void* in, void* out) {
  if (uint32_t code = Feed(engine, in, out)) return code;
  const uint8_t bytes[6] = {kEsc, '(', 'd', 1, 0, 0};
  return Send(engine, bytes, sizeof bytes, 0, cc::kSendFeedMark);
}

uint32_t CarriageReturn(EngineRecord* engine, void*, void*) {
  if (ContextOf(engine) == nullptr) return cc::kCarriageNoContext;
  const uint8_t cr = 0x0D;
  return Send(engine, &cr, 1, 1, cc::kSendCarriageReturn);
}

uint8_t BitsCode(const CommandWriterContext& c, const PassRasterRecord& record, uint8_t bitLength) {
  if (c.inkSelection == nullptr || c.rowCodes == nullptr) return bitLength;
  for (uint16_t i = 0; i < c.inkSelection->count; ++i) {
    if (c.rowCodes->entries[c.inkSelection->entries[i]] == record.ink_code) return kSelectedInkBits;
  }
  return bitLength;
}

// Every check runs before the first byte goes out, so that a refused block leaves no ESC ( $
// without its ESC i behind.
uint32_t RasterBlockCall(EngineRecord* engine, void* in, void*) {
  CommandWriterContext* c = ContextOf(engine);
  if (c == nullptr) return cc::kNoContext;
  const auto* record = static_cast<const PassRasterRecord*>(in);
  if (record == nullptr) return cc::kBlockNoRecord;
  if (record->raster_block == nullptr) return cc::kBlockNoRaster;
  const RasterBlock& block = *record->raster_block;
  if (block.x_position < 0) return cc::kNegativePosition;
  if (block.bytes_per_line > kMaxBlockField) return cc::kBytesPerLine;
  if (block.line_count > kMaxBlockField) return cc::kLineCount;
  if (c->form == nullptr) return cc::kBlockNoForm;
  const uint8_t form = c->form->esc_i_form;
  if (form > 1) return cc::kBadEsciForm;
  const bool packed = block.packed == 1;
  const uint8_t* data = packed ? block.packed_data : block.plain_data;
  const uint32_t size = packed ? block.packed_size : block.plain_size;
  if (size > 0 && data == nullptr) return cc::kBlockNoData;

  if (block.x_position != 0) {
    if (uint32_t code = SendParen32(engine, '$', block.x_position, cc::kSendPosition)) return code;
  }
  uint8_t header[14] = {kEsc, 'i', static_cast<uint8_t>(record->ink_code),
                        static_cast<uint8_t>((packed ? 1 : 0) + (form == 1 ? 4 : 0)),
                        BitsCode(*c, *record, block.bit_length),
                        static_cast<uint8_t>(block.bytes_per_line), static_cast<uint8_t>(block.bytes_per_line >> 8),
                        static_cast<uint8_t>(block.line_count), static_cast<uint8_t>(block.line_count >> 8)};
  size_t headerSize = 9;
  if (form == 1) {
    header[9] = static_cast<uint8_t>(engine->common->headNumberBase + (record->head_number & 0xFF));
    PutLe32(header + 10, static_cast<int32_t>(size));
    headerSize = 14;
  }
  if (uint32_t code = Send(engine, header, headerSize, 0, cc::kSendEsciHeader)) return code;
  return Send(engine, data, size, 0, cc::kSendEsciData);
}

constexpr ModuleTables<kInternalSlots> kTables = {
    {nullptr, StartJob, StartPage, nullptr, EndJob, nullptr, EndJob},
    {PageSetup, nullptr, nullptr, nullptr, Feed, nullptr, nullptr, RasterBlockCall, CarriageReturn, nullptr, nullptr,
     nullptr, nullptr, nullptr, FeedWithMark},
};

// The context is needed by every internal call; the module record itself by every call.
uint32_t Checked(uint32_t call, EngineRecord* engine, void* in, void* out) {
  if ((call & kInternalCall) != 0 && engine != nullptr && engine->slots == nullptr) return cc::kNoContext;
  return Dispatch(kModuleCommandWriter, kTables, call, engine, in, out);
}

} // namespace

uint32_t CommandWriterEntry(uint32_t call, EngineRecord* engine, void* in, void* out) {
  // Command set 3 (the second job of a two-job creation) sends nothing and answers every call.
  if (engine != nullptr && engine->common != nullptr && engine->common->commandSet == kCommandSetSilent) return kOk;
  return Checked(call, engine, in, out);
}

} // namespace weave
