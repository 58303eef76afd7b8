// Engine module 6, source part 0: the pass output controller. For every ready pass it has each
// row of the page selected and emitted, feeds the paper before the first row that takes part,
// and releases the lines the weave logic calls complete.
#include "EngineMemory.h"
#include "LogicSequencer.h"
#include "ModuleDispatch.h"
#include "PassOutput.h"
#include "RasterCommandWriter.h"
#include "WeaveCodes.h"
#include "WeaveResource.h"

namespace weave {

namespace oc = outcode;

namespace {

// EmitPasses handles a pass only while the logic's information call 3 reports this state; in other
// states it still releases lines and checks for the page end.
constexpr uint8_t kLogicPassReadyState = 4;
constexpr int32_t kLargestBitLength = 8;

enum FeedType : uint8_t { kFeedPass = 0, kFeedMark = 4 };
// These modes govern pass feeds alone. A marked feed ignores them and goes out even over a
// distance of 0.
enum FeedMode : uint8_t { kFeedAlways = 0, kFeedWhenMoved = 1, kFeedNever = 2 };

// Refuses the job when a listed value is below 1, when x_resolution exceeds resolution_1 or when
// y_resolution exceeds resolution_2. With resolution_1 at 1200, an x_resolution of 600 passes and
// one of 2400 is refused.
uint32_t CheckPrintMode(const PrintModeRecord& m) {
  const bool ok = m.resolution_1 >= 1 && m.resolution_2 >= 1 && m.x_resolution >= 1 && m.y_resolution >= 1 &&
                  m.resolution_1 >= m.x_resolution && m.resolution_2 >= m.y_resolution && m.resolution_6 >= 1 &&
                  m.pass_value >= 1 && m.bit_length >= 1 &&
                  // above 8 bits a byte holds no whole dot, and 8 / B would divide by zero later
                  m.bit_length <= kLargestBitLength;
  return ok ? kOk : oc::kPrintModeRange;
}

uint32_t StartJob(EngineRecord* engine, void* in, void*) {
  if (in == nullptr) return oc::kStartNoArgs;
  if (engine->slots == nullptr) return oc::kStartNoSlot;
  if (engine->system == nullptr || engine->system->memory.malloc == nullptr) return oc::kStartNoMemory;
  if (engine->slots->passOutput == nullptr) {
    auto* made = NewZeroed<PassOutputState>(*engine->system);
    if (made == nullptr) return oc::kStateMemory;
    // The slot is filled before the parts start because the selection fetches the state through
    // it. When a later step fails, the state stays in the slot until EndJob frees it.
    engine->slots->passOutput = made;
  }
  PassOutputState& s = *PassOutputOf(engine);
  s.engine = engine;
  const auto* mode = FindItemAs<PrintModeRecord>(engine, kItemPrintMode);
  if (mode == nullptr) return oc::kNoPrintMode;
  if (uint32_t code = CheckPrintMode(*mode)) return code;
  s.printMode = mode;
  const auto& args = *static_cast<const PassOutputJobArgs*>(in);
  s.geometry = args.geometry;
  SelectionJobArgs selection{args.nozzleUse, args.headNumbers};
  if (uint32_t code = PassSelectionEntry(kSlotStartJob, engine, &selection, nullptr)) return code;
  return PassEmissionEntry(kSlotStartJob, engine, args.geometry, nullptr);
}

// Asks the logic for the last complete line and hands it to the line buffer. The start value -1
// and any negative answer mean there is nothing to release yet. After the page has ended this does
// nothing, so a final release has to come before pageEnded is set.
uint32_t ReleaseLines(EngineRecord* engine, PassOutputState& s) {
  if (s.pageEnded == 1) return kOk;
  int32_t complete = -1;
  if (uint32_t code = LogicInfo(engine, 4, nullptr, &complete)) return code;
  return complete < 0 ? kOk : LineBufferEntry(kBufferReleaseLines, engine, &complete, nullptr);
}

uint32_t StartPage(EngineRecord* engine, void* in, void*) {
  if (engine->slots == nullptr) return oc::kPageNoSlot;
  if (in == nullptr) return oc::kPageNoArgs;
  PassOutputState* sp = PassOutputOf(engine);
  if (sp == nullptr) return oc::kPageNoState;
  PassOutputState& s = *sp;
  const auto& args = *static_cast<const PassOutputPageArgs*>(in);
  if (args.inkCount > 0 && args.inkCodes == nullptr) return oc::kPageNoInkCodes;

  const MaskBufferList* set = nullptr;
  MaskListSelector selector{0, 0};
  MaskQueryRequest query{kMaskQueryBuffers, &selector};
  if (uint32_t code = WeaveMasksEntry(kMasksQuery, engine, &query, &set)) return code;
  s.patternSet = set;
  // A missing list and an empty one both count as no pattern set. This must be settled before the
  // selection's StartPage runs, which derives the pass pattern from it.
  s.patternSetPresent = set != nullptr && set->count >= 1 ? 1 : 0;
  s.firstSetDone = 0;
  s.firstSetPass = s.firstSetSubPass = 0;
  s.feedSent = 0;
  s.pageEnded = 0;
  // Selector 0 stores the position from which the page's first feed is measured; Feed reads its
  // current position with selector 1.
  uint8_t selectorStart = 0;
  if (uint32_t code = LogicInfo(engine, 0, &selectorStart, s.position)) return code;

  SelectionPageArgs selection{args.inkCount, args.layerCount, args.inkCodes};
  if (uint32_t code = PassSelectionEntry(kSlotStartPage, engine, &selection, nullptr)) return code;
  if (uint32_t code = PassEmissionEntry(kSlotStartPage, engine, args.geometry, nullptr)) return code;
  if (s.printMode == nullptr) return oc::kPageNoPrintMode;
  PageSetupParams setup{s.printMode->x_resolution, s.printMode->y_resolution, s.printMode->dot_size};
  if (uint32_t code = CommandWriterEntry(kWriterPageSetup, engine, &setup, nullptr)) return code;
  return ReleaseLines(engine, s);
}

uint32_t EndPage(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr) return oc::kEndPageNoSlot;
  return PassOutputOf(engine) == nullptr ? oc::kEndPageNoState : kOk;
}

// Ends the parts in the reverse of their start order and frees the state last, since the selection
// still reaches it through the slot. A failing part leaves the state in place. With no state there
// is nothing to end, so a repeated call succeeds.
uint32_t EndJob(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr) return oc::kEndNoSlot;
  PassOutputState* s = PassOutputOf(engine);
  if (s == nullptr) return kOk;
  if (uint32_t code = PassEmissionEntry(kSlotEndJob, engine, nullptr, nullptr)) return code;
  if (uint32_t code = PassSelectionEntry(kSlotEndJob, engine, nullptr, nullptr)) return code;
  FreeBlock(*engine->system, s);
  engine->slots->passOutput = nullptr;
  return kOk;
}

// The distance is taken (and the position kept) also when the feed mode sends nothing, so that
// a dropped distance is not carried over to the next feed.
uint32_t Feed(EngineRecord* engine, PassOutputState& s, uint8_t type) {
  int32_t now[3] = {0, 0, 0};
  uint8_t selectorHead = 1;
  if (uint32_t code = LogicInfo(engine, 0, &selectorHead, now)) return code;
  // The subtraction runs in 64 bits so that it cannot overflow before it is narrowed. Moving from
  // 500 to 740 gives 240, moving back gives -240.
  int32_t distance = static_cast<int32_t>(static_cast<int64_t>(now[0]) - s.position[0]);
  s.position[0] = now[0];
  s.position[1] = now[1];
  s.position[2] = now[2];
  const CommonRecord& common = *engine->common;
  // A pass feed uses firstFeedMode until a feed has gone out, then feedMode, and
  // feedModeAfterFirstSet once a set has been counted; that last test comes first and wins over
  // feedSent.
  uint8_t mode = kFeedAlways;
  if (type == kFeedPass) {
    mode = s.firstSetDone == 1 ? common.feedModeAfterFirstSet : s.feedSent == 1 ? common.feedMode : common.firstFeedMode;
  }
  if (mode == kFeedNever) return kOk;
  if (mode == kFeedWhenMoved && distance == 0) return kOk;
  const uint32_t call = type == kFeedMark ? kWriterFeedWithMark : kWriterFeed;
  if (uint32_t code = CommandWriterEntry(call, engine, &distance, nullptr)) return code;
  // Reached only when the writer took the feed. A feed dropped by its mode leaves the flag alone,
  // so the next pass feed may still use firstFeedMode.
  s.feedSent = 1;
  return kOk;
}

// Runs the page's rows one after another. The selection writes the shared record and the emission,
// called without arguments, works from the state, so a row has to be emitted before the next one
// is selected.
uint32_t PassSet(EngineRecord* engine, PassOutputState& s, uint8_t firstSet, PassEmitResult& result) {
  if (s.pageFlags == nullptr) return oc::kNoPageFlags;
  uint8_t skip = 0;
  if (uint32_t code = LogicInfo(engine, 13, nullptr, &skip)) return code;
  const uint8_t blankOut = engine->common->blankDataOut;
  int32_t counted = 0;
  for (uint16_t row = 0; row < s.rowCount; ++row) {
    if (s.pageFlags[row] == 0) continue;
    uint16_t index = row;
    if (uint32_t code = PassSelectionEntry(kInternalCall | 0, engine, &index, nullptr)) return code;
    // Blank rows take part when blank output is on. Under skip they also do, except that in a
    // first set a row with data must have been counted before them.
    const bool takesPart = s.record.has_data == 1 || blankOut != 0 || (skip == 1 && (firstSet != 1 || counted > 0));
    if (!takesPart) continue;
    // The feed waits for the first row that takes part. A pass without such a row sends none and
    // leaves the stored position, so its distance is included in the next feed.
    if (counted == 0) {
      result.fed = 1;
      if (uint32_t code = Feed(engine, s, kFeedPass)) return code;
    }
    ++counted;
    if (skip == 1) continue;
    if (uint32_t code = PassEmissionEntry(kInternalCall | 0, engine, nullptr, nullptr)) return code;
    if (uint32_t code = CommandWriterEntry(kWriterCarriageReturn, engine, nullptr, nullptr)) return code;
  }
  if (counted > 0) {
    result.passesEmitted = 1;
    // Remembers where the first counted set was made; Reposition compares its target with this
    // place to see whether printing goes back to or before it.
    if (s.firstSetDone == 0) {
      int32_t at[2] = {0, 0};
      if (uint32_t code = LogicInfo(engine, 22, nullptr, at)) return code;
      s.firstSetPass = at[0];
      s.firstSetSubPass = at[1];
      s.firstSetDone = 1;
    }
  }
  // The pass is reported done even when no row took part. An error above returns earlier and
  // leaves it unreported.
  return WeaveLogicEntry(kLogicPassDone, engine, nullptr, nullptr);
}

uint32_t EmitPasses(EngineRecord* engine, void* in, void* out) {
  if (engine->slots == nullptr) return oc::kEmitNoSlot;
  if (in == nullptr) return oc::kEmitNoIn;
  if (out == nullptr) return oc::kEmitNoOut;
  PassOutputState* sp = PassOutputOf(engine);
  if (sp == nullptr) return oc::kEmitNoState;
  PassOutputState& s = *sp;
  auto& result = *static_cast<PassEmitResult*>(out);
  result = PassEmitResult{};
  uint8_t state = 0;
  if (uint32_t code = LogicInfo(engine, 3, nullptr, &state)) return code;
  if (state == kLogicPassReadyState) {
    if (uint32_t code = PassSet(engine, s, *static_cast<const uint8_t*>(in), result)) return code;
  }
  if (uint32_t code = ReleaseLines(engine, s)) return code;
  // The end is checked after the release because ReleaseLines does nothing once pageEnded is 1;
  // the other order would hold back the last lines.
  if (s.pageEnded == 0) {
    uint8_t finished = 0;
    if (uint32_t code = LogicInfo(engine, 1, nullptr, &finished)) return code;
    if (finished != 0) s.pageEnded = 1;
  }
  // An ended page reports passesEmitted even if this call printed nothing.
  if (s.pageEnded == 1) result.passesEmitted = 1;
  return kOk;
}

uint32_t Reposition(EngineRecord* engine, void* in, void*) {
  if (engine->slots == nullptr) return oc::kRepositionNoSlot;
  if (in == nullptr) return oc::kRepositionNoIn;
  PassOutputState* sp = PassOutputOf(engine);
  if (sp == nullptr) return oc::kRepositionNoState;
  PassOutputState& s = *sp;
  const auto& notice = *static_cast<const RepositionNotice*>(in);
  if (notice.kind == 0) return kOk;
  if (notice.kind > 2) return oc::kRepositionKind;
  // Compares pass first, then sub-pass, with equality counting as going back. With the first set
  // at pass 3, sub-pass 1, a notice for 3/1 goes back and one for 3/2 does not.
  const bool goesBack = notice.pass < s.firstSetPass ||
                        (notice.pass == s.firstSetPass && notice.subPass <= s.firstSetSubPass);
  // A restart measures the next feed from the given position. A continue keeps the old one, so the
  // next feed covers the distance in between.
  if (notice.kind == 1) {
    s.position[0] = notice.position[0];
    s.position[1] = notice.position[1];
    s.position[2] = notice.position[2];
  }
  const bool beforeFirst = notice.pass < 1 && notice.subPass < 1;
  if (beforeFirst || notice.kind == 1) s.pageEnded = 0;
  if (goesBack) {
    s.firstSetDone = 0;
    s.firstSetPass = s.firstSetSubPass = 0;
  }
  if (beforeFirst || goesBack) s.feedSent = 0;
  return kOk;
}

// Releases the remaining complete lines, then closes the page. A second call finds it closed and
// returns at once.
uint32_t EndOfData(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr) return oc::kFlushNoSlot;
  PassOutputState* s = PassOutputOf(engine);
  if (s == nullptr) return oc::kFlushNoState;
  if (s->pageEnded == 1) return kOk;
  if (uint32_t code = ReleaseLines(engine, *s)) return code;
  s->pageEnded = 1;
  return kOk;
}

uint32_t ReleaseOnSwitch(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr) return oc::kSwitchNoSlot;
  PassOutputState* s = PassOutputOf(engine);
  return s == nullptr ? oc::kSwitchNoState : ReleaseLines(engine, *s);
}

uint32_t FeedWithMark(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr) return oc::kMarkNoSlot;
  PassOutputState* s = PassOutputOf(engine);
  return s == nullptr ? oc::kMarkNoState : Feed(engine, *s, kFeedMark);
}

// An entry's place is its call number: kPassReposition is 2 and Reposition stands at index 2 of
// the second row. Inserting or removing an entry would redirect the calls after it.
constexpr ModuleTables<8> kTables = {
    {nullptr, StartJob, StartPage, EndPage, EndJob, nullptr, EndJob},
    {EmitPasses, nullptr, Reposition, nullptr, EndOfData, nullptr, ReleaseOnSwitch, FeedWithMark},
};

} // namespace

// What argument and out must point to depends on the id: 0 takes a one-byte selector and fills
// three 32-bit values, 4 takes nothing and fills one.
uint32_t LogicInfo(EngineRecord* engine, uint32_t id, void* argument, void* out) {
  ModuleQuery query{id, argument};
  return WeaveLogicEntry(kLogicInfo, engine, &query, out);
}

uint32_t PassOutputEntry(uint32_t call, EngineRecord* engine, void* in, void* out) {
  return Dispatch(kModulePassOutput, kTables, call, engine, in, out);
}

} // namespace weave
