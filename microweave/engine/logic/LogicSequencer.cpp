// Engine module 7: the weave logic's sequencer (source part 0): its calls, the state machine,
// the pass counter and the reaction to a changed page geometry. The row table and the planner
// are reached through their own dispatchers.
#include "LogicSequencer.h"

#include <algorithm>

#include "EngineMemory.h"
#include "LineBuffer.h"
#include "LogicSteps.h"
#include "ModuleDispatch.h"
#include "ModuleRecords.h"
#include "PassOutput.h"
#include "Planner.h"
#include "RowTable.h"
#include "WeaveCodes.h"
#include "WeaveResource.h"
#include "WeaveSwitching.h"

namespace weave {

namespace lc = logiccode;

// Runs the weave of a page as a state machine over a pass and sub-pass counter. StartJob creates
// the state kept in the engine slot, and StartPage resets it, registers the page start with the
// row table, activates the planner and prepares pass 0. From then on Step reads the line buffer's
// status and reports a ready pass, a need for lines or the end of the page, and PassDone moves the
// counter and prepares the next pass. RasterUpdate takes in a changed geometry between passes, and
// EndJob frees the state.
uint32_t RegisterPageStart(WeaveLogicState& s, uint8_t request) {
  SlotRegistration reg{};
  reg.reg_kind = kRegPageStart;
  reg.has_mode = 1;
  reg.has_start_pass = 1;
  if (uint32_t code = RowTableEntry(kRowRegister, s.engine, &reg, nullptr)) return code;
  if (uint32_t code = PlannerEntry(kPlannerActivate, s.engine, &request, nullptr)) return code;
  s.state = kLogicRegistered;
  return kOk;
}

// Only states that still wait for something can move here; one that already has its lines is left
// alone. Running out of passes is tested before the lines, so with lastPass 11 and passNo 12 the
// page is done whatever has been stored.
uint32_t UpdateState(WeaveLogicState& s) {
  switch (s.state) {
    case kLogicCreated:
    case kLogicRegisteredStored:
    case kLogicReady:
    case kLogicPageDone: return kOk;
    case kLogicRegistered:
    case kLogicPrepared:
    case kLogicExhaustedSwitching:
      if (s.lastPass < s.passNo) {
        // While a switching is in progress the last pass does not end the page, since the
        // switching may still bring more passes.
        s.state = s.switching == 1 && s.phase != 0 ? kLogicExhaustedSwitching : kLogicPageDone;
      } else if (s.neededLine <= s.lastStored) {
        s.state = s.state == kLogicPrepared ? kLogicReady : kLogicRegisteredStored;
      }
      return kOk;
    default: return lc::kStateBeyond;
  }
}

// The state is updated at once, so a pass whose lines are already stored becomes ready without
// another Step. If the planner fails, the state stays as it was.
uint32_t PrepareCurrentPass(WeaveLogicState& s) {
  PassArgs args{s.passNo, s.subPass};
  if (uint32_t code = PlannerEntry(kPlannerPreparePass, s.engine, &args, nullptr)) return code;
  s.state = kLogicPrepared;
  return UpdateState(s);
}

namespace {

// ---- public calls --------------------------------------------------------------------------

uint32_t StartJob(EngineRecord* engine, void* in, void*) {
  if (engine->slots == nullptr) return lc::kStartNoSlot;
  if (in == nullptr) return lc::kStartNoArgs;
  if (engine->system == nullptr || engine->system->memory.malloc == nullptr) return lc::kStartNoMemory;
  const auto& args = *static_cast<const LogicJobArgs*>(in);
  auto* s = NewZeroed<WeaveLogicState>(*engine->system);
  if (s == nullptr) return lc::kStateMemory;
  // The state goes into the slot before the remaining checks, so that after a later failure EndJob
  // can still find and free it.
  engine->slots->logic = s;
  s->engine = engine;
  if (FindItem(engine, kItemChannels) == nullptr) return lc::kNoChannels;
  s->options = FindItemAs<WeaveOptionRecord>(engine, kItemWeaveOptions);
  if (s->options == nullptr) return lc::kNoOptions;
  const auto* buffer = FindItemAs<LineBufferRecord>(engine, kItemLineBuffer);
  if (buffer == nullptr) return lc::kNoLineBuffer;
  s->state = kLogicCreated;
  if (uint32_t code = BuildSwitchLists(*s)) return code;
  if (args.geometry != nullptr) {
    s->geometry = *args.geometry;
    // The caller's pointer is kept beside the copy, because Info reads a live value through it.
    // The record must therefore stay valid while the job can be queried.
    s->liveGeometry = args.geometry;
  }
  s->ringFull = 0;
  s->lastStored = s->ringFirst = s->ringLast = -1;
  s->lastReleased = -1;
  s->bufferLines = buffer->buffer_lines;
  s->lineValue = buffer->line_value;
  RowTableJobArgs rows{args.headTilt, args.rowShifts};
  if (uint32_t code = RowTableEntry(kSlotStartJob, engine, &rows, nullptr)) return code;
  if (uint32_t code = PlannerEntry(kSlotStartJob, engine, nullptr, nullptr)) return code;
  // Only the page start is registered here. No pass is prepared until StartPage.
  return RegisterPageStart(*s, 0);
}

uint32_t StartPage(EngineRecord* engine, void* in, void*) {
  if (engine->slots == nullptr) return lc::kPageNoSlot;
  if (in == nullptr) return lc::kPageNoGeometry;
  WeaveLogicState* sp = LogicOf(engine);
  if (sp == nullptr || sp->rows == nullptr) return lc::kPageNoState;
  WeaveLogicState& s = *sp;
  s.passNo = s.subPass = 0;
  s.state = kLogicCreated;
  s.geometry = *static_cast<const PageGeometry*>(in);
  // Must be cleared before the pass is prepared at the end of this call. That step compares
  // neededLine with lastStored without reading the buffer again, so a value from the last page
  // could make pass 0 look ready.
  s.lastStored = -1;
  s.ringFull = 0;
  ResetSwitching(s, true);
  if (uint32_t code = RowTableEntry(kSlotStartPage, engine, nullptr, nullptr)) return code;
  if (uint32_t code = PlannerEntry(kSlotStartPage, engine, nullptr, nullptr)) return code;
  if (uint32_t code = RegisterPageStart(s, 0)) return code;
  return PrepareCurrentPass(s);
}

// Only checks that a job exists; the counters and the state stay readable until the next StartPage
// resets them.
uint32_t EndPage(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr) return lc::kEndPageNoSlot;
  if (LogicOf(engine) == nullptr) return lc::kEndPageNoState;
  return kOk;
}

uint32_t EndJob(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr) return lc::kEndJobNoSlot;
  WeaveLogicState* s = LogicOf(engine);
  // No state means nothing to end, so a repeated call succeeds.
  if (s == nullptr) return kOk;
  // Both modules are ended before the shared state is freed, and the row table is ended even if
  // the planner fails. The planner's code is returned first.
  const uint32_t planner = PlannerEntry(kSlotEndJob, engine, nullptr, nullptr);
  const uint32_t rows = RowTableEntry(kSlotEndJob, engine, nullptr, nullptr);
  FreeSwitchLists(*s);
  FreeBlock(*engine->system, s);
  engine->slots->logic = nullptr;
  return planner != kOk ? planner : rows;
}

// ---- internal calls ------------------------------------------------------------------------

uint32_t ReadBufferStatus(WeaveLogicState& s) {
  LineBufferStatus status{};
  ModuleQuery query{kLineBufferQueryStatus, nullptr};
  if (s.engine->slots->lineBuffer == nullptr) return lc::kNoLineBufferModule;
  if (uint32_t code = LineBufferEntry(kBufferQuery, s.engine, &query, &status)) return code;
  // These are copies, as fresh as the last Step; the state tests use them instead of asking the
  // buffer.
  s.ringFirst = status.ringFirst;
  s.ringLast = status.ringLast;
  s.lastStored = status.lastStoredLine;
  s.lastReleased = status.lastReleasedLine;
  s.ringFull = status.ringFull;
  return kOk;
}

uint32_t Step(EngineRecord* engine, void*, void* out) {
  if (engine->slots == nullptr) return lc::kStepNoSlot;
  if (out == nullptr) return lc::kStepNoOut;
  auto& code = *static_cast<uint8_t*>(out);
  code = kStepPassReady; // every path writes its code, starting from 0
  WeaveLogicState* sp = LogicOf(engine);
  if (sp == nullptr) return lc::kStepNoState;
  WeaveLogicState& s = *sp;
  // The status is read before the state is updated, so lines that came in since the last call can
  // make the pass ready in this one.
  if (uint32_t c = ReadBufferStatus(s)) return c;
  if (uint32_t c = UpdateState(s)) return c;
  auto waiting = [&]() -> uint32_t {
    // A full ring has no room for the lines still missing, so asking for more would never end;
    // this is reported as an error instead.
    if (s.ringFull == 1) return lc::kRingFullWaiting;
    code = kStepNeedLines;
    return kOk;
  };
  switch (s.state) {
    case kLogicRegistered:
    case kLogicPrepared: return waiting();
    case kLogicRegisteredStored:
    case kLogicReady: return EvaluateSwitching(s, code);
    // In this state UpdateState may stop at the exhausted pass count and never compare the lines,
    // so the comparison is made here.
    case kLogicExhaustedSwitching: return s.lastStored >= s.neededLine ? EvaluateSwitching(s, code) : waiting();
    case kLogicPageDone: code = kStepPageDone; return kOk;
    default: return lc::kStepState;
  }
}

uint32_t PassDone(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr) return lc::kDoneNoSlot;
  WeaveLogicState* sp = LogicOf(engine);
  if (sp == nullptr) return lc::kDoneNoState;
  WeaveLogicState& s = *sp;
  // A call without a ready pass is ignored and succeeds, so the counter cannot move past a pass
  // that was not ready.
  if (s.state != kLogicReady) return kOk;
  // Kinds 1 and 2 stay in the same pass. From pass 7, sub-pass 0 they lead to 7 and 1; any other
  // kind leads to pass 8, sub-pass 0.
  if (s.passKind == 1 || s.passKind == 2) {
    s.subPass += 1;
  } else {
    s.passNo += 1;
    s.subPass = 0;
  }
  return PrepareCurrentPass(s);
}

// Ties one geometry field to its switch in the watch bytes and to the option that sets the kind of
// reaction. alsoCopied is carried along when the field changes but is not compared itself.
struct WatchedField {
  int32_t PageGeometry::*field;
  int32_t PageGeometry::*alsoCopied;
  uint8_t watchByte;
  uint8_t option;
};

// lastLineA and lastLineB have their own watch bytes but share option 7. A change of lastLine,
// horizontalOffset or verticalOffset alone is not noticed, since these only follow their partner
// field.
constexpr WatchedField kWatched[] = {
    {&PageGeometry::pageLines, &PageGeometry::lastLine, 0, 1},
    {&PageGeometry::topLines, nullptr, 1, 4},
    {&PageGeometry::bottomLines, nullptr, 2, 5},
    {&PageGeometry::firstLineA, nullptr, 3, 6},
    {&PageGeometry::lastLineA, nullptr, 4, 7},
    {&PageGeometry::lastLineB, nullptr, 6, 7},
    {&PageGeometry::horizontalOffsetNegated, &PageGeometry::horizontalOffset, 7, 2},
    {&PageGeometry::headEndLine, &PageGeometry::verticalOffset, 8, 3},
};

uint32_t CompareGeometry(WeaveLogicState& s, const PageGeometry& g, uint8_t& changed, uint8_t& notice) {
  if (s.options == nullptr) return lc::kCompareNoOptions;
  uint8_t kind = 0;
  bool rewound = false;
  for (const WatchedField& w : kWatched) {
    if (s.watch[w.watchByte] != 1 || g.*w.field == s.geometry.*w.field) continue;
    // The highest kind among the changed fields decides for all of them: kinds 1 and 2 together
    // are handled as 2.
    kind = std::max(kind, s.options->option[w.option]);
    s.geometry.*w.field = g.*w.field;
    if (w.alsoCopied != nullptr) s.geometry.*w.alsoCopied = g.*w.alsoCopied;
    changed = 1;
    // The page length and the head end line count as a rewind, which is accepted only while passNo
    // lies within rewindFirst to rewindLast, both included.
    rewound = rewound || w.field == &PageGeometry::pageLines || w.field == &PageGeometry::headEndLine;
  }
  if (rewound && (s.passNo < s.rewindFirst || s.passNo > s.rewindLast)) return lc::kChangeOutsideRewind;
  // With kind 0 the new values are kept but nothing is registered again. changed stays 1, so the
  // caller still prepares the current pass anew.
  if (changed != 1 || kind == 0) return kOk;
  if (s.switching == 1 && s.phase == 3) {
    notice = 0; // the switching is starting new instances and takes the change with them
    return kOk;
  }
  if (kind == 2 || kind == 3) notice = 2;
  // From here the order matters: the planner drops its pass, the row table takes the new
  // registration, and only then is the planner activated again.
  if (uint32_t code = PlannerEntry(kPlannerResetPass, s.engine, nullptr, nullptr)) return code;
  SlotRegistration reg{};
  // Kind 1 leaves notice at 0, so RasterUpdate sends no reposition notice for it; kind 2 does.
  if (kind == 1) reg.reg_kind = kRegCloseAtEnd;
  else if (kind == 2) reg.reg_kind = kRegReplaceAtEnd;
  else return lc::kChangeKind;
  reg.has_end_line = 1;
  // Read from the stored geometry, which the loop above has already brought up to date.
  reg.reg_end_line = s.geometry.lastLineB;
  if (kind == 2) {
    reg.has_end_lines = 0;
  }
  if (uint32_t code = RowTableEntry(kRowRegister, s.engine, &reg, nullptr)) return code;
  uint8_t request = 1;
  if (uint32_t code = PlannerEntry(kPlannerActivate, s.engine, &request, nullptr)) return code;
  // No pass is prepared at this point; RasterUpdate does that next because changed is 1.
  s.state = kLogicRegistered;
  return kOk;
}

uint32_t RasterUpdate(EngineRecord* engine, void* in, void* out) {
  if (engine->slots == nullptr) return lc::kUpdateNoSlot;
  if (in == nullptr) return lc::kUpdateNoRecord;
  if (out == nullptr) return lc::kUpdateNoOut;
  WeaveLogicState* sp = LogicOf(engine);
  if (sp == nullptr) return lc::kUpdateNoState;
  WeaveLogicState& s = *sp;
  const auto& update = *static_cast<const GeometryUpdate*>(in);
  if (update.geometry == nullptr) return lc::kUpdateNoRecord;
  auto& changed = *static_cast<uint8_t*>(out);
  changed = 0;
  uint8_t notice = 0;
  // Once the first pass or sub-pass is done, only watched fields are compared. Before that nothing
  // depends on the old geometry, so the new one is taken whole and the page start is registered
  // again, without looking at the watch bytes.
  if (s.passNo > 0 || s.subPass > 0) {
    if (uint32_t code = CompareGeometry(s, *update.geometry, changed, notice)) return code;
  } else {
    changed = 1;
    s.geometry = *update.geometry;
    if (uint32_t code = RegisterPageStart(s, 1)) return code;
    notice = 2;
  }
  if (changed == 0) return kOk;
  if (uint32_t code = PrepareCurrentPass(s)) return code;
  if (notice == 0) return kOk;
  // A job whose module 6 is not the engine's pass output (a recorder) has no one to tell.
  if (engine->slots->passOutput == nullptr) return kOk;
  // Added in 64 bits and clamped: 2147483600 plus 100 gives 2147483647 instead of wrapping to a
  // negative position.
  auto at = [&](int32_t d) { return static_cast<int32_t>(std::clamp<int64_t>(int64_t{s.headPosition} + d, INT32_MIN, INT32_MAX)); };
  // The notice carries the pass numbers as they stand after preparation. It is a local, valid only
  // during the call.
  RepositionNotice n{notice, {at(0), at(s.positionLow), at(s.positionHigh)}, s.passNo, s.subPass};
  return PassOutputEntry(kInternalCall | kPassReposition, engine, &n, nullptr);
}

// ---- information -------------------------------------------------------------------------

bool InStates(uint8_t state, uint8_t low, uint8_t high) { return state >= low && state <= high; }

// The type behind out depends on the id: one byte for id 3, three int32 values for id 0, four for
// id 11. Most ids are also limited to certain states and return a code of their own outside them.
uint32_t Info(EngineRecord* engine, void* in, void* out) {
  if (engine->slots == nullptr) return lc::kInfoNoSlot;
  if (in == nullptr) return lc::kInfoNoRecord;
  if (out == nullptr) return lc::kInfoNoOut;
  WeaveLogicState* sp = LogicOf(engine);
  if (sp == nullptr) return lc::kInfoNoState;
  WeaveLogicState& s = *sp;
  const auto& q = *static_cast<const ModuleQuery*>(in);
  // Ids up to 22 that have no case below get a different code from ids beyond the range.
  if (q.id > 22) return lc::kInfoId;
  const uint8_t st = s.state;
  switch (q.id) {
    case 0: {
      if (st == 0) return lc::kInfoState0;
      if (q.argument == nullptr) return lc::kInfoNoArgument;
      const uint8_t selector = *static_cast<const uint8_t*>(q.argument);
      if (selector > 1) return lc::kInfoSelector;
      const int32_t p = selector == 0 ? s.startPosition : s.headPosition;
      auto* r = static_cast<int32_t*>(out);
      r[0] = p;
      // The low and high values are offsets from the chosen position: position 100 with -20 and 30
      // gives 100, 80 and 130.
      r[1] = static_cast<int32_t>(int64_t{p} + s.positionLow);
      r[2] = static_cast<int32_t>(int64_t{p} + s.positionHigh);
      return kOk;
    }
    case 1:
      if (!InStates(st, 1, 6)) return lc::kInfoState1;
      *static_cast<uint8_t*>(out) = st == kLogicPageDone ? 1 : 0;
      return kOk;
    case 2:
      if (!InStates(st, 1, 6)) return lc::kInfoState2;
      *static_cast<int32_t*>(out) = s.neededLine;
      return kOk;
    case 3: *static_cast<uint8_t*>(out) = st; return kOk;
    case 4:
      if (!InStates(st, 1, 6)) return lc::kInfoState4;
      *static_cast<int32_t*>(out) = s.completeLine;
      return kOk;
    case 5: {
      if (!InStates(st, 1, 5)) return lc::kInfoState5;
      PlannerQueryArgs args{0, q.argument};
      return PlannerEntry(kPlannerQuery, engine, &args, out);
    }
    case 6: {
      if (st != kLogicReady && st != kLogicPageDone) return lc::kInfoState6;
      if (q.argument == nullptr) return lc::kInfoNoRow;
      const uint16_t row = *static_cast<const uint16_t*>(q.argument);
      if (row >= s.rowCount) return lc::kInfoRow;
      auto& info = *static_cast<RowPassInfo*>(out);
      info.patternSetValue = static_cast<uint16_t>(s.patternSetValue);
      info.followerNo = s.rows[row].rowKind == kFollowerRow ? s.rows[row].followerNo : 0;
      // After the page is done only the pattern set value and the follower number are filled in;
      // the other fields keep what the caller had.
      if (st == kLogicPageDone) return kOk;
      // A follower row is answered with the pass record of its primary.
      const uint16_t primary = s.rows[row].rowKind == kFollowerRow ? s.rows[row].primary : row;
      const RowPassRecord& record = s.passRecords[primary];
      // Null tells the caller that the row has no planned record in this pass. Otherwise the
      // pointer leads into the shared state and is not a copy.
      info.record = record.plan == kPlanPlanned ? &record : nullptr;
      const int32_t live = s.liveGeometry != nullptr ? s.liveGeometry->firstLineB : s.geometry.firstLineB;
      // The first line after the complete ones, but not before the live first line: completeLine
      // 199 gives 200 with a live value of 150, and 230 with 230. The 64-bit sum keeps the +1 from
      // overflowing.
      info.firstUsableLine = std::max(static_cast<int32_t>(std::min<int64_t>(int64_t{s.completeLine} + 1, INT32_MAX)), live);
      info.lastLine = s.geometry.lastLineB;
      return kOk;
    }
    case 11: {
      if (st == 0) return lc::kInfoState11;
      auto* r = static_cast<int32_t*>(out);
      r[0] = s.positionLow;
      r[1] = s.positionHigh;
      r[2] = s.baseLow;
      r[3] = s.baseHigh;
      return kOk;
    }
    case 12:
      if (!InStates(st, 1, 5)) return lc::kInfoState12;
      *static_cast<uint8_t*>(out) = s.passFlag;
      return kOk;
    case 13:
      if (!InStates(st, 1, 5)) return lc::kInfoState13;
      *static_cast<uint8_t*>(out) = s.skipFlag;
      return kOk;
    case 14: *static_cast<int32_t*>(out) = s.largestRun; return kOk;
    case 16: *static_cast<const int32_t* const**>(out) = s.rowRefs; return kOk;
    case 22: {
      if (st > 6) return lc::kInfoState22;
      auto* r = static_cast<int32_t*>(out);
      // Before the job has a state of its own, both counters are reported as 0.
      r[0] = st == 0 ? 0 : s.passNo;
      r[1] = st == 0 ? 0 : s.subPass;
      return kOk;
    }
    default: return lc::kInfoNoHandler;
  }
}

// Calls are picked by position, so the order within each row must be kept. EndJob fills two public
// places, which works because it succeeds when the slot is already empty.
constexpr ModuleTables<4> kTables = {
    {nullptr, StartJob, StartPage, EndPage, EndJob, nullptr, EndJob},
    {Step, Info, RasterUpdate, PassDone},
};

} // namespace

uint32_t WeaveLogicEntry(uint32_t call, EngineRecord* engine, void* in, void* out) {
  return Dispatch(kModuleLogic, kTables, call, engine, in, out);
}

} // namespace weave
