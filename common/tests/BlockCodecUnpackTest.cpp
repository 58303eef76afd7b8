#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/BlockCodec.h"
#include "testkit/BlockBuilder.h"
#include "testkit/ByteBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;

class BlockCodecUnpack : public ::testing::Test {
protected:
  int32_t Unpack(const Bytes& block) { return blockcodec::UnpackBlock(work.get(), block.data(), block.size(), &result); }
  Bytes Result() const { return Bytes(result, result + work->unpackedSize); }

  std::unique_ptr<blockcodec::BlockUnpackWork> work = std::make_unique<blockcodec::BlockUnpackWork>();
  const uint8_t* result = nullptr;
};

// A hand-assembled block: "ABAB" as two literals and a copy of distance 2, length 2.
TEST_F(BlockCodecUnpack, HandAssembledBlock) {
  const Bytes block = {0x7A, 0xCF, 0x86, 0x5C, 0x7D, 0x90, 0x3C, 0xB9, // signature
                       0x08, 0x00, 0x00, 0x00,                          // packedLength
                       0x04, 0x00, 0x00, 0x00,                          // unpackedLength
                       // 'A' 01000001, 'B' 01000010, symbol 275 (distance class 2, length
                       // class 0) 9 bits 110001011, distance extra bit 0, then padding.
                       0x41, 0x42, 0xC5, 0x80};
  ASSERT_EQ(Unpack(block), blockcodec::kUnpackOk);
  EXPECT_EQ(work->wasPacked, 1);
  EXPECT_EQ(result, work->outputBuffer.get());
  EXPECT_EQ(Result(), (Bytes{'A', 'B', 'A', 'B'}));
}

TEST_F(BlockCodecUnpack, UnsignedBlocksComeBackUnchanged) {
  const Bytes others[] = {
      {},
      {0x7A, 0xCF, 0x86},
      {0x7A, 0xCF, 0x86, 0x5C, 0x7D, 0x90, 0x3C, 0xB8, 1, 2, 3, 4, 5, 6, 7, 8},
      {0x7B, 0xCF, 0x86, 0x5C, 0x7D, 0x90, 0x3C, 0xB9, 1, 2, 3, 4, 5, 6, 7, 8},
  };
  for (const Bytes& block : others) {
    SCOPED_TRACE(block.size());
    const uint8_t dummy = 0;
    const uint8_t* data = block.empty() ? &dummy : block.data();
    EXPECT_EQ(blockcodec::UnpackBlock(work.get(), data, block.size(), &result), blockcodec::kUnpackOk);
    EXPECT_EQ(result, data);
    EXPECT_EQ(work->wasPacked, 0);
  }
}

TEST_F(BlockCodecUnpack, BufferIsKeptAndGrownOnlyWhenTooSmall) {
  Bytes big(5000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7 % 251);
  const Bytes small(300, 'k');

  ASSERT_EQ(Unpack(testkit::PackBlock(big)), blockcodec::kUnpackOk);
  EXPECT_EQ(Result(), big);
  const uint8_t* firstBuffer = result;
  EXPECT_EQ(work->outputCapacity, 5000);

  ASSERT_EQ(Unpack(testkit::PackBlock(small)), blockcodec::kUnpackOk);
  EXPECT_EQ(result, firstBuffer);
  EXPECT_EQ(work->outputCapacity, 5000);
  EXPECT_EQ(Result(), small);

  const Bytes bigger(9000, 'z');
  ASSERT_EQ(Unpack(testkit::PackBlock(bigger)), blockcodec::kUnpackOk);
  EXPECT_EQ(work->outputCapacity, 9000);
  EXPECT_EQ(Result(), bigger);

  ASSERT_EQ(Unpack(testkit::PackBlock({})), blockcodec::kUnpackOk);
  EXPECT_EQ(work->wasPacked, 1);
  EXPECT_NE(result, nullptr);
  EXPECT_EQ(work->unpackedSize, 0);
}

// 64 distinct bytes above 119 are 64 nine-bit literals: a 72-byte bit stream, so the unpacked
// size equals packedLength - 12. The unpacker refuses that size; the packer never writes such a
// block, since it keeps the input plain when packing does not shrink it. One byte more unpacks.
TEST_F(BlockCodecUnpack, UnpackedSizeEqualToPackedLengthLessTwelveIsRefused) {
  Bytes data;
  for (int i = 0; i < 64; ++i) data.push_back(static_cast<uint8_t>(0x80 + i));
  const Bytes block = testkit::PackBlock(data);
  ASSERT_EQ(block.size(), 12u + 4 + 72);
  result = block.data();
  EXPECT_EQ(Unpack(block), blockcodec::kUnpackBadStream);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(work->wasPacked, 0);
  data.push_back(0xC0);
  const Bytes longer = testkit::PackBlock(data);
  ASSERT_EQ(longer.size(), 12u + 4 + 74);
  ASSERT_EQ(Unpack(longer), blockcodec::kUnpackOk);
  EXPECT_EQ(Result(), data);
}

struct BadBlock {
  std::string name;
  Bytes block;
  int32_t expected;
};

Bytes WithLengths(uint32_t packedLength, uint32_t unpackedLength, size_t streamBytes) {
  testkit::ByteBuilder b;
  b.Bytes(blockcodec::kBlockSignature, 8).U32(packedLength).U32(unpackedLength).Zeros(streamBytes);
  return b.Take();
}

TEST_F(BlockCodecUnpack, BadBlocksAreRefused) {
  Bytes planar = testkit::PackBlock({1, 2, 3}, blockcodec::kInterleavedSignatureEnd);
  Bytes endSymbol = testkit::PackBlock({'s', 't'});
  endSymbol.resize(16);
  const Bytes endStream = testkit::StreamBits(2).Bits('s', 8).Bits(376, 9).Take();
  endSymbol.insert(endSymbol.end(), endStream.begin() + 4, endStream.end());
  Bytes noUnpackedLength = WithLengths(4, 0, 0);
  noUnpackedLength.resize(12);
  const BadBlock cases[] = {
      {"signature without unpackedLength", noUnpackedLength, blockcodec::kUnpackBadStream},
      {"packedLength past the block", WithLengths(9, 1, 4), blockcodec::kUnpackBadStream},
      {"packedLength shorter than its prefix", WithLengths(3, 0, 4), blockcodec::kUnpackBadStream},
      {"unpackedLength beyond what the stream holds", WithLengths(5, 8 * 257 + 1, 1), blockcodec::kUnpackBadStream},
      {"unpackedLength of 4 GiB", WithLengths(8, 0xFFFFFFFF, 4), blockcodec::kUnpackBadStream},
      {"end symbol in the stream", endSymbol, blockcodec::kUnpackBadStream},
      {"channel-planar LUT block", planar, blockcodec::kUnpackBadContainer},
  };
  for (const BadBlock& c : cases) {
    SCOPED_TRACE(c.name);
    result = c.block.data();
    EXPECT_EQ(Unpack(c.block), c.expected);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(work->wasPacked, 0);
  }
  // A claim the stream's bits do not reach: the decoder would go on reading zeros past the end,
  // a symbol per few zero bits up to the claim (the largest passes the head's own bound).
  for (const Bytes& shortStream : {WithLengths(5, 8 * 257, 1), WithLengths(5, 2, 1)}) {
    result = shortStream.data();
    EXPECT_EQ(Unpack(shortStream), blockcodec::kUnpackBadStream);
    EXPECT_EQ(result, nullptr);
  }
  Bytes oneMore = testkit::PackBlock({'A'});
  oneMore[12] = 2; // unpackedLength 2 behind a stream that codes one literal
  EXPECT_EQ(Unpack(oneMore), blockcodec::kUnpackBadStream);

  const Bytes good = testkit::PackBlock({1});
  EXPECT_EQ(blockcodec::UnpackBlock(nullptr, good.data(), good.size(), &result), blockcodec::kUnpackBadStream);
  EXPECT_EQ(blockcodec::UnpackBlock(work.get(), nullptr, good.size(), &result), blockcodec::kUnpackBadStream);
  EXPECT_EQ(blockcodec::UnpackBlock(work.get(), good.data(), good.size(), nullptr), blockcodec::kUnpackBadStream);
}

} // namespace
