// The packet builder's workers: the stream is the same whatever the number of encoder threads.
#include <gtest/gtest.h>

#include <vector>

#include "PacketFixture.h"
#include "PacketSender.h"
#include "testkit/PacketStreamDecoder.h"

namespace htm2 {
namespace {

std::vector<uint8_t> StreamOf(const std::vector<uint8_t>& image, int32_t format, int32_t width, int32_t stride,
                              int32_t lines, int32_t threads) {
  test::RecordingSink sink;
  {
    PacketSender sender(sink);
    sender.Builder().SetThreadCount(threads);
    for (int32_t top = 0; top < lines; top += 50) {
      htm2::PacketBand band = test::MakeBand(image, format, top, std::min(50, lines - top), width, stride);
      band.data = image.data() + static_cast<size_t>(top) * static_cast<size_t>(stride);
      EXPECT_EQ(sender.Send(band), TROV_OK);
    }
    EXPECT_EQ(sender.Flush(), TROV_OK);
  }
  return sink.Bytes();
}

TEST(PacketBuilderThread, StreamIsTheSameAtOneAndEightWorkers) {
  const struct {
    int32_t format;
    test::Fill fill;
  } cases[] = {{0, test::Fill::Random}, {104, test::Fill::Ramp}, {107, test::Fill::Random}, {2, test::Fill::Flat}};
  for (const auto& c : cases) {
    const int32_t s = ElementSizeOf(c.format);
    const int32_t width = 301;
    const int32_t lines = 230;
    const std::vector<uint8_t> image = test::MakeImage(c.fill, lines, width, s, width * s, 3);
    const std::vector<uint8_t> one = StreamOf(image, c.format, width, width * s, lines, 1);
    const testkit::DecodedStream decoded = testkit::DecodePacketStream(one);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.chunks.size(), 4u);
    for (int32_t threads : {2, 3, 8, 16}) EXPECT_EQ(StreamOf(image, c.format, width, width * s, lines, threads), one)
        << c.format << " at " << threads << " workers";
  }
}

} // namespace
} // namespace htm2
