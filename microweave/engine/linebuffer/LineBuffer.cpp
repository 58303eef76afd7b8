// Engine module 5: the raster line buffer (job set-up, page set-up, storing and window moves).
#include "LineBuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "EngineMemory.h"
#include "LineBufferScan.h"
#include "ModuleDispatch.h"
#include "ModuleRecords.h"
#include "WeaveCodes.h"
#include "WeaveResource.h"

namespace weave {

namespace bc = bufcode;

namespace {

// Reads engine->slots without a test, so callers check it for null first. The result is null
// before StartJob and after EndJob.
LineBufferContext* ContextOf(EngineRecord* engine) { return static_cast<LineBufferContext*>(engine->slots->lineBuffer); }

// An empty ring is marked by -1 in ringFirst. The second test also covers a first line that has
// moved past the last.
bool RingEmpty(const LineBufferContext& c) { return c.ringFirst < 0 || c.ringLast < c.ringFirst; }

// Works out the state from the window, the ring and the last stored line. It has to run after each
// change to them. kBufferNothingToTake and kBufferWindowComplete are kept as they are, so leaving
// them takes an explicit assignment, as in StartPage or UpdateWindow.
void Recompute(LineBufferContext& c) {
  if (c.state == kBufferNothingToTake || c.state == kBufferWindowComplete) return;
  const PageGeometry& g = c.geometry;
  if (c.windowLast < 0 || c.windowLast < c.windowFirst || c.windowFirst >= g.pageLines) {
    c.state = kBufferNothingToTake;
  } else if (c.lastStored >= c.windowLast) {
    c.state = kBufferWindowComplete;
  } else if (RingEmpty(c)) {
    c.state = kBufferAccepting;
  } else {
    // The last line the ring can hold. With ringFirst 10 and height 8 that is 17: the ring is full
    // once ringLast is 17 and still accepts lines at 16.
    const int64_t top = int64_t{c.ringFirst} + c.ringHeight - 1;
    c.state = top <= c.ringLast ? kBufferRingFull : kBufferAccepting;
  }
}

int32_t WindowFirstOf(const PageGeometry& g) { return std::max(g.topLines, g.firstLineB); }
// The stricter of the B range and the bottom margin wins. With 100 page lines, 10 bottom lines and
// lastLineB 99 the window ends at 89.
int32_t WindowLastOf(const PageGeometry& g) {
  return static_cast<int32_t>(std::min<int64_t>(g.lastLineB, int64_t{g.pageLines} - g.bottomLines - 1));
}

// Puts the counters at "nothing stored, nothing released" and takes the window from the stored
// geometry. The window must be set before Recompute, which reads it.
void ResetCounters(LineBufferContext& c) {
  c.lastStored = c.lastBand = c.lastReleased = c.ringFirst = c.ringLast = -1;
  c.windowFirst = WindowFirstOf(c.geometry);
  c.windowLast = WindowLastOf(c.geometry);
  Recompute(c);
}

void FreeContext(const SystemRecord& system, LineBufferContext* c) {
  // Also used for a context whose set-up broke off. Blocks that were not allocated are still null
  // then, because the context starts out zeroed. The context itself goes last since it holds the
  // other pointers.
  FreeBlock(system, c->channelMap);
  FreeBlock(system, c->bitmapRing);
  FreeBlock(system, c->lineRings);
  FreeBlock(system, c->leadingBlank);
  FreeBlock(system, c->trailingBlank);
  FreeBlock(system, c->blankLine);
  FreeBlock(system, c->lineFlags);
  FreeBlock(system, c);
}

// ---- public calls --------------------------------------------------------------------------

uint32_t StartJob(EngineRecord* engine, void* in, void*) {
  // Checks the engine and the needed items, works out all sizes, and only then allocates. The
  // buffer cannot take lines yet when this returns; StartPage has to follow.
  if (engine->slots == nullptr) return bc::kStartNoSlot;
  if (in == nullptr) return bc::kStartNoGeometry;
  if (engine->system == nullptr || engine->system->memory.malloc == nullptr) return bc::kStartNoMemory;
  const SystemRecord& system = *engine->system;
  const auto* slots = FindItemAs<LineSlotTable>(engine, kItemLineSlots);
  if (slots == nullptr) return bc::kNoLineSlots;
  const auto* record = FindItemAs<LineBufferRecord>(engine, kItemLineBuffer);
  if (record == nullptr) return bc::kNoLineBufferItem;
  const auto* codes = FindItemAs<CodeList>(engine, kItemMappedCodes);
  if (codes == nullptr) return bc::kNoMappedCodes;
  if (FindItem(engine, kItemPrintMode) == nullptr) return bc::kNoPrintMode;
  if (slots->count < 1 || slots->entries == nullptr) return bc::kLineSlotsEmpty;
  if (record->buffer_lines < 1) return bc::kRingHeight;
  const auto& geometry = *static_cast<const PageGeometry*>(in);
  if (geometry.lineBytes < 0) return bc::kSizeTooLarge;

  uint16_t largestLayer = 0;
  for (uint16_t i = 0; i < slots->count; ++i) largestLayer = std::max(largestLayer, slots->entries[i].slot_layer);
  // Every size is computed in 64 bits and refused when the job's allocator could not be asked.
  const uint64_t height = static_cast<uint64_t>(record->buffer_lines);
  // One bit per mapped code, rounded up to whole bytes, for each layer. Layers are numbered from
  // 0, hence the +1. Largest layer 1 and 10 codes give 2 x 2 = 4 bytes per line.
  const uint64_t stride = (uint64_t{largestLayer} + 1) * ((uint64_t{codes->count} + 7) / 8);
  const uint64_t lineBytes = static_cast<uint64_t>(geometry.lineBytes);
  const uint64_t limit = std::numeric_limits<uint32_t>::max();
  // The product can wrap even in 64 bits. The check below divides it by lineBytes again, and a
  // wrapped product does not give the original factor back.
  const uint64_t ringBytes = uint64_t{slots->count} * height * lineBytes;
  if (stride > limit || height * stride > limit || uint64_t{slots->count} * height > limit ||
      (lineBytes != 0 && ringBytes / lineBytes != uint64_t{slots->count} * height) ||
      ringBytes > std::numeric_limits<size_t>::max() / 2) {
    return bc::kSizeTooLarge;
  }

  auto* c = NewZeroed<LineBufferContext>(system);
  if (c == nullptr) return bc::kContextMemory;
  // Stored before the remaining allocations, so that when one of them fails EndJob finds the
  // context and frees what was already obtained.
  engine->slots->lineBuffer = c;
  c->channelCount = slots->count;
  c->ringHeight = record->buffer_lines;
  c->lineBytes = geometry.lineBytes;
  c->largestLayer = largestLayer;
  // The slot table and the code list are kept by pointer, not copied, so both items must stay in
  // place until EndJob. The geometry is a copy and changes only through StartPage and
  // UpdateWindow.
  c->slots = slots;
  c->codes = codes;
  c->geometry = geometry;
  // At least one byte, as with lineSize below, so that a job with no codes or with zero line bytes
  // never asks the allocator for an empty block.
  c->bitmapStride = static_cast<uint32_t>(std::max<uint64_t>(stride, 1));
  // One cell per line slot and ring line. Cell n x height + ring slot serves the line ring and
  // both blank-count arrays alike.
  const size_t cells = size_t{slots->count} * static_cast<size_t>(height);
  c->channelMap = NewZeroed<ChannelMapEntry>(system, slots->count);
  if (c->channelMap == nullptr) return bc::kChannelMapMemory;
  c->bitmapRing = NewZeroed<uint8_t>(system, static_cast<size_t>(height) * c->bitmapStride);
  if (c->bitmapRing == nullptr) return bc::kBitmapMemory;
  const size_t lineSize = std::max<size_t>(static_cast<size_t>(lineBytes), 1);
  c->lineRings = NewZeroed<uint8_t>(system, cells * lineSize);
  if (c->lineRings == nullptr) return bc::kLineRingMemory;
  c->leadingBlank = NewZeroed<int32_t>(system, cells);
  if (c->leadingBlank == nullptr) return bc::kLeadingMemory;
  c->trailingBlank = NewZeroed<int32_t>(system, cells);
  if (c->trailingBlank == nullptr) return bc::kTrailingMemory;
  c->blankLine = NewZeroed<uint8_t>(system, lineSize);
  if (c->blankLine == nullptr) return bc::kBlankLineMemory;
  // The flag array is optional, and a null pointer means the job has none, so each use tests it.
  if (record->line_flag == 1) {
    c->lineFlags = NewZeroed<uint8_t>(system, static_cast<size_t>(height));
    if (c->lineFlags == nullptr) return bc::kFlagMemory;
  }
  c->state = kBufferNotStarted;
  c->lastStored = c->lastBand = c->lastReleased = c->ringFirst = c->ringLast = -1;
  return kOk;
}

// Numbers the page's channels: layer i, page ink j gives channel j + i x inks.
uint32_t NumberChannels(LineBufferContext& c, const LineBufferPageArgs& page) {
  const uint16_t mapped = c.codes->count;
  // Zero inks means all mapped codes and zero layers means all layers. The two checks that follow
  // keep the page within the bitmap stride allocated at StartJob.
  const uint16_t inks = page.inkCount == 0 ? mapped : page.inkCount;
  const uint32_t layers = page.layerCount == 0 ? uint32_t{c.largestLayer} + 1 : page.layerCount;
  if (layers > uint32_t{c.largestLayer} + 1) return bc::kPageLayers;
  if (inks > mapped) return bc::kPageTooManyInks;
  if (page.inkCount != 0) {
    if (page.inkCodes == nullptr) return bc::kPageNoCodes;
    for (uint16_t j = 0; j < inks; ++j) {
      for (uint16_t k = 0; k < j; ++k) {
        // Two equal codes would match the same slot, and the later one would overwrite the channel
        // number of the earlier.
        if (page.inkCodes[k] == page.inkCodes[j]) return bc::kPageRepeatedCode;
      }
    }
  }
  // Each layer starts on a fresh byte. With 3 inks, layer 1 and ink 2 give channel 5, stored in
  // byte 1 as bit 2.
  const uint32_t bytesPerLayer = (uint32_t{inks} + 7) / 8;
  c.bitmapLineBytes = bytesPerLayer * layers;
  // Slots that this page does not use keep `present` at 0, and StoreLine passes over them.
  for (uint16_t n = 0; n < c.channelCount; ++n) c.channelMap[n] = ChannelMapEntry{};
  for (uint32_t i = 0; i < layers; ++i) {
    for (uint16_t j = 0; j < inks; ++j) {
      bool found = false;
      for (uint16_t n = 0; n < c.channelCount; ++n) {
        const LineSlot& slot = c.slots->entries[n];
        if (slot.slot_layer != i) continue;
        bool match = false;
        if (page.inkCount == 0) {
          match = slot.slot_ink == j;
        } else if (slot.slot_ink >= 0 && slot.slot_ink < mapped && c.codes->entries != nullptr) {
          match = c.codes->entries[slot.slot_ink] == page.inkCodes[j];
        }
        if (!match) continue;
        // The search goes on after a match, so several slots with the same layer and ink all
        // receive the same channel number.
        found = true;
        c.channelMap[n] = ChannelMapEntry{1, static_cast<uint16_t>(j + i * inks), j / 8u + i * bytesPerLayer,
                                          static_cast<uint8_t>(j % 8)};
      }
      // Each combination of layer and ink on the page needs at least one slot, or its data would
      // have nowhere to go.
      if (!found) return bc::kPageNoChannel;
    }
  }
  return kOk;
}

uint32_t StartPage(EngineRecord* engine, void* in, void*) {
  if (engine->slots == nullptr) return bc::kPageNoSlot;
  if (in == nullptr) return bc::kPageNoArgs;
  const auto& page = *static_cast<const LineBufferPageArgs*>(in);
  if (page.geometry == nullptr) return bc::kPageNoGeometry;
  LineBufferContext* c = ContextOf(engine);
  if (c == nullptr) return bc::kPageNoContext;
  if (FindItem(engine, kItemMappedCodes) == nullptr) return bc::kPageNoMappedCodes;
  // The rings were sized from the job's line width, so a page may be narrower but not wider.
  if (page.geometry->lineBytes < 0 || page.geometry->lineBytes > c->lineBytes) return bc::kPageLineBytes;
  c->geometry = *page.geometry;
  // Set before the channels are numbered, so if that fails StoreBand answers that no page was
  // started. It also lets Recompute leave a final state of the previous page.
  c->state = kBufferNotStarted;
  if (uint32_t code = NumberChannels(*c, page); code != kOk) return code;
  // Clearing the bitmap is enough to empty the ring. The line data keeps its old bytes, which a
  // clear bit marks as unused.
  std::memset(c->bitmapRing, 0, size_t(c->ringHeight) * c->bitmapStride);
  std::memset(c->leadingBlank, 0, size_t(c->channelCount) * size_t(c->ringHeight) * sizeof(int32_t));
  std::memset(c->trailingBlank, 0, size_t(c->channelCount) * size_t(c->ringHeight) * sizeof(int32_t));
  if (c->lineFlags != nullptr) std::memset(c->lineFlags, 0, size_t(c->ringHeight));
  ResetCounters(*c);
  return kOk;
}

// Accepts a missing context and clears the slot after freeing, so a second call does nothing. The
// job API's clean-up uses the null slot to tell that this module has already ended.
uint32_t EndJob(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr) return bc::kEndNoSlot;
  LineBufferContext* c = ContextOf(engine);
  if (c == nullptr) return kOk;
  FreeContext(*engine->system, c);
  engine->slots->lineBuffer = nullptr;
  return kOk;
}

// ---- storing -------------------------------------------------------------------------------

void ClearLine(LineBufferContext& c, int32_t line) {
  // Ring slots are used again for later lines, so the bits left by the earlier line have to go
  // before the new one is stored.
  const size_t slot = RingSlot(c, line);
  std::memset(c.bitmapRing + slot * c.bitmapStride, 0, c.bitmapLineBytes);
  if (c.lineFlags != nullptr) c.lineFlags[slot] = 0;
}

// Stores one line for all channels the page uses and tells whether any of them had data. A null
// source is a valid blank line: its bits are cleared and nothing is copied. Channel number 5 with
// an ink stride of 100 is read from byte 500 of the source.
bool StoreLine(LineBufferContext& c, int32_t line, const uint8_t* source, int32_t inkStride) {
  ClearLine(c, line);
  const size_t slot = RingSlot(c, line);
  uint8_t* bitmap = c.bitmapRing + slot * c.bitmapStride;
  const size_t bytes = static_cast<size_t>(c.lineBytes);
  bool any = false;
  if (source == nullptr) return false;
  for (uint16_t n = 0; n < c.channelCount; ++n) {
    const ChannelMapEntry& entry = c.channelMap[n];
    if (entry.present == 0) continue;
    const uint8_t* bytesOf = source + size_t{entry.number} * static_cast<size_t>(inkStride);
    const size_t leading = LeadingBlankBytes(bytesOf, bytes);
    if (leading == bytes) continue; // a blank line is never copied: its clear bit keeps it unused
    bitmap[entry.byte] = static_cast<uint8_t>(bitmap[entry.byte] | (1u << entry.bit));
    const size_t cell = size_t{n} * static_cast<size_t>(c.ringHeight) + slot;
    std::memcpy(c.lineRings + cell * bytes, bytesOf, bytes);
    c.leadingBlank[cell] = static_cast<int32_t>(leading);
    c.trailingBlank[cell] = static_cast<int32_t>(TrailingBlankBytes(bytesOf, bytes));
    any = true;
  }
  return any;
}

uint32_t StoreBand(EngineRecord* engine, void* in, void* out) {
  if (engine->slots == nullptr) return bc::kStoreNoSlot;
  if (in == nullptr) return bc::kStoreNoBand;
  if (out == nullptr) return bc::kStoreNoOut;
  LineBufferContext* cp = ContextOf(engine);
  if (cp == nullptr) return bc::kStoreNoContext;
  LineBufferContext& c = *cp;
  const auto& band = *static_cast<const LineBufferBand*>(in);
  const auto& result = *static_cast<const LineBufferStoreResult*>(out);
  const PageGeometry& g = c.geometry;
  if (band.firstLine < 0 || band.firstLine >= g.pageLines) return bc::kStoreFirstLine;
  // A new band must begin after everything stored so far. A continued one brings the same band
  // again and is let through.
  if (band.continued == 0 && band.firstLine <= c.lastStored) return bc::kStoreNotAfterStored;
  if (band.lineCount <= 0) return bc::kStoreLineCount;
  const int64_t end64 = int64_t{band.firstLine} + band.lineCount - 1;
  if (end64 >= g.pageLines) return bc::kStorePastPage;
  if (band.lines == nullptr) return bc::kStoreNoLines;
  if (band.inkStride <= 0) return bc::kStoreInkStride;
  const auto end = static_cast<int32_t>(end64);
  auto setMore = [&](uint8_t v) { if (result.more != nullptr) *result.more = v; };
  if (result.hasData != nullptr) *result.hasData = 0;
  setMore(0);
  if (band.continued == 0) c.lastBand = end;

  switch (c.state) {
    case kBufferNotStarted: return bc::kStoreNotStarted;
    // Takes nothing and asks the caller to come back. The caller must have lines released in
    // between, or the answer stays the same.
    case kBufferRingFull: setMore(1); return kOk;
    case kBufferNothingToTake:
    // The lines are dropped but still counted as stored, which keeps the order check valid for the
    // next band.
    case kBufferWindowComplete: c.lastStored = std::max(c.lastStored, end); return kOk;
    default: break;
  }
  // On a continue call the lines up to the last stored one are already taken.
  const int32_t first = std::max(band.firstLine, c.lastStored + 1);
  if (first > end) return kOk;
  if (RingEmpty(c)) {
    if (end < c.windowFirst) {
      // The whole band lies above the window. Its lines count as stored and released without using
      // a ring slot.
      c.lastStored = c.lastReleased = end;
      return kOk;
    }
    if (first > c.windowLast) {
      c.state = kBufferNothingToTake;
      c.lastStored = end;
      return kOk;
    }
    if (first < c.windowFirst) {
      // The band begins above the window and reaches into it, so its leading lines are skipped and
      // storing starts at windowFirst.
      c.lastStored = c.lastReleased = c.windowFirst - 1;
    } else {
      // The window shrinks to where the data begins. Blank lines at the top of the page thus take
      // no ring space.
      c.windowFirst = first;
      c.lastStored = first - 1;
    }
    c.ringFirst = c.windowFirst;
  } else {
    if (end < c.windowFirst) return bc::kBandBeforeWindow;
    if (first > c.windowLast) {
      // Nothing more can come for the window, so it ends at the last line already stored.
      c.windowLast = c.lastStored;
      c.state = kBufferWindowComplete;
      c.lastStored = end;
      return kOk;
    }
    if (first > c.lastStored + 1) {
      // The gap holds blank lines; they take ring slots like any other line.
      const int64_t top = int64_t{c.ringFirst} + c.ringHeight - 1;
      const auto gapEnd = static_cast<int32_t>(std::min<int64_t>(first - 1, top));
      for (int32_t line = c.lastStored + 1; line <= gapEnd; ++line) ClearLine(c, line);
      if (gapEnd > c.lastStored) c.lastStored = c.ringLast = gapEnd;
      Recompute(c);
      if (c.state == kBufferRingFull) {
        setMore(1);
        return kOk;
      }
    }
  }
  const int64_t top = int64_t{c.ringFirst} + c.ringHeight - 1;
  const auto last = static_cast<int32_t>(std::min<int64_t>({top, c.windowLast, end}));
  const int32_t from = std::max(c.lastStored + 1, first);
  if (last < from) return bc::kEmptyStoreRange;
  bool any = false;
  for (int32_t line = from; line <= last; ++line) {
    // StoreLine has to stand on the left of the ||. The other way round, the first line with data
    // would stop the following lines from being stored.
    any = StoreLine(c, line, band.lines[line - band.firstLine], band.inkStride) || any;
  }
  if (band.reportData != 0 && any && result.hasData != nullptr) *result.hasData = 1;
  c.lastStored = c.ringLast = last;
  Recompute(c);
  if (last < end) {
    // If the window is finished, the rest of the band is dropped and counted as stored. Otherwise
    // the ring was the limit and the caller has to bring the band again.
    if (c.state == kBufferNothingToTake || c.state == kBufferWindowComplete) c.lastStored = end;
    else setMore(1);
  }
  return kOk;
}

// ---- window moves --------------------------------------------------------------------------

void EmptyRingPast(LineBufferContext& c, int32_t line) {
  // Marks the ring empty and moves the window start past `line`, so that lines already given up
  // are not accepted again.
  c.ringFirst = c.ringLast = -1;
  if (c.windowFirst <= line) c.windowFirst = line + 1;
}

uint32_t ReleaseLines(EngineRecord* engine, void* in, void*) {
  if (engine->slots == nullptr) return bc::kReleaseNoSlot;
  if (in == nullptr) return bc::kReleaseNoLine;
  LineBufferContext* cp = ContextOf(engine);
  if (cp == nullptr) return bc::kReleaseNoContext;
  LineBufferContext& c = *cp;
  // Limits the request to the page, so a caller may pass a larger number to give up everything.
  int32_t line = std::min(*static_cast<const int32_t*>(in), c.geometry.lastLine);
  if (c.state < kBufferAccepting || c.state > kBufferWindowComplete) return bc::kReleaseState;
  // Lines may be given up before they arrive. With lastStored 20 and a request for 25, the window
  // then starts at 26 while lastReleased goes no further than 20.
  if (line > c.lastStored) {
    EmptyRingPast(c, line);
    Recompute(c);
    line = c.lastStored;
  }
  // Releasing the same or an earlier line again changes nothing.
  if (line <= c.lastReleased) return kOk;
  c.lastReleased = line;
  if (RingEmpty(c)) {
    if (c.windowFirst <= line) c.windowFirst = line + 1;
  } else if (line >= c.ringFirst) {
    if (line >= c.ringLast) EmptyRingPast(c, line);
    else c.ringFirst = line + 1;
  }
  Recompute(c);
  return kOk;
}

// Takes over a changed geometry in the middle of a page. Flag 1 declares the input finished;
// otherwise a completed window is opened again. Job length and line width must stay the same
// because the rings were laid out for them.
uint32_t UpdateWindow(EngineRecord* engine, void* in, void*) {
  if (engine->slots == nullptr) return bc::kUpdateNoSlot;
  if (in == nullptr) return bc::kUpdateNoRecord;
  const auto& update = *static_cast<const GeometryUpdate*>(in);
  if (update.geometry == nullptr) return bc::kUpdateNoGeometry;
  LineBufferContext* cp = ContextOf(engine);
  if (cp == nullptr) return bc::kUpdateNoContext;
  LineBufferContext& c = *cp;
  const PageGeometry& g = *update.geometry;
  if (g.jobLength != c.geometry.jobLength || g.lineBytes != c.geometry.lineBytes) return bc::kUpdateGeometryChanged;
  c.geometry = g;
  // The window start moves only while the ring is empty, and never back over released lines.
  if (RingEmpty(c)) c.windowFirst = std::max(WindowFirstOf(g), c.lastReleased + 1);
  c.windowLast = WindowLastOf(g);
  if (update.flag == 1) {
    // Must come before lastStored is raised on the next line. It cuts the window at the last line
    // really stored, whereas the raised value marks the whole page as received.
    c.windowLast = std::min(c.windowLast, c.lastStored);
    c.lastStored = std::max(c.lastStored, g.lastLine);
    c.lastBand = std::max(c.lastBand, g.lastLine);
  } else if (c.state == kBufferWindowComplete) {
    // Recompute does not leave this state by itself, so it is reopened here. If the new window is
    // already filled, Recompute sets it to complete again.
    c.state = kBufferAccepting;
  }
  if (RingEmpty(c) || c.lastStored < c.windowFirst) {
    c.ringFirst = c.ringLast = -1;
    // Lines up to lastStored will not be delivered again, so an empty ring can only wait for the
    // line after it.
    if (c.windowFirst <= c.lastStored) c.windowFirst = c.lastStored + 1;
  } else if (c.ringFirst < c.windowFirst) {
    c.ringFirst = c.windowFirst;
  }
  Recompute(c);
  return kOk;
}

// Sets counters and window back without touching the channel map or the bitmap. DrawData calls
// this when the logic reports the end of the page, and it is refused before the first StartPage.
uint32_t ResetWindow(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr) return bc::kResetNoSlot;
  LineBufferContext* c = ContextOf(engine);
  if (c == nullptr) return bc::kResetNoContext;
  if (c->state == kBufferNotStarted) return bc::kResetNotStarted;
  ResetCounters(*c);
  return kOk;
}

// The position in a row is the call number, so entries must not be reordered. The second row
// answers the internal calls: the job API uses 0 to store, 1 to query, 2 to update and 4 to reset.
// EndJob stands twice in the first row because ending and destroying do the same work here.
constexpr ModuleTables<5> kTables = {
    {nullptr, StartJob, StartPage, nullptr, EndJob, nullptr, EndJob},
    {StoreBand, LineBufferQuery, UpdateWindow, ReleaseLines, ResetWindow},
};

} // namespace

uint32_t LineBufferEntry(uint32_t call, EngineRecord* engine, void* in, void* out) {
  return Dispatch(kModuleLineBuffer, kTables, call, engine, in, out);
}

} // namespace weave
