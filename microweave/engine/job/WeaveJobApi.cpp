// Engine module 4: the job API. Checks every job call against the state of each instance and
// drives the other modules in their fixed order.
#include <initializer_list>

#include "EngineMemory.h"
#include "JobValues.h"
#include "WeaveCodec.h"
#include "WeaveCodes.h"
#include "WeaveJob.h"
#include "WeaveJobApiWith.h"
#include "WrappedInt32.h"

namespace weave {
namespace {

// Set of job modes that CallModes hands back for calls with no restriction of their own. An
// instance of mode 0, as weft mode 1 makes, shares no bit with it, so the API loop skips that
// instance on each call but creation.
constexpr uint32_t kAllModes = kJobMode1 | kJobMode4 | kJobMode8;
// Upper bound for call numbers, so they run from 0 to 9, with 7 refused separately. CallInstance
// relies on calls staying below 10 when it packs state and call into one code.
constexpr uint32_t kCallCount = 10;
// Counts as "any version" only when the major and the minor number both hold it. With just one of
// them set, the pair is range-checked like an ordinary version.
constexpr uint32_t kVersionAny = 0xFFFF;
constexpr uint32_t kVersionLowest = FormatVersion(0);
constexpr uint32_t kVersionHighest = FormatVersion(5);
constexpr int32_t kNoOutputJobMode4 = 0xE;

// Slot order of the modules that live from StartJob to EndJob, for page and job ends.
constexpr uint32_t kEndOrder[] = {kModulePassOutput, kModuleLogic, kModuleMasks, kModuleLineBuffer,
                                  kModuleCommandWriter};

// Returns a reference to the slot itself, so a null test sees what the module last stored there.
// Module numbers without a case of their own share the resource slot.
void*& SlotOf(WeaveInstance& instance, uint32_t module) {
  ModuleSlots& s = instance.slots;
  switch (module) {
    case kModuleCommandWriter: return s.commandWriter;
    case kModuleLineBuffer: return s.lineBuffer;
    case kModulePassOutput: return s.passOutput;
    case kModuleLogic: return s.logic;
    case kModuleMasks: return s.masks;
    case kModuleCodec: return s.codec;
    default: return s.resource;
  }
}

// Precondition: `in` is not null and `call` is not above kCallDrawData. WeaveJobApiWith checks
// both first, which is why the default case can read the input as DrawDataIn.
OptionRecord* OptionOf(uint32_t call, void* in) {
  switch (call) {
    case kCallCreateJob: return static_cast<CreateJobIn*>(in)->p_option;
    case kCallStartJob: return static_cast<StartJobIn*>(in)->p_option;
    case kCallStartPage: return static_cast<StartPageIn*>(in)->p_option;
    default: return static_cast<DrawDataIn*>(in)->p_option;
  }
}

// ---- instance operations ------------------------------------------------------------------

uint32_t CreateInstance(WeaveInstance& instance, void* in) {
  // Checks the input, resets the common record, sets the fields that depend on the job mode, then
  // creates the codec and the resource module. The state moves to kStateJobMade only at the very
  // end, so a failure at any step leaves the instance without that state and the API loop then
  // marks it failed.
  const auto* create = static_cast<const CreateJobIn*>(in);
  if (create == nullptr) return jobcode::kInstanceNoIn;
  if (create->p_createjob_param == nullptr) return jobcode::kNoCreateParam;
  if (create->p_option == nullptr) return jobcode::kNoCreateOption;
  const CreateJobParam& param = *create->p_createjob_param;
  CommonRecord& common = instance.common;
  common = CommonRecord{};
  switch (instance.jobMode) {
    case kJobMode1: common.feedMode = 1; common.headNumberBase = 1; break;
    case kJobMode4: common.firstFeedMode = 1; common.feedMode = 1; common.jobMode4Flag = 1; break;
    case kJobMode8:
      common.commandSet = kCommandSetSilent;
      common.firstFeedMode = 2;
      common.feedMode = 2;
      common.feedModeAfterFirstSet = 2;
      common.headNumberBase = 1;
      common.noPageRecordsFlag = 1;
      break;
    // Reached by the instance of weft mode 1, whose job mode is 0. No module has been called for
    // it at this point.
    default: return jobcode::kBadJobMode;
  }
  // Major goes into the upper 16 bits and minor into the lower 16, so 1 and 2 give 0x00010002. The
  // "any" pair is replaced by the highest format, so the common record never keeps 0xFFFF in both
  // halves.
  common.version = (param.major_version == kVersionAny && param.minor_version == kVersionAny)
                       ? kVersionHighest
                       : (uint32_t{param.major_version} << 16) | param.minor_version;
  common.unit_no = param.unit_no;
  common.paper_source = param.paper_source;
  // -1 stands for "no line received yet", since 0 is a valid line number.
  instance.lastLineReceived = -1;
  instance.pageHasData = 0;

  uint32_t code = CallModule(instance, kModuleCodec, kSlotCreate);
  if (code == kOk) code = CallModule(instance, kModuleResource, kSlotCreate);
  if (code == kOk && param.resource.p_data != nullptr) {
    LoadRequest load{param.resource.p_data, param.resource.p_ID, param.resource.data_size};
    code = CallModule(instance, kModuleResource, kResourceLoad, &load);
  }
  // With the silent command set the codec exists just while the resource module is created and
  // loaded. The order matters: destroying it earlier would take it away before those two calls.
  if (code == kOk && common.commandSet == kCommandSetSilent) code = CallModule(instance, kModuleCodec, kSlotDestroy);
  if (code == kOk) code = CheckChannelFlags(instance);
  if (code != kOk) return code;
  instance.state = kStateJobMade;
  return kOk;
}

// Collects fallback values for the resource module. A value the caller supplied through JobValues
// wins over the item of the same meaning, and when neither exists the has... flag stays 0.
// StartJob runs this for job mode 4 only, while the caller's pointers are still valid.
uint32_t BuildDefaults(WeaveInstance& instance) {
  DefaultsRecord defaults{};
  const JobValues& values = instance.values;
  if (values.bitLength != nullptr) {
    defaults.hasBitLength = 1;
    defaults.bitLength = *values.bitLength;
  } else if (const auto* mode = InstanceItem<PrintModeRecord>(instance, kItemPrintMode)) {
    defaults.hasBitLength = 1;
    defaults.bitLength = static_cast<uint8_t>(mode->bit_length);
  }
  if (values.form != nullptr) {
    defaults.hasForm = 1;
    defaults.form = *values.form;
  } else if (const auto* form = InstanceItem<CommandFormRecord>(instance, kItemCommandForm)) {
    defaults.hasForm = 1;
    defaults.form = form->esc_i_form;
  }
  if (const auto* position = InstanceItem<PositionOptionRecord>(instance, kItemPositionOption)) {
    defaults.hasPosition = 1;
    // A position that is not enabled is passed as 0 yet still counts as present, and the step is
    // passed either way. With position_enable 0, position 7 and step 3 the record holds position 0
    // and step 3.
    defaults.position = position->position_enable == 1 ? position->position : 0;
    defaults.hasPositionStep = 1;
    defaults.positionStep = position->position_step;
  }
  defaults.inkMap = values.commandInks;
  return CallModule(instance, kModuleResource, kResourceBuildDefaults, &defaults);
}

// Starts the modules one after the other and stops at the first error, without undoing those
// already started. That is left to WeaveJobApiWith, which calls EndJob on the failing instance.
// The masks are started and built before the logic module starts.
uint32_t StartJobModules(WeaveInstance& instance) {
  JobValues& values = instance.values;
  CommandWriterJobArgs writer{values.noOutputMask};
  uint32_t code = CallModule(instance, kModuleCommandWriter, kSlotStartJob, &writer);
  if (code == kOk) code = CallModule(instance, kModuleLineBuffer, kSlotStartJob, &instance.geometry);
  if (code == kOk) code = CallModule(instance, kModuleMasks, kSlotStartJob);
  if (code == kOk) code = CallModule(instance, kModuleMasks, kInternalCall | kMasksBuild);
  if (code == kOk) {
    LogicJobArgs logic{0, 0, values.headTilt, &instance.geometry, nullptr,
                       values.nozzleUse != nullptr ? values.nozzleUse->corrections : nullptr};
    code = CallModule(instance, kModuleLogic, kSlotStartJob, &logic);
  }
  if (code == kOk) {
    PassOutputJobArgs output{&instance.geometry, values.nozzleUse, values.headNumbers};
    code = CallModule(instance, kModulePassOutput, kSlotStartJob, &output);
  }
  return code;
}

// Copies the four offsets only; the line fields derived from them stay as they were.
// PageLineFields has to run afterwards, which StartJob does directly and EndPage leaves to the
// next StartPage.
void FillGeometryFromOffsets(PageGeometry& g, const OffsetRecord& offsets) {
  g.topLines = offsets.offset_3;
  g.bottomLines = offsets.offset_4;
  g.horizontalOffset = offsets.offset_1;
  g.verticalOffset = offsets.offset_2;
}

// Derives the line ranges from pageLines and the two margins. With 100 page lines, 5 top lines and
// 10 bottom lines, lastLine is 99 and both ranges run from 5 to 89. The B range is the one that
// changes during a page: DrawData can move its start and EndPage its end, so StartPage calls this
// again to drop the previous page's changes.
void PageLineFields(PageGeometry& g) {
  g.lastLine = g.pageLines - 1;
  g.firstLineA = g.topLines;
  g.lastLineA = g.lastLine - g.bottomLines;
  g.firstLineB = g.topLines;
  g.lastLineB = g.lastLine - g.bottomLines;
  g.horizontalOffsetNegated = WrappedNegate(g.horizontalOffset);
  g.headEndLine = WrappedSum(g.verticalOffset, g.lastLine);
}

// Prepares tables and geometry first, then starts the modules, then builds the head positions.
// kStateJobStarted is set last, so after a failure the state still reads kStateJobMade although
// some modules may be running.
uint32_t StartJob(WeaveInstance& instance, void* in) {
  const auto* start = static_cast<const StartJobIn*>(in);
  if (start == nullptr) return jobcode::kStartNoIn;
  if (start->p_startjob_param == nullptr) return jobcode::kStartNoParam;
  if (start->p_option == nullptr) return jobcode::kStartNoOption;
  const StartJobParam& param = *start->p_startjob_param;
  if (param.width <= 0) return jobcode::kStartWidth;
  if (param.length <= 0) return jobcode::kStartLength;
  OptionRecord& option = *start->p_option;
  JobValues& values = instance.values;

  // The extra parameters are applied in two phases, here before any table is built and again after
  // the nozzle and mark checks. A parameter that feeds BuildDefaults or BuildNozzleUse has to take
  // effect in this first phase.
  ApplyExparams(&instance, option.exparams_num, option.p_exparams, kPhaseStartJobBegin);
  uint32_t code = kOk;
  if (instance.jobMode == kJobMode4) {
    code = BuildCommandInkTable(instance);
    if (code == kOk) code = BuildDefaults(instance);
    // Cleared before `code` is tested, so a failed build leaves no pointer into the caller's
    // memory either.
    values.bitLength = nullptr; // the caller's pointers live only during this call
    values.form = nullptr;
    if (code != kOk) return code;
  }
  code = BuildNozzleUse(instance);
  if (code != kOk) return code;
  if (const auto* mark = InstanceItem<ValueSupport1049>(instance, kItemValueSupport1049); mark != nullptr && mark->enable == 1) {
    if (mark->payload == nullptr) return jobcode::kNoMarkPayload;
    if (*mark->payload > 1) return jobcode::kBadMarkValue;
    // Mode 2 makes DrawData ask the line buffer to report data, and the first stored band that has
    // some triggers the mark feed.
    instance.markMode = 2;
  }
  ApplyExparams(&instance, option.exparams_num, option.p_exparams, kPhaseStartJobResourceChecked);

  const auto* offsets = InstanceItem<OffsetRecord>(instance, kItemOffsets);
  if (offsets == nullptr) return jobcode::kNoOffsetItem;
  PageGeometry& g = instance.geometry;
  // Starts from zero so that nothing of an earlier job's geometry survives. The line fields must
  // come after the lengths and the offsets, because they are calculated from both.
  g = PageGeometry{};
  g.jobLength = param.length;
  g.pageLines = param.length;
  g.lineBytes = param.width;
  FillGeometryFromOffsets(g, *offsets);
  PageLineFields(g);

  code = CheckInkCodes(instance);
  if (code == kOk) code = CheckMaskSets(instance);
  if (code != kOk) return code;
  // Has to happen before StartJobModules, which copies the mask into the command writer's
  // arguments.
  if (instance.jobMode == kJobMode4) values.noOutputMask |= kNoOutputJobMode4;
  code = DecideMaskLimit(instance);
  if (code != kOk) return code;
  instance.lastLineReceived = -1;
  instance.pageHasData = 0;

  code = StartJobModules(instance);
  if (code == kOk) code = BuildHeadPositions(instance);
  if (code != kOk) return code;
  instance.state = kStateJobStarted;
  return kOk;
}

// Sets the page geometry and counters back to the start of a page, then opens the page in the
// modules in the order command writer, line buffer, masks, logic, pass output. The first error
// stops the chain and the state does not become kStatePageOpen.
uint32_t StartPage(WeaveInstance& instance, void* in) {
  const auto* start = static_cast<const StartPageIn*>(in);
  if (start == nullptr) return jobcode::kPageNoIn;
  if (start->p_startpage_param == nullptr) return jobcode::kPageNoParam;
  if (start->p_option == nullptr) return jobcode::kPageNoOption;
  const StartPageParam& param = *start->p_startpage_param;
  if (param.leftoffset < 0) return jobcode::kPageLeftOffset;
  if (instance.jobMode == kJobMode1 && param.ink_num == 0) return jobcode::kPageNoInks;
  if (param.ink_num > 0 && param.p_ink_codes == nullptr) return jobcode::kPageNoInkCodes;

  PageGeometry& g = instance.geometry;
  g.leftOffset = param.leftoffset;
  PageLineFields(g);
  instance.lastLineReceived = -1;
  instance.pageHasData = 0;
  instance.markSent = 0;

  // An instance with noPageRecordsFlag, as job mode 8 sets it, passes zero inks, zero layers and
  // no codes instead of the caller's list. The line buffer reads zero as "all mapped codes" and
  // "all layers", so such a page still gets a full channel map.
  const bool records = instance.common.noPageRecordsFlag == 0;
  const uint16_t inks = records ? param.ink_num : 0;
  const uint8_t layers = records ? param.layer_num : 0;
  const uint8_t* codes = records ? param.p_ink_codes : nullptr;
  uint32_t code = CallModule(instance, kModuleCommandWriter, kSlotStartPage);
  if (code == kOk) {
    LineBufferPageArgs buffer{&g, inks, layers, codes};
    code = CallModule(instance, kModuleLineBuffer, kSlotStartPage, &buffer);
  }
  if (code == kOk) code = CallModule(instance, kModuleMasks, kSlotStartPage);
  if (code == kOk) code = CallModule(instance, kModuleLogic, kSlotStartPage, &g);
  if (code == kOk) {
    PassOutputPageArgs output{inks, layers, 0, codes, &g};
    code = CallModule(instance, kModulePassOutput, kSlotStartPage, &output);
  }
  if (code != kOk) return code;
  instance.state = kStatePageOpen;
  return kOk;
}

// Runs the weave logic until it needs more lines, the page is done, or a module fails.
// `pageDone` tells the caller that the page ended.
uint32_t Pump(WeaveInstance& instance, bool firstPass, bool& pageDone) {
  // Each round asks the logic module for one step and acts on it, so the loop ends only through a
  // return. EndPage and DrawData both drive passes this way and differ in the value of
  // `firstPass`.
  pageDone = false;
  for (;;) {
    // Preset because CallModule answers kOk without writing anything when the set has no logic
    // module. The loop then ends as "needs lines" instead of reading an unset step or spinning.
    uint8_t step = kStepNeedLines;
    uint32_t code = CallModule(instance, kModuleLogic, kInternalCall | 0, nullptr, &step);
    if (code != kOk) return code;
    switch (step) {
      case kStepPassReady: {
        uint8_t flag = firstPass ? 1 : 0;
        PassEmitResult result{};
        code = CallModule(instance, kModulePassOutput, kInternalCall | kPassEmit, &flag, &result);
        if (code != kOk) return code;
        // The flag stays up until an emit call really puts out a pass. An emit that reports zero
        // passes therefore leaves the next one marked as first again.
        if (firstPass && result.passesEmitted > 0) firstPass = false;
        break;
      }
      case kStepPageDone:
      case kStepPassesExhausted:
        // Both endings flush the pass output, but only kStepPageDone is reported as the end of the
        // page. After kStepPassesExhausted DrawData goes on with the rest of its band.
        pageDone = step == kStepPageDone;
        return CallModule(instance, kModulePassOutput, kInternalCall | kPassFlush);
      case kStepNeedLines: return kOk;
      case kStepSwitched:
        code = CallModule(instance, kModulePassOutput, kInternalCall | kPassRelease);
        if (code != kOk) return code;
        break;
      // Same release as for kStepSwitched, but control returns to the caller because the logic
      // cannot go on without further lines.
      case kStepSwitchedNeedLines: return CallModule(instance, kModulePassOutput, kInternalCall | kPassRelease);
      case kStepAskAgain: break;
      default: return jobcode::kBadStepCode;
    }
  }
}

// Feeds one band through the line buffer and the pass logic. The ring may be too small for the
// whole band, so the loop stores what fits, lets Pump use lines up, and offers the same band again
// as long as the buffer reports more.
uint32_t DrawData(WeaveInstance& instance, void* in) {
  const auto* draw = static_cast<const DrawDataIn*>(in);
  if (draw == nullptr) return jobcode::kDrawNoIn;
  if (draw->p_rasterdata == nullptr) return jobcode::kDrawNoData;
  if (draw->p_option == nullptr) return jobcode::kDrawNoOption;
  const RasterData& data = *draw->p_rasterdata;
  if (data.v_position < 0) return jobcode::kDrawPosition;
  if (data.v_size < 1) return jobcode::kDrawSize;
  if (data.p_buffers == nullptr) return jobcode::kDrawNoBuffers;
  if (data.next_ink_offset < 0) return jobcode::kDrawInkOffset;

  // Must be read before pageHasData is set on the next line, or no band would count as the first.
  const bool firstBand = instance.pageHasData == 0;
  instance.pageHasData = 1;
  LineBufferBand band{0, data.v_position, data.v_size, nullptr, data.p_buffers, data.next_ink_offset, nullptr, 0};
  // The sum is formed in 64 bits because position plus size can pass the int32_t range before the
  // 1 is subtracted. A band that runs past the page is refused later by StoreBand.
  instance.lastLineReceived = static_cast<int32_t>(int64_t{data.v_position} + data.v_size - 1);
  bool markPending = instance.markMode == 2 && instance.markSent == 0;
  band.reportData = markPending ? 1 : 0;
  if (firstBand && data.v_position > 0) instance.geometry.firstLineB = data.v_position;

  uint8_t more = 0;
  do {
    uint8_t hasData = 0;
    // Reset each round because the store call may leave it untouched, for example when the set has
    // no line buffer module. A leftover 1 would keep the loop going.
    more = 0;
    LineBufferStoreResult stored{&more, &hasData};
    uint32_t code = CallModule(instance, kModuleLineBuffer, kInternalCall | 0, &band, &stored);
    if (code != kOk) return code;
    // From the second round on the band starts at or before the last stored line. StoreBand would
    // refuse that as out of order without this flag.
    band.continued = 1;
    // The mark goes out once per page, at the first store that finds data, and before Pump can
    // emit a pass for those lines. markSent carries this over to later bands until the next
    // StartPage clears it.
    if (markPending && hasData != 0) {
      code = CallModule(instance, kModulePassOutput, kInternalCall | kPassFeedWithMark);
      if (code != kOk) return code;
      markPending = false;
      instance.markSent = 1;
    }
    bool pageDone = false;
    code = Pump(instance, true, pageDone);
    if (code != kOk) return code;
    // The page is complete, so the rest of the band is not offered again. Internal call 4 is the
    // line buffer's ResetWindow.
    if (pageDone) return CallModule(instance, kModuleLineBuffer, kInternalCall | 4);
  } while (more != 0);
  return kOk;
}

// Brings out what the page still holds, ends the page in each job module, and puts the job's own
// length and offsets back into the geometry. A page that received no band skips straight to the
// module calls.
uint32_t EndPage(WeaveInstance& instance) {
  PageGeometry& g = instance.geometry;
  uint32_t code = kOk;
  if (instance.pageHasData != 0) {
    uint8_t finished = 0;
    ModuleQuery info{kLogicInfoPageFinished, nullptr};
    code = CallModule(instance, kModuleLogic, kInternalCall | 1, &info, &finished);
    if (code == kOk && finished == 0) {
      LineBufferStatus status{};
      // Preset to 1 so that an unanswered query means there is nothing to shorten.
      status.allLinesReceived = 1;
      ModuleQuery query{kLineBufferQueryStatus, nullptr};
      code = CallModule(instance, kModuleLineBuffer, kInternalCall | 1, &query, &status);
      if (code == kOk && status.allLinesReceived == 0) {
        // The caller stopped before the page's last line, so the range is cut at the last line
        // really stored. The line buffer is told first, with flag 1 meaning that no more lines
        // will come, and then the logic module. Only after both does Pump run, so the remaining
        // passes are worked out for the shortened page.
        g.lastLineB = status.lastStoredLine;
        GeometryUpdate bufferUpdate{1, &g};
        code = CallModule(instance, kModuleLineBuffer, kInternalCall | 2, &bufferUpdate);
        uint8_t changed = 0;
        GeometryUpdate logicUpdate{0, &g};
        if (code == kOk) code = CallModule(instance, kModuleLogic, kInternalCall | 2, &logicUpdate, &changed);
      }
      bool pageDone = false;
      if (code == kOk) code = Pump(instance, false, pageDone);
    }
    if (code != kOk) return code;
  }
  for (uint32_t module : kEndOrder) {
    code = CallModule(instance, module, kSlotEndPage);
    if (code != kOk) return code;
  }
  const auto* offsets = InstanceItem<OffsetRecord>(instance, kItemOffsets);
  if (offsets == nullptr) return jobcode::kNoOffsetItem;
  // Restores the job's values for the next page. The derived line fields, including a shortened
  // lastLineB, remain until StartPage recalculates them.
  g.pageLines = g.jobLength;
  FillGeometryFromOffsets(g, *offsets);
  instance.state = kStateJobStarted;
  return kOk;
}

// Ends the job modules; with `onlyLive`, only those that still hold a context (the clean-up
// that follows a destroy or a failed creation).
uint32_t EndJobModules(WeaveInstance& instance, bool onlyLive) {
  // A regular end stops at the first module that fails, while the clean-up goes on through the
  // rest and keeps the first error.
  uint32_t first = kOk;
  for (uint32_t module : kEndOrder) {
    if (onlyLive && SlotOf(instance, module) == nullptr) continue;
    uint32_t code = CallModule(instance, module, kSlotEndJob);
    if (code != kOk && first == kOk) {
      first = code;
      if (!onlyLive) break;
    }
  }
  // Runs after a failure too. FreeJob comes through here again after an ordinary EndJob, so
  // freeing has to cope with tables that are already gone.
  FreeStartJobTables(instance);
  return first;
}

// The state goes back to kStateJobMade even when a module failed. For a failed call the API loop
// then overrides it with kStateFailed.
uint32_t EndJob(WeaveInstance& instance) {
  uint32_t code = EndJobModules(instance, false);
  instance.state = kStateJobMade;
  return code;
}

// Destroys the resource before the codec, the reverse of creation. An error does not stop it, so
// the codec is still destroyed when the resource module fails, and the first error is returned.
uint32_t DestroyInstance(WeaveInstance& instance, bool onlyLive) {
  FreeNozzleUse(instance);
  uint32_t first = kOk;
  for (uint32_t module : {kModuleResource, kModuleCodec}) {
    if (onlyLive && SlotOf(instance, module) == nullptr) continue;
    uint32_t code = CallModule(instance, module, kSlotDestroy);
    if (code != kOk && first == kOk) first = code;
  }
  return first;
}

// One instance's answer to one call, from the table of calls by state.
uint32_t CallInstance(WeaveInstance& instance, uint32_t call, void* in) {
  const uint8_t state = instance.state;
  // State and call share one code: state 2 and call 3 give kRefusedBase + 23. The factor 10 keeps
  // the pairs apart because calls are below 10.
  auto refused = [&] { return jobcode::kRefusedBase + 10u * state + call; };
  switch (call) {
    case kCallCreateJob: return state == kStateCreated ? CreateInstance(instance, in) : refused();
    case kCallStartJob: return state == kStateJobMade ? StartJob(instance, in) : refused();
    case kCallStartPage: return state == kStateJobStarted ? StartPage(instance, in) : refused();
    case kCallDrawData: return state == kStatePageOpen ? DrawData(instance, in) : refused();
    case kCallEndPage:
      if (state == kStateFailed) return kOk;
      return state == kStatePageOpen ? EndPage(instance) : refused();
    case kCallEndJob:
      return state == kStateJobStarted || state == kStateFailed ? EndJob(instance) : refused();
    case kCallDestroyJob:
      if (state == kStateFailed) {
        // A failed instance may still have running job modules, so they are ended before the
        // instance is destroyed. Both steps run in any case, and an error from ending takes
        // precedence.
        uint32_t ended = EndJob(instance);
        uint32_t destroyed = DestroyInstance(instance, false);
        return ended != kOk ? ended : destroyed;
      }
      return state == kStateJobMade ? DestroyInstance(instance, false) : refused();
    case kCallGetValue: return GetJobValue(instance, static_cast<const ValueIn*>(in));
    default: return SetJobValue(instance, static_cast<const ValueIn*>(in));
  }
}

// Selects which instances hear a call. In a job with two instances, raster data reaches just the
// mode 4 instance and value queries just the mode 8 one, while the remaining calls go to both.
uint32_t CallModes(uint32_t call) {
  if (call == kCallDrawData) return kJobMode1 | kJobMode4;
  if (call == kCallGetValue) return kJobMode1 | kJobMode8;
  return kAllModes;
}

// Marks the whole job as well, so one failed instance blocks further create, start and draw calls
// for its partner too.
void FailInstance(WeaveJob& job, WeaveInstance& instance) {
  instance.state = kStateFailed;
  job.failed = 1;
}

// Does all its checking before the first allocation, so a refused call leaves nothing to free. On
// success the job is stored both in the caller's p_job and in `made`, but its instances are still
// in their initial state and the API loop creates them next.
uint32_t CreateJobRecord(const ModuleSet& modules, const CreateJobIn& in, WeaveJob*& made) {
  if (in.p_job == nullptr) return jobcode::kNoJobSlot;
  if (in.p_createjob_param == nullptr) return jobcode::kNoCreateParam;
  if (in.p_option == nullptr) return jobcode::kNoCreateOption;
  if (in.p_common_function == nullptr) return jobcode::kNoCommonFunctions;
  if (in.p_callback_function == nullptr) return jobcode::kNoCallbackFunctions;
  const CreateJobParam& param = *in.p_createjob_param;
  const uint32_t version = (uint32_t{param.major_version} << 16) | param.minor_version;
  const bool anyVersion = param.major_version == kVersionAny && param.minor_version == kVersionAny;
  if (!anyVersion && (version < kVersionLowest || version > kVersionHighest)) return jobcode::kBadVersion;
  if (param.weft_mode > 2) return jobcode::kBadWeftMode;
  const ResourceRecord& resource = param.resource;
  if (param.weft_mode == 2 && resource.p_data != nullptr && resource.kind != 0) return jobcode::kResourceKind;
  // Weft mode 0 needs a resource of kind 0. Mode 2 accepts a missing resource, and mode 1 gets no
  // resource check here.
  if (param.weft_mode == 0) {
    if (resource.kind != 0) return jobcode::kResourceKind;
    if (resource.p_data == nullptr) return jobcode::kNoResourceData;
  }
  const CommonFunctions& memory = *in.p_common_function;
  if (memory.malloc == nullptr) return jobcode::kNoMalloc;
  if (memory.free == nullptr) return jobcode::kNoFree;
  if (memory.memcpy == nullptr) return jobcode::kNoMemcpy;
  if (memory.memset == nullptr) return jobcode::kNoMemset;
  if (in.p_callback_function->SendValue == nullptr) return jobcode::kNoSendValue;
  if (in.p_callback_function->RequestValue == nullptr) return jobcode::kNoRequestValue;

  SystemRecord system{memory, *in.p_callback_function};
  auto* job = NewZeroed<WeaveJob>(system);
  if (job == nullptr) return jobcode::kNoJobMemory;
  // The local copy was needed to allocate the job; from here on the engine records point to the
  // job's copy, which lives as long as the job.
  job->system = system;
  // Keeps the address, not a copy, so the module set must outlive the job.
  job->modules = &modules;
  const bool twoInstances = param.weft_mode == 2 && resource.p_data != nullptr;
  job->instanceCount = twoInstances ? 2 : 1;
  job->instances = NewZeroed<WeaveInstance>(system, job->instanceCount);
  if (job->instances == nullptr) {
    memory.free(job);
    return jobcode::kNoInstanceMemory;
  }
  for (uint8_t i = 0; i < job->instanceCount; ++i) {
    WeaveInstance& instance = job->instances[i];
    instance.job = job;
    uint32_t mode = 0; // weft mode 1 names no job mode: the instance refuses creation
    if (param.weft_mode == 0) mode = kJobMode1;
    // Without resource data a weft mode 2 job has a single instance, and that one gets mode 4.
    if (param.weft_mode == 2) mode = i == 0 ? kJobMode4 : kJobMode8;
    instance.jobMode = mode;
    // These pointers lead into the job and its instance array, so neither may be moved or copied
    // elsewhere while the job exists.
    instance.engine = EngineRecord{&instance.slots, &job->system, &instance.common};
  }
  job->failed = 0;
  *in.p_job = job;
  made = job;
  return kOk;
}

// Ends and destroys what every instance still holds, then frees the job.
void FreeJob(WeaveJob* job) {
  // Passing true for onlyLive skips modules whose slot is already null. This is what allows it to
  // follow a complete destroy as well as a creation that broke off halfway, provided each module
  // clears its slot when it ends.
  for (uint8_t i = 0; i < job->instanceCount; ++i) {
    WeaveInstance& instance = job->instances[i];
    EndJobModules(instance, true);
    DestroyInstance(instance, true);
  }
  // Taken out first because the function pointer is stored inside the job that is about to be
  // released. The instance array goes before the job that points to it.
  FreeFunc release = job->system.memory.free;
  release(job->instances);
  release(job);
}

} // namespace

uint32_t CallModule(WeaveInstance& instance, uint32_t module, uint32_t call, void* in, void* out) {
  const ModuleSet& modules = *instance.job->modules;
  // The recorder hears of the call before it runs, and also when the set has no entry for that
  // module.
  if (modules.recorder != nullptr) modules.recorder(modules.recorderContext, module, call);
  ModuleEntry entry = modules.entry[module];
  // A missing module counts as success and writes nothing to `out`. Callers therefore preset their
  // result variables to a value that makes sense unanswered.
  return entry == nullptr ? kOk : entry(call, &instance.engine, in, out);
}

uint32_t WeaveJobApiWith(const ModuleSet& modules, uint32_t call, WeaveJob* job, void* in) {
  if (call == kCallCreateJob) {
    if (in == nullptr) return jobcode::kCreateNoIn;
    // Creation ignores the job argument and works on the one CreateJobRecord makes.
    job = nullptr;
    uint32_t code = CreateJobRecord(modules, *static_cast<CreateJobIn*>(in), job);
    if (code != kOk) return code;
  }
  if (job == nullptr) return jobcode::kNoJob;
  if (job->instances == nullptr) return jobcode::kNoInstances;
  if (call >= kCallCount || call == 7) return jobcode::kUnknownCall;
  // After a failure only ending and destroying still reach the instances. EndPage answers kOk so
  // that a caller can go through its normal closing calls.
  if (job->failed == 1) {
    if (call <= kCallDrawData) return jobcode::kJobFailed;
    if (call == kCallEndPage) return kOk;
    if (call == kCallGetValue || call == kCallSetValue) return kNotHandled;
  }
  if (call <= kCallDrawData && in != nullptr) {
    OptionRecord* option = OptionOf(call, in);
    if (option == nullptr) return jobcode::kNoOption[call];
    if (option->exparams_num > 0 && option->p_exparams == nullptr) return jobcode::kNoExparams;
    // Preset on all parameters, so one that no instance picks up reports kNotHandled to the
    // caller.
    for (uint16_t i = 0; i < option->exparams_num; ++i) option->p_exparams[i].result = static_cast<int32_t>(kNotHandled);
  }

  uint32_t answer = kNotHandled;
  const uint32_t modes = CallModes(call);
  for (uint8_t i = 0; i < job->instanceCount; ++i) {
    WeaveInstance& instance = job->instances[i];
    // Creation asks every instance, so that one without a job mode refuses instead of staying unmade.
    if ((instance.jobMode & modes) == 0 && call != kCallCreateJob) continue;
    uint32_t code = CallInstance(instance, call, in);
    // Merges the instances' answers: the first error wins, otherwise the first answer other than
    // kNotHandled. kNotHandled followed by kOk gives kOk, and kOk followed by an error gives the
    // error.
    if (IsErrorCode(code)) {
      if (!IsErrorCode(answer)) answer = code;
    } else if (!IsErrorCode(answer)) {
      if (answer == kNotHandled) answer = code;
    }
    if (IsErrorCode(code)) {
      if (call == kCallStartJob) {
        for (uint8_t k = 0; k < job->instanceCount; ++k) {
          // A job starts on all its instances or on none. The failing instance never reached
          // kStateJobStarted, so it needs the test on `i` to have its already started modules
          // ended too.
          if (job->instances[k].state == kStateJobStarted || k == i) EndJob(job->instances[k]);
        }
      }
      // Errors from reading or setting a value do not fail the job.
      if (call <= kCallDestroyJob) FailInstance(*job, instance);
      // Ending and destroying go on to the remaining instances, so that one error does not leave
      // the others running.
      if (call != kCallEndJob && call != kCallDestroyJob) break;
    }
    // Reading stops at the first instance that knows the value; setting has no such stop and
    // reaches all instances.
    if (call == kCallGetValue && answer != kNotHandled) break;
  }

  // DestroyJob frees the job whatever the answer, even when an instance refused because a page was
  // still open. The job pointer is unusable after this call.
  if (call == kCallDestroyJob || (call == kCallCreateJob && IsErrorCode(answer))) {
    FreeJob(job);
    // CreateJobRecord had already handed out the pointer, which would now lead to freed memory.
    if (call == kCallCreateJob) *static_cast<CreateJobIn*>(in)->p_job = nullptr;
  }
  return answer;
}

uint32_t WeaveJobApi(uint32_t call, WeaveJob* job, void* in) {
  return WeaveJobApiWith(DefaultModuleSet(), call, job, in);
}

} // namespace weave
