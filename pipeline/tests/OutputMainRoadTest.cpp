// A page of the sample printer through the library's own job controller and output stage, with
// the real passweave64 and the fake dotscreen64: its bytes leave through the spool function as
// the command resource's groups around passweave64's printer commands, which decode.
#include <gtest/gtest.h>

#include <filesystem>

#include "CommandResource.h"
#include "JobControllerInterface.h"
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

class OutputMainRoad : public PageInstanceFixture {
protected:
  void SetUp() override {
    TraceTo(0);
    std::string error;
    ASSERT_TRUE(samples::WriteBandpipeSettings(dir_.Path(), error)) << error;
    ASSERT_TRUE(samples::WriteCommandResource(dir_.Path(), error)) << error;
    ASSERT_TRUE(samples::WriteWeaveResource(dir_.Path(), error)) << error;
    ASSERT_TRUE(samples::WriteInkResource(dir_.Path(), error)) << error;
    // The fake dotscreen64 reads nothing of its resource but its kind.
    dir_.Write("halftone.tdf", testkit::PmiBuilder("VAR").Image());
    PageResources({}, samples::kBandpipeSettings);
    namespace fs = std::filesystem;
    fs::copy_file(FAKE_DOTSCREEN64_PATH, dir_.File("dotscreen64.so"));
    fs::copy_file(PASSWEAVE64_PATH, dir_.File("passweave64.so"));
    fs::copy_file(FAKE_INKMETER_PATH, dir_.File("libinkmeter.so"));
    // The fake consumes slices as dotscreen64 does (the instance loads this same copy).
    halftone_ = std::make_unique<testkit::FakeModule>(dir_.File("dotscreen64.so"));
    halftone_->SetSetting("stepRows", 2);
    halftone_->SetSetting("followOffset", 1);
  }
  void TearDown() override {
    if (handle_ != nullptr) TROV_DeleteInstance(handle_);
    handle_ = nullptr;
  }
  uint32_t CreateLibrary(int32_t ringMiB) {
    const uint32_t r = TrovCreate(&handle_, ini_.c_str(), 1, true,
                                  reinterpret_cast<TROV_ANY_SPOOL_FUNC>(&testkit::RecordingSpool::Extended), &spool_,
                                  LibraryInstanceHooks(), Folders());
    if (r == TROV_OK) Set(300, ringMiB);
    return r;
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
  testkit::RecordingSpool spool_;
  std::unique_ptr<testkit::FakeModule> halftone_;
};

TEST_F(OutputMainRoad, TwoBandPageLeavesAsGroupsAroundDecodableRaster) {
  for (int32_t ring : {0, 4}) {
    SCOPED_TRACE(testing::Message() << "ring " << ring << " MiB");
    spool_.Reset();
    ASSERT_EQ(CreateLibrary(ring), TROV_OK) << TraceFile("ErrStrInfo.log");
    ASSERT_EQ(TROV_StartJob(handle_), TROV_OK) << Details();
    testkit::Page page = OneImagePage();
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

    const std::vector<uint8_t> stream = spool_.Bytes();
    std::vector<uint8_t> head;
    for (int32_t g : {0, 2, 3, 4, 14}) {
      const auto bytes = GroupBytes(g);
      head.insert(head.end(), bytes.begin(), bytes.end());
    }
    std::vector<uint8_t> tail;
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
    ASSERT_GE(decoded.commands.size(), 4u);
    EXPECT_EQ(decoded.commands[0].kind, RasterCommandKind::kRasterUnit);
    EXPECT_EQ(decoded.commands[1].kind, RasterCommandKind::kEscM);
    EXPECT_EQ(decoded.commands[2].kind, RasterCommandKind::kDotSize);
    size_t rasterBlocks = 0;
    for (const auto& c : decoded.commands) rasterBlocks += c.kind == RasterCommandKind::kRasterData;
    EXPECT_GT(rasterBlocks, 0u);
    // Every raster block went out under the raster data kind.
    for (const auto& block : spool_.Blocks())
      if (block.bytes.size() >= 2 && block.bytes[0] == 0x1B && block.bytes[1] == 0x69) {
        EXPECT_EQ(block.kind, 221);
      }
    ASSERT_EQ(TROV_DeleteInstance(handle_), TROV_OK);
    handle_ = nullptr;
  }
}

} // namespace
} // namespace pipeline::test
