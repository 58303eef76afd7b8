// The host halftone output's queries and builders on a started sample job: the double-gamma
// query and its refusals, the ink double gammas, the level mapping of thresholds (and that it
// leaves the pool as it found it) and the half-width refusals.
#include <algorithm>
#include <vector>

#include "BandCodes.h"
#include "BandPathFixture.h"
#include "DotSizeTables.h"
#include "HostHalftone.h"
#include "SeparationStage.h"
#include "SharedTableCache.h"
#include "testkit/InkCalibration.h"

namespace halftone::test {
namespace {

class HostOutputQueriesTest : public BandPathTest {
protected:
  void SetUp() override {
    BandPathTest::SetUp();
    ASSERT_EQ(StartJob(), 0) << LastEngineError();
  }
  BandProcessing* Processing() const { return static_cast<BandProcessing*>(instance_->bandProcessing); }
  const InkSet* Inks() const { return instance_->inkSet; }
};

TEST_F(HostOutputQueriesTest, DoubleGammaQueryAndItsRefusals) {
  int32_t lut0 = 0, lut255 = 0;
  InkDoubleGammas g{};
  ASSERT_EQ(ComputeDoubleGamma(Processing(), Stages(), Inks(), 255, &lut0, &lut255, g), 0);
  EXPECT_EQ(lut0, Processing()->doubleGammaAt0);
  EXPECT_EQ(lut255, Processing()->doubleGammaAt255);
  const int32_t inks = Inks()->inkList->count;
  for (int32_t i = 0; i < inks; ++i) EXPECT_EQ(g.sml0[i], lut0) << i;

  EXPECT_EQ(ComputeDoubleGamma(nullptr, Stages(), Inks(), 255, &lut0, &lut255, g), kDoubleGammaArgs);
  EXPECT_EQ(ComputeDoubleGamma(Processing(), Stages(), Inks(), 255, nullptr, &lut255, g), kDoubleGammaArgs);
  struct Case {
    const char* what;
    void (*change)(BandProcessing&, ClassLutRecord&, SeparationStage&);
    int32_t code;
  };
  const Case cases[] = {
      {"no classes", [](BandProcessing& p, ClassLutRecord&, SeparationStage&) { p.classCount = 0; },
       kDoubleGammaNoChain},
      {"a chain of 5 channels", [](BandProcessing&, ClassLutRecord& c, SeparationStage&) { c.inputChannels = 5; },
       kDoubleGammaChannels},
      {"no dot-size entries", [](BandProcessing& p, ClassLutRecord&, SeparationStage&) { p.dotSizes[0] = nullptr; },
       kDoubleGammaNoEntry},
      {"the chain disagrees", [](BandProcessing& p, ClassLutRecord&, SeparationStage&) { ++p.doubleGammaAt0; },
       kDoubleGammaLutMismatch},
      {"ink input, the tables disagree",
       [](BandProcessing& p, ClassLutRecord&, SeparationStage& s) {
         s.kind = kSeparationInk;
         ++p.doubleGammaAt255;
       },
       kDoubleGammaSmlMismatch},
  };
  for (const Case& c : cases) {
    BandProcessing processing = *Processing();
    ClassLutRecord chain = *processing.chains[0];
    ClassLutRecord* chains[1] = {&chain};
    processing.chains = chains;
    SeparationStage stage = *Stages()->separation;
    BandStages stages = *Stages();
    stages.separation = &stage;
    c.change(processing, chain, stage);
    EXPECT_EQ(ComputeDoubleGamma(&processing, &stages, Inks(), 255, &lut0, &lut255, g), c.code) << c.what;
  }
  EXPECT_EQ(ComputeDoubleGamma(Processing(), Stages(), Inks(), 77, &lut0, &lut255, g), kDoubleGammaNoInk);
  // Ink input has no chain: -1 for both, and the tables alone must agree with the job.
  SeparationStage ink = *Stages()->separation;
  ink.kind = kSeparationInk;
  BandStages stages = *Stages();
  stages.separation = &ink;
  ASSERT_EQ(ComputeDoubleGamma(Processing(), &stages, Inks(), 2, &lut0, &lut255, g), 0);
  EXPECT_EQ(lut0, -1);
  EXPECT_EQ(lut255, -1);
}

// Tables whose four double-gamma values differ by ink and by field (base + ink), so that a value
// read from another ink, field or table shows.
void FillDoubleGammaTables(SmlTable (&tables)[kSmlSlots], int32_t base) {
  for (int32_t i = 0; i < kSmlSlots; ++i) {
    SmlTable& t = tables[i];
    t = SmlTable{};
    t.valueA = base + i;
    t.valueB = base + 100 + i;
    t.valueA2 = base + 200 + i;
    t.valueB2 = base + 300 + i;
  }
}

// Every ink's values in list order, one ink's by its primary index, none for an ink not found;
// an entry with an ink-input copy of the shapes answers from the copy.
TEST_F(HostOutputQueriesTest, InkDoubleGammasByInk) {
  SmlTable tables[kSmlSlots], shapes[kSmlSlots];
  FillDoubleGammaTables(tables, 1000);
  FillDoubleGammaTables(shapes, 5000);
  const int32_t inks = Inks()->inkList->count;
  for (SmlTable* inkInput : {static_cast<SmlTable*>(nullptr), shapes}) {
    SCOPED_TRACE(inkInput != nullptr ? "ink-input shapes" : "the tables");
    const SmlTable* read = inkInput != nullptr ? shapes : tables;
    const DotSizeEntry entry{tables, nullptr, inkInput};
    InkDoubleGammas all{};
    ASSERT_EQ(GetInkDoubleGamma(&entry, Inks(), 255, all), inks);
    for (int32_t i = 0; i < inks; ++i) {
      EXPECT_EQ(all.dec0[i], read[i].valueA) << i;
      EXPECT_EQ(all.dec255[i], read[i].valueB) << i;
      EXPECT_EQ(all.sml0[i], read[i].valueA2) << i;
      EXPECT_EQ(all.sml255[i], read[i].valueB2) << i;
    }
    EXPECT_EQ(all.dec0[inks], -1);
    const int32_t code = Inks()->inkList->codes[2];
    const int32_t p = FindInkIndexPrimary(Inks(), code);
    InkDoubleGammas one{};
    ASSERT_EQ(GetInkDoubleGamma(&entry, Inks(), code, one), 1);
    EXPECT_EQ(one.dec0[0], read[p].valueA);
    EXPECT_EQ(one.dec255[0], read[p].valueB);
    EXPECT_EQ(one.sml0[0], read[p].valueA2);
    EXPECT_EQ(one.sml255[0], read[p].valueB2);
    EXPECT_EQ(one.dec0[1], -1);
    EXPECT_EQ(GetInkDoubleGamma(&entry, Inks(), 77, one), 0);
    EXPECT_EQ(one.dec0[0], -1);
    EXPECT_EQ(one.sml255[0], -1);
  }
}

// A gray job (a toning chain of 17 channels) answers 100 and 100, and every ink's tables must
// say 100 too.
TEST_F(HostOutputQueriesTest, GrayDoubleGammaIsAHundredAndTheInksMustAgree) {
  SmlTable tables[kSmlSlots];
  for (SmlTable& t : tables) t = SmlTable{0, 0, {}, nullptr, nullptr, 7, 7, 100, 100};
  DotSizeEntry entry{tables, nullptr, nullptr};
  DotSizeEntry* entries[1] = {&entry};
  ClassLutRecord chain{};
  chain.inputChannels = kToningChannelCount;
  ClassLutRecord* chains[1] = {&chain};
  BandProcessing processing = *Processing();
  processing.chains = chains;
  processing.dotSizes[0] = entries;
  processing.doubleGammaAt0 = processing.doubleGammaAt255 = 100;
  SeparationStage gray = *Stages()->separation;
  gray.kind = kSeparationGray;
  BandStages stages = *Stages();
  stages.separation = &gray;
  int32_t lut0 = 0, lut255 = 0;
  InkDoubleGammas g{};
  ASSERT_EQ(ComputeDoubleGamma(&processing, &stages, Inks(), 255, &lut0, &lut255, g), 0);
  EXPECT_EQ(lut0, 100);
  EXPECT_EQ(lut255, 100);
  tables[FindInkIndexPrimary(Inks(), Inks()->inkList->codes[1])].valueB2 = 99;
  EXPECT_EQ(ComputeDoubleGamma(&processing, &stages, Inks(), 255, &lut0, &lut255, g), kDoubleGammaLutMismatch);
  chain.inputChannels = 4; // a colour chain on a gray stage
  EXPECT_EQ(ComputeDoubleGamma(&processing, &stages, Inks(), 255, &lut0, &lut255, g), kDoubleGammaChannels);
}

TEST(NearestCoverageLevelTest, NearerLevelWithTiesGoingUp) {
  int32_t amounts[] = {10, 20, 30, 40, 50};
  const SmlTable table{5, 1, {1}, amounts, nullptr, 0, 0, 0, 0};
  struct Case {
    int64_t coverage;
    int32_t level;
  };
  const Case cases[] = {{35, 3}, {34, 2}, {30, 2}, {5, 0}, {4, -1}, {0, -1}, {60, 4}, {15, 1}};
  for (const Case& c : cases) EXPECT_EQ(NearestCoverageLevel(c.coverage, table), c.level) << c.coverage;
}

// Every return of the level mapping leaves the pool's block count as it was; a failure is told
// apart from level -1.
TEST_F(HostOutputQueriesTest, DotLevelIndexFreesItsCopyOnEveryReturn) {
  const DotSizeEntry* entry = Processing()->dotSizes[0][0];
  const int32_t code = Inks()->inkList->codes[1];
  const int32_t p = FindInkIndexPrimary(Inks(), code);
  EnginePool* pool = instance_->pool;
  const int32_t before = PoolBlockCount(pool);
  int32_t level = 99;
  ASSERT_EQ(DotLevelIndex(entry, 128, p, code, Inks(), pool, &level), 0);
  EXPECT_GE(level, -1);
  EXPECT_LT(level, 256);
  EXPECT_EQ(PoolBlockCount(pool), before);
  // The resample fails after the copy is made (an ink code that is not the job's).
  level = 99;
  EXPECT_EQ(DotLevelIndex(entry, 128, p, 77, Inks(), pool, &level), 1);
  EXPECT_EQ(level, 99);
  EXPECT_EQ(PoolBlockCount(pool), before);
  EXPECT_EQ(DotLevelIndex(entry, 256, p, code, Inks(), pool, &level), 1); // past the levels
  EXPECT_EQ(DotLevelIndex(entry, 10, p, code, Inks(), pool, nullptr), 1);
  EXPECT_EQ(PoolBlockCount(pool), before);
}

// Every threshold is mapped, 0 too. The job's calibration asks each level for the volume of the
// level 20 above it, so the resampled tables move the levels: 0 falls below the first level
// (-1) and 200 lands lower, where a threshold kept as given would stay 0 and 200.
TEST_F(HostOutputQueriesTest, EveryThresholdIsMappedOntoTheInksLevels) {
  std::vector<int16_t> lifted(256);
  for (int32_t k = 0; k < 256; ++k) lifted[static_cast<size_t>(k)] = static_cast<int16_t>(std::min(k + 20, 255) * 16);
  std::vector<testkit::CalibrationCurve> curves;
  for (int32_t i = 0; i < Inks()->inkList->count; ++i) curves.push_back({Inks()->inkList->codes[i], lifted});
  const testkit::Bytes calibration = testkit::CalibrationTableBytes(curves);
  EngineOptionRecord option;
  VEX_GetDefaultValue(&option);
  option.calib_table = calibration.data();
  ASSERT_EQ(StartJob(SampleRow(), CmykImage(), 1, &option), 0) << LastEngineError();

  EngineJobValues values = instance_->jobValues;
  for (auto& row : values.thresholds)
    for (int32_t& t : row) t = 0;
  values.thresholds[0][0] = 200;
  ASSERT_EQ(ApplyInkThresholds(Stages(), Processing(), &values, Inks(), instance_->pool), 0);
  const PreparedLut* lut = Processing()->chains[0]->lut;
  const DotSizeEntry* entry = Processing()->dotSizes[0][0];
  auto level = [&](int32_t threshold, int32_t code) {
    int32_t index = 0;
    EXPECT_EQ(DotLevelIndex(entry, threshold, FindInkIndexPrimary(Inks(), code), code, Inks(), instance_->pool, &index),
              0);
    return index;
  };
  const int32_t x = Inks()->attributes[0] & 0xFF;
  const int32_t mapped = level(200, x);
  EXPECT_LT(mapped, 200);
  EXPECT_GT(mapped, 0);
  EXPECT_EQ(lut->inkThresholds[FindInkIndexSecondary(Inks(), x)], mapped);
  for (int32_t j = 1; j < Inks()->attributeCount; ++j) {
    const int32_t code = Inks()->attributes[j] & 0xFF;
    EXPECT_EQ(level(0, code), -1) << code;
    EXPECT_EQ(lut->inkThresholds[FindInkIndexSecondary(Inks(), code)], -1) << code;
  }
  // The same levels again are the class's shared indices; another level is searched anew.
  const int64_t builds = SharedTableCache::Process().Builds();
  ASSERT_EQ(ApplyInkThresholds(Stages(), Processing(), &values, Inks(), instance_->pool), 0);
  EXPECT_EQ(SharedTableCache::Process().Builds(), builds);
  values.thresholds[0][0] = 90;
  ASSERT_EQ(ApplyInkThresholds(Stages(), Processing(), &values, Inks(), instance_->pool), 0);
  EXPECT_EQ(SharedTableCache::Process().Builds(), builds + 1);
  EXPECT_EQ(lut->inkThresholds[FindInkIndexSecondary(Inks(), x)], level(90, x));
}

// At half width (0x20001) the host output refuses what the scaled kernels cannot serve.
TEST_F(HostOutputQueriesTest, HalfWidthRefusals) {
  EngineHalftoneRecord half = instance_->halftone;
  half.h_expansion = 0x20001;
  VEX_CPR_JOB_SETTING setting = DefaultSetting(1);
  const std::vector<uint8_t> block{4, 1, 1, 0, 10, 20, 30, 40};
  struct Case {
    const char* what;
    int32_t special, blank, kind;
    bool table;
  };
  const Case cases[] = {{"a user colour table", -1, 0, 0, true},
                        {"special ink", 0, 0, 0, false},
                        {"blank ink", -1, 1, 0, false},
                        {"gray from RGB", -1, 0, kSeparationGray, false},
                        {"ink planes", -1, 0, kSeparationInk, false},
                        {"mono ink planes", -1, 0, kSeparationInkMono, false}};
  for (const Case& c : cases) {
    EngineJobValues values = instance_->jobValues;
    values.special.mode = c.special;
    values.blankMode = c.blank;
    EngineOptionRecord option = instance_->option;
    option.user_spec_color = c.table ? block.data() : nullptr;
    SeparationStage stage = *Stages()->separation;
    if (c.kind != 0) stage.kind = c.kind;
    BandStages stages = *Stages();
    stages.separation = &stage;
    EXPECT_EQ(CreateHostHalftone(&stages, Processing(), &instance_->image, &half, &option, &values, &setting, Inks(),
                                 instance_->pool),
              nullptr)
        << c.what;
  }
}

} // namespace
} // namespace halftone::test
