// Packing and unpacking colour LUT blocks, the planar clut table and its way back.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "LutFixtures.h"
#include "color/PackedLutData.h"
#include "common/BlockCodec.h"
#include "testkit/EngineResources.h"

namespace {

using color::ByteBlock;
using lutfix::Bytes;

Bytes Of(const ByteBlock& b) { return Bytes(b.data.get(), b.data.get() + b.length); }

int32_t Pack(const Bytes& in, Bytes& out) {
  ByteBlock block;
  const int32_t code = color::PackDataBlock(in.data(), static_cast<int32_t>(in.size()), &block);
  out = code == 0 ? Of(block) : Bytes{};
  return code;
}

int32_t Unpack(const Bytes& in, Bytes& out) {
  ByteBlock block;
  const int32_t code = color::UnpackDataBlock(in.data(), static_cast<int32_t>(in.size()), &block);
  out = code == 0 ? Of(block) : Bytes{};
  return code;
}

Bytes RandomBytes(size_t n) {
  std::mt19937 rng(7);
  Bytes b(n);
  for (auto& v : b) v = static_cast<uint8_t>(rng());
  return b;
}

TEST(PackedLutDataTest, LutContainersOfBothLayoutsPackPlanarAndUnpackByteForByte) {
  testkit::LutContainerSpec current;
  current.rstp = 1;
  const Bytes containers[] = {testkit::LutContainer(current), testkit::OlderLutContainer(17, 17, 17, 4, false)};
  for (const Bytes& container : containers) {
    Bytes packed, plain;
    ASSERT_EQ(Pack(container, packed), 0);
    ASSERT_GT(packed.size(), 12u);
    EXPECT_LT(packed.size(), container.size());
    EXPECT_EQ(packed[7], 0xBA);
    ASSERT_EQ(Unpack(packed, plain), 0);
    EXPECT_EQ(plain, container);
  }
}

TEST(PackedLutDataTest, PlanarTableHoldsChannelPlanes) {
  testkit::LutContainerSpec spec;
  spec.grid = 3;
  color::ByteBlock block;
  const Bytes container = testkit::LutContainer(spec);
  spec.planar = true;
  const Bytes planar = testkit::LutContainer(spec);
  ASSERT_TRUE(block.Allocate(static_cast<uint32_t>(container.size())));
  std::memcpy(block.data.get(), container.data(), container.size());
  ASSERT_EQ(color::PlanarizeClutTable(&block), 0);
  EXPECT_EQ(Of(block), planar);
}

TEST(PackedLutDataTest, BlocksThatAreNotPackedOrDoNotShrinkComeBackAsTheyWere) {
  Bytes signedB9(blockcodec::kBlockSignature, blockcodec::kBlockSignature + 8);
  signedB9.insert(signedB9.end(), {4, 0, 0, 0, 1, 2, 3, 4});
  Bytes signedBA = signedB9;
  signedBA[7] = 0xBA;
  // A small clut whose table does not compress: kept as given, not in its planar form.
  std::mt19937 rng(11);
  const Bytes smallClut = lutfix::Container(
      {{"clut", lutfix::GridRecord(false, 3, 8, 3, [&rng](size_t, int) { return int(rng() & 0xFF); })}});
  const Bytes inputs[] = {signedB9, signedBA, RandomBytes(4096), smallClut};
  for (const Bytes& in : inputs) {
    Bytes out;
    ASSERT_EQ(Pack(in, out), 0);
    EXPECT_EQ(out, in);
  }
  Bytes out;
  const Bytes plain = RandomBytes(100);
  ASSERT_EQ(Unpack(plain, out), 0);
  EXPECT_EQ(out, plain);
}

TEST(PackedLutDataTest, RefusalsCarryTheirCodes) {
  testkit::LutContainerSpec wide;
  wide.width = 2;
  wide.rstp = 1;
  wide.grid = 5;
  Bytes packed;
  testkit::LutContainerSpec spec;
  spec.rstp = 1;
  ASSERT_EQ(Pack(testkit::LutContainer(spec), packed), 0);
  Bytes damaged = packed;
  for (size_t k = 16; k < damaged.size(); k += 3) damaged[k] ^= 0x5A;
  Bytes cut(packed.begin(), packed.begin() + 40);
  Bytes out;
  EXPECT_EQ(Pack(Bytes(8, 1), out), color::kPackBadInput);
  EXPECT_EQ(Pack(testkit::LutContainer(wide), out), color::kPackBadTable);
  EXPECT_EQ(Unpack(damaged, out), color::kPackBadTable);
  EXPECT_EQ(Unpack(cut, out), color::kPackBadTable);
  color::ByteBlock block;
  EXPECT_EQ(color::PackDataBlock(nullptr, 10, &block), color::kPackBadInput);
  EXPECT_EQ(color::UnpackDataBlock(packed.data(), 0, &block), color::kPackBadInput);

  // A clut record whose table runs past the block is not touched.
  const Bytes fullTable = testkit::LutContainer(spec);
  ASSERT_GT(fullTable.size(), 100u);
  const Bytes shortTable(fullTable.begin(), fullTable.end() - 100);
  ASSERT_TRUE(block.Allocate(static_cast<uint32_t>(shortTable.size())));
  std::memcpy(block.data.get(), shortTable.data(), shortTable.size());
  EXPECT_EQ(color::PlanarizeClutTable(&block), color::kPackBadTable);
  EXPECT_EQ(Of(block), shortTable);
}

} // namespace
