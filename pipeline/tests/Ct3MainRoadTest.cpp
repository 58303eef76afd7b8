// A page of the sample printer in spool type 5 through the exports, the library's own controller
// and the fake dotscreen64: the sample's command groups frame packets that the testkit decoder
// reads back as the band's pixels.
#include <gtest/gtest.h>

#include <filesystem>

#include "CommandResource.h"
#include "JobControllerInterface.h"
#include "PageInstanceFixture.h"
#include "SpoolerSink.h"
#include "ValueCallbacks.h"
#include "testkit/FakeModules.h"
#include "testkit/PacketStreamDecoder.h"
#include "testkit/RecordingSpool.h"

namespace pipeline::test {
namespace {

class Ct3MainRoad : public PageInstanceFixture {
protected:
  void SetUp() override {
    TraceTo(0);
    std::string error;
    ASSERT_TRUE(samples::WriteCommandResource(dir_.Path(), error)) << error;
    ASSERT_TRUE(samples::WriteInkResource(dir_.Path(), error)) << error;
    dir_.Write("halftone.tdf", testkit::PmiBuilder("VAR").Image());
    // The sample offers spool type 5 when its print mode lists it and declares the page geometry
    // values the command language takes.
    PageResources(
        [](testkit::PmiBuilder& b) {
          using testkit::PmiDeclaration;
          b.Declare(Ints32(paramid::kAllowedSpoolTypes, "SPOOL_TYPES", {1, 5}))
              .Declare(PmiDeclaration::Int32(paramid::kPaperMargin529, "PAPER_MARGIN_LEFT", 71))
              .Declare(PmiDeclaration::Int32(paramid::kPaperMargin530, "PAPER_MARGIN_RIGHT", 71))
              .Declare(PmiDeclaration::Int32(526, "IMAGE_RES_X", 0))
              .Declare(PmiDeclaration::Int32(527, "IMAGE_RES_Y", 0))
              .Declare(PmiDeclaration::Int32(817, "PRINTABLE_X", 0))
              .Declare(PmiDeclaration::Int32(818, "PRINTABLE_Y", 0));
        },
                  std::string(samples::kBandpipeSettings) + "C3=.\\commands.res\n");
    std::filesystem::copy_file(FAKE_DOTSCREEN64_PATH, dir_.File("dotscreen64.so"));
    std::filesystem::copy_file(FAKE_INKMETER_PATH, dir_.File("libinkmeter.so"));
    halftone_ = std::make_unique<testkit::FakeModule>(dir_.File("dotscreen64.so"));
    halftone_->SetSetting("stepRows", 2);
    halftone_->SetSetting("followOffset", 1);
  }
  void TearDown() override {
    if (handle_ != nullptr) TROV_DeleteInstance(handle_);
    handle_ = nullptr;
  }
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

TEST_F(Ct3MainRoad, TwoBandPageLeavesAsGroupsAroundDecodablePackets) {
  ASSERT_EQ(TrovCreate(&handle_, ini_.c_str(), 5, true,
                       reinterpret_cast<TROV_ANY_SPOOL_FUNC>(&testkit::RecordingSpool::Plain), &spool_,
                       LibraryInstanceHooks(), Folders()),
            TROV_OK)
      << TraceFile("ErrStrInfo.log");
  ASSERT_EQ(TROV_StartJob(handle_), TROV_OK) << Details();
  testkit::Page page = OneImagePage();
  ASSERT_EQ(StartPage(page), TROV_OK) << Details();
  std::vector<uint8_t> want;
  for (int32_t top : {0, 32}) {
    testkit::Band band = testkit::MakeBand({{0, top, 100, top + 32}}, 4, 4);
    auto& px = *band.pixels[0];
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i / 4 % 100 * 2 + i % 4 * 60 + top);
    want.insert(want.end(), px.begin(), px.end());
    ASSERT_EQ(TROV_BandOut2(handle_, band.AreaCount(), band.areas.data(), band.BitmapCount(), band.bitmaps2.data(),
                            top == 32),
              TROV_OK)
        << Details();
  }
  ASSERT_EQ(TROV_EndPage(handle_, 1), TROV_OK) << Details();
  ASSERT_EQ(TROV_EndJob(handle_), TROV_OK) << Details();

  const std::vector<uint8_t> stream = spool_.Bytes();
  std::vector<uint8_t> head, tail;
  for (int32_t g : {0, 2, 3, 4}) {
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
  const testkit::DecodedStream decoded =
      testkit::DecodePacketStream(stream.data() + head.size(), stream.size() - head.size() - tail.size());
  ASSERT_TRUE(decoded.ok) << decoded.error;
  ASSERT_EQ(decoded.chunks.size(), 1u);
  EXPECT_EQ(decoded.chunks[0].w, 100);
  EXPECT_EQ(decoded.chunks[0].h, 64);
  EXPECT_EQ(decoded.chunks[0].pixels, want);
  ASSERT_EQ(TROV_DeleteInstance(handle_), TROV_OK);
  handle_ = nullptr;
}

} // namespace
} // namespace pipeline::test
