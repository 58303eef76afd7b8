// A page of the sample printer's command-language mode (spool type 5) through the exports, the
// library's own controller and the fake dotscreen64: the sample's command groups frame packets
// that the testkit decoder reads back as the band's pixels.
#include <gtest/gtest.h>

#include "SampleRoadFixture.h"
#include "testkit/PacketStreamDecoder.h"

namespace pipeline::test {
namespace {

class Ct3MainRoad : public SampleRoadFixture {
protected:
  void SetUp() override { UseSampleSet(FakeHalftone()); }
};

TEST_F(Ct3MainRoad, TwoBandPageLeavesAsGroupsAroundDecodablePackets) {
  OpenJob(5, samples::kCommandLanguagePrintMode);
  testkit::Page page = OneImagePage();
  ASSERT_EQ(StartPage(page), TROV_OK) << Details();
  std::vector<uint8_t> want;
  Bands(100, 64, 32, [&](testkit::Band& band, int32_t top) {
    auto& px = *band.pixels[0];
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i / 4 % 100 * 2 + i % 4 * 60 + top);
    want.insert(want.end(), px.begin(), px.end());
  });
  ASSERT_EQ(TROV_EndPage(handle_, 1), TROV_OK) << Details();
  ASSERT_EQ(TROV_EndJob(handle_), TROV_OK) << Details();

  const testkit::DecodedStream decoded = testkit::DecodePacketStream(Between({0, 2, 3, 4}, kTailGroups));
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
