/*
 * Tests the weave job API through its single entry function, with the modules behind it replaced
 * by recording fakes. A fixture builds a small binary resource, creates a job from it, and wraps
 * the API calls as short helpers. A test sets the fake answers first, then makes calls in the
 * order create, start job, start page, draw, end page, end job, destroy, and compares return
 * codes, job fields or the recorded module calls. The job handle, the parameter blocks and the
 * scripted answers live in the fixture, so they carry over from one call to the next within a
 * test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "WeaveCodes.h"
#include "WeaveJob.h"
#include "WeaveJobApiWith.h"
#include "WeaveTestSupport.h"
#include "testkit/WeaveItemWriter.h"
#include "testkit/WeaveResourceBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using weavetest::ModuleCall;
namespace jc = weave::jobcode;

// Combined with a call number, this marks a module's internal calls, so {7, I | 1} and {7, 1} in
// the expected lists are different calls to the same module.
constexpr uint32_t I = weave::kInternalCall;

// Tests fill this by position, so the field order matters: {5, 0, 2, true, 2} means minor 5, no
// tilt support, bit length 2, a tile, and tile flag 2. Add new fields at the end, or the existing
// initialisers silently change meaning.
struct JobResourceOptions {
  uint16_t minor = 5;
  uint8_t tiltSupport = 0;
  int8_t bitLength = 2;
  bool tile = false;
  uint8_t tileFlag = 0;
  bool nozzleUse = false;
  bool maskSetsWithoutPatterns = false;
  int32_t horizontalOffset = 5;
  int32_t verticalOffset = 6;
};

// A resource a job in job mode 1 can start with: one channel of one nozzle row.
Bytes JobResource(const JobResourceOptions& o = {}) {
  // The writer and the builder at the end must get the same minor, so that the items and the
  // container around them agree on the format.
  testkit::WeaveItemWriter w(o.minor);
  testkit::PrintModeFields mode;
  mode.bitLength = o.bitLength;
  // The 11 and 33 come back as extra_1 and extra_3 in the print mode answer; distinct values show
  // which position was read.
  mode.extra = {11, 0, 33, 0};
  w.PrintMode(mode);
  w.Channels({testkit::ChannelFields{}});
  w.Offsets(o.horizontalOffset, o.verticalOffset, 2, 3);
  w.LineBuffer(64);
  w.NozzleRows(1, {testkit::NozzleRowFields{}});
  w.CodeList(10, {1}).CodeList(12, {7}).CodeList(13, {1});
  w.InkMap(24, {0}, {0});
  // Resources below minor 4 get neither the head table nor item 34. The print mode test relies on
  // this to make StartJob fail with kHeadNoTable at minor 2.
  if (o.minor >= 4) {
    w.HeadPositions(testkit::HeadPositionFields{});
    w.ByteItem(34, o.tiltSupport);
  }
  // The flags 1, 0, 1 select columns 0 and 2, so a result that merely counts up from zero would
  // not match.
  if (o.nozzleUse) w.ByteItem(36, 1).ChannelFlags(1, {1, 0, 1});
  // Writes mask sets but no patterns, a combination that creation accepts and StartJob refuses.
  if (o.maskSetsWithoutPatterns) w.MaskSets(1, 1, 1, 1, {0});
  if (o.tile) {
    testkit::MaskPatternFields pattern;
    w.MaskPatterns({{0, {pattern}}});
    w.MaskTile(o.tileFlag, 1, 8, 8);
  }
  return testkit::WeaveResourceBuilder(o.minor).Items(w.Take()).Build();
}

// The weave logic's row table as information 16 gives it: one row whose span is 12 - 5.
const int32_t kRow0[3] = {0, 5, 12};
// The fake hands out the address of this table instead of a copy, so it has static lifetime and
// outlasts any job that keeps the pointer.
const int32_t* const kRowRefs[1] = {kRow0};

// Owns one job at a time along with everything the job may point to. Tests steer the fake modules
// by changing the public-looking fields at the bottom between calls.
class WeaveJobTest : public ::testing::Test {
protected:
  WeaveJobTest() {
    // Capturing this lets the script read the current field values at every module call, so a test
    // can change them after the job exists.
    modules_.script = [this](uint32_t module, uint32_t call, void* in, void* out) { return Answer(module, call, in, out); };
  }
  // Cleans up when a test stops early at a failed ASSERT or simply leaves its job open. The body
  // runs before the members are destroyed, so the fake modules and the blob are still there for
  // the destroy call.
  ~WeaveJobTest() override {
    if (job_ != nullptr) Call(weave::kCallDestroyJob, nullptr);
  }

  // Plays all the modules: fills the outputs that the job reads back, and returns 0 for success
  // unless the failure fields match. A call with no branch here succeeds without writing anything.
  uint32_t Answer(uint32_t module, uint32_t call, void* in, void* out) {
    if (module == weave::kModuleLogic && call == (I | 1)) {
      auto* query = static_cast<weave::ModuleQuery*>(in);
      if (query->id == weave::kLogicInfoRowReferences) *static_cast<const int32_t* const**>(out) = kRowRefs;
      if (query->id == weave::kLogicInfoPositionSummary) {
        static_cast<int32_t*>(out)[0] = 10;
        static_cast<int32_t*>(out)[1] = 4;
      }
      if (query->id == weave::kLogicInfoPageFinished) *static_cast<uint8_t*>(out) = pageFinished;
    }
    // Each pump call takes one step code off the front. Once the queue is empty the output byte is
    // left untouched, so a test that cares about the step must queue one code per expected pump
    // call.
    if (module == weave::kModuleLogic && call == (I | 0) && !steps.empty()) {
      *static_cast<uint8_t*>(out) = steps.front();
      steps.pop_front();
    }
    if (module == weave::kModuleLineBuffer && call == (I | 0)) {
      auto* result = static_cast<weave::LineBufferStoreResult*>(out);
      *result->hasData = 1;
      // bandRounds is the number of store calls a band needs. With 2, the first call reports more
      // and lowers it to 1, and the second leaves more unset.
      if (bandRounds > 1) {
        *result->more = 1;
        --bandRounds;
      }
    }
    if (module == weave::kModuleLineBuffer && call == (I | 1)) {
      auto* status = static_cast<weave::LineBufferStatus*>(out);
      status->allLinesReceived = allLinesReceived;
      // An arbitrary last line that EndPage should copy into the geometry as lastLineB when lines
      // are still outstanding.
      status->lastStoredLine = 41;
    }
    // Checked last, so a failing call has already filled its outputs. The odd code lets a test see
    // that the API passes a module's error through unchanged.
    if (module == failModule && call == failCall) return 0x30999;
    return 0;
  }

  // Fills job_ with the new handle, so an earlier job has to be destroyed first or its handle is
  // lost. The default version 2.5 is the newest one the API accepts by number.
  uint32_t Create(const Bytes& blob, uint8_t weft = 0, uint16_t major = 2, uint16_t minor = 5) {
    // The blob is copied into the fixture before its address is taken, which keeps the pointer in
    // param_ valid after the caller's temporary is gone.
    blob_ = blob;
    param_ = weave::CreateJobParam{major, minor, weft, 0, 0,
                                   {0, nullptr, blob_.empty() ? nullptr : blob_.data(), static_cast<uint32_t>(blob_.size())}};
    weave::CreateJobIn in{&job_, &param_, &option_, &weavetest::kMemory, &weavetest::kCallbacks};
    return weave::WeaveJobApiWith(modules_.Set(), weave::kCallCreateJob, nullptr, &in);
  }
  uint32_t Call(uint32_t call, void* in) {
    uint32_t code = weave::WeaveJobApiWith(modules_.Set(), call, job_, in);
    // The handle is dropped whatever the code, because a refused destroy also releases the job;
    // keeping it would make the destructor destroy it twice.
    if (call == weave::kCallDestroyJob) job_ = nullptr;
    return code;
  }
  uint32_t StartJob(std::vector<weave::Exparam> exparams = {}) {
    // Kept in a member because the API writes a result into each entry, and the tests read those
    // results after the call returns.
    exparams_ = std::move(exparams);
    weave::OptionRecord option{static_cast<uint16_t>(exparams_.size()), exparams_.empty() ? nullptr : exparams_.data()};
    // 100 matches the byte length of the lines that Draw passes, and 50 is the line count, so the
    // last page line is 49.
    weave::StartJobParam param{100, 50};
    weave::StartJobIn in{&param, &option};
    return Call(weave::kCallStartJob, &in);
  }
  uint32_t StartPage() {
    const uint8_t inks[1] = {1};
    weave::StartPageParam param{0, 1, 1, inks};
    weave::StartPageIn in{&param, &option_};
    return Call(weave::kCallStartPage, &in);
  }
  // Sends a band of two blank lines starting at the given position. Both pointers share one
  // buffer, which is enough because the tests look at control flow and not at pixels.
  uint32_t Draw(int32_t position = 3) {
    uint8_t line[100] = {};
    uint8_t* lines[2] = {line, line};
    weave::RasterData data{position, 2, lines, 0};
    weave::DrawDataIn in{&data, &option_};
    return Call(weave::kCallDrawData, &in);
  }
  uint32_t GetValue(int32_t kind, void* answer) {
    weave::ValueIn in{kind, answer};
    return Call(weave::kCallGetValue, &in);
  }
  // The recorded calls since the last look, without the resource lookups.
  std::vector<ModuleCall> Calls() {
    // Reading also clears the record, so every check covers just the calls since the previous one.
    // Tests call this and ignore the result to discard the setup calls.
    std::vector<ModuleCall> calls = modules_.Without(weave::kModuleResource + 100);
    modules_.calls.clear();
    return calls;
  }

  weavetest::RecordingModules modules_;
  weave::WeaveJob* job_ = nullptr;
  Bytes blob_;
  weave::CreateJobParam param_{};
  weave::OptionRecord option_{0, nullptr};
  std::vector<weave::Exparam> exparams_;
  std::deque<uint8_t> steps;
  int bandRounds = 1;
  uint8_t pageFinished = 0;
  uint8_t allLinesReceived = 1;
  uint32_t failModule = 0;
  uint32_t failCall = 0;
};

// Tries the 21 refused pairs out of 5 states and 6 calls. The code encodes both numbers: call 2 in
// state 3 gives kRefusedBase + 32.
TEST_F(WeaveJobTest, EveryRefusedCallAnswersItsStateCode) {
  for (uint8_t state = 0; state <= 4; ++state) {
    for (uint32_t call = 1; call <= 6; ++call) {
      const bool allowed = (state == 1 && (call == 1 || call == 6)) || (state == 2 && (call == 2 || call == 5)) ||
                            (state == 3 && (call == 3 || call == 4)) || (state == 4 && call >= 4);
      if (allowed) continue;
      ASSERT_EQ(Create(JobResource()), 0u);
      // The state is written directly, which reaches combinations that a normal sequence of calls
      // would not.
      job_->instances[0].state = state;
      weave::StartJobParam startParam{100, 50};
      weave::StartJobIn start{&startParam, &option_};
      const uint8_t inks[1] = {1};
      weave::StartPageParam pageParam{0, 1, 1, inks};
      weave::StartPageIn page{&pageParam, &option_};
      // Call 3 gets a null argument and must still answer with the refusal code, so the state is
      // judged before the argument.
      void* in = call == 1 ? static_cast<void*>(&start) : (call == 2 ? static_cast<void*>(&page) : nullptr);
      EXPECT_EQ(Call(call, in), jc::kRefusedBase + 10u * state + call) << "state " << int(state) << " call " << call;
      if (call == weave::kCallDestroyJob) continue; // the handle is gone whatever the answer
      EXPECT_EQ(job_->instances[0].state, weave::kStateFailed);
      EXPECT_EQ(Call(weave::kCallDestroyJob, nullptr), 0u);
    }
  }
}

TEST_F(WeaveJobTest, CreationChecksVersionWeftModeAndResource) {
  // With data false the pointer is null but the size stays nonzero, so it is the pointer that
  // decides whether data is present.
  struct Case {
    const char* name;
    uint16_t major, minor;
    uint8_t weft;
    bool data;
    uint32_t kind;
    uint32_t code;
  };
  const Case cases[] = {
      {"2.6", 2, 6, 0, true, 0, jc::kBadVersion},      {"1.9", 1, 9, 0, true, 0, jc::kBadVersion},
      {"weft 3", 2, 5, 3, true, 0, jc::kBadWeftMode},  {"weft 0 with a kind", 2, 5, 0, true, 1, jc::kResourceKind},
      {"weft 0 without data", 2, 5, 0, false, 0, jc::kNoResourceData},
      {"weft 2 data and kind", 2, 5, 2, true, 1, jc::kResourceKind},
      {"weft 1", 2, 5, 1, true, 0, jc::kBadJobMode},
  };
  for (const Case& c : cases) {
    blob_ = JobResource();
    param_ = weave::CreateJobParam{c.major, c.minor, c.weft, 0, 0, {c.kind, nullptr, c.data ? blob_.data() : nullptr, uint32_t(blob_.size())}};
    weave::WeaveJob* slot = nullptr;
    weave::CreateJobIn in{&slot, &param_, &option_, &weavetest::kMemory, &weavetest::kCallbacks};
    EXPECT_EQ(weave::WeaveJobApiWith(modules_.Set(), weave::kCallCreateJob, nullptr, &in), c.code) << c.name;
    EXPECT_EQ(slot, nullptr) << c.name;
  }
  // param_ still holds the last case, weft 1, which would give kBadJobMode. Getting kNoMemset
  // shows that the memory functions are checked earlier.
  weave::CommonFunctions noMemset = weavetest::kMemory;
  noMemset.memset = nullptr;
  weave::WeaveJob* slot = nullptr;
  weave::CreateJobIn in{&slot, &param_, &option_, &noMemset, &weavetest::kCallbacks};
  EXPECT_EQ(weave::WeaveJobApiWith(modules_.Set(), weave::kCallCreateJob, nullptr, &in), jc::kNoMemset);
  EXPECT_EQ(weave::WeaveJobApiWith(modules_.Set(), weave::kCallCreateJob, nullptr, nullptr), jc::kCreateNoIn);
  EXPECT_EQ(Call(weave::kCallEndJob, nullptr), jc::kNoJob);

  // 0xFFFF for both version parts is accepted and means the newest version: 0x20005 holds major 2
  // in the upper 16 bits and minor 5 in the lower.
  ASSERT_EQ(Create(JobResource(), 0, 0xFFFF, 0xFFFF), 0u);
  EXPECT_EQ(job_->instances[0].common.version, 0x20005u);
  EXPECT_EQ(Call(10, nullptr), jc::kUnknownCall);
}

// One create call yields two instances that start together but do not share drawing. The fake line
// buffer reports data on every store, so pageHasData stays 0 only where no band was stored.
TEST_F(WeaveJobTest, WeftModeTwoWithDataMakesTwoInstances) {
  ASSERT_EQ(Create(JobResource(), 2), 0u);
  ASSERT_EQ(job_->instanceCount, 2);
  EXPECT_EQ(job_->instances[0].jobMode, weave::kJobMode4);
  EXPECT_EQ(job_->instances[1].jobMode, weave::kJobMode8);
  EXPECT_EQ(job_->instances[1].common.commandSet, 3);
  EXPECT_EQ(job_->instances[1].slots.codec, nullptr) << "job mode 8 drops its codec after loading";
  ASSERT_EQ(StartJob(), 0u);
  ASSERT_EQ(StartPage(), 0u);
  Calls();
  ASSERT_EQ(Draw(), 0u);
  for (const ModuleCall& c : Calls()) EXPECT_NE(c.module, 0u);
  EXPECT_EQ(job_->instances[1].pageHasData, 0) << "DrawData goes to the first instance only";
  EXPECT_EQ(job_->instances[0].pageHasData, 1);
}

// Pins the exact order of module calls over a job's life. Modules start in the order 3, 5, 9, 7, 6
// and end in reverse, and destroy likewise undoes creation's 10, 8 as 8, 10.
TEST_F(WeaveJobTest, EachCallDrivesTheModulesInItsOrder) {
  ASSERT_EQ(Create(JobResource()), 0u);
  EXPECT_EQ(Calls(), (std::vector<ModuleCall>{{10, 0}, {8, 0}, {8, I | 0}}));
  ASSERT_EQ(StartJob(), 0u);
  EXPECT_EQ(Calls(), (std::vector<ModuleCall>{{3, 1}, {5, 1}, {9, 1}, {9, I | 1}, {7, 1}, {6, 1}, {7, I | 1}}));
  ASSERT_EQ(StartPage(), 0u);
  EXPECT_EQ(Calls(), (std::vector<ModuleCall>{{3, 2}, {5, 2}, {9, 2}, {7, 2}, {6, 2}}));
  // A band the line buffer takes in two rounds, the pump running after each: a pass is printed,
  // the weave switches, then more lines are needed.
  bandRounds = 2;
  // Traced: after the first store, pass ready triggers {6, I | 0}, switched triggers {6, I | 6},
  // ask again just pumps once more, and need lines ends the round. The second store is followed by
  // one pump that ends at once, which uses up the five codes.
  steps = {weave::kStepPassReady, weave::kStepSwitched, weave::kStepAskAgain, weave::kStepNeedLines, weave::kStepNeedLines};
  ASSERT_EQ(Draw(), 0u);
  EXPECT_EQ(Calls(), (std::vector<ModuleCall>{{5, I | 0}, {7, I | 0}, {6, I | 0}, {7, I | 0}, {6, I | 6}, {7, I | 0},
                                              {7, I | 0}, {5, I | 0}, {7, I | 0}}));
  EXPECT_EQ(job_->instances[0].geometry.firstLineB, 3);
  // The page ends before all its lines arrived: the window moves, the pump flushes.
  allLinesReceived = 0;
  steps = {weave::kStepPageDone};
  // The queued page-done code answers the single pump call and leads to {6, I | 4}; only then do
  // the modules get their plain end-page call 3.
  ASSERT_EQ(Call(weave::kCallEndPage, nullptr), 0u);
  EXPECT_EQ(Calls(), (std::vector<ModuleCall>{{7, I | 1}, {5, I | 1}, {5, I | 2}, {7, I | 2}, {7, I | 0}, {6, I | 4},
                                              {6, 3}, {7, 3}, {9, 3}, {5, 3}, {3, 3}}));
  EXPECT_EQ(job_->instances[0].geometry.lastLineB, 41);
  ASSERT_EQ(Call(weave::kCallEndJob, nullptr), 0u);
  EXPECT_EQ(Calls(), (std::vector<ModuleCall>{{6, 4}, {7, 4}, {9, 4}, {5, 4}, {3, 4}}));
  ASSERT_EQ(Call(weave::kCallDestroyJob, nullptr), 0u);
  EXPECT_EQ(Calls(), (std::vector<ModuleCall>{{8, 5}, {10, 5}}));
}

// A page may finish while a band is being drawn. The extra {5, I | 4} after the pass output is the
// line buffer's reset, which the EndPage path does not make.
TEST_F(WeaveJobTest, PageDoneInDrawResetsTheWindowAndBadStepsFail) {
  ASSERT_EQ(Create(JobResource()), 0u);
  ASSERT_EQ(StartJob(), 0u);
  ASSERT_EQ(StartPage(), 0u);
  Calls();
  steps = {weave::kStepPageDone};
  ASSERT_EQ(Draw(0), 0u);
  EXPECT_EQ(Calls(), (std::vector<ModuleCall>{{5, I | 0}, {7, I | 0}, {6, I | 4}, {5, I | 4}}));
  EXPECT_EQ(job_->instances[0].geometry.firstLineB, 2) << "a band at line 0 keeps the top lines";
  // 9 is not a known step code, so the pump has to stop with an error and mark the whole job
  // failed.
  steps = {9};
  EXPECT_EQ(Draw(), jc::kBadStepCode);
  EXPECT_EQ(job_->failed, 1);
}

TEST_F(WeaveJobTest, AFailedCallLeavesOnlyEndingCallsOpen) {
  ASSERT_EQ(Create(JobResource()), 0u);
  ASSERT_EQ(StartJob(), 0u);
  ASSERT_EQ(StartPage(), 0u);
  // The second StartPage is call 2 arriving in state 3, and the refusal itself fails the job. From
  // here EndPage, EndJob and DestroyJob still answer 0, while drawing and value queries do not get
  // through.
  EXPECT_EQ(StartPage(), 0x40522u);
  EXPECT_EQ(Call(weave::kCallEndPage, nullptr), 0u);
  weave::PrintModeAnswer answer{};
  EXPECT_EQ(GetValue(weave::kValuePrintMode, &answer), weave::kNotHandled);
  EXPECT_EQ(Draw(), jc::kJobFailed);
  Calls();
  EXPECT_EQ(Call(weave::kCallEndJob, nullptr), 0u);
  EXPECT_EQ(Calls(), (std::vector<ModuleCall>{{6, 4}, {7, 4}, {9, 4}, {5, 4}, {3, 4}}));
  EXPECT_EQ(Call(weave::kCallDestroyJob, nullptr), 0u);
}

// The failure is set after creation, so it strikes at the mask module's internal call during
// StartJob.
TEST_F(WeaveJobTest, AModuleErrorStopsTheCallAndFailsTheJob) {
  ASSERT_EQ(Create(JobResource()), 0u);
  failModule = weave::kModuleMasks;
  failCall = I | 1;
  EXPECT_EQ(StartJob(), 0x30999u);
  // The end calls go to modules 6 and 7 as well, although their start call was not reached, so a
  // module's end-job call must cope with never having been started.
  EXPECT_EQ(Calls(), (std::vector<ModuleCall>{{10, 0}, {8, 0}, {8, I | 0}, {3, 1}, {5, 1}, {9, 1}, {9, I | 1},
                                              {6, 4}, {7, 4}, {9, 4}, {5, 4}, {3, 4}}))
      << "a failed StartJob ends the job";
  EXPECT_EQ(job_->instances[0].state, weave::kStateFailed);
}

// Checks where each answer field comes from, using different numbers in the resource, and what
// GetValue and SetValue do with other kinds, a null record or the wrong state.
TEST_F(WeaveJobTest, PrintModeValueFollowsTheJobVersion) {
  ASSERT_EQ(Create(JobResource()), 0u);
  weave::PrintModeAnswer answer{};
  EXPECT_EQ(GetValue(weave::kValuePrintMode, &answer), weave::kNotHandled) << "state 1";
  ASSERT_EQ(StartJob(), 0u);
  EXPECT_EQ(GetValue(weave::kValuePrintMode, &answer), 0u);
  EXPECT_EQ(answer.resolution_1, 360);
  EXPECT_EQ(answer.resolution_2, 720);
  EXPECT_EQ(answer.resolution_6, 360);
  EXPECT_EQ(answer.pass_value, 2);
  EXPECT_EQ(answer.vertical_ratio, 1);
  EXPECT_EQ(answer.buffer_lines, 64);
  EXPECT_EQ(answer.extra_3, 33);
  EXPECT_EQ(answer.extra_1, 11);
  EXPECT_EQ(answer.head_span, 6);
  EXPECT_EQ(answer.offset_3, 2);
  EXPECT_EQ(answer.offset_4, 3);
  EXPECT_EQ(answer.step_value, 1);
  ASSERT_EQ(answer.head_positions.channels, 1);
  EXPECT_EQ(answer.head_positions.parameters[0], 7);
  EXPECT_EQ(answer.head_positions.positions[0][0], 5) << "horizontal offset + channel terms";
  // 12 - 5 from the row table that the fake logic module supplies.
  EXPECT_EQ(answer.head_positions.spans[0][0], 7);
  EXPECT_EQ(answer.horizontal_offset, 5);
  EXPECT_EQ(answer.vertical_offset_negated, -6);
  // An unknown kind is reported as not handled, whereas a known kind with a null record is an
  // error, so callers can tell the two apart.
  EXPECT_EQ(GetValue(999, &answer), weave::kNotHandled);
  EXPECT_EQ(GetValue(weave::kValuePrintMode, nullptr), jc::kGetValueNoRecord);
  int32_t any = 0;
  weave::ValueIn set{weave::kValueEsciHeadNo, &any};
  EXPECT_EQ(Call(weave::kCallSetValue, &set), weave::kNotHandled);
  Call(weave::kCallEndJob, nullptr);
  Call(weave::kCallDestroyJob, nullptr);

  // Minor 2 leaves the head table out of the resource, and creation still succeeds; the gap shows
  // up at StartJob.
  ASSERT_EQ(Create(JobResource({2}), 0, 2, 2), 0u);
  ASSERT_EQ(StartJob(), jc::kHeadNoTable) << "before 2.4 a resource derives its head table only from row types";
}

// Negating INT32_MIN gives INT32_MIN again, and INT32_MAX + 49 becomes INT32_MIN + 48. Signed
// overflow is undefined in C++, so the geometry has to do these sums in a way that wraps by
// definition.
TEST_F(WeaveJobTest, OffsetsAtTheEdgeOfTheRangeWrapInTheGeometry) {
  // The resource does not check its two offsets; their negations and sums keep 32 bits.
  struct EdgeCase {
    int32_t horizontal, vertical, negatedHorizontal, headEnd, negatedVertical;
  };
  const EdgeCase kOffsetEdges[] = {
      {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MIN + 48, INT32_MIN + 1}, // last line 49 past INT32_MAX
      {INT32_MAX, INT32_MIN, INT32_MIN + 1, INT32_MIN + 49, INT32_MIN},
  };
  for (const EdgeCase& c : kOffsetEdges) {
    JobResourceOptions edges;
    edges.horizontalOffset = c.horizontal;
    edges.verticalOffset = c.vertical;
    ASSERT_EQ(Create(JobResource(edges)), 0u);
    ASSERT_EQ(StartJob(), 0u);
    const weave::PageGeometry& g = job_->instances[0].geometry;
    EXPECT_EQ(g.horizontalOffsetNegated, c.negatedHorizontal);
    EXPECT_EQ(g.headEndLine, c.headEnd);
    weave::PrintModeAnswer answer{};
    ASSERT_EQ(GetValue(weave::kValuePrintMode, &answer), 0u);
    EXPECT_EQ(answer.horizontal_offset, c.horizontal);
    EXPECT_EQ(answer.vertical_offset_negated, c.negatedVertical);
    Call(weave::kCallEndJob, nullptr);
    Call(weave::kCallDestroyJob, nullptr);
  }
}

TEST_F(WeaveJobTest, OlderJobsLeaveTheNewerFieldsAlone) {
  // The resource is minor 5 and only the job asks for 2.2, so the answer's extent follows the
  // job's version and not the resource's.
  ASSERT_EQ(Create(JobResource(), 0, 2, 2), 0u);
  ASSERT_EQ(StartJob(), 0u);
  weave::PrintModeAnswer answer{};
  // Marker values: a field that is still -9 afterwards was not written at all, which a zero could
  // not prove.
  answer.step_value = -9;
  answer.horizontal_offset = -9;
  ASSERT_EQ(GetValue(weave::kValuePrintMode, &answer), 0u);
  EXPECT_EQ(answer.resolution_1, 360);
  EXPECT_EQ(answer.step_value, -9);
  EXPECT_EQ(answer.horizontal_offset, -9);
  EXPECT_EQ(answer.head_positions.channels, 0);
}

// Each entry gets its own result: 0 when taken, 1 when it does not apply, otherwise an error code.
// A bad entry does not make StartJob fail, so callers must look at the results.
TEST_F(WeaveJobTest, ExparamsAreTakenByKindJobModeVersionAndPhase) {
  uint8_t one = 1;
  int32_t tilt = 200;
  int32_t mask = 3;
  ASSERT_EQ(Create(JobResource({5, 1}), 0, 2, 0), 0u);
  ASSERT_EQ(StartJob({{weave::kValueBlankDataOut, &one, 0}}), 0u);
  EXPECT_EQ(exparams_[0].result, 1) << "version 2.0 does not take 1028";
  Call(weave::kCallEndJob, nullptr);
  Call(weave::kCallDestroyJob, nullptr);

  ASSERT_EQ(Create(JobResource({5, 1})), 0u);
  // The first and last entries share a kind. The last has no value and gets an error, yet
  // blankDataOut stays 1 from the first.
  ASSERT_EQ(StartJob({{weave::kValueBlankDataOut, &one, 0},
                      {weave::kValueHeadTilt, &tilt, 0},
                      {weave::kValueRxltNoOut, &mask, 0},
                      {weave::kValueEsciBitLength, &one, 0},
                      {4242, &one, 0},
                      {weave::kValueBlankDataOut, nullptr, 0}}),
            0u);
  EXPECT_EQ(exparams_[0].result, 0);
  EXPECT_EQ(job_->instances[0].common.blankDataOut, 1);
  EXPECT_EQ(exparams_[1].result, int32_t(jc::kTiltRange));
  EXPECT_EQ(exparams_[2].result, 0);
  EXPECT_EQ(job_->instances[0].values.noOutputMask, 3);
  EXPECT_EQ(exparams_[3].result, 1) << "1033 serves job mode 4 only";
  EXPECT_EQ(exparams_[4].result, 1);
  EXPECT_EQ(exparams_[5].result, int32_t(jc::kBlankNoValue));
  Call(weave::kCallEndJob, nullptr);
  Call(weave::kCallDestroyJob, nullptr);

  // 20 is tried with tilt support off, so the entry is skipped as not applicable and the stored
  // tilt remains 0.
  tilt = 20;
  ASSERT_EQ(Create(JobResource()), 0u);
  ASSERT_EQ(StartJob({{weave::kValueHeadTilt, &tilt, 0}}), 0u);
  EXPECT_EQ(exparams_[0].result, 1) << "item 34 is 0";
  EXPECT_EQ(job_->instances[0].values.headTilt, 0);
}

// Weft mode 2 puts the first instance in job mode 4, where the bit length and head number entries
// apply. The rejected bit length 3 leaves the resource's value of 1 in force.
TEST_F(WeaveJobTest, JobModeFourBuildsDefaultsFromTheLoadedResource) {
  uint8_t three = 3;
  uint8_t heads[1] = {2};
  uint8_t inks[1] = {1};
  weave::HeadNumberValue headNumbers{1, inks, heads};
  ASSERT_EQ(Create(JobResource({5, 0, 1}), 2), 0u);
  ASSERT_EQ(StartJob({{weave::kValueEsciBitLength, &three, 0}, {weave::kValueEsciHeadNo, &headNumbers, 0}}), 0u);
  EXPECT_EQ(exparams_[0].result, int32_t(jc::kBitLenRange));
  EXPECT_EQ(exparams_[1].result, 0);
  weave::WeaveInstance& mode4 = job_->instances[0];
  const auto* mode = weave::FindItemAs<weave::PrintModeRecord>(&mode4.engine, weave::kItemPrintMode);
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->bit_length, 1) << "the defaults take item 1's bit length";
  EXPECT_EQ(mode->resolution_1, 150);
  // 0xE is binary 1110, so just the lowest bit is clear.
  EXPECT_EQ(mode4.values.noOutputMask, 0xE);
  ASSERT_NE(mode4.values.headNumbers, nullptr);
  EXPECT_EQ(mode4.values.headNumbers->head_numbers[0], 2);
  ASSERT_NE(mode4.values.commandInks, nullptr);
  EXPECT_EQ(mode4.values.commandInks->mappedCodes[0], 1);
  EXPECT_EQ(job_->instances[1].state, weave::kStateJobStarted);
}

// These resources pass creation, and their faults are found at StartJob. EndJob and DestroyJob
// follow each failure so that the next Create does not overwrite a live handle.
TEST_F(WeaveJobTest, ResourceChecksAtStartJobFailWithTheirCodes) {
  ASSERT_EQ(Create(JobResource({5, 0, 2, true, 2})), 0u);
  EXPECT_EQ(StartJob(), jc::kTileFlag);
  Call(weave::kCallEndJob, nullptr);
  Call(weave::kCallDestroyJob, nullptr);
  ASSERT_EQ(Create(JobResource({5, 0, 2, false, 0, false, true})), 0u);
  EXPECT_EQ(StartJob(), jc::kSetNoPatterns);
  Call(weave::kCallEndJob, nullptr);
  Call(weave::kCallDestroyJob, nullptr);
  ASSERT_EQ(Create(JobResource({5, 0, 2, true, 0})), 0u);
  ASSERT_EQ(StartJob(), 0u);
  EXPECT_EQ(job_->instances[0].common.maskLimitFlag, 0) << "one pattern is within the limit";
}

TEST_F(WeaveJobTest, NozzleUseListsTheColumnsWhoseFlagIsSet) {
  ASSERT_EQ(Create(JobResource({5, 0, 2, false, 0, true})), 0u);
  ASSERT_EQ(StartJob(), 0u);
  const weave::NozzleUseRecord* use = job_->instances[0].values.nozzleUse;
  ASSERT_NE(use, nullptr);
  EXPECT_EQ(use->channelCount, 1);
  EXPECT_EQ(use->columnCount, 1);
  // The flags 1, 0, 1 select columns 0 and 2, hence a count of 2 and column 2 at index 1. The
  // count is asserted first because the following lines index by it.
  ASSERT_EQ(use->selectedCount, 2);
  EXPECT_EQ(use->selectedColumns[1], 2);
  EXPECT_EQ(use->channelColumns[0][1], 2);
  EXPECT_EQ(use->corrections[0], 0);
}

TEST_F(WeaveJobTest, ABadResourceFailsCreationWithTheContainerCode) {
  Bytes blob = JobResource();
  // Cutting 3 bytes and passing the shorter size makes the container end early. The container's
  // own code must come back unchanged and the slot must stay null, leaving nothing to destroy.
  blob.resize(blob.size() - 3);
  weave::WeaveJob* slot = nullptr;
  param_ = weave::CreateJobParam{2, 5, 0, 0, 0, {0, nullptr, blob.data(), static_cast<uint32_t>(blob.size())}};
  weave::CreateJobIn in{&slot, &param_, &option_, &weavetest::kMemory, &weavetest::kCallbacks};
  EXPECT_EQ(weave::WeaveJobApiWith(modules_.Set(), weave::kCallCreateJob, nullptr, &in), weave::rescode::kBlobTruncated);
  EXPECT_EQ(slot, nullptr);
}

} // namespace
