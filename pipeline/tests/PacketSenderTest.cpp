// The packet sender: chunks of 64 lines, held lines, the packets of a chunk, and the whole stream
// read back by the testkit's decoder.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Htm2Exception.h"
#include "PacketFixture.h"
#include "PacketSender.h"
#include "testkit/ByteBuilder.h"
#include "testkit/PacketStreamDecoder.h"

namespace htm2 {
namespace {

using test::Fill;
using test::MakeBand;
using test::MakeImage;
using test::RecordingSink;

struct ChunkPlace {
  int32_t y, h, w;
  bool operator==(const ChunkPlace&) const = default;
};

std::vector<ChunkPlace> Chunks(const RecordingSink& sink) {
  const testkit::DecodedStream stream = testkit::DecodePacketStream(sink.Bytes());
  EXPECT_TRUE(stream.ok) << stream.error;
  std::vector<ChunkPlace> places;
  for (const auto& c : stream.chunks) {
    EXPECT_EQ(c.y, c.j);
    places.push_back({c.y, c.h, c.w});
  }
  return places;
}

TEST(PacketSender, WritesTheFourPacketKindsOfAChunk) {
  RecordingSink sink;
  const std::vector<uint8_t> image(2 * 40, 0);
  {
    PacketSender sender(sink);
    ASSERT_EQ(sender.Send(MakeBand(image, 0, 5, 2, 10, 40)), TROV_OK);
    EXPECT_TRUE(sink.sends.empty());
    ASSERT_EQ(sender.Flush(), TROV_OK);
  }
  using testkit::ByteBuilder;
  using testkit::Endian;
  ByteBuilder header(Endian::Big);
  header.U8(0x1B).Text("o").U16(44).Text("mkim").Text("#:").U16(0).Text("D:").U16(720).Text("X:").U32(16);
  header.Text("Y:").U32(5).Text("W:").U32(10).Text("H:").U32(2).Text("L:").U8(1).Text("I:").U8(0).Text("J:").U32(5);
  ByteBuilder process(Endian::Big);
  process.U8(0x1B).Text("p").U16(0).Text("proc");
  ByteBuilder piece(Endian::Big);
  piece.U8(0x1B).Text("d").U16(14).Text("dsnd").Text("#:").U16(0).Text("S:").U16(0).Text("+:").U32(56);
  ByteBuilder end(Endian::Big);
  end.U8(0x1B).Text("d").U16(14).Text("dsnd").Text("#:").U16(0).Text("S:").U16(1).Text("+:").U32(0);
  ASSERT_EQ(sink.sends.size(), 5u);
  EXPECT_EQ(sink.sends[0], header.Data());
  EXPECT_EQ(sink.sends[1], process.Data());
  EXPECT_EQ(sink.sends[2], piece.Data());
  EXPECT_EQ(sink.sends[3].size(), 56u);
  EXPECT_EQ(sink.sends[4], end.Data());
}

TEST(PacketSender, HoldsShortRestsAndFlushesThemAtAGap) {
  const std::vector<uint8_t> image = MakeImage(Fill::Ramp, 100, 12, 4, 48);
  {
    // A following band continues the held 36 lines: 28 of its lines complete the next chunk.
    RecordingSink sink;
    PacketSender sender(sink);
    ASSERT_EQ(sender.Send(MakeBand(image, 0, 0, 100, 12, 48)), TROV_OK);
    EXPECT_EQ(Chunks(sink), (std::vector<ChunkPlace>{{0, 64, 12}}));
    EXPECT_EQ(sender.PendingLines(), 36);
    ASSERT_EQ(sender.Send(MakeBand(image, 0, 100, 100, 12, 48)), TROV_OK);
    EXPECT_EQ(Chunks(sink), (std::vector<ChunkPlace>{{0, 64, 12}, {64, 64, 12}, {128, 64, 12}}));
    EXPECT_EQ(sender.PendingLines(), 8);
    ASSERT_EQ(sender.Flush(), TROV_OK);
    EXPECT_EQ(Chunks(sink).back(), (ChunkPlace{192, 8, 12}));
  }
  {
    // A band at line 200 leaves a gap: the held lines go out as a short chunk first.
    RecordingSink sink;
    PacketSender sender(sink);
    ASSERT_EQ(sender.Send(MakeBand(image, 0, 0, 100, 12, 48)), TROV_OK);
    ASSERT_EQ(sender.Send(MakeBand(image, 0, 200, 100, 12, 48)), TROV_OK);
    EXPECT_EQ(Chunks(sink), (std::vector<ChunkPlace>{{0, 64, 12}, {64, 36, 12}, {200, 64, 12}}));
  }
}

TEST(PacketSender, ChunkOfTwentyLinesHasThreePieces) {
  RecordingSink sink;
  const std::vector<uint8_t> image = MakeImage(Fill::Random, 20, 9, 4, 36);
  PacketSender sender(sink);
  ASSERT_EQ(sender.Send(MakeBand(image, 0, 0, 20, 9, 36)), TROV_OK);
  ASSERT_EQ(sender.Flush(), TROV_OK);
  const testkit::DecodedStream stream = testkit::DecodePacketStream(sink.Bytes());
  ASSERT_TRUE(stream.ok) << stream.error;
  ASSERT_EQ(stream.chunks.size(), 1u);
  std::vector<int32_t> lines;
  for (const auto& piece : stream.chunks[0].pieces) lines.push_back(piece.lines);
  EXPECT_EQ(lines, (std::vector<int32_t>{8, 8, 4}));
}

TEST(PacketSender, HeldLinesOfAnotherWidthOrFormatGoOutFirst) {
  const std::vector<uint8_t> image = MakeImage(Fill::Random, 30, 20, 4, 80);
  struct {
    const char* name;
    int32_t format;
    int32_t width;
  } cases[] = {{"wider", 0, 20}, {"narrower", 0, 6}, {"other format", 1, 10}};
  for (const auto& c : cases) {
    RecordingSink sink;
    PacketSender sender(sink);
    ASSERT_EQ(sender.Send(MakeBand(image, 0, 0, 10, 10, 80)), TROV_OK);
    ASSERT_EQ(sender.Send(MakeBand(image, c.format, 10, 20, c.width, 80)), TROV_OK);
    ASSERT_EQ(sender.Flush(), TROV_OK);
    EXPECT_EQ(Chunks(sink), (std::vector<ChunkPlace>{{0, 10, 10}, {10, 20, c.width}})) << c.name;
  }
}

// Sends the image in bands of the given heights and reads the stream back line by line.
std::map<int32_t, std::vector<uint8_t>> RoundTrip(const std::vector<uint8_t>& image, int32_t format, int32_t width,
                                                  int32_t stride, const std::vector<int32_t>& heights,
                                                  int32_t threads, std::vector<uint8_t>* stream = nullptr) {
  RecordingSink sink;
  {
    PacketSender sender(sink);
    sender.Builder().SetThreadCount(threads);
    int32_t top = 0;
    for (int32_t h : heights) {
      PacketBand band = MakeBand(image, format, top, h, width, stride);
      band.data = image.data() + static_cast<size_t>(top) * static_cast<size_t>(stride);
      EXPECT_EQ(sender.Send(band), TROV_OK);
      top += h;
    }
  } // the destructor flushes
  if (stream != nullptr) *stream = sink.Bytes();
  const testkit::DecodedStream decoded = testkit::DecodePacketStream(sink.Bytes());
  EXPECT_TRUE(decoded.ok) << decoded.error;
  std::map<int32_t, std::vector<uint8_t>> lines;
  for (const auto& chunk : decoded.chunks) {
    const size_t lineBytes = static_cast<size_t>(chunk.w) * static_cast<size_t>(chunk.channels);
    for (int32_t y = 0; y < chunk.h; ++y)
      lines[chunk.j + y].assign(chunk.pixels.begin() + static_cast<ptrdiff_t>(y * lineBytes),
                                chunk.pixels.begin() + static_cast<ptrdiff_t>((y + 1) * lineBytes));
  }
  return lines;
}

void ExpectSameLines(const std::map<int32_t, std::vector<uint8_t>>& lines, const std::vector<uint8_t>& image,
                     int32_t total, int32_t width, int32_t elementSize, int32_t stride, const char* what) {
  ASSERT_EQ(lines.size(), static_cast<size_t>(total)) << what;
  for (const auto& [y, line] : lines) {
    const size_t channels = line.size() / static_cast<size_t>(width);
    for (size_t x = 0; x < static_cast<size_t>(width); ++x)
      for (size_t c = 0; c < channels; ++c) {
        const uint8_t want = c < static_cast<size_t>(elementSize)
                                 ? image[static_cast<size_t>(y) * static_cast<size_t>(stride) +
                                         x * static_cast<size_t>(elementSize) + c]
                                 : 0;
        ASSERT_EQ(line[x * channels + c], want) << what << " line " << y << " pixel " << x << " channel " << c;
      }
  }
}

TEST(PacketSender, FlatRampAndRandomPagesRoundTrip) {
  const std::vector<int32_t> heights = {37, 64, 100, 5, 1, 130};
  const int32_t total = 337;
  for (int32_t format : {0, 1, 2, 101, 104, 107}) {
    const int32_t s = ElementSizeOf(format);
    const int32_t width = 45;
    const int32_t stride = width * s + 3;
    for (Fill fill : {Fill::Flat, Fill::Ramp, Fill::Random}) {
      const std::vector<uint8_t> image = MakeImage(fill, total, width, s, stride, static_cast<uint32_t>(format));
      ExpectSameLines(RoundTrip(image, format, width, stride, heights, 1), image, total, width, s, stride,
                      ("format " + std::to_string(format)).c_str());
    }
  }
}

TEST(PacketSender, FailuresAndBadBandsSendNothing) {
  RecordingSink sink;
  PacketSender sender(sink);
  const std::vector<uint8_t> image(64 * 64, 0);
  // A format the encoder cannot code fails the chunk before any packet.
  EXPECT_EQ(sender.Send(MakeBand(image, 3, 0, 64, 8, 64)), TROV_ERR_PARAM);
  PacketBand noData = MakeBand(image, 0, 0, 4, 8, 64);
  noData.data = nullptr;
  EXPECT_EQ(sender.Send(noData), TROV_ERR_PARAM);
  EXPECT_EQ(sender.Send(MakeBand(image, 0, 0, 4, 8, 16)), TROV_ERR_PARAM);
  // A format code of 6-100 in a band is a logic error, a bad argument once it reaches the stage.
  PacketBand unknown = MakeBand(image, 0, 0, 4, 8, 64);
  unknown.format = 50;
  EXPECT_THROW(sender.Send(unknown), LogicError);
  EXPECT_EQ(CatchPacketErrors([&] { return sender.Send(unknown); }), TROV_ERR_PARAM);
  EXPECT_TRUE(sink.sends.empty());
  EXPECT_EQ(sender.Flush(), TROV_OK);
  EXPECT_TRUE(sink.sends.empty());
}

} // namespace
} // namespace htm2
