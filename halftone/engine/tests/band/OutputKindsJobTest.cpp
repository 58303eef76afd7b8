// Output kinds 2 and 4 on the sample printer: the job starts, the SLUT package reads back as a
// downstream device reads it (CRC included) and the kind-4 package carries the job's tables.
#include <vector>

#include "BandCodes.h"
#include "BandRuns.h"
#include "BandStages.h"
#include "EngineFixture.h"
#include "JobStart.h"
#include "Kind4Package.h"
#include "SeparationStage.h"
#include "SlutPackage.h"
#include "testkit/EngineSampleSet.h"
#include "testkit/SlutReader.h"

namespace halftone::test {
namespace {

using testkit::SlutU16;
using testkit::SlutU32;

// Starts sample jobs that build a SLUT or kind-4 package and compares the package with the job's
// own tables in memory. The fixture loads the sample resources, Start creates the instance and
// starts the job, and the accessors cast the instance's untyped pointers without a null check, so
// they are only usable after a start that returned 0. Tests that change the image, thresholds,
// duty blocks or user table call Create and VEX_StartJob themselves, because such changes must be
// in place before the start builds the tables. Expected values come from the job's LUTs and
// dot-size tables, translated between the primary, secondary and output ink orders.
class OutputKindsJobTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    for (auto& [id, bytes] : testkit::SampleHalftoneResources()) host_.Put(id, bytes);
  }
  // Does not check the index: row must be a valid position in SampleConditions().
  static EngineHalftoneRecord Row(int32_t row) { return CmykHalftone(testkit::SampleConditions()[row]); }
  // Position of the first sample condition with this type, or -1 if there is none; callers must
  // check for -1 before handing the result to Row.
  static int32_t RowWithHtType(int32_t htType) {
    const auto rows = testkit::SampleConditions();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].htType == htType) return static_cast<int32_t>(i);
    return -1;
  }
  // A failed Create is folded into -1, so its own code is lost; 0 means that both the creation and
  // the start succeeded.
  int32_t Start(int32_t outputKind, VEX_CPR_JOB_SETTING setting = DefaultSetting(), int32_t row = 0) {
    if (Create(Row(row), outputKind) != 0) return -1;
    return VEX_StartJob(instance_, &setting);
  }
  // Returns a copy, so the bytes read here do not depend on the instance once a test loop starts
  // its next job.
  std::vector<uint8_t> Package() const {
    const auto* s = static_cast<const SlutInstance*>(instance_->slutOutput);
    return std::vector<uint8_t>(s->package, s->package + s->packageSize);
  }
  const BandStages& Stages() const { return *static_cast<const BandStages*>(instance_->bandStages); }
  const BandProcessing& Processing() const { return *static_cast<const BandProcessing*>(instance_->bandProcessing); }
  const PreparedLut& ClassLut(int32_t k) const { return *Processing().chains[k]->lut; }
};

// One channel of a dense LUT point. Four 8-bit channels share a 32-bit word with the middle two
// swapped: a word 0x44332211 yields 0x11, 0x33, 0x22, 0x44 for channels 0 to 3. Channel 5 would be
// bits 16 to 23 of the point's second word.
uint32_t DenseValue(const PreparedLut& lut, int64_t point, int32_t c) {
  const uint32_t* w = lut.denseLut + point * lut.wordsPerPoint;
  constexpr int kShift[4] = {0, 16, 8, 24};
  return (w[c / 4] >> kShift[c % 4]) & 0xFF;
}

TEST_F(OutputKindsJobTest, SlutPackageOfTheSampleJobReadsBackWithItsCrc) {
  struct Case {
    int32_t slutTableType;
    uint8_t lutKind;
    uint16_t grid;
  };
  // Table type 0 must yield the 17-step packed LUT and type 1 the 32-step dense one; each is later
  // compared with a different source table.
  for (const Case c : {Case{0, 0, 17}, Case{1, 1, 32}}) {
    SCOPED_TRACE(c.slutTableType);
    VEX_CPR_JOB_SETTING setting = DefaultSetting();
    setting.SlutTableType = c.slutTableType;
    ASSERT_EQ(Start(kOutputSlut, setting), 0) << LastEngineError();
    EXPECT_EQ(host_.Outstanding(), 0);
    const std::vector<uint8_t> p = Package();
    const testkit::SlutReadResult r = testkit::ReadSlutPackage(p);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.hasCrc);
    EXPECT_EQ(r.storedCrc, r.computedCrc);

    const InkSet& inks = *instance_->inkSet;
    const int32_t outputs = inks.outputOrderCount;
    // The first four tags are fixed, so the dot-size records start at block 4, one per output ink.
    // The other tests that index r.blocks directly count on this order.
    std::vector<uint32_t> expected = {0x1030, 0x30001, 0x30002, 0x20001};
    for (int32_t i = 0; i < outputs; ++i) expected.push_back(SlutSmlTag(inks, inks.outputOrder[i]));
    expected.push_back(0x40000);
    const auto* s = static_cast<const SlutInstance*>(instance_->slutOutput);
    for (uint32_t i = 0; i < s->dither.ditherNum; ++i) expected.push_back(0x40010 + i);
    for (int32_t i = 0; i < outputs; ++i) expected.push_back(SlutIndexTag(inks, inks.outputOrder[i]));
    for (int32_t i = 0; i < outputs; ++i) expected.push_back(SlutOffsetTag(inks, inks.outputOrder[i]));
    expected.push_back(0);
    std::vector<uint32_t> tags;
    for (const auto& b : r.blocks) tags.push_back(b.tag);
    // Comparing the whole list catches a missing, extra or reordered block, which a search by tag
    // would not.
    EXPECT_EQ(tags, expected);

    // The LUT block's first table holds class 0's LUT in the plane order, point by point.
    const size_t lut = r.blocks[0].payload;
    EXPECT_EQ(p[lut + 4], inks.planeOrder->count);
    EXPECT_EQ(p[lut + 7], c.lutKind);
    EXPECT_EQ(SlutU16(p, lut + 10), c.grid);
    const PreparedLut& l = ClassLut(0);
    // The offset stored at +20 counts from the payload's start, and the values begin 4 bytes after
    // the place it points to.
    const size_t values = lut + SlutU32(p, lut + 20) + 4;
    // 4913 is 17 cubed, so 4912 is the last point before the 17-step grid's slowest axis first
    // moves. All four points also lie inside the 32-step grid.
    for (int64_t point : {int64_t{0}, int64_t{1}, int64_t{4913 - 1}, int64_t{777}})
      for (int32_t ch = 0; ch < 4; ++ch) {
        // The package spends 4 bytes per point, while the packed source steps by sourceRowSize, so
        // the two sides need separate strides. Point 777 starts at byte 3108 of the package
        // values.
        const uint32_t want = c.lutKind == 1 ? DenseValue(l, point, ch)
                                             : static_cast<const uint8_t*>(l.packedSourceLut)[point * l.sourceRowSize + ch];
        EXPECT_EQ(p[values + static_cast<size_t>(point) * 4 + ch], want) << point << " " << ch;
      }

    SlutGeneralValue g{};
    ASSERT_EQ(FillSlutGeneralValue(instance_, &g), 0);
    EXPECT_EQ(g.SlutTotalSize, static_cast<int32_t>(p.size()));
    EXPECT_EQ(g.Dimension, 4);
    EXPECT_EQ(g.LutKind, c.lutKind);
    EXPECT_EQ(g.LutGrid, c.grid);
    EXPECT_EQ(g.LutGridOffset, 4);
    EXPECT_EQ(g.LutElementSize, 1);
    for (int32_t i = 0; i < outputs; ++i) {
      // SmlSizePerColor is indexed by primary ink index but the blocks run in output order, hence
      // the translation through d.
      const int32_t d = FindInkIndexPrimary(&inks, inks.outputOrder[i]);
      EXPECT_EQ(static_cast<uint32_t>(g.SmlSizePerColor[d]), r.blocks[4 + i].length);
    }
    EXPECT_EQ(g.DitherNum, s->dither.ditherNum);
    // The separation stage is bound to the class LUTs, as for halftoning.
    const auto* set = static_cast<const SeparationKernelSet*>(Stages().separation->set);
    // Compares addresses: the kernel set must refer to the class LUT itself, not to an equal copy.
    EXPECT_EQ(set->luts[0], &l);
  }
}

TEST_F(OutputKindsJobTest, DotSizeRecordsCarryTheJobsTables) {
  ASSERT_EQ(Start(kOutputSlut), 0) << LastEngineError();
  const std::vector<uint8_t> p = Package();
  const testkit::SlutReadResult r = testkit::ReadSlutPackage(p);
  ASSERT_TRUE(r.ok) << r.error;
  const InkSet& inks = *instance_->inkSet;
  const int32_t code = inks.outputOrder[0];
  const int32_t d = FindInkIndexPrimary(&inks, code);
  // The source is list 0, class 0, with tables held by primary ink index, while block 4 belongs to
  // the first ink in output order.
  const SmlTable& source = Processing().dotSizes[0][0]->tables[d];
  const size_t at = r.blocks[4].payload;
  EXPECT_EQ(SlutU32(p, at), 3u); // the default setting's record version
  EXPECT_EQ(p[at + 4], source.kinds);
  EXPECT_EQ(SlutU16(p, at + 26), source.levels);
  const uint32_t amounts = SlutU32(p, at + 28);
  // The amounts follow a 44-byte head and one 16-bit size per kind, so 3 kinds would put them at
  // offset 50.
  EXPECT_EQ(amounts, 44u + 2u * source.kinds);
  // Sizes are stored in tenths: a dot size of 4 reads back as 40.
  for (int32_t k = 0; k < source.kinds; ++k) EXPECT_EQ(SlutU16(p, at + 44 + 2 * k), source.dotSizes[k] * 10);
  // A full-level patch prints the table's top row in some kind.
  uint32_t top = 0;
  // Each level is a row of one 16-bit amount per kind. With 3 kinds, row 255 starts at entry 765,
  // or 1530 bytes into the amounts.
  for (int32_t k = 0; k < source.kinds; ++k) top += SlutU16(p, at + amounts + 2 * (255 * source.kinds + k));
  EXPECT_GT(top, 0u);
  // Matrix records: the distinct matrices, each ink's index within them.
  const auto* s = static_cast<const SlutInstance*>(instance_->slutOutput);
  const auto& dither = r.blocks[4 + inks.outputOrderCount];
  EXPECT_EQ(p[dither.payload + 4], s->dither.ditherNum);
  // Skips four fixed blocks, the dot-size records, the matrix head and the matrices themselves to
  // reach the first ink's index block.
  const auto& index = r.blocks[5 + inks.outputOrderCount + s->dither.ditherNum];
  EXPECT_LT(p[index.payload + 4], s->dither.ditherNum);
}

// Two classes and two table lists whose tables differ (class 1 and the second list's class 0
// take a table of other dot sizes): the SML part tells its tables apart over lists, classes and
// inks, measures every record, and the package carries list 0's class-0 records.
TEST_F(OutputKindsJobTest, SmlTablesAreDeduplicatedOverListsClassesAndInks) {
  testkit::InkTableSpec other;
  other.sizesTenths = {30, 80, 160};
  host_.Put(22, testkit::InkTableBytes(other));
  // Class 0 takes table 20 and class 1 table 22; list 26 names the same two the other way round,
  // so each table turns up twice.
  host_.Put(25, testkit::InkIdListBytes(1, {20, 22}));
  host_.Put(26, testkit::InkIdListBytes(1, {22, 20}));
  testkit::ModeTableSpec spec = testkit::SampleModeTable();
  // Every row is changed, so the outcome does not hang on which row the job picks.
  for (auto& r : spec.rows) {
    r.cSmb = r.mSmb = "25";
    r.bSmb = "26";
  }
  host_.Put(testkit::SampleIds::kModeTable, testkit::TextBytes(testkit::ModeTableText(spec)));
  EngineImageRecord image = CmykImage();
  image.intent_offset = 1;
  ASSERT_EQ(Create(Row(0), kOutputSlut, nullptr, image, 2), 0);
  VEX_CPR_JOB_SETTING setting = DefaultSetting();
  ASSERT_EQ(VEX_StartJob(instance_, &setting), 0) << LastEngineError();
  const auto& sml = static_cast<const SlutInstance*>(instance_->slutOutput)->sml;
  const InkSet& inks = *instance_->inkSet;
  const int32_t slots = inks.outputOrderCount;
  ASSERT_EQ(slots, 4);
  // Every ink of one source table has the same rising amounts: one index per source table.
  for (int32_t d = 0; d < slots; ++d) {
    // Indices are given in order of first appearance over [list][class][ink]: list 0 meets its
    // class-0 table as 0 and its class-1 table as 1, then list 1 finds both again in swapped
    // order.
    EXPECT_EQ(sml.index[0][0][d], 0) << d;
    EXPECT_EQ(sml.index[0][1][d], 1) << d;
    EXPECT_EQ(sml.index[1][0][d], 1) << d;
    EXPECT_EQ(sml.index[1][1][d], 0) << d;
  }
  ASSERT_EQ(sml.distinctCount, 2);
  EXPECT_EQ(sml.distinct[0]->dotSizes[0], 4);
  EXPECT_EQ(sml.distinct[1]->dotSizes[0], 3);
  // Every record is measured; list 0's class-0 ones are those the package carries.
  const std::vector<uint8_t> p = Package();
  const testkit::SlutReadResult r = testkit::ReadSlutPackage(p);
  ASSERT_TRUE(r.ok) << r.error;
  for (int32_t i = 0; i < slots; ++i) {
    const int32_t d = FindInkIndexPrimary(&inks, inks.outputOrder[i]);
    // Duplicates and records left out of the package must have a measured size too.
    for (int32_t list = 0; list < 2; ++list)
      for (int32_t k = 0; k < 2; ++k) EXPECT_GT(sml.measured[list][k][d], 0) << list << k << d;
    const auto& block = r.blocks[4 + i];
    EXPECT_EQ(block.tag, SlutSmlTag(inks, inks.outputOrder[i]));
    EXPECT_EQ(static_cast<int32_t>(block.length), sml.measured[0][0][d]);
    EXPECT_EQ(SlutU16(p, block.payload + 44), 40u); // class 0's first dot size, x 10
  }
}

// A SLUT job with 16-bit planes and a threshold starts with the threshold family; its bands,
// which would meet 8-bit members, are refused with nothing written, while a plain 16-bit job's
// band converts.
TEST_F(OutputKindsJobTest, SixteenBitThresholdJobStartsAndKeepsItsBandsAway) {
  constexpr int32_t kWidth = 16;
  for (const bool threshold : {true, false}) {
    SCOPED_TRACE(threshold);
    ASSERT_EQ(Create(Row(0), kOutputSlut), 0);
    // Set between creation and start because the kernel family is chosen at the start.
    if (threshold) instance_->jobValues.thresholds[0][1] = 20;
    VEX_CPR_JOB_SETTING setting = DefaultSetting(2);
    ASSERT_EQ(VEX_StartJob(instance_, &setting), 0) << LastEngineError();
    const auto* set = static_cast<const SeparationKernelSet*>(Stages().separation->set);
    // With the threshold the kernels write 1-byte members although the job asked for 2-byte
    // planes; that mismatch is why the band below is refused.
    EXPECT_EQ(set->mainWrites, threshold ? 1 : 2);
    std::vector<uint8_t> input(static_cast<size_t>(kWidth) * 4, 200);
    // Interleaved input: the four channel pointers start one byte apart in the same row of 4-byte
    // pixels.
    const uint8_t* rows[4] = {input.data(), input.data() + 1, input.data() + 2, input.data() + 3};
    // The 0xBEEF fill, like the -1 in start and size, is a marker that shows whether the call
    // wrote anything.
    std::vector<std::vector<uint16_t>> planes(4, std::vector<uint16_t>(kWidth, 0xBEEF));
    void* buffers[4] = {planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data()};
    int32_t start = -1, size = -1;
    auto* stages = static_cast<BandStages*>(instance_->bandStages);
    const int32_t code = RunConvertBand(stages, buffers, &start, &size, rows, nullptr, kWidth, 0, 1, 0);
    if (threshold) {
      EXPECT_EQ(code, kConvertSeparation);
      EXPECT_EQ(planes[0][0], 0xBEEF);
      EXPECT_EQ(start, -1);
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(size, kWidth);
    }
  }
}

TEST_F(OutputKindsJobTest, Kind4PackageHoldsTheClassLutInThePrimaryOrder) {
  for (int32_t ht : {3, 5}) {
    SCOPED_TRACE(ht);
    const int32_t row = RowWithHtType(ht);
    ASSERT_GE(row, 0);
    ASSERT_EQ(Start(kOutputKind4, DefaultSetting(), row), 0) << LastEngineError();
    EXPECT_EQ(host_.Outstanding(), 0);
    const auto& k4 = *static_cast<const Kind4Package*>(instance_->kind4Output);
    const InkSet& inks = *instance_->inkSet;
    const PreparedLut& l = ClassLut(0);
    ASSERT_EQ(k4.lut.inkCount, inks.inkList->count);
    EXPECT_EQ(k4.lut.denseGrid, l.denseGridCount);
    const auto* dense = static_cast<const uint8_t*>(k4.lut.classes[0].denseLut.data);
    ASSERT_NE(dense, nullptr);
    // The last of the three is the final point of the 32-step grid, index 1048575, which checks
    // the table's full extent.
    for (int64_t point : {int64_t{0}, int64_t{12345}, int64_t{32 * 32 * 32 * 32 - 1}})
      for (int32_t k = 0; k < inks.inkList->count; ++k) {
        // The package lists inks in primary order but the dense LUT's channels follow the
        // secondary order, so each ink's code is looked up again.
        const int32_t channel = FindInkIndexSecondary(&inks, inks.inkList->codes[k]);
        EXPECT_EQ(dense[point * 4 + k], DenseValue(l, point, channel));
      }
    EXPECT_GE(k4.dithers.count, 1);
    EXPECT_GE(k4.inks.count, 1);
    for (int32_t i = 0; i < inks.outputOrderCount; ++i) {
      const int32_t d = FindInkIndexPrimary(&inks, inks.outputOrder[i]);
      // The index picks a table shared between inks; it must be checked for a negative value
      // before it is used as a subscript below.
      const int32_t t = k4.inks.index[0][0][d];
      ASSERT_GE(t, 0);
      // 16-bit amounts, one per dot kind and level: 3 kinds of 256 levels would take 1536 bytes.
      EXPECT_EQ(k4.inks.amounts[t].bytes, k4.inks.outdot[t] * k4.inks.levels[t] * 2);
      EXPECT_EQ(k4.lut.inkCount, inks.inkList->count);
      if (ht == 5) {
        EXPECT_GE(k4.inks.lowestDotClass[i], 1);
        EXPECT_LE(k4.inks.lowestDotClass[i], 3);
      } else {
        EXPECT_EQ(k4.inks.lowestDotClass[i], 0);
      }
    }
    // Direct calibration: identity positions, (m << 8 + 8) >> 4.
    const auto* positions = static_cast<const uint16_t*>(k4.inks.positions[0][0].data);
    ASSERT_NE(positions, nullptr);
    // Entry 100 of the second run of 256: 100 x 256 + 8 is 25608, and a shift right by 4 gives
    // 1600.
    EXPECT_EQ(positions[256 + 100], 1600);
  }
}

TEST_F(OutputKindsJobTest, Kind4JobAttachesTheUserInkTableScaledByTheDutyBlock) {
  ASSERT_EQ(Create(Row(0), kOutputKind4), 0);
  // A duty value of 2048 doubles the user table: 100 becomes 200, 7 becomes 14, and 200 would be
  // 400 but is clipped to 255.
  MakeDutyBlock(instance_->jobValues.dutyBlocks, 2048);
  const uint8_t table[] = {100, 200, 7};
  const EngineDataRecord user{3, 1, table};
  ASSERT_EQ(VEX_SetValue(instance_, kSetUserInkTable, &user), 0);
  VEX_CPR_JOB_SETTING setting = DefaultSetting();
  setting.GridTableType = 256;
  ASSERT_EQ(VEX_StartJob(instance_, &setting), 0) << LastEngineError();
  const auto& k4 = *static_cast<const Kind4Package*>(instance_->kind4Output);
  const Kind4Table& t = k4.lut.classes[0].userTable;
  // Must stop the test on a mismatch, because three bytes are read through the pointer next.
  ASSERT_EQ(t.bytes, 3);
  const auto* b = static_cast<const uint8_t*>(t.data);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 3), (std::vector<uint8_t>{200, 255, 14}));
  EXPECT_EQ(ClassLut(0).gridTableType, 256);
  EXPECT_EQ(k4.lut.classes[0].gridTable.bytes, 256 * 4);
}

TEST_F(OutputKindsJobTest, PackageBuildersRefuseMissingJobObjects) {
  ASSERT_EQ(Start(kOutputSlut), 0);
  const VEX_CPR_JOB_SETTING setting = DefaultSetting();
  const auto* p = static_cast<const BandProcessing*>(instance_->bandProcessing);
  // Shallow copies let one pointer be swapped for a broken stage while the running job's own
  // stages stay as they were.
  BandStages stages = Stages();
  SeparationStage noKind = *stages.separation;
  noKind.kind = -1;
  BandStages badStages = stages;
  badStages.separation = &noKind;
  SlutInstance s{};
  // These refusals come before the (empty) resource set is read.
  const ModeResourceSet empty{};
  const ModeResourceSet* set = &empty;
  // Each refusal has its own code: no processing, a separation stage without a valid kind, and no
  // halftone record.
  EXPECT_EQ(BuildSlutParts(s, nullptr, set, &stages, &instance_->halftone, setting, instance_->inkSet, instance_->pool),
            1100000);
  EXPECT_EQ(BuildSlutParts(s, p, set, &badStages, &instance_->halftone, setting, instance_->inkSet, instance_->pool),
            1100001);
  EXPECT_EQ(BuildSlutParts(s, p, set, &stages, nullptr, setting, instance_->inkSet, instance_->pool), 1110000);
  // The kind-4 builder reports a refusal only as a null result, so these two causes cannot be told
  // apart here.
  EXPECT_EQ(CreateKind4Output(p, &badStages, &instance_->halftone, setting, instance_->inkSet, instance_->pool), nullptr);
  EXPECT_EQ(CreateKind4Output(nullptr, &stages, &instance_->halftone, setting, instance_->inkSet, instance_->pool), nullptr);
}

} // namespace
} // namespace halftone::test
