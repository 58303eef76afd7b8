// Gray jobs (RGB input with intent 7 or 24) from start to ink rows on the sample printer with a
// toning container: the gray loaders fill plane 0, the band halftones, and the SLUT and kind-4
// packages carry the toning table.
#include <vector>

#include "BandPathFixture.h"
#include "Kind4Package.h"
#include "SeparationStage.h"
#include "SlutPackage.h"
#include "testkit/ChainContainers.h"
#include "testkit/SlutReader.h"

namespace halftone::test {
namespace {

constexpr int32_t kMonoWidth = 64;
constexpr uint32_t kToningContainerId = 14;
constexpr uint32_t kToningListId = 15;

// The sample table with rows of document types 7 and 24 naming a toning container.
testkit::ModeTableSpec MonoModeTable() {
  testkit::ModeTableSpec spec = testkit::SampleModeTable();
  spec.listC = "Text Graphics Photo Proof ColorReproduction";
  for (int i = 5; i < 25; ++i) spec.listC += i == 7 ? " Mono7" : (i == 24 ? " Mono24" : " Kind" + std::to_string(i));
  const std::vector<testkit::ModeRowSpec> rows = spec.rows;
  for (const char* doc : {"Mono7", "Mono24"})
    for (testkit::ModeRowSpec r : rows) {
      if (r.media != "Plain" || r.docType != "ColorReproduction") continue;
      r.docType = doc;
      r.cmm = std::to_string(kToningListId);
      spec.rows.push_back(r);
    }
  return spec;
}

// A toning container for the sample's inks (1 2 3 0): ink falling from full at level 0 to none
// at level 255, and flat axis curves.
testkit::ChainContainerSpec ToningContainer() {
  testkit::ChainContainerSpec s;
  s.grid = false;
  s.cdbg0 = s.mdbg0 = -1;
  s.gama = -1;
  s.abwpCodes = {1, 2, 3, 0};
  for (int r = 0; r < 256; ++r) {
    s.abwpLevels.push_back(r);
    s.abwpRows.push_back(std::vector<int>(4, (255 - r) * 256));
  }
  for (uint8_t code : {1, 2, 3}) s.ctcn.push_back({code, {-50, -20, 20, 50}, {0, 0, 0, 0, 0, 0}});
  return s;
}

class MonoIntentJobTest : public BandPathTest {
protected:
  void SetUp() override {
    BandPathTest::SetUp();
    host_.Put(kToningContainerId, testkit::ChainContainer(ToningContainer()));
    std::vector<int32_t> positions;
    for (int i = 0; i < 256; ++i) positions.push_back(i); // a toning chain has 256 points
    host_.Put(kToningListId, testkit::LutIdListBytes({static_cast<int16_t>(kToningContainerId)}, positions));
    host_.Put(testkit::SampleIds::kModeTable, testkit::TextBytes(testkit::ModeTableText(MonoModeTable())));
  }
  static EngineHalftoneRecord MonoRow(int32_t intent) {
    EngineHalftoneRecord h = SampleRow();
    h.intent_type = intent;
    return h;
  }
  static EngineImageRecord RgbImage() { return EngineImageRecord{3, 1, 3, 0, kMonoWidth, 1}; }
  int32_t StartOutput(int32_t intent, int32_t outputKind, VEX_CPR_JOB_SETTING setting) {
    if (Create(MonoRow(intent), outputKind, nullptr, RgbImage()) != 0) return -1;
    return VEX_StartJob(instance_, &setting, kBandPathJobBuilders);
  }
};

// A dark and a white band: the dark one prints dots, the white one none; plane 0 carries the gray.
TEST_F(MonoIntentJobTest, GrayJobsOfIntents7And24PrintTheirBands) {
  for (const int32_t intent : {7, 24}) {
    SCOPED_TRACE(intent);
    ASSERT_EQ(StartJob(MonoRow(intent), RgbImage()), 0) << LastEngineError();
    ASSERT_EQ(Stages()->separation->kind, kSeparationGray);
    EXPECT_EQ(GetSeparationChannelCount(Stages()->separation), 17);
    ASSERT_EQ(StartPageHalftone(Stages()->halftone, Stages()->generator), 0);
    const int32_t inks = Stages()->halftone->dither->inkSet->attributeCount;
    auto dots = [&](uint8_t value) {
      InterleavedBand band(3, 2, kMonoWidth);
      std::fill(band.data.begin(), band.data.end(), value);
      InkRows out(2 * inks, kMonoWidth);
      EXPECT_EQ(RunHalftoneBand(Stages(), out.Pointers(), nullptr, band.Pointers(), nullptr, kMonoWidth, 0, 2, 0), 0);
      int32_t n = 0;
      for (const auto& row : out.bytes)
        for (uint8_t byte : row)
          for (int32_t s = 0; s < 8; s += 2) n += (byte >> s & 3) != 0;
      return n;
    };
    EXPECT_GT(dots(0), 0);
    EXPECT_EQ(dots(255), 0);
    // The conversion hands out plane 0 only.
    InterleavedBand band(3, 1, kMonoWidth);
    const int32_t planes = Stages()->band->planeCount;
    std::vector<std::vector<uint8_t>> levels(planes, std::vector<uint8_t>(Stages()->band->stride, 0xA5));
    std::vector<void*> buffers;
    for (auto& l : levels) buffers.push_back(l.data());
    int32_t start = -1, size = -1;
    ASSERT_EQ(RunConvertBand(Stages(), buffers.data(), &start, &size, band.Pointers(), nullptr, kMonoWidth, 0, 1, 0), 0);
    EXPECT_NE(levels[0][0], 0xA5);
    for (int32_t j = 1; j < planes; ++j) EXPECT_EQ(levels[j][0], 0xA5) << j;
  }
}

// The records a band builds write nothing of the job's dot-size entries (tables, ink-input shapes
// and their amounts), which the job start built and several instances may share.
TEST_F(MonoIntentJobTest, AGrayBandLeavesTheDotSizeEntriesAsTheJobStartBuiltThem) {
  ASSERT_EQ(StartJob(MonoRow(7), RgbImage()), 0) << LastEngineError();
  const auto* processing = static_cast<const BandProcessing*>(instance_->bandProcessing);
  const DotSizeEntry& entry = *processing->dotSizes[0][0];
  ASSERT_NE(entry.inkInputShapes, nullptr);
  const int32_t inks = instance_->inkSet->inkList->count;
  auto snapshot = [&] {
    std::vector<int32_t> words;
    for (const SmlTable* tables : {entry.tables, entry.inkInputShapes})
      for (int32_t i = 0; i < inks; ++i) {
        const SmlTable& t = tables[i];
        words.insert(words.end(), {t.levels, t.kinds, t.valueA, t.valueB, t.valueA2, t.valueB2});
        words.insert(words.end(), t.dotSizes, t.dotSizes + kSmlKindsMax);
        words.insert(words.end(), t.amounts, t.amounts + int64_t{t.levels} * t.kinds);
      }
    return words;
  };
  const std::vector<int32_t> before = snapshot();
  ASSERT_EQ(StartPageHalftone(Stages()->halftone, Stages()->generator), 0);
  InterleavedBand band(3, 2, kMonoWidth);
  for (size_t i = 0; i < band.data.size(); ++i) band.data[i] = static_cast<uint8_t>(i * 5);
  InkRows out(2 * Stages()->halftone->dither->inkSet->attributeCount, kMonoWidth);
  ASSERT_EQ(RunHalftoneBand(Stages(), out.Pointers(), nullptr, band.Pointers(), nullptr, kMonoWidth, 0, 2, 0), 0);
  EXPECT_EQ(snapshot(), before);
}

// The toning block of the SLUT package in both formats, and the kind-4 package's build kind 3.
TEST_F(MonoIntentJobTest, ToningBlocksOfTheSlutAndKind4Packages) {
  struct Case {
    int32_t format;
    uint32_t version;
    size_t crcSlot;
  };
  for (const Case& c : {Case{1, 1, 16}, Case{2, 2, 20}}) {
    SCOPED_TRACE(c.format);
    VEX_CPR_JOB_SETTING setting = DefaultSetting();
    setting.SlutToningFormat = c.format;
    ASSERT_EQ(StartOutput(7, kOutputSlut, setting), 0) << LastEngineError();
    const auto* s = static_cast<const SlutInstance*>(instance_->slutOutput);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->buildKind, 3);
    EXPECT_EQ(s->lut.lutKind, 2);
    const std::vector<uint8_t> p(s->package, s->package + s->packageSize);
    const testkit::SlutReadResult r = testkit::ReadSlutPackage(p);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_GE(r.blocks.size(), 2u);
    EXPECT_EQ(r.blocks[0].tag, 0x20u);
    EXPECT_EQ(r.blocks[1].tag, 0x20001u);
    EXPECT_EQ(testkit::SlutU32(p, r.blocks[0].payload), c.version);
    EXPECT_TRUE(r.hasCrc);
    EXPECT_EQ(r.storedCrc, r.computedCrc);
    EXPECT_EQ(testkit::SlutU32(p, c.crcSlot), r.storedCrc);
    SlutGeneralValue g{};
    ASSERT_EQ(FillSlutGeneralValue(instance_, &g), 0);
    EXPECT_EQ(g.Dimension, 1);
    EXPECT_EQ(g.LutKind, 2);
    EXPECT_EQ(g.LutGrid, 256);
    EXPECT_EQ(g.GridInformationSize, 284);
  }
  // Kind 4, build kind 3: the toning table in format 1, the identity rows in either format.
  for (const int32_t format : {1, 0}) {
    SCOPED_TRACE(format);
    VEX_CPR_JOB_SETTING setting = DefaultSetting();
    setting.Kind4ToningFormat = format;
    ASSERT_EQ(StartOutput(24, kOutputKind4, setting), 0) << LastEngineError();
    const auto* k = static_cast<const Kind4Package*>(instance_->kind4Output);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(Kind4BuildKind(instance_->halftone), 3);
    EXPECT_EQ(k->lut.toningFormat, format);
    EXPECT_EQ(k->lut.classes[0].toningTable.data != nullptr, format == 1);
    EXPECT_NE(k->lut.classes[0].identity.data, nullptr);
    // Format 1 carries the toning chain's ramp (64 i32 of i x 65536) in the pre-table slot.
    ASSERT_EQ(k->lut.classes[0].preTable.data != nullptr, format == 1);
    if (format == 1) {
      const auto* ramp = static_cast<const int32_t*>(k->lut.classes[0].preTable.data);
      for (int32_t i = 0; i < 64; ++i) EXPECT_EQ(ramp[i], i * 65536) << i;
    }
  }
}

} // namespace
} // namespace halftone::test
