// The piece layout of the image encoder: header, length tables, planes by channel group.
#include <gtest/gtest.h>

#include <vector>

#include "ImageEncoder.h"
#include "PacketFixture.h"
#include "testkit/PacketStreamDecoder.h"

namespace htm2 {
namespace {

using test::Fill;
using test::MakeImage;

ImageSlice Piece(const std::vector<uint8_t>& image, int32_t format, int32_t lines, int32_t width, int32_t stride) {
  ImageSlice piece;
  piece.SetFormat(format);
  piece.lines = lines;
  piece.width = width;
  piece.stride = stride;
  piece.data = image.data();
  piece.packedBytes = static_cast<int32_t>(piece.ComputePackedBytes());
  return piece;
}

std::vector<uint8_t> EncodeOk(const ImageSlice& piece, bool inkFlag = false, int32_t mode = 0) {
  std::vector<uint8_t> out(static_cast<size_t>(ImageEncoder::MaxEncodedSize(piece)));
  int32_t size = -1;
  EXPECT_EQ(ImageEncoder(inkFlag).Encode(piece, out.data(), out.size(), mode, &size), TROV_OK);
  out.resize(static_cast<size_t>(size));
  return out;
}

TEST(ImageEncoder, HeaderCarriesModeGroupsAndFlag) {
  const std::vector<uint8_t> image(4 * 7 * 3, 0);
  const struct {
    int32_t format;
    bool inkFlag;
    int32_t mode;
    std::vector<uint8_t> header;
  } cases[] = {
      {0, false, 0, {0xFF, 0, 4, 0, 0, 0, 0, 3}},    {1, true, 0, {0xFF, 1, 4, 0, 0, 0, 0, 3}},
      {2, false, 0, {0xFF, 33, 4, 0, 0, 0, 0, 3}},   {2, false, 1, {0xFF, 34, 4, 0, 0, 0, 0, 3}},
      {104, false, 0, {0xFF, 2, 4, 128, 0, 0, 0, 3}}, {107, false, 0, {0xFF, 2, 8, 128, 0, 0, 0, 3}},
      {107, true, 0, {0xFF, 3, 8, 128, 0, 0, 0, 3}},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> piece = EncodeOk(Piece(image, c.format, 3, 4, 28), c.inkFlag, c.mode);
    EXPECT_EQ(std::vector<uint8_t>(piece.begin(), piece.begin() + 8), c.header) << c.format;
  }
}

TEST(ImageEncoder, FlatZeroPieceIsTablesAndTwoBytesAPlaneLine) {
  const std::vector<uint8_t> image(2 * 40, 0);
  const std::vector<uint8_t> piece = EncodeOk(Piece(image, 0, 2, 10, 40));
  // 8 header bytes, 2 lines x 4 planes of table entries, then {0xFD, 0x00} for every plane line.
  ASSERT_EQ(piece.size(), 8u + 32u + 16u);
  for (size_t e = 0; e < 8; ++e)
    EXPECT_EQ(std::vector<uint8_t>(piece.begin() + 8 + 4 * e, piece.begin() + 12 + 4 * e),
              (std::vector<uint8_t>{0, 0, 0, 2}));
  for (size_t e = 0; e < 8; ++e) {
    EXPECT_EQ(piece[40 + 2 * e], 0xFD);
    EXPECT_EQ(piece[41 + 2 * e], 0x00);
  }
}

TEST(ImageEncoder, OneChannelLinesAreStoredRaw) {
  const std::vector<uint8_t> image = MakeImage(Fill::Ramp, 2, 5, 1, 8);
  const std::vector<uint8_t> piece = EncodeOk(Piece(image, 2, 2, 5, 8));
  ASSERT_EQ(piece.size(), 8u + 8u + 10u);
  EXPECT_EQ(std::vector<uint8_t>(piece.begin() + 8, piece.begin() + 16), (std::vector<uint8_t>{0, 0, 0, 5, 0, 0, 0, 5}));
  EXPECT_EQ(std::vector<uint8_t>(piece.begin() + 16, piece.begin() + 21),
            std::vector<uint8_t>(image.begin(), image.begin() + 5));
  EXPECT_EQ(std::vector<uint8_t>(piece.begin() + 21, piece.end()),
            std::vector<uint8_t>(image.begin() + 8, image.begin() + 13));
}

TEST(ImageEncoder, InkChannelsAreCodedInGroupsOfFour) {
  // Seven ink channels: two groups, the eighth channel coded as zero.
  for (Fill fill : {Fill::Flat, Fill::Ramp, Fill::Random}) {
    const std::vector<uint8_t> image = MakeImage(fill, 8, 33, 7, 7 * 33 + 5);
    const std::vector<uint8_t> piece = EncodeOk(Piece(image, 107, 8, 33, 7 * 33 + 5));
    testkit::DecodedPiece decoded;
    std::string error;
    ASSERT_TRUE(testkit::DecodePiece(piece.data(), piece.size(), 33, &decoded, &error)) << error;
    ASSERT_EQ(decoded.channels, 8);
    for (size_t y = 0; y < 8; ++y)
      for (size_t x = 0; x < 33; ++x)
        for (size_t c = 0; c < 8; ++c)
          ASSERT_EQ(decoded.pixels[(y * 33 + x) * 8 + c], c < 7 ? image[y * (7 * 33 + 5) + x * 7 + c] : 0)
              << y << "," << x << "," << c;
  }
}

TEST(ImageEncoder, RefusesWhatItCannotCode) {
  const std::vector<uint8_t> image(8 * 64, 1);
  std::vector<uint8_t> out(4096);
  int32_t size = 0;
  const ImageEncoder encoder;
  const ImageSlice good = Piece(image, 0, 2, 8, 64);
  EXPECT_EQ(encoder.Encode(good, nullptr, out.size(), 0, &size), TROV_ERR_PARAM);
  EXPECT_EQ(encoder.Encode(good, out.data(), out.size(), 0, nullptr), TROV_ERR_PARAM);
  EXPECT_EQ(encoder.Encode(good, out.data(), static_cast<size_t>(ImageEncoder::MaxEncodedSize(good)) - 1, 0, &size),
            TROV_ERR_PARAM);
  for (int32_t format : {3, 5, 200, 201}) {
    ImageSlice piece = Piece(image, format, 1, 4, 64);
    EXPECT_EQ(encoder.Encode(piece, out.data(), out.size(), 0, &size), TROV_ERR_PARAM) << format;
  }
  ImageSlice empty = good;
  empty.lines = 0;
  EXPECT_EQ(encoder.Encode(empty, out.data(), out.size(), 0, &size), TROV_ERR_PARAM);
  ImageSlice narrowStride = good;
  narrowStride.stride = 31;
  EXPECT_EQ(encoder.Encode(narrowStride, out.data(), out.size(), 0, &size), TROV_ERR_PARAM);
  EXPECT_EQ(size, 0);
}

} // namespace
} // namespace htm2
