// Pages with colour edge detection (value 1101) and with geometric edge processing (mode 1)
// through the exports, the library's controllers, the real passweave64 and the fake dotscreen64:
// each completes and its printer stream decodes. Until the raster-line stage of spool type 6 is
// in this library, the geometric page's outer controller prints through the microweave stage.
#include <gtest/gtest.h>

#include <filesystem>

#include "CommandResource.h"
#include "GeoEdgeJobController.h"
#include "JobControllerInterface.h"
#include "JobControllerVariants.h"
#include "MicroweaveStage.h"
#include "PageInstanceFixture.h"
#include "SpoolerSink.h"
#include "TrovParamIds.h"
#include "ValueCallbacks.h"
#include "testkit/FakeModules.h"
#include "testkit/RasterStreamDecoder.h"
#include "testkit/RecordingSpool.h"

namespace pipeline::test {
namespace {

class EdgePagesRoad : public PageInstanceFixture {
protected:
  void SetUp() override {
    TraceTo(kDiagGeoEdgeData | kDiagColorEdgeData);
    std::string error;
    ASSERT_TRUE(samples::WriteBandpipeSettings(dir_.Path(), error)) << error;
    ASSERT_TRUE(samples::WriteCommandResource(dir_.Path(), error)) << error;
    ASSERT_TRUE(samples::WriteWeaveResource(dir_.Path(), error)) << error;
    ASSERT_TRUE(samples::WriteInkResource(dir_.Path(), error)) << error;
    dir_.Write("halftone.tdf", testkit::PmiBuilder("VAR").Image());
    PageResources(
        [blur = DeclaresBlur()](testkit::PmiBuilder &b) {
          using testkit::PmiDeclaration;
          b.Declare(Ints32(paramid::kAllowedSpoolTypes, "SPOOL_TYPES", {0, 1, 6}))
              .Declare(PmiDeclaration::Int32(paramid::kColorEdgeOn, "COLOR_EDGE", 0))
              .Declare(PmiDeclaration::Int32(paramid::kGeoEdgeAvailable, "GEO_EDGE_AVAILABLE", 0))
              .Declare(PmiDeclaration::Int32(paramid::kGeoEdgeOn, "GEO_EDGE", 0))
              .Declare(PmiDeclaration::Int32(1080, "GEO_PROC_RES_X", 360))
              .Declare(PmiDeclaration::Int32(1081, "GEO_PROC_RES_Y", 360))
              .Declare(PmiDeclaration::Int32(829, "GEO_PRINT_RES_X", 720))
              .Declare(PmiDeclaration::Int32(830, "GEO_PRINT_RES_Y", 720));
          if (blur)
            b.Declare(PmiDeclaration::Int32(paramid::IDS32_E_GEOMETRIC_BLUR_SIZE, "GEO_BLUR_SIZE", 3))
                .Declare(PmiDeclaration::Int32(paramid::IDS32_E_GEOMETRIC_BLUR_SIGMA, "GEO_BLUR_SIGMA", 1));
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
  virtual bool DeclaresBlur() const { return true; }
  void TearDown() override {
    if (handle_ != nullptr)
      TROV_DeleteInstance(handle_);
    handle_ = nullptr;
  }
  // The library's hooks; spool type 6 prints through the microweave stage here.
  static InstanceHooks Hooks() {
    JobControllerFactory controllers = [](int32_t spoolType, const int32_t *value1610) {
      return CreateJobController(spoolType, value1610, [](int32_t t, int32_t n, const int32_t *list) {
        return t == 6 ? std::unique_ptr<OutputStage>(new MicroweaveStage) : CreateOutputStage(t, n, list);
      });
    };
    return {controllers, [controllers](const GeoEdgeRequest &r) { return CreateGeoEdgeController(r, controllers); }};
  }
  uint32_t CreateLibrary(int32_t spoolType) {
    auto spool = spoolType == 1 ? reinterpret_cast<TROV_ANY_SPOOL_FUNC>(&testkit::RecordingSpool::Extended)
                                : reinterpret_cast<TROV_ANY_SPOOL_FUNC>(&testkit::RecordingSpool::Plain);
    return TrovCreate(&handle_, ini_.c_str(), spoolType, true, spool, &spool_, Hooks(), Folders());
  }
  std::vector<uint8_t> GroupBytes(std::initializer_list<int32_t> groups) {
    struct Collect final : SpoolSink {
      int32_t Send(const uint8_t *data, int32_t size) override {
        bytes.insert(bytes.end(), data, data + size);
        return 1;
      }
      std::vector<uint8_t> bytes;
    } sink;
    CommandResource resource;
    EXPECT_TRUE(resource.Load(dir_.File("commands.res").c_str(), Instance().Store().Table(), &GetValueFunc));
    for (int32_t g : groups)
      EXPECT_EQ(resource.Send(g, sink), TROV_OK);
    return sink.bytes;
  }
  // The raster between the command groups decodes; the number of raster blocks.
  size_t DecodeRaster() {
    const std::vector<uint8_t> stream = spool_.Bytes();
    const std::vector<uint8_t> head = GroupBytes({0, 2, 3, 4, 14}), tail = GroupBytes({7, 8, 9});
    EXPECT_GT(stream.size(), head.size() + tail.size());
    if (stream.size() <= head.size() + tail.size())
      return 0;
    EXPECT_TRUE(std::equal(head.begin(), head.end(), stream.begin()));
    EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), stream.rbegin()));
    const std::span<const uint8_t> raster(stream.data() + head.size(), stream.size() - head.size() - tail.size());
    const testkit::RasterStreamDecodeResult decoded = testkit::RasterStreamDecoder().Decode(raster);
    EXPECT_TRUE(decoded.Ok()) << testkit::RasterStreamMessage(decoded.error) << " at " << decoded.errorOffset;
    size_t blocks = 0;
    for (const auto &c : decoded.commands)
      blocks += c.kind == testkit::RasterCommandKind::kRasterData;
    return blocks;
  }
  void Bands(int32_t width, int32_t height, int32_t rows) {
    for (int32_t top = 0; top < height; top += rows) {
      const int32_t bottom = std::min(top + rows, height);
      testkit::Band band = testkit::MakeBand({{0, top, width, bottom}}, 4, 4);
      ASSERT_EQ(TROV_BandOut2(handle_, band.AreaCount(), band.areas.data(), band.BitmapCount(), band.bitmaps2.data(),
                              bottom == height),
                TROV_OK)
          << Details();
    }
  }
  int32_t Value(int32_t id) {
    int32_t v = -1, n = 1;
    Instance().Store().GetValues(id, &v, &n, false);
    return v;
  }
  testkit::RecordingSpool spool_;
  std::unique_ptr<testkit::FakeModule> halftone_;
};

TEST_F(EdgePagesRoad, ColourEdgePageCompletesAndDecodes) {
  size_t blocks[2] = {};
  for (int32_t edge : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "value 1101 = " << edge);
    spool_.Reset();
    ASSERT_EQ(CreateLibrary(1), TROV_OK) << TraceFile("ErrStrInfo.log");
    ASSERT_EQ(TROV_StartJob(handle_), TROV_OK) << Details();
    Set(paramid::kColorEdgeOn, edge);
    testkit::Page page = OneImagePage();
    ASSERT_EQ(StartPage(page), TROV_OK) << Details();
    Bands(100, 64, 16);
    ASSERT_EQ(TROV_EndPage(handle_, 1), TROV_OK) << Details();
    ASSERT_EQ(TROV_EndJob(handle_), TROV_OK) << Details();
    blocks[edge] = DecodeRaster();
    EXPECT_GT(blocks[edge], 0u);
    ASSERT_EQ(TROV_DeleteInstance(handle_), TROV_OK);
    handle_ = nullptr;
  }
  // The rows held back one band reach the weave all the same, the last through the page flush.
  EXPECT_EQ(blocks[0], blocks[1]);
  EXPECT_FALSE(TraceFile("EGDCT_EDGE_IMG1.raw").empty());
}

TEST_F(EdgePagesRoad, GeometricPageCompletesAndDecodes) {
  ASSERT_EQ(CreateLibrary(6), TROV_OK) << TraceFile("ErrStrInfo.log");
  ASSERT_EQ(TROV_StartJob(handle_), TROV_OK) << Details();
  Set(paramid::kGeoEdgeAvailable, 1);
  Set(paramid::kGeoEdgeOn, 1);
  // 65 rows at 360 dpi, processed at 360 and merged 2 x 2 to the 720 dpi print: 130 rows.
  testkit::PageBuilder b;
  b.Paper(0, 100, 100).Image(2, {51}, 100, 65).Conversion(0, {100}, 0);
  testkit::Page page = b.Build();
  page.images[0].image_res_x = page.images[0].image_res_y = 360;
  ASSERT_EQ(StartPage(page), TROV_OK) << Details();
  EXPECT_EQ(Value(paramid::kGeoEdgeOn), 1);
  EXPECT_EQ(Value(paramid::kDefSpoolType), 6);
  Bands(100, 65, 16);
  // The page's bands went to the converting controller only.
  EXPECT_FALSE(halftone_->CallsOf("HTIF_DoConvertColor").empty());
  EXPECT_TRUE(halftone_->CallsOf("HTIF_DoHalftone").empty());
  ASSERT_EQ(TROV_EndPage(handle_, 1), TROV_OK) << Details();
  // The filtered page reached the wrapped controller in blocks of 64 rows (each slice is asked
  // until it has given all its lines).
  std::vector<std::pair<int64_t, int64_t>> blocks;
  for (const auto &call : halftone_->CallsOf("HTIF_DoHalftone")) {
    EXPECT_EQ(call.args[0], 200);
    const std::pair<int64_t, int64_t> block{call.args[2], call.args[1]};
    if (blocks.empty() || blocks.back() != block)
      blocks.push_back(block);
  }
  EXPECT_EQ(blocks, (std::vector<std::pair<int64_t, int64_t>>{{0, 64}, {64, 64}, {128, 2}}));
  ASSERT_EQ(TROV_EndJob(handle_), TROV_OK) << Details();
  EXPECT_GT(DecodeRaster(), 0u);
  EXPECT_FALSE(TraceFile("GEO_ORG_IMG.raw").empty());
  EXPECT_NE(TraceFile("GEO_EDGE_IMG.txt").find("width     = 200\n"), std::string::npos);
  // A later page without the switch is a plain page of the wrapped controller.
  ASSERT_EQ(TROV_StartJob(handle_), TROV_OK) << Details();
  halftone_->Reset();
  halftone_->SetSetting("stepRows", 2);
  halftone_->SetSetting("followOffset", 1);
  Set(paramid::kGeoEdgeOn, 0);
  page.images[0].image_res_x = page.images[0].image_res_y = 720;
  ASSERT_EQ(StartPage(page), TROV_OK) << Details();
  EXPECT_EQ(Value(paramid::kGeoEdgeOn), 0);
  Bands(100, 65, 16);
  ASSERT_EQ(TROV_EndPage(handle_, 1), TROV_OK) << Details();
  EXPECT_TRUE(halftone_->CallsOf("HTIF_DoConvertColor").empty());
  ASSERT_FALSE(halftone_->CallsOf("HTIF_DoHalftone").empty());
  EXPECT_EQ(halftone_->CallsOf("HTIF_DoHalftone").front().args[0], 100);
  ASSERT_EQ(TROV_EndJob(handle_), TROV_OK) << Details();
}

class EdgePagesRoadWithoutBlur : public EdgePagesRoad {
protected:
  bool DeclaresBlur() const override { return false; }
};

TEST_F(EdgePagesRoadWithoutBlur, GeometricPageWithoutBlurValuesIsRefusedAtItsStart) {
  ASSERT_EQ(CreateLibrary(6), TROV_OK) << TraceFile("ErrStrInfo.log");
  ASSERT_EQ(TROV_StartJob(handle_), TROV_OK) << Details();
  Set(paramid::kGeoEdgeAvailable, 1);
  Set(paramid::kGeoEdgeOn, 1);
  testkit::Page page = OneImagePage();
  page.images[0].image_res_x = page.images[0].image_res_y = 360;
  EXPECT_EQ(StartPage(page), TROV_ERR_INTERNAL);
  EXPECT_EQ(Details(), "PMI Resource error: NOT found IDS32_E_GEOMETRIC_BLUR_SIZE or IDS32_E_GEOMETRIC_BLUR_SIGMA\n");
}

} // namespace
} // namespace pipeline::test
