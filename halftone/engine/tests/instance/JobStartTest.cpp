/*
 * Starts jobs against a test resource host and checks what the start loads, what it gives back and
 * which code it returns when something is wrong. SetUp fills the host with the sample resources; a
 * test may put changed bytes over some of them before Start creates an instance and starts a job
 * on it. The tests then read the host's counters, the instance's fields and the engine's recorded
 * error. Tests that compare that record clear it first, since a code left by an earlier step would
 * pass for the new one.
 */
#include <map>
#include <vector>

#include "EngineFixture.h"
#include "JobStart.h"
#include "testkit/BlockBuilder.h"
#include "testkit/EngineSampleSet.h"

namespace halftone::test {
namespace {

using testkit::Bytes;
using testkit::SampleIds;

class JobStartTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    for (auto& [id, bytes] : testkit::SampleHalftoneResources()) host_.Put(id, bytes);
  }
  static EngineHalftoneRecord Row(const testkit::SampleCondition& c) { return CmykHalftone(c); }
  // Gives -1 when the instance cannot be created, so that a failed creation is not taken for the 0
  // of a started job. The instance stays in instance_ afterwards, where the tests read what the
  // start built.
  int32_t Start(EngineHalftoneRecord h = Row(testkit::SampleConditions()[0]), int32_t outputKind = kOutputHostHalftone) {
    if (Create(h, outputKind) != 0) return -1;
    VEX_CPR_JOB_SETTING setting = DefaultSetting();
    return VEX_StartJob(instance_, &setting);
  }
};

TEST_F(JobStartTest, EverySampleRowLoadsReadingEachIdOnceAndReleasingEveryRead) {
  for (const testkit::SampleCondition& c : testkit::SampleConditions()) {
    SCOPED_TRACE(testing::Message() << c.intentType << " " << c.htType << " " << c.hResolution);
    // The host's counter runs on through the loop, so a row is measured as the difference from
    // here: a count of 14 before a row has to become 21.
    const int before = host_.TotalReads();
    ASSERT_EQ(Start(Row(c)), 0) << LastEngineError();
    EXPECT_EQ(host_.TotalReads() - before, 7); // the mode table and the six resources it names
    EXPECT_EQ(host_.Outstanding(), 0);
    ASSERT_NE(instance_->inkSet, nullptr);
    EXPECT_EQ(instance_->inkSet->outputOrder[3], 0);
    EXPECT_EQ(instance_->option.printer_id, nullptr);
  }
  // Counted over the whole loop. The sample rows share one LUT container, so a second read of it
  // inside one job start would push the total past 8.
  EXPECT_EQ(host_.ReadsOf(SampleIds::kLutContainer), 8);
}

// A builder gets the open resource set; what it builds is kept in the instance.
TEST_F(JobStartTest, BuildersSeeTheLoadedResourcesAndAFailureGivesItsCode) {
  JobBuilders builders{};
  // The builder tells the test about a failed check by returning null, which then shows in the
  // start's code or in an empty bandStages.
  builders.createBandStages = [](EngineInstance& in, ModeResourceSet& set, const InkSet& inks,
                                 const VEX_CPR_JOB_SETTING&) -> void* {
    const LutSet* lut = GetModeLutSet(&set, 5); // one LUT set serves every class index
    if (lut == nullptr || lut->mode != kLutMode8 || lut->clut.grid != 17 || lut->positions.count != 32) return nullptr;
    if (GetModeInkTable(&set, 0, 0)->inks[2].kinds != 3 || inks.inkList->count != 4) return nullptr;
    if (DitherCellValue(set.ditherSets->sets[0], 0, 1, 0) < 0) return nullptr;
    return PoolAlloc(in.pool, 8);
  };
  ASSERT_EQ(Create(Row(testkit::SampleConditions()[0])), 0);
  VEX_CPR_JOB_SETTING setting = DefaultSetting();
  ASSERT_EQ(VEX_StartJob(instance_, &setting, builders), 0);
  EXPECT_NE(instance_->bandStages, nullptr);
  // createBandStages stays set and succeeds again, so the code of this second start belongs to the
  // host halftone builder.
  builders.createHostHalftone = [](EngineInstance&, ModeResourceSet&, const InkSet&, const VEX_CPR_JOB_SETTING&) -> void* {
    return nullptr;
  };
  ASSERT_EQ(Create(Row(testkit::SampleConditions()[0])), 0);
  EXPECT_EQ(VEX_StartJob(instance_, &setting, builders), kStartHostHalftone);
  EXPECT_EQ(host_.Outstanding(), 0);
}

// Jobs of the white-ink set on the white medium take the white rows: every sample condition
// starts, with C M Y K and white in the output order; the CMYK set's resources have no white,
// so the same job on the plain medium is refused.
TEST_F(JobStartTest, WhiteInkJobsOnTheWhiteMediumLoadTheWhiteRows) {
  for (const testkit::SampleCondition& c : testkit::SampleConditions()) {
    SCOPED_TRACE(testing::Message() << c.intentType << " " << c.htType << " " << c.hResolution);
    EngineHalftoneRecord h = Row(c);
    h.output_type = testkit::kSampleWhiteInkSet;
    h.media_type = testkit::kSampleWhiteMedia;
    ASSERT_EQ(Start(h), 0) << LastEngineError();
    EXPECT_EQ(host_.Outstanding(), 0);
    ASSERT_NE(instance_->inkSet, nullptr);
    ASSERT_EQ(instance_->inkSet->outputOrderCount, 5);
    EXPECT_EQ(std::vector<int32_t>(instance_->inkSet->outputOrder, instance_->inkSet->outputOrder + 5),
              (std::vector<int32_t>{1, 2, 3, 0, testkit::kSampleWhiteInk}));
  }
  // Both counts are taken before the refused job below, whose own reads could disturb them. The
  // zero shows that white-ink jobs leave the CMYK set's container alone.
  EXPECT_EQ(host_.ReadsOf(SampleIds::kWhiteLutContainer), 8);
  EXPECT_EQ(host_.ReadsOf(SampleIds::kLutContainer), 0);
  EngineHalftoneRecord plain = Row(testkit::SampleConditions()[0]);
  plain.output_type = testkit::kSampleWhiteInkSet;
  EXPECT_NE(Start(plain), 0);
}

TEST_F(JobStartTest, CheckJobSettingCases) {
  struct Case {
    const char* name;
    int32_t outputKind;
    int32_t classes;
    // A plain function pointer: the table's lambdas capture nothing, and their auto parameters
    // take their types from this signature. A case can spoil the setting, the halftone record or
    // the job values.
    void (*change)(VEX_CPR_JOB_SETTING&, EngineHalftoneRecord&, EngineJobValues&);
    int32_t refused;
  };
  // Some refusals stand beside a near twin that is accepted, which pins the condition down. Toning
  // format 1 is refused with two classes and accepted with one; 16-bit planes pass when plain but
  // not with a threshold, special ink, a black edge or error diffusion.
  const Case cases[] = {
      {"ink element 3", 1, 1, [](auto& s, auto&, auto&) { s.InkElement = 3; }, 1},
      {"8-bit planes always for host halftone", 1, 1, [](auto& s, auto& h, auto&) { s.InkElement = 1; h.ht_type = 5; s.DitherOutbit = 8; }, 0},
      {"16-bit planes with error diffusion", 1, 1, [](auto& s, auto& h, auto&) { s.InkElement = 2; h.ht_type = 6; }, 1},
      {"16-bit planes with a threshold", 1, 1, [](auto& s, auto&, auto& v) { s.InkElement = 2; v.thresholds[1][7] = 255; }, 1},
      {"16-bit planes with special ink", 1, 1, [](auto& s, auto&, auto& v) { s.InkElement = 2; v.special.mode = 0; }, 1},
      {"16-bit planes with black edge", 1, 1, [](auto& s, auto&, auto& v) { s.InkElement = 2; v.halfWidthBlackEdge = 3; }, 1},
      {"16-bit planes plain", 1, 1, [](auto& s, auto&, auto&) { s.InkElement = 2; }, 0},
      {"SLUT toning format 1 with two classes", 2, 2, [](auto& s, auto&, auto&) { s.SlutToningFormat = 1; }, 1},
      {"SLUT toning format 1 with one class", 2, 1, [](auto& s, auto&, auto&) { s.SlutToningFormat = 1; }, 0},
      {"SLUT table type 3", 2, 1, [](auto& s, auto&, auto&) { s.SlutTableType = 3; }, 1},
      {"SML record version 4", 2, 1, [](auto& s, auto&, auto&) { s.SmlRecordVersion = 4; }, 1},
      {"dither out bit 8 for SLUT", 2, 1, [](auto& s, auto&, auto&) { s.DitherOutbit = 8; }, 1},
      {"dither out bit 8 for kind 4", 4, 1, [](auto& s, auto&, auto&) { s.DitherOutbit = 8; }, 1},
      {"grid table type 128", 4, 1, [](auto& s, auto&, auto&) { s.GridTableType = 128; }, 1},
      {"SML out dot 2", 4, 1, [](auto& s, auto&, auto&) { s.SmlOutdot = 2; }, 1},
      {"kind-4 toning format 2", 4, 1, [](auto& s, auto&, auto&) { s.Kind4ToningFormat = 2; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VEX_CPR_JOB_SETTING s = DefaultSetting(2);
    EngineHalftoneRecord h = CmykHalftone();
    EngineJobValues v{};
    // Zeroed values are not neutral: mode 0 counts as special ink, as the case that sets it shows.
    // Without this reset the plain 16-bit case would be refused too.
    ResetSpecialInkSettings(v.special);
    c.change(s, h, v);
    EXPECT_EQ(CheckJobSetting(&h, &v, &s, c.outputKind, c.classes), c.refused);
  }
  VEX_CPR_JOB_SETTING s = DefaultSetting();
  // CheckJobSetting also rewrites the setting it is given. The mono record leaves an SML out dot
  // of 1 as it is, while the colour record turns the same 1 into 3. The mono check has to run
  // first, because the colour check overwrites the value in s.
  s.SmlOutdot = 1;
  EngineHalftoneRecord mono = CmykHalftone();
  mono.output_type = 0;
  mono.bit_per_color = 1;
  EngineJobValues v{};
  ResetSpecialInkSettings(v.special);
  EXPECT_EQ(CheckJobSetting(&mono, &v, &s, 2, 1), 0);
  EXPECT_EQ(s.SmlOutdot, 1);
  EngineHalftoneRecord colour = CmykHalftone();
  EXPECT_EQ(CheckJobSetting(&colour, &v, &s, 2, 1), 0);
  EXPECT_EQ(s.SmlOutdot, 3);
}

TEST_F(JobStartTest, SpecialInkModeMustAgreeWithWhatWasGiven) {
  struct Case {
    int32_t mode;
    int32_t flags;
    int32_t code;
    int32_t flagsAfter;
  };
  // Modes 0 and 2 need bit 0 of the flags and are refused with 60002 without it. Mode 1 passes
  // with each of the four flag values and clears bit 0, so flags 3 become 2 and flags 1 become 0.
  // Mode -1 passes with flags 0 and is refused once bit 0 is set. A refused start leaves the flags
  // as they were.
  const Case cases[] = {
      {-1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 60002, 0}, {2, 0, 60002, 0},
      {0, 1, 0, 1},  {2, 1, 0, 1}, {1, 1, 0, 0},     {-1, 1, 60002, 1},
      {1, 2, 0, 2},  {0, 2, 60002, 2}, {2, 2, 60002, 2},
      {0, 3, 0, 3},  {2, 3, 0, 3}, {1, 3, 0, 2},     {-1, 3, 60002, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " flags " << c.flags);
    ASSERT_EQ(Create(Row(testkit::SampleConditions()[0])), 0);
    instance_->jobValues.special.mode = c.mode;
    instance_->jobValues.special.flags = c.flags;
    // Taken after Create, so that reads made by the creation do not count against the refused
    // start.
    const int reads = host_.TotalReads();
    VEX_CPR_JOB_SETTING setting = DefaultSetting();
    EXPECT_EQ(VEX_StartJob(instance_, &setting), c.code);
    EXPECT_EQ(instance_->jobValues.special.flags, c.flagsAfter);
    if (c.code != 0) {
      EXPECT_EQ(host_.TotalReads(), reads); // nothing opened, nothing built
      EXPECT_EQ(instance_->inkSet, nullptr);
    }
  }
}

// One broken field per case: the job start fails with 60003 and the parser's code is recorded.
TEST_F(JobStartTest, BrokenResourcesFailTheJobStartWithTheirCode) {
  const auto sample = testkit::SampleHalftoneResources();
  std::map<uint32_t, Bytes> good(sample.begin(), sample.end());
  testkit::LutContainerSpec lut;
  auto lutWith = [&](auto change) {
    testkit::LutContainerSpec s = lut;
    change(s);
    return testkit::LutContainer(s);
  };
  auto patched = [&](uint32_t id, size_t at, uint8_t value) {
    Bytes b = good[id];
    b[at] = value;
    return b;
  };
  Bytes lutVersion = testkit::LutContainer(lut);
  lutVersion[17] = '2';
  Bytes tooShortInkTable = good[SampleIds::kInkTable];
  tooShortInkTable.resize(tooShortInkTable.size() - 10);
  Bytes noEnd = good[SampleIds::kModeTable];
  noEnd.resize(noEnd.size() / 2);
  // The ink item case reads a little-endian offset from bytes 25 and 26 of the ink table and sets
  // the byte after that place to 7. Different faults can share a code: a damaged matrix signature
  // and a damaged vinfo signature are both recorded as kDitherSignature.
  const struct {
    const char* name;
    uint32_t id;
    Bytes bytes;
    int32_t recorded;
  } cases[] = {
      {"mode table cut in half", SampleIds::kModeTable, noEnd, kModeTableParse},
      {"LUT version 5200", SampleIds::kLutContainer, lutVersion, kLutVersion},
      {"LUT of dimension 2", SampleIds::kLutContainer, lutWith([](auto& s) { s.dimension = 2; }), kLutDimension},
      {"LUT egry and gama disagree", SampleIds::kLutContainer, lutWith([](auto& s) { s.egryGamma = 90; }), kLutGammaMismatch},
      {"toning container for a colour intent", SampleIds::kLutContainer, lutWith([](auto& s) { s.abwpOnly = true; }), kLoadToningMismatch},
      {"LUT list of 65 entries", SampleIds::kLutList, testkit::LutIdListBytes(std::vector<int16_t>(65, 10), {0, 255}), kLutSignature},
      {"LUT position above 255", SampleIds::kLutList, testkit::LutIdListBytes({10}, {0, 300}), kLutGridTableRange},
      {"LUT positions falling", SampleIds::kLutList, testkit::LutIdListBytes({10}, {0, 200, 100}), kLutGridTableRange},
      {"ink table format 4", SampleIds::kInkTable, patched(SampleIds::kInkTable, 8, 4), kInkFormat},
      {"ink table cut short", SampleIds::kInkTable, tooShortInkTable, kInkSignature},
      {"ink item byte 1", SampleIds::kInkTable, [&] { Bytes b = good[SampleIds::kInkTable]; b[b[25] | b[26] << 8 | 0] ^= 0; b[(b[25] | b[26] << 8) + 1] = 7; return b; }(), kInkItem},
      {"matrix full scale", SampleIds::kMatrix, patched(SampleIds::kMatrix, 16, 0), kDitherFullScale},
      {"matrix sub-format", SampleIds::kMatrix, patched(SampleIds::kMatrix, 9, 2), kDitherSubFormat},
      {"matrix signature", SampleIds::kMatrix, patched(SampleIds::kMatrix, 4, 0), kDitherSignature},
      {"assignment type 2", SampleIds::kAssignment, testkit::DitherAssignmentBytes(2, 2, std::vector<uint16_t>(4, 30)), kAssignType},
      {"assignment of 3 inks", SampleIds::kAssignment, testkit::DitherAssignmentBytes(1, 1, std::vector<uint16_t>(3, 30)), kAssignTooFewEntries},
      {"vinfo type 0", SampleIds::kVinfo, patched(SampleIds::kVinfo, 8, 0), kVinfoType},
      {"vinfo signature", SampleIds::kVinfo, patched(SampleIds::kVinfo, 7, 0), kDitherSignature},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_.Put(c.id, c.bytes);
    RecordEngineError(0);
    EXPECT_EQ(Start(), kStartResourceSet);
    EXPECT_EQ(LastEngineError(), c.recorded);
    EXPECT_EQ(host_.Outstanding(), 0);
    EXPECT_EQ(host_.MaxReadsOfOneId() > 0, true);
    // Puts the sound bytes back, so that the next case has one fault and the start after the loop
    // succeeds.
    host_.Put(c.id, good[c.id]);
  }
  RecordEngineError(0);
  EXPECT_EQ(Start(), 0);
}

TEST_F(JobStartTest, ADitherIdNamingAMatrixGivesEveryInkThatMatrixAndRecordsNothing) {
  Bytes modeText = testkit::TextBytes(testkit::ModeTableText([] {
    testkit::ModeTableSpec s = testkit::SampleModeTable();
    // The id 30 is the one that the assignment bytes of the test above give to their inks, so the
    // rows now name a matrix directly where an assignment is expected.
    for (auto& r : s.rows) r.dither = "30";
    return s;
  }()));
  host_.Put(SampleIds::kModeTable, modeText);
  RecordEngineError(0);
  EXPECT_EQ(Start(), 0);
  EXPECT_EQ(LastEngineError(), 0);
}

TEST_F(JobStartTest, CorrectionAndSecondInkTablesLoadWhenTheRowNamesThem) {
  host_.Put(50, testkit::CorrectionTableBytes(3, {{1, {10, 20, 30}}, {2, {40, 50, 60}}}));
  // Entries 0 and 2 name table 50 and must come back as one shared pointer; entry 1 names no table
  // and must give null. The ids 51 and 21 put here are the ones the mode rows are pointed at
  // below.
  host_.Put(51, testkit::CorrectionListBytes({{1, 0, 1, 50}, {0, 1, 0, 0}, {1, 1, 1, 50}}));
  host_.Put(21, testkit::InkIdListBytes(1, {20, 20}));
  testkit::ModeTableSpec spec = testkit::SampleModeTable();
  for (auto& r : spec.rows) {
    r.correctExe = "51";
    r.bSmb = "21";
  }
  host_.Put(SampleIds::kModeTable, testkit::TextBytes(testkit::ModeTableText(spec)));
  JobBuilders builders{};
  builders.createBandStages = [](EngineInstance& in, ModeResourceSet& set, const InkSet&, const VEX_CPR_JOB_SETTING&) -> void* {
    const CorrectionTable* t = GetModeCorrectionTable(&set, 0);
    if (t == nullptr || GetModeCorrectionTable(&set, 2) != t || GetModeCorrectionTable(&set, 1) != nullptr) return nullptr;
    // Key 2 holds 40, 50, 60, so index 1 gives 50. Key 9 is not in the table and gives 0 rather
    // than an error.
    if (CorrectionLookup(t, 2, 1) != 50 || CorrectionLookup(t, 9, 1) != 0) return nullptr;
    if (GetModeCorrection(&set, 1)->table != 1 || GetModeInkTable(&set, 1, 1) != GetModeInkTable(&set, 1, 0)) return nullptr;
    if (GetModeInkTable(&set, 1, 0)->type != 1) return nullptr;
    return PoolAlloc(in.pool, 8);
  };
  ASSERT_EQ(Create(Row(testkit::SampleConditions()[0])), 0);
  VEX_CPR_JOB_SETTING setting = DefaultSetting();
  EXPECT_EQ(VEX_StartJob(instance_, &setting, builders), 0) << LastEngineError();
  EXPECT_NE(instance_->bandStages, nullptr);
}

// The correction load names the step that failed: the list (container), or a table.
TEST_F(JobStartTest, CorrectionLoadFailuresGiveTheirStepsCode) {
  struct Case {
    const char* what;
    const char* inkId;
    const char* correctExe;
    int32_t recorded;
  };
  // An id of -1 names nothing, so one column is at fault in a case. Neither 50 nor 51 is put into
  // the host by this test; list 53 is, but its entry names table 52, which is not.
  const Case cases[] = {{"the INK-ID table missing", "50", "-1", kLoadCorrectionTables},
                        {"no correction list", "-1", "51", kLoadCorrectionList},
                        {"a listed table missing", "-1", "53", kLoadCorrectionTables}};
  host_.Put(53, testkit::CorrectionListBytes({{1, 1, 1, 52}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::ModeTableSpec spec = testkit::SampleModeTable();
    for (auto& r : spec.rows) {
      r.inkId = c.inkId;
      r.correctExe = c.correctExe;
    }
    host_.Put(SampleIds::kModeTable, testkit::TextBytes(testkit::ModeTableText(spec)));
    RecordEngineError(0);
    EXPECT_EQ(Start(), kStartResourceSet);
    EXPECT_EQ(LastEngineError(), c.recorded);
  }
  RecordEngineError(0);
}

TEST(CorrectionSegment, InterpolatesAndRefusesAVerticalSegment) {
  // Four little-endian 16-bit numbers: the segment runs from (0, 0) to (255, 128). At 255 the
  // result is 65536, which is 128 x 512; 256 lies past the end and gives -1.
  const uint8_t seg[] = {0, 0, 0, 0, 255, 0, 128, 0};
  EXPECT_EQ(CorrectionSegmentValue(seg, 255), 65536);
  EXPECT_EQ(CorrectionSegmentValue(seg, 256), -1);
  // Both ends lie at 5, so the width to divide by is 0. Since -1 also means out of range, the
  // recorded code is what tells this refusal apart.
  const uint8_t vertical[] = {5, 0, 0, 0, 5, 0, 9, 0};
  RecordEngineError(0);
  EXPECT_EQ(CorrectionSegmentValue(vertical, 5), -1);
  EXPECT_EQ(LastEngineError(), kCorrectionSegment);
  RecordEngineError(0);
}

} // namespace
} // namespace halftone::test
