// A page of the sample printer through the library's own job controller and output stage, with
// the real passweave64 and the fake dotscreen64: its bytes leave through the spool function as
// the command resource's groups around passweave64's printer commands, which decode.
#include <gtest/gtest.h>

#include "SampleRoadFixture.h"

namespace pipeline::test {
namespace {

using testkit::RasterCommandKind;

class OutputMainRoad : public SampleRoadFixture {
protected:
  void SetUp() override { UseSampleSet(FakeHalftone()); }
};

TEST_F(OutputMainRoad, TwoBandPageLeavesAsGroupsAroundDecodableRaster) {
  for (int32_t ring : {0, 4}) {
    SCOPED_TRACE(testing::Message() << "ring " << ring << " MiB");
    spool_.Reset();
    ASSERT_EQ(CreateLibrary(1), TROV_OK) << TraceFile("ErrStrInfo.log");
    Set(300, ring);
    ASSERT_EQ(TROV_StartJob(handle_), TROV_OK) << Details();
    testkit::Page page = OneImagePage();
    ASSERT_EQ(StartPage(page), TROV_OK) << Details() << TraceFile("ErrStrInfo.log");
    Bands(100, 64, 32);
    ASSERT_EQ(TROV_EndPage(handle_, 1), TROV_OK) << Details();
    ASSERT_EQ(TROV_EndJob(handle_), TROV_OK) << Details();

    const testkit::RasterStreamDecodeResult decoded = DecodeWeave();
    ASSERT_TRUE(decoded.Ok());
    ASSERT_GE(decoded.commands.size(), 4u);
    EXPECT_EQ(decoded.commands[0].kind, RasterCommandKind::kRasterUnit);
    EXPECT_EQ(decoded.commands[1].kind, RasterCommandKind::kEscM);
    EXPECT_EQ(decoded.commands[2].kind, RasterCommandKind::kDotSize);
    EXPECT_GT(RasterBlocks(decoded), 0u);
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
