// The raster-line stages of spool types 7 and 6 over a recording spool function: line sizes, the
// ink order, gap and page-end lines, the tagged plane records and the merge of several heads.
#include "OutputStageFixture.h"

#include <cstring>

#include "InterleavePasses.h"
#include "ParamStore.h"
#include "RasterLineDecoder.h"
#include "RasterLineStage.h"

namespace pipeline::test {
namespace {

std::vector<uint8_t> Bytes(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
  return out;
}

struct PlaneCase {
  const char* name;
  int32_t bits;
  std::vector<uint8_t> line;
  std::vector<uint32_t> records;
};

TEST(RasterPlaneRecords, LinesRepackIntoTheirNonEmptyPlanes) {
  const PlaneCase cases[] = {
      {"1 bit, first and 32nd pixel", 1, {0x80, 0x00, 0x00, 0x01}, {0x201, 1, 0x80000001}},
      {"2 bits, value 3", 2, {0xC0}, {0x401, 1, 1, 0x402, 1, 1}},
      {"2 bits, value 1: low plane only", 2, {0x40}, {0x402, 1, 1}},
      {"2 bits, value 2: high plane only", 2, {0x00, 0x20}, {0x401, 1, 1u << 5}},
      {"all zero", 2, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
      {"1 bit, five bytes make two words", 1, {0, 0, 0, 0, 0x01}, {0x201, 2, 0, 0x80}},
      {"2 bits, pixel 32 opens word 1", 2, {0, 0, 0, 0, 0, 0, 0, 0, 0xC0}, {0x401, 2, 0, 1, 0x402, 2, 0, 1}},
  };
  for (const PlaneCase& c : cases) {
    LinePlanes planes;
    EncodeLinePlanes(c.line.data(), static_cast<int32_t>(c.line.size()), c.bits, planes);
    std::vector<uint8_t> out;
    AppendPlaneRecords(planes, c.bits, out);
    EXPECT_EQ(out, Bytes(c.records)) << c.name;
  }
  EXPECT_EQ(LineHeaderRecord(7), Bytes({0x101, 4, 7}));
}

class RasterLineStageTest : public OutputStageFixture {
protected:
  void SetUp() override { Store({}); }
  void Store(const std::function<void(testkit::PagePmiValues&)>& tweak) {
    BuildOutputStore([&](testkit::PagePmiValues& v) {
      v.printerInks = {200, 201, 202, 203, 218};
      v.supportInkCodes.push_back(218);
      v.dataChCodes.push_back(218);
      v.convMax = 12;
      pmi_.Declare(PmiDeclaration::Int32(rasterid::kPageHeight, "SIZE_Y_DOTS", 0))
          .Declare(PmiDeclaration::Int32(rasterid::kPageWidth, "SIZE_X_DOTS", 0))
          .Declare(PmiDeclaration::Int32(rasterid::kDeliveryRule, "DELIVERY", 0))
          .Declare(Ints32(rasterid::kModeInks, "MODE_INKS", {200, 201, 202, 203}))
          .Declare(Ints32(rasterid::kChannelIds, "CHANNELS", {10, 11, 12, 13}))
          .Declare(PmiDeclaration::Int32(rasterid::kDeliveredCount, "DELIVERED", 4))
          .Declare(PmiDeclaration::Int32(rasterid::kLineSize, "LINE_SIZE", 0))
          .Declare(Ints32(rasterid::kSpecialInks, "SPECIAL", {}))
          .Declare(PmiDeclaration::Int32(rasterid::kColourFlag, "COLOUR", 0))
          .Declare(PmiDeclaration::Int32(rasterid::kWhiteFlag, "WHITE", 0))
          .Declare(PmiDeclaration::Int32(rasterid::kInk217Flag, "INK217", 0))
          .Declare(PmiDeclaration::Int32(rasterid::kScaleX, "SCALE_X", 720))
          .Declare(PmiDeclaration::Int32(rasterid::kScaleY, "SCALE_Y", 720))
          .Declare(PmiDeclaration::Int32(rasterid::kStacked, "STACKED_COUNT", 0));
      PmiDeclaration size = PmiDeclaration::Int32(rasterid::kPageDataSize, "PAGE_DATA_SIZE", 0);
      size.typeCode = kParamSint64;
      size.defaultType = kTdffSInt64;
      size.defaultBytes.assign(8, 0);
      pmi_.Declare(size);
      if (tweak) tweak(v);
    });
    Page();
    SetInt(rasterid::kPageHeight, 10);
  }
  static testkit::PmiDeclaration Ints32(int32_t id, const char* name, std::vector<int32_t> values) {
    testkit::PmiDeclaration d = testkit::PmiDeclaration::Int32Array(id, name, values);
    d.allowEmpty = 1;
    return d;
  }
  void SetInts(int32_t id, const std::vector<int32_t>& v) {
    ASSERT_EQ(store_.SetValue(id, v.data(), static_cast<int32_t>(v.size()), false), TROV_OK) << id;
  }
  std::unique_ptr<OutputStage> Make(int32_t spoolType) {
    auto s = CreateOutputStage(spoolType, 0, nullptr);
    s->SetParamStore(&store_);
    s->SetLogger(&log_);
    s->SetPageRecords(&set_);
    return s;
  }
  std::unique_ptr<OutputStage> Started(int32_t spoolType) {
    auto s = Make(spoolType);
    EXPECT_EQ(Init(*s, spoolType), TROV_OK) << log_.LastError();
    EXPECT_EQ(s->StartJob(), TROV_OK);
    EXPECT_EQ(s->PreparePage(&set_), TROV_OK) << log_.LastError();
    EXPECT_EQ(StartPage(*s), TROV_OK) << log_.LastError();
    return s;
  }
  // The line blocks: every block that is not a group command.
  std::vector<std::vector<uint8_t>> Lines() const {
    std::vector<std::vector<uint8_t>> out;
    for (const SentItem& item : Sent())
      if (item.group < 0) out.push_back(item.bytes);
    return out;
  }
  std::vector<uint8_t> Stream() const {
    std::vector<uint8_t> out;
    for (const auto& l : Lines()) out.insert(out.end(), l.begin(), l.end());
    return out;
  }
  static void Codes(BandResultFixture& band, std::vector<int32_t> codes) {
    for (auto& set : band.result.sets)
      for (size_t k = 0; k < codes.size(); ++k) set.groupOutputs[0].inkCode[k] = codes[k];
  }
  int64_t PageDataSize() {
    int64_t v = -1;
    int32_t n = 1;
    EXPECT_EQ(store_.GetValues(rasterid::kPageDataSize, &v, &n, false), TROV_OK);
    return v;
  }
};

TEST_F(RasterLineStageTest, PlainLinesAreTheLineSizeAndFillThePage) {
  SetInt(rasterid::kBitsPerColour, 1);
  testkit::Page narrow = testkit::PageBuilder().Paper(0, 10, 10).Image(2, {51}, 10, 10).Conversion(0, {100}, 0).Build();
  ASSERT_EQ(SetPage(narrow), TROV_OK) << set_.Message();
  auto s = Started(7);
  int32_t lineSize = 0;
  ASSERT_EQ(ReadStageInt(&store_, rasterid::kLineSize, &lineSize), TROV_OK);
  EXPECT_EQ(lineSize, 4); // 10 pixels at 1 bit, padded to four bytes
  EXPECT_EQ(PageDataSize(), 4 * 10 * 4 + 72);
  BandResultFixture band;
  band.Build(1, 2, 3, 2);
  Codes(band, {203, 202, 201, 200}); // the band's own order; delivery follows value 2345
  spool_.Reset();
  ASSERT_EQ(s->OutputBand(band.result, 4, printInks_.data(), 0), TROV_OK);
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 5u * 4u); // two gap lines, three band lines
  for (const auto& l : lines) EXPECT_EQ(l.size(), 4u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(lines[i], std::vector<uint8_t>(4, 0));
  // Line 2, ink 200 is the band's ink 3.
  const uint8_t* p = band.planes[0].data() + 3 * band.result.sets[0].groupOutputs[0].inkOffset;
  EXPECT_EQ(lines[8], (std::vector<uint8_t>{p[0], p[1], 0, 0}));
  ASSERT_EQ(s->EndPage(1, 0), TROV_OK);
  EXPECT_EQ(static_cast<CallbackOutputStageU&>(*s).WrittenLines(), 10);
  EXPECT_EQ(Lines().size(), 10u * 4u);
}

TEST_F(RasterLineStageTest, ABandBelowThePageIsCut) {
  auto s = Started(7);
  BandResultFixture band;
  band.Build(1, 8, 6, 28);
  Codes(band, {200, 201, 202, 203});
  spool_.Reset();
  ASSERT_EQ(s->OutputBand(band.result, 4, printInks_.data(), 0), TROV_OK);
  EXPECT_EQ(Lines().size(), (8u + 2u) * 4u);
  EXPECT_EQ(static_cast<CallbackOutputStageU&>(*s).WrittenLines(), 10);
}

TEST_F(RasterLineStageTest, EveryPageFillsItsGapsFromItsFirstLine) {
  auto s = Started(7);
  ASSERT_EQ(s->EndPage(1, 0), TROV_OK); // padded to the page height
  spool_.Reset();
  ASSERT_EQ(s->PreparePage(&set_), TROV_OK);
  ASSERT_EQ(StartPage(*s), TROV_OK);
  BandResultFixture band;
  band.Build(1, 4, 2, 28);
  Codes(band, {200, 201, 202, 203});
  ASSERT_EQ(s->OutputBand(band.result, 4, printInks_.data(), 0), TROV_OK);
  EXPECT_EQ(Lines().size(), 6u * 4u);
}

TEST_F(RasterLineStageTest, FlaggedDeliveryTakesOnlyTheInksThePagePrints) {
  SetInt(rasterid::kDeliveryRule, 0x5557);
  SetInts(rasterid::kModeInks, {200, 201, 202, 203, 218});
  SetInts(rasterid::kChannelIds, {10, 11, 12, 13, 14});
  testkit::Page white =
      testkit::PageBuilder().Paper(0, 100, 100).Image(3, {218}, 100, 10).Conversion(0, {218}, 0).OutGroup({218}, {0}).Build();
  ASSERT_EQ(SetPage(white), TROV_OK) << set_.Message();
  auto s = Make(7);
  ASSERT_EQ(Init(*s, 7), TROV_OK);
  ASSERT_EQ(s->PreparePage(&set_), TROV_OK) << log_.LastError();
  auto& u = static_cast<CallbackOutputStageU&>(*s);
  EXPECT_FALSE(u.ColourFlag());
  EXPECT_TRUE(u.WhiteFlag());
  EXPECT_EQ(u.DeliveredInks(), (std::vector<int32_t>{218}));
  int32_t count = 0, flag = 0;
  EXPECT_EQ(ReadStageInt(&store_, rasterid::kDeliveredCount, &count), TROV_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(ReadStageInt(&store_, rasterid::kWhiteFlag, &flag), TROV_OK);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(u.DistinctInks(0), (std::vector<int32_t>{218}));
  // Lists for as many conversions as the page's limit allows.
  EXPECT_EQ(u.DistinctInks(11), (std::vector<int32_t>{}));
}

TEST_F(RasterLineStageTest, OnlySpecialInkRuleSkipsColourAndWhite) {
  SetInt(rasterid::kDeliveryRule, 0x5557);
  SetInts(786, {200, 217});
  SetInts(rasterid::kInkWeights, {0, 50});
  auto s = Make(7);
  ASSERT_EQ(Init(*s, 7), TROV_OK);
  ASSERT_EQ(s->PreparePage(&set_), TROV_OK) << log_.LastError();
  EXPECT_FALSE(static_cast<CallbackOutputStageU&>(*s).ColourFlag());
  EXPECT_TRUE(static_cast<CallbackOutputStageU&>(*s).DeliveredInks().empty());
}

TEST_F(RasterLineStageTest, MissingValuesFailThePageStart) {
  {
    auto s = Make(7);
    ASSERT_EQ(Init(*s, 7), TROV_OK);
    ASSERT_EQ(s->PreparePage(&set_), TROV_OK);
    SetInt(rasterid::kDeliveredCount, 0);
    EXPECT_EQ(StartPage(*s), TROV_ERR_PARAM);
    EXPECT_NE(std::string(log_.LastError()).find("There is no ink to output"), std::string::npos);
    SetInt(rasterid::kPageHeight, 0);
    EXPECT_EQ(StartPage(*s), TROV_ERR_INTERNAL);
  }
  {
    // A printer resolution of 0 divides: it counts as absent.
    SetInt(rasterid::kHeads, 2);
    SetInt(rasterid::kPrinterResX, 0);
    auto s = Make(6);
    ASSERT_EQ(Init(*s, 6), TROV_OK);
    EXPECT_EQ(StartPage(*s), TROV_ERR_INTERNAL);
    SetInt(rasterid::kStacked, 1);
    EXPECT_EQ(StartPage(*s), TROV_ERR_INTERNAL);
  }
}

TEST_F(RasterLineStageTest, TaggedLinesDecodeToTheBandAndPadThePage) {
  auto s = Started(6);
  BandResultFixture band;
  band.Build(1, 1, 3, 28);
  Codes(band, {200, 201, 202}); // ink 203 is not in the band: header alone
  band.result.sets[0].groupOutputs[0].inkNum = 3;
  band.result.sets[0].groupOutputs[0].outputLineSize = 3 * 28;
  std::memset(band.planes[0].data() + 28, 0, 28); // ink 200, line 1: all zero
  spool_.Reset();
  ASSERT_EQ(s->OutputBand(band.result, 4, printInks_.data(), 0), TROV_OK);
  ASSERT_EQ(s->EndPage(1, 0), TROV_OK);
  const DecodedRecords d = DecodeRasterRecords(Stream(), 2, 28);
  ASSERT_TRUE(d.error.empty()) << d.error;
  ASSERT_EQ(d.lines.size(), 64u * 4u); // the image's 64 lines at 720 dpi
  const int32_t inkOffset = band.result.sets[0].groupOutputs[0].inkOffset;
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t k = 0; k < 4; ++k) {
      const DecodedLine& line = d.lines[size_t(y * 4 + k)];
      EXPECT_EQ(line.channel, 10 + k);
      std::vector<uint8_t> want(28, 0);
      if (y >= 1 && y < 4 && k < 3) {
        const uint8_t* p = band.planes[0].data() + k * inkOffset + (y - 1) * 28;
        want.assign(p, p + 28);
      }
      EXPECT_EQ(line.bytes, want) << "line " << y << " ink " << k;
      if (want == std::vector<uint8_t>(28, 0)) {
        EXPECT_TRUE(line.tags.empty());
      }
    }
}

TEST_F(RasterLineStageTest, HeadsMergeIntoOneRasterBeforeTheRecords) {
  SetInt(rasterid::kScaleX, 1440); // 2 x 2 passes at 720 dpi
  SetInt(rasterid::kScaleY, 1440);
  SetInt(rasterid::kPageWidth, 200);
  auto s = Started(6);
  BandResultFixture band;
  band.Build(5, 0, 2, 25); // four heads and the last set
  for (auto& set : band.result.sets) set.groupOutputs[0].inkNum = 4;
  Codes(band, {200, 201, 202, 203});
  spool_.Reset();
  ASSERT_EQ(s->OutputBand(band.result, 4, printInks_.data(), 0), TROV_OK);
  std::vector<const uint8_t*> planes;
  for (int h = 0; h < 4; ++h) planes.push_back(band.planes[size_t(h)].data());
  const PassRect rect{0, 0, 100, 2};
  std::vector<uint8_t> merged(size_t(InterleavedSize(rect, 2, 2, 4)), 0);
  InterleavedRaster raster;
  ASSERT_EQ(InterleavePasses(4, planes.data(), rect, 2, 2, 4, 2, 25, 50, merged.data(), &raster), 0u);
  ASSERT_EQ(raster.lineBytes, 50);
  const DecodedRecords d = DecodeRasterRecords(Stream(), 2, raster.lineBytes);
  ASSERT_TRUE(d.error.empty()) << d.error;
  ASSERT_EQ(d.lines.size(), 4u * 4u);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t k = 0; k < 4; ++k) {
      const uint8_t* p = merged.data() + k * raster.inkBytes + y * raster.lineBytes;
      EXPECT_EQ(d.lines[size_t(y * 4 + k)].bytes, std::vector<uint8_t>(p, p + raster.lineBytes)) << y << " " << k;
    }
  SetInt(rasterid::kBitsPerColour, 1);
  EXPECT_EQ(s->OutputBand(band.result, 4, printInks_.data(), 0), TROV_ERR_PARAM);
}

TEST_F(RasterLineStageTest, DirectBandsHaveNoLineForm) {
  auto s = Make(7);
  EXPECT_EQ(s->OutputDirectBand(1, nullptr, 0, nullptr, 0, nullptr, 0), TROV_ERR_PARAM_NOT_SUPPORT);
}

} // namespace
} // namespace pipeline::test
