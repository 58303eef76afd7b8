// The dot-size entries of a job start: shared by the instances whose inputs are the same, one build
// for many threads asking at once, entries of their own for a changed input, and what a reader
// sees of a shared entry always what the plain build gives.
#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <thread>
#include <vector>

#include "BandJobBuilders.h"
#include "DotSizeSets.h"
#include "DotSizeTables.h"
#include "EngineFixture.h"
#include "InkCurves.h"
#include "JobStart.h"
#include "SelectionTable.h"
#include "SharedTableCache.h"
#include "testkit/EngineResources.h"
#include "testkit/EngineSampleSet.h"
#include "testkit/InkCalibration.h"

namespace halftone::test {
namespace {

// An ink table no other test builds from, with values A and B that the 16-bit extension rewrites.
testkit::InkTableSpec DotSizeSetSpec() {
  // The sizes rise strictly and valueA is off 100, so a table that has gone through the 16-bit
  // extension can be told from one that has not.
  testkit::InkTableSpec spec;
  spec.sizesTenths = {43, 87, 171};
  spec.valueA = 90;
  return spec;
}

// One job's inputs to its dot-size entries, assembled by hand: an ink table parsed from bytes of
// the job's own, one LUT set, ink set 1 (codes 1 2 3 0 of three levels) and the job's records.
struct DotSizeSetJob {
  // The pool has to exist before the ink table is parsed into it. The byte view given to the
  // parser points into the member bytes, so it stays valid as long as the job does.
  explicit DotSizeSetJob(const testkit::InkTableSpec& spec = DotSizeSetSpec()) {
    callbacks = host.Callbacks();
    pool = CreatePool(callbacks.alloc, callbacks.free, reinterpret_cast<void*>(callbacks.memsetFn));
    bytes = testkit::InkTableBytes(spec);
    inkTables.tables[0] = ParseInkTable(ResourceBytes{bytes.data(), static_cast<uint32_t>(bytes.size())}, -1,
                                        callbacks.strncmpFn, pool);
    inkTables.count = 1;
    lut.mode = kLutMode8;
    lutSets.sets[0] = &lut;
    lutSets.count = 1;
    resources.lutSets = &lutSets;
    resources.inkTables[0] = &inkTables;
    list.count = 4;
    for (int32_t i = 0; i < kMaxInks; ++i) {
      // Gives 1, 2, 3, 0 for the four inks in use. Code 0 is therefore a real ink here, and only
      // list.count tells it from the zeros that fill the unused places.
      list.codes[i] = i < 4 ? (i + 1) % 4 : 0;
      inkSet.maxLevel[i] = i < 4 ? 3 : 0;
      inkSet.indexOrder[i] = i < 4 ? i : -1;
    }
    // Both orders point at the job's own list, so here plane order and ink order are the same, and
    // a later change to list shows through both.
    inkSet.inkList = inkSet.planeOrder = &list;
    VEX_GetDefaultValue(&option);
    // The record keeps a bare pointer into duty. A test that changes the values has to keep the
    // vector's size, as assign(kDutyEntries, 512) does, or a reallocation would leave this pointer
    // stale.
    jobValues.dutyBlocks = duty.data();
  }
  // The body runs before the members are destroyed, so host is still there when the pool hands its
  // blocks back through the callbacks. Entries got from this job must not be read after this.
  ~DotSizeSetJob() { DestroyPool(pool); }
  // A copy would hold pointers into the members of the job it was copied from and would destroy
  // the same pool a second time.
  DotSizeSetJob(const DotSizeSetJob&) = delete;
  DotSizeSetJob& operator=(const DotSizeSetJob&) = delete;

  // Gathers the inputs at the moment of the call. The plain numbers are copied and the rest goes
  // in as pointers to members, so whatever a test changes after construction counts as long as it
  // does so before Shared or Plain.
  DotSizeSetInputs Inputs() {
    return DotSizeSetInputs{&resources, 0,       1,         dutyKind, outputKind, &halftone,
                            &option,    &jobValues, &callbacks, &setting, &inkSet};
  }
  // Goes through the sharing builder. Two jobs may get the same pointer back, and null stands for
  // any nonzero return code.
  DotSizeEntry* Shared() {
    DotSizeEntry* entry = nullptr;
    return BuildDotSizeEntries(&entry, Inputs(), pool) == 0 ? entry : nullptr;
  }
  // Builds the reference for Shared from the same inputs and in the same pool, so any difference
  // in content between the two comes from the sharing.
  DotSizeEntry* Plain() {
    DotSizeEntry* entry = nullptr;
    return BuildPlainDotSizeEntries(&entry, Inputs(), pool) == 0 ? entry : nullptr;
  }

  testkit::EngineResourceHost host;
  EngineCallbackSet callbacks{};
  EnginePool* pool = nullptr;
  testkit::Bytes bytes;
  InkTableArray inkTables{};
  LutSet lut{};
  LutSetArray lutSets{};
  ModeResourceSet resources{};
  InkCodeList list{};
  InkSet inkSet{};
  EngineHalftoneRecord halftone = CmykHalftone();
  EngineOptionRecord option{};
  // The parentheses matter: with braces the vector would hold just the two numbers kDutyEntries
  // and 1024.
  std::vector<int32_t> duty = std::vector<int32_t>(kDutyEntries, 1024);
  EngineJobValues jobValues{};
  VEX_CPR_JOB_SETTING setting = DefaultSetting();
  int32_t dutyKind = 1;
  int32_t outputKind = kOutputHostHalftone;
  // Owns the bytes that option.calib_table points to when a test sets a calibration table; empty
  // otherwise.
  testkit::Bytes calibration;
};

// Flattens a table into plain numbers, following its pointers instead of recording them, so that
// two builds at different addresses compare equal when their contents do. A null format or amount
// block adds nothing.
void PutTable(std::vector<int64_t>& out, const SmlTable& t) {
  out.insert(out.end(), {t.levels, t.kinds, t.valueA, t.valueB, t.valueA2, t.valueB2});
  out.insert(out.end(), t.dotSizes, t.dotSizes + kSmlKindsMax);
  if (t.format != nullptr)
    out.insert(out.end(), {t.format->mode, t.format->orderType, t.format->outdot, t.format->directCalib});
  if (t.amounts != nullptr) out.insert(out.end(), t.amounts, t.amounts + int64_t{t.levels} * t.kinds);
}

// Everything a reader of an entry sees of its four inks: each table with its format and amounts,
// the shape copy, each curve with the ink's current state and scale.
std::vector<int64_t> Visible(const DotSizeEntry* entry) {
  // A failed build yields an empty vector, and two failures would compare equal. A caller
  // therefore has to check for null or for emptiness before it trusts a match.
  std::vector<int64_t> out;
  if (entry == nullptr || entry->tables == nullptr || entry->curveSet == nullptr) return out;
  const InkCurveSet& curves = *entry->curveSet;
  // The loop stops at the four inks of the job because the curves of unused inks are null and the
  // copy below does not test for that.
  for (int32_t i = 0; i < 4; ++i) {
    PutTable(out, entry->tables[i]);
    // The flag keeps an entry without shape copies from looking like one that has them.
    out.push_back(entry->inkInputShapes != nullptr);
    if (entry->inkInputShapes != nullptr) PutTable(out, entry->inkInputShapes[i]);
    out.insert(out.end(), {curves.current[i], curves.scale[i], curves.points});
    for (const uint32_t* curve : curves.curves[i]) out.insert(out.end(), curve, curve + curves.points);
  }
  return out;
}

TEST(DotSizeSetsThreadTest, InstancesOnSeveralThreadsShareOneBuildOfTheEntriesEachWouldBuild) {
  constexpr int kThreads = 8;
  std::vector<int64_t> plain;
  {
    // The numbers are copied out and this job is gone before the threads start, so the plain build
    // can neither be shared with them nor counted in their builds.
    DotSizeSetJob job;
    plain = Visible(job.Plain());
  }
  ASSERT_FALSE(plain.empty());
  // All three vectors have their full size before a thread starts. Each thread writes only its own
  // element, so no lock is needed.
  std::vector<std::unique_ptr<DotSizeSetJob>> jobs(kThreads);
  std::vector<DotSizeEntry*> shared(kThreads);
  // Starts at -1 so that a thread which left early, without an entry, fails the check for 0 below.
  std::vector<int32_t> copied(kThreads, -1);
  int64_t before = 0;
  {
    // The first latch counts the main thread too. Once it opens, all jobs are constructed and the
    // threads stand at the second latch, so the build count read in between holds nothing of this
    // round.
    std::latch ready(kThreads + 1), start(1);
    // Declared after the latches and so destroyed before them. The end of this block joins the
    // threads, and the checks below read their results only after that.
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&, i] {
        const auto at = static_cast<size_t>(i);
        jobs[at] = std::make_unique<DotSizeSetJob>();
        ready.count_down();
        start.wait();
        shared[at] = jobs[at]->Shared();
        if (shared[at] == nullptr) return;
        // What the band path does with the entry at once: the runs' curve states and a table copy.
        EnterBandRunCurveStates(*shared[at]->curveSet);
        // The copy goes into the thread's own pool. CopySmlTable refuses a block its pool does not
        // know, so a 0 shows that each job's pool has taken up the shared tables, not just the one
        // that built them.
        SmlTable copy{};
        copied[at] = CopySmlTable(&copy, shared[at]->tables, 2, jobs[at]->pool);
      });
    ready.arrive_and_wait();
    before = SharedTableCache::Process().Builds();
    start.count_down();
  }
  EXPECT_EQ(SharedTableCache::Process().Builds(), before + 2); // the entries and the class's tables
  for (int i = 0; i < kThreads; ++i) {
    const auto at = static_cast<size_t>(i);
    EXPECT_EQ(shared[at], shared[0]) << i;
    EXPECT_EQ(copied[at], 0) << i;
  }
  ASSERT_NE(shared[0], nullptr);
  // Read after all threads have switched curve states on the one shared set, so this also shows
  // that the switching leaves the entry reading like a fresh build.
  EXPECT_EQ(Visible(shared[0]), plain);
  // The entries go with the last pool that holds them: a later job builds them again.
  jobs.clear();
  DotSizeSetJob later;
  const int64_t beforeLater = SharedTableCache::Process().Builds();
  EXPECT_EQ(Visible(later.Shared()), plain);
  // Had anything kept the old entries alive, the count would have moved by less than 2.
  EXPECT_EQ(SharedTableCache::Process().Builds(), beforeLater + 2);
}

// One input altered on a fresh job before its first build. The name only labels failures.
struct InputChange {
  const char* name;
  std::function<void(DotSizeSetJob&)> change;
  bool sameClassTables; // only the curves depend on the input
};

TEST(DotSizeSetsTest, AChangedInputGivesEntriesOfItsOwnAsThePlainBuildWouldBuildThem) {
  testkit::InkTableSpec otherAmounts = DotSizeSetSpec();
  // Three kinds of 256 zero amounts, then kind 0 alone rising by 15 a level. Its top is 255 x 15 =
  // 3825, which stays under the full scale of 4080 that the table builder enforces.
  otherAmounts.amounts.assign(3, std::vector<uint16_t>(256, 0));
  for (int l = 0; l < 256; ++l) otherAmounts.amounts[0][static_cast<size_t>(l)] = static_cast<uint16_t>(l * 15);
  testkit::InkTableSpec otherSizes = DotSizeSetSpec();
  otherSizes.sizesTenths = {43, 87, 181};
  const std::vector<InputChange> changes = {
      {"duty scale", [](DotSizeSetJob& j) { j.duty.assign(kDutyEntries, 512); }, true},
      {"calibration table",
       [](DotSizeSetJob& j) {
         // The bytes are stored in the job first because the option record keeps only a pointer. A
         // local buffer would be gone by the time the entries are built.
         j.calibration = testkit::CalibrationTableBytes({{2, testkit::ScaledCalibrationValues(1, 2)}});
         j.option.calib_table = j.calibration.data();
       },
       true},
      {"SmlOutdot", [](DotSizeSetJob& j) { j.setting.SmlOutdot = 1; }, false},
      {"16-bit planes (the extension)", [](DotSizeSetJob& j) { j.setting.InkElement = 2; }, false},
      {"output kind of a single ink table", [](DotSizeSetJob& j) { j.outputKind = kOutputSlut; }, false},
  };
  // Has to live to the end of the test: its pool keeps the unchanged entry in existence, and the
  // pointer comparisons below mean something only while it does.
  DotSizeSetJob base;
  DotSizeEntry* unchanged = base.Shared();
  ASSERT_NE(unchanged, nullptr);
  {
    // The control case. This job has buffers of its own at other addresses, so getting the same
    // entry shows that inputs are matched by content.
    DotSizeSetJob same;
    EXPECT_EQ(same.Shared(), unchanged);
  }
  // A failed ASSERT leaves only this lambda, so the remaining changes are still checked.
  auto check = [&](DotSizeSetJob& job, const char* name, bool sameClassTables) {
    DotSizeEntry* shared = job.Shared();
    ASSERT_NE(shared, nullptr) << name;
    EXPECT_NE(shared, unchanged) << name;
    EXPECT_EQ(shared->tables == unchanged->tables, sameClassTables) << name;
    // Makes sure that the change shows in the result at all; without this an input with no effect
    // would pass the comparison with the plain build.
    EXPECT_NE(Visible(shared), Visible(unchanged)) << name;
    EXPECT_EQ(Visible(shared), Visible(job.Plain())) << name;
  };
  for (const InputChange& c : changes) {
    DotSizeSetJob job;
    c.change(job);
    check(job, c.name, c.sameClassTables);
  }
  DotSizeSetJob amounts(otherAmounts), sizes(otherSizes);
  check(amounts, "ink table amounts", false);
  check(sizes, "ink table dot sizes", false);
}

TEST(DotSizeSetsTest, MonochromeIntentsShareTheTablesButEachInstanceHasShapeCopiesOfItsOwn) {
  DotSizeSetJob first, second;
  first.halftone.intent_type = second.halftone.intent_type = 7;
  first.setting.InkElement = second.setting.InkElement = 2; // the copies keep the values A before the extension
  DotSizeEntry* a = first.Shared();
  DotSizeEntry* b = second.Shared();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Only the outer entry and its shape copies belong to the instance; the tables and curves it
  // points to are the shared ones.
  EXPECT_NE(a, b);
  EXPECT_EQ(a->tables, b->tables);
  EXPECT_EQ(a->curveSet, b->curveSet);
  ASSERT_NE(a->inkInputShapes, nullptr);
  EXPECT_NE(a->inkInputShapes, b->inkInputShapes);
  // 90 is the valueA of the spec, taken before the extension rewrote the shared table.
  EXPECT_EQ(a->inkInputShapes[0].valueA, 90);
  EXPECT_EQ(Visible(a), Visible(first.Plain()));
}

TEST(DotSizeSetsTest, CalibrationByIdentificationBytesIsBuiltByEachInstance) {
  const testkit::Bytes id = testkit::PrinterIdBlankForm({10, 20});
  const testkit::Bytes selectionBytes = testkit::SelectionTableBytes(2, {}, {}, {}); // no row: nothing selected
  CorrectionFlags flags{1, 1, 1};
  CorrectionTable table{};
  CorrectionData correction{};
  correction.count = 1;
  correction.flags = &flags;
  correction.tables[0] = &table;
  SelectedModeRow row{};
  DotSizeSetJob first, second;
  // Loaded into the first job's pool but read by both jobs. The first is declared before the
  // second and so outlives it.
  SelectionTable* selection =
      LoadSelectionTable(ResourceBytes{selectionBytes.data(), static_cast<uint32_t>(selectionBytes.size())},
                         first.callbacks.strncmpFn, first.pool);
  ASSERT_NE(selection, nullptr);
  // Both jobs get the very same objects, so if they still do not share it is not because their
  // inputs differ.
  for (DotSizeSetJob* job : {&first, &second}) {
    job->option.printer_id = id.data();
    job->resources.selection = selection;
    job->resources.correction = &correction;
    job->resources.row = &row;
  }
  const int64_t before = SharedTableCache::Process().Builds();
  DotSizeEntry* a = first.Shared();
  DotSizeEntry* b = second.Shared();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The cache counts no build, although both jobs got entries: each built its own outside the
  // cache.
  EXPECT_EQ(SharedTableCache::Process().Builds(), before);
  EXPECT_NE(a->tables, b->tables);
  EXPECT_EQ(Visible(a), Visible(b));
}

// Whole job starts of the sample printer: the instances of one set of inputs hold one entry, and
// an instance of another duty shares the tables but not the curves.
class DotSizeSetsJobTest : public EngineTest {
protected:
  void SetUp() override {
    // The base fixture goes first, then the sample resources are added to its host so that the
    // starts below find them.
    EngineTest::SetUp();
    for (auto& [id, bytes] : testkit::SampleHalftoneResources()) host_.Put(id, bytes);
  }
  // Creates an instance and starts its job with one duty for all inks; null when either step
  // fails.
  EngineInstance* Start(int32_t duty) {
    EngineOptionRecord option{};
    VEX_GetDefaultValue(&option);
    for (int32_t& d : option.multi_duty) d = duty;
    EngineInstance* in = nullptr;
    EngineImageRecord image = CmykImage();
    EngineHalftoneRecord h = CmykHalftone();
    h.intent_type = testkit::SampleConditions()[0].intentType;
    h.ht_type = testkit::SampleConditions()[0].htType;
    h.h_resolution = testkit::SampleConditions()[0].hResolution;
    h.v_resolution = testkit::SampleConditions()[0].vResolution;
    if (VEX_CreateInstanceEx(&in, &image, &h, &option, &callbacks_, kOutputHostHalftone, 1, nullptr) != 0)
      return nullptr;
    // Recorded before the job starts, so that TearDown also deletes an instance whose start fails.
    instances_.push_back(in);
    VEX_CPR_JOB_SETTING setting = DefaultSetting();
    return VEX_StartJob(in, &setting, kBandPathJobBuilders) == 0 ? in : nullptr;
  }
  // Reaches into the started job for its first entry. It dereferences without checks, so the
  // caller must have made sure that Start returned an instance.
  static const DotSizeEntry* EntryOf(const EngineInstance* in) {
    return static_cast<const BandProcessing*>(in->bandProcessing)->dotSizes[0][0];
  }
  void TearDown() override {
    // The instances go before the base fixture's own teardown, while what they were created with
    // is still in place.
    for (EngineInstance* in : instances_) EXPECT_EQ(VEX_DeleteInstance(in), 0);
    EngineTest::TearDown();
  }
  std::vector<EngineInstance*> instances_;
};

TEST_F(DotSizeSetsJobTest, InstancesOfOneJobHoldOneEntryAndAnotherDutyGetsCurvesOfItsOwn) {
  const EngineInstance* a = Start(1024);
  const EngineInstance* b = Start(1024);
  const EngineInstance* c = Start(512);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(EntryOf(a), EntryOf(b));
  EXPECT_EQ(EntryOf(a)->tables, EntryOf(c)->tables);
  EXPECT_NE(EntryOf(a)->curveSet, EntryOf(c)->curveSet);
  const InkCurveSet& full = *EntryOf(a)->curveSet;
  const InkCurveSet& half = *EntryOf(c)->curveSet;
  EXPECT_EQ(half.scale[0], 512);
  // The duty scales only the working curve; the base curve is the same in both sets.
  EXPECT_EQ(half.curves[0][kCurveBase][255], full.curves[0][kCurveBase][255]);
  // Duty 512 of 1024 is a half, with halves rounded up: 3 gives (6 + 2) >> 2 = 2, and 1000 gives
  // 500.
  EXPECT_EQ(half.curves[0][1][255], (full.curves[0][1][255] * 2 + 2) >> 2);
}

} // namespace
} // namespace halftone::test
