// A white multi-layer page of the sample printer's mode 5 through the exports, with the real
// passweave64 and the fake dotscreen64: the layer builder derives the page (a white group
// printing the full and the shared white, a colour group printing the shared white and CMYK, the
// mask choosing between them), and the bytes the spool function receives decode.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <span>

#include "CommandResource.h"
#include "PageInstanceFixture.h"
#include "SpoolerSink.h"
#include "TrovParamIds.h"
#include "ValueCallbacks.h"
#include "testkit/FakeModules.h"
#include "testkit/RasterStreamDecoder.h"
#include "testkit/RecordingSpool.h"

namespace pipeline::test {
namespace {

using testkit::RasterCommandKind;

// The public id of the print mode (internal 258), as chartgen sets it.
constexpr int32_t kPublicPrintMode = 102;

class SampleWhiteLayerRoad : public PageInstanceFixture {
protected:
  void SetUp() override {
    TraceTo(kDiagWhiteMultiLayerParam | kDiagWhiteMultiLayerCcc);
    std::string error;
    ASSERT_TRUE(samples::WriteBandpipeSettings(dir_.Path(), error)) << error;
    ASSERT_TRUE(samples::WriteCommandResource(dir_.Path(), error)) << error;
    ASSERT_TRUE(samples::WriteWeaveResource(dir_.Path(), error)) << error;
    ASSERT_TRUE(samples::WriteInkResource(dir_.Path(), error)) << error;
    dir_.Write("halftone.tdf", testkit::PmiBuilder("VAR").Image());
    PageResources({}, samples::kBandpipeSettings);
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
  // White ink-direct image in group 0, CMYK in group 1; both conversions name every ink (the fake
  // dotscreen64 reports the first conversion's inks as the module's ink order).
  static testkit::Page WhiteColourPage() {
    testkit::PageBuilder b;
    b.Paper(0, 100, 100)
        .Image(3, {samples::kWhiteInkCode}, 100, 64, 720, 720, 1)
        .Image(2, {51}, 100, 64, 720, 720, 4)
        .Conversion(0, {100}, 0)
        .Conversion(1, {100}, 0);
    b.OutGroup({samples::kWhiteInkCode}, {0}).OutGroup({101}, {1});
    return b.Build();
  }
  // The bytes a group of the sample's command resource sends over the instance's values.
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
  testkit::RecordingSpool spool_;
  std::unique_ptr<testkit::FakeModule> halftone_;
};

TEST_F(SampleWhiteLayerRoad, ModeFivePageCompletesAndItsStreamDecodes) {
  ASSERT_EQ(TrovCreate(&handle_, ini_.c_str(), 1, true,
                       reinterpret_cast<TROV_ANY_SPOOL_FUNC>(&testkit::RecordingSpool::Extended), &spool_,
                       LibraryInstanceHooks(), Folders()),
            TROV_OK)
      << TraceFile("ErrStrInfo.log");
  const int32_t mode = samples::kWhiteLayerPrintMode;
  ASSERT_EQ(TROV_SetValue(handle_, kPublicPrintMode, &mode, 1), TROV_OK) << Details() << TraceFile("ErrStrInfo.log");
  ASSERT_EQ(TROV_StartJob(handle_), TROV_OK) << Details();
  testkit::Page page = WhiteColourPage();
  ASSERT_EQ(StartPage(page), TROV_OK) << Details() << TraceFile("ErrStrInfo.log");
  for (int32_t top : {0, 32}) {
    testkit::Band band = testkit::MakeBand({{0, top, 100, top + 32}, {0, top, 100, top + 32}}, 4, 4);
    // Colour on the left half only: the mask is 255 there and 0 on the right.
    for (auto& pixels : band.pixels)
      for (size_t i = 0; i < pixels->size(); ++i) (*pixels)[i] = (i % 400) < 200 ? 0x40 : 0;
    ASSERT_EQ(TROV_BandOut2(handle_, band.AreaCount(), band.areas.data(), band.BitmapCount(), band.bitmaps2.data(),
                            top == 32),
              TROV_OK)
        << Details();
  }
  ASSERT_EQ(TROV_EndPage(handle_, 1), TROV_OK) << Details();
  ASSERT_EQ(TROV_EndJob(handle_), TROV_OK) << Details();

  // The job and page groups stand around passweave64's raster commands, which decode.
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
  EXPECT_TRUE(std::equal(head.begin(), head.end(), stream.begin()));
  EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), stream.rbegin()));
  const std::span<const uint8_t> raster(stream.data() + head.size(), stream.size() - head.size() - tail.size());
  const testkit::RasterStreamDecodeResult decoded = testkit::RasterStreamDecoder().Decode(raster);
  ASSERT_TRUE(decoded.Ok()) << testkit::RasterStreamMessage(decoded.error) << " at " << decoded.errorOffset;
  std::set<uint8_t> inks;
  for (const auto& c : decoded.commands)
    if (c.kind == RasterCommandKind::kRasterData) inks.insert(c.block.ink);
  EXPECT_FALSE(inks.empty());
  // The mask (derived image 2), band by band: 255 under the colour of the left half, 0 beside it.
  const std::string mask = TraceFile("WML_CCC_P1_IMG2.raw");
  ASSERT_EQ(mask.size(), 64u * 100u);
  for (size_t row = 0; row < 64; ++row) {
    EXPECT_EQ(mask.substr(row * 100, 50), std::string(50, '\xFF')) << row;
    EXPECT_EQ(mask.substr(row * 100 + 50, 50), std::string(50, '\0')) << row;
  }
  // The parameter log holds the derived page and both bands.
  const std::string log = TraceFile("WML_PARAM.log");
  EXPECT_NE(log.find("[TROV_StartPage]"), std::string::npos);
  EXPECT_NE(log.find("[TROV_BandOut2]"), std::string::npos);
}

} // namespace
} // namespace pipeline::test
