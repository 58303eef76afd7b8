// Pages of the sample printer through the library's exports with the fake dotscreen64: spool type
// 7 and 6 deliver the page as raster lines that read back line by line, and a page of two pass
// images (value 1645 = 2) is woven by the real passweave64 into a stream that decodes.
#include <gtest/gtest.h>

#include <filesystem>

#include "CommandResource.h"
#include "PageInstanceFixture.h"
#include "ValueCallbacks.h"
#include "RasterLineDecoder.h"
#include "RasterLineStage.h"
#include "SpoolerSink.h"
#include "StageValues.h"
#include "TrovParamIds.h"
#include "testkit/FakeModules.h"
#include "testkit/RasterStreamDecoder.h"
#include "testkit/RecordingSpool.h"
#include "testkit/SampleWeaveResource.h"
#include "testkit/TdffBuilder.h"
#include "resfile/PmiTags.h"

namespace pipeline::test {
namespace {

constexpr int32_t kPageLines = 64;

class RasterMainRoad : public PageInstanceFixture {
protected:
  void SetUp() override {
    TraceTo(0);
    std::string error;
    ASSERT_TRUE(samples::WriteBandpipeSettings(dir_.Path(), error)) << error;
    ASSERT_TRUE(samples::WriteCommandResource(dir_.Path(), error)) << error;
    ASSERT_TRUE(samples::WriteWeaveResource(dir_.Path(), error)) << error;
    ASSERT_TRUE(samples::WriteInkResource(dir_.Path(), error)) << error;
    dir_.Write("halftone.tdf", testkit::PmiBuilder("VAR").Image());
    PageResources(
        [](testkit::PmiBuilder& b) {
          using testkit::PmiDeclaration;
          b.Declare(PmiDeclaration::Int32(rasterid::kDeliveryRule, "DELIVERY", 0))
              .Declare(Ints32(rasterid::kModeInks, "MODE_INKS", {}))
              .Declare(Ints32(rasterid::kChannelIds, "CHANNELS", {}))
              .Declare(PmiDeclaration::Int32(rasterid::kDeliveredCount, "DELIVERED", 0))
              .Declare(PmiDeclaration::Int32(rasterid::kLineSize, "LINE_SIZE", 0))
              .Declare(PmiDeclaration::Int32(paramid::kLayerCount, "HEADS", 0))
              .Declare(Ints32(paramid::kAllowedSpoolTypes, "SPOOL_TYPES", {0, 1, 6, 7}));
          PmiDeclaration size = PmiDeclaration::Int32(rasterid::kPageDataSize, "PAGE_DATA_SIZE", 0);
          size.typeCode = kParamSint64;
          size.defaultType = kTdffSInt64;
          size.defaultBytes.assign(8, 0);
          b.Declare(size);
        },
        samples::kBandpipeSettings);
    namespace fs = std::filesystem;
    fs::copy_file(FAKE_DOTSCREEN64_PATH, dir_.File("dotscreen64.so"));
    fs::copy_file(PASSWEAVE64_PATH, dir_.File("passweave64.so"));
    fs::copy_file(FAKE_INKMETER_PATH, dir_.File("libinkmeter.so"));
    halftone_ = std::make_unique<testkit::FakeModule>(dir_.File("dotscreen64.so"));
    halftone_->SetSetting("stepRows", 2);
    halftone_->SetSetting("followOffset", 1);
  }
  void TearDown() override {
    if (handle_ != nullptr) TROV_DeleteInstance(handle_);
    handle_ = nullptr;
  }
  uint32_t CreateLibrary(int32_t spoolType) {
    auto fn = spoolType == 1 ? reinterpret_cast<TROV_ANY_SPOOL_FUNC>(&testkit::RecordingSpool::Extended)
                             : reinterpret_cast<TROV_ANY_SPOOL_FUNC>(&testkit::RecordingSpool::Plain);
    return TrovCreate(&handle_, ini_.c_str(), spoolType, true, fn, &spool_, LibraryInstanceHooks(), Folders());
  }
  // The inks the fake halftones, in their order, as the print mode's delivered list.
  void RasterValues() {
    const std::vector<int32_t> inks = Ints(paramid::IDS32_H_OUT_INKSET_ALL);
    ASSERT_FALSE(inks.empty());
    std::vector<int32_t> channels;
    for (size_t i = 0; i < inks.size(); ++i) channels.push_back(static_cast<int32_t>(20 + i));
    ASSERT_EQ(Instance().Store().SetValue(rasterid::kModeInks, inks.data(), int32_t(inks.size()), false), TROV_OK);
    ASSERT_EQ(Instance().Store().SetValue(rasterid::kChannelIds, channels.data(), int32_t(channels.size()), false),
              TROV_OK);
    Set(rasterid::kDeliveredCount, static_cast<int32_t>(inks.size()));
    inks_ = inks;
  }
  // Two bands of 32 lines and the page end.
  void RunPage(int32_t resolution = 720) {
    ASSERT_EQ(TROV_StartJob(handle_), TROV_OK) << Details();
    testkit::PageBuilder b;
    b.Paper(0, 100, 100).Image(2, {51}, 100, kPageLines, resolution, resolution).Conversion(0, {100}, 0);
    testkit::Page page = b.Build();
    ASSERT_EQ(StartPage(page), TROV_OK) << Details() << TraceFile("ErrStrInfo.log");
    for (int32_t top : {0, 32}) {
      testkit::Band band = testkit::MakeBand({{0, top, 100, top + 32}}, 4, 4);
      ASSERT_EQ(TROV_BandOut2(handle_, band.AreaCount(), band.areas.data(), band.BitmapCount(), band.bitmaps2.data(),
                              top == 32),
                TROV_OK)
          << Details();
    }
    ASSERT_EQ(TROV_EndPage(handle_, 1), TROV_OK) << Details();
    ASSERT_EQ(TROV_EndJob(handle_), TROV_OK) << Details();
  }
  // The bytes between the page's first and last command group.
  std::vector<uint8_t> Lines(size_t lineSize) const {
    std::vector<uint8_t> out;
    for (const auto& block : spool_.Blocks())
      if (block.bytes.size() == lineSize) out.insert(out.end(), block.bytes.begin(), block.bytes.end());
    return out;
  }
  // The bytes each group of the sample's command resource sends over the instance's values.
  std::vector<uint8_t> GroupBytes(int32_t group) {
    struct Collect final : SpoolSink {
      int32_t Send(const uint8_t* data, int32_t size) override {
        bytes.insert(bytes.end(), data, data + size);
        return 1;
      }
      std::vector<uint8_t> bytes;
    } sink;
    CommandResource resource;
    EXPECT_TRUE(resource.Load(dir_.File("commands.res").c_str(), Instance().Store().Table(), &GetValueFunc));
    EXPECT_EQ(resource.Send(group, sink), TROV_OK);
    return sink.bytes;
  }
  static testkit::PmiDeclaration Ints32(int32_t id, const char* name, std::vector<int32_t> values) {
    testkit::PmiDeclaration d = testkit::PmiDeclaration::Int32Array(id, name, values);
    d.allowEmpty = 1;
    return d;
  }
  testkit::RecordingSpool spool_;
  std::unique_ptr<testkit::FakeModule> halftone_;
  std::vector<int32_t> inks_;
};

TEST_F(RasterMainRoad, PlainLinesOfSpoolType7CoverThePage) {
  ASSERT_EQ(CreateLibrary(7), TROV_OK) << TraceFile("ErrStrInfo.log");
  RasterValues();
  Set(rasterid::kPageHeight, kPageLines);
  RunPage();
  int32_t lineSize = 0;
  ASSERT_EQ(ReadStageInt(&Instance().Store(), rasterid::kLineSize, &lineSize), TROV_OK);
  ASSERT_EQ(lineSize % 4, 0);
  int32_t bits = 0;
  ASSERT_EQ(ReadStageInt(&Instance().Store(), paramid::IDS32_H_PRT_BIT_P_COLOR, &bits), TROV_OK);
  EXPECT_EQ(lineSize, ((100 * bits + 7) / 8 + 3) / 4 * 4);
  // Every line of the page, once per delivered ink, and nothing else of that size.
  const std::vector<uint8_t> lines = Lines(size_t(lineSize));
  EXPECT_EQ(lines.size(), size_t(kPageLines) * inks_.size() * size_t(lineSize));
  size_t inked = 0;
  for (uint8_t b : lines) inked += b != 0;
  EXPECT_GT(inked, 0u);
}

TEST_F(RasterMainRoad, TaggedRecordsOfSpoolType6DecodeLineByLine) {
  ASSERT_EQ(CreateLibrary(6), TROV_OK) << TraceFile("ErrStrInfo.log");
  RasterValues();
  RunPage();
  // The records are every block that starts with a record tag.
  std::vector<uint8_t> records;
  for (const auto& block : spool_.Blocks())
    if (block.bytes.size() >= 12 && (block.bytes[1] == 0x01 || block.bytes[1] == 0x02 || block.bytes[1] == 0x04) &&
        block.bytes[2] == 0 && block.bytes[3] == 0 && (block.bytes[0] == 0x01 || block.bytes[0] == 0x02))
      records.insert(records.end(), block.bytes.begin(), block.bytes.end());
  int32_t bits = 0;
  ASSERT_EQ(ReadStageInt(&Instance().Store(), paramid::IDS32_H_PRT_BIT_P_COLOR, &bits), TROV_OK);
  const DecodedRecords d = DecodeRasterRecords(records, bits, 100);
  ASSERT_TRUE(d.error.empty()) << d.error;
  ASSERT_EQ(d.lines.size(), size_t(kPageLines) * inks_.size());
  size_t planes = 0;
  for (size_t i = 0; i < d.lines.size(); ++i) {
    EXPECT_EQ(d.lines[i].channel, 20 + int32_t(i % inks_.size())) << i;
    planes += d.lines[i].tags.size();
  }
  EXPECT_GT(planes, 0u);
}

TEST_F(RasterMainRoad, TwoPassImagesWeaveIntoADecodableStream) {
  // The weave resource of the 720 dpi modes with a line slot per head.
  testkit::SampleWeaveOptions heads;
  heads.layers = 2;
  testkit::TdffBuilder weave;
  weave.Bytes({samples::kWeaveResourceTag, samples::kWeaveKey720}, testkit::SampleWeaveResource(heads));
  weave.String({pmi::kKind}, "MWR");
  weave.Save(dir_.File("weave.bin"));
  ASSERT_EQ(CreateLibrary(1), TROV_OK) << TraceFile("ErrStrInfo.log");
  Set(paramid::kLayerCount, 2);
  // A 600 dpi page halftoned at 600 x 600, 2 bits: a 2 x 2 cell, of which the two heads print
  // passes 0 and 1.
  const std::vector<int32_t> resolutions{360, 360, 720, 720, 600, 600};
  ASSERT_EQ(Instance().Store().SetValue(paramid::kSupportImageResolutions, resolutions.data(), 6, false), TROV_OK);
  Set(paramid::kHalftoneResX, 600);
  Set(paramid::kHalftoneResY, 600);
  Set(paramid::kPageSetupValue2341, 100);
  // Each head prints its pass image at 300 dpi.
  Set(770, 300);
  Set(771, 300);
  RunPage(600);
  const std::vector<uint8_t> stream = spool_.Bytes();
  std::vector<uint8_t> head, tail;
  for (int32_t g : {0, 2, 3, 4, 14}) {
    const auto bytes = GroupBytes(g);
    head.insert(head.end(), bytes.begin(), bytes.end());
  }
  for (int32_t g : {7, 8, 9}) {
    const auto bytes = GroupBytes(g);
    tail.insert(tail.end(), bytes.begin(), bytes.end());
  }
  ASSERT_GT(stream.size(), head.size() + tail.size());
  ASSERT_TRUE(std::equal(head.begin(), head.end(), stream.begin()));
  ASSERT_TRUE(std::equal(tail.rbegin(), tail.rend(), stream.rbegin()));
  const std::span<const uint8_t> raster(stream.data() + head.size(), stream.size() - head.size() - tail.size());
  const testkit::RasterStreamDecodeResult decoded = testkit::RasterStreamDecoder().Decode(raster);
  ASSERT_TRUE(decoded.Ok()) << testkit::RasterStreamMessage(decoded.error) << " at " << decoded.errorOffset;
  size_t rasterBlocks = 0;
  for (const auto& c : decoded.commands) rasterBlocks += c.kind == testkit::RasterCommandKind::kRasterData;
  EXPECT_GT(rasterBlocks, 0u);
}

} // namespace
} // namespace pipeline::test
