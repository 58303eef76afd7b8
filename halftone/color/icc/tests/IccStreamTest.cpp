#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "icc/IccStream.h"
#include "testkit/TempDir.h"

using namespace icc;

namespace {
struct StreamCloser {
  void operator()(IccStream* s) const { IccCloseStream(s); }
};
using StreamPtr = std::unique_ptr<IccStream, StreamCloser>;
} // namespace

TEST(IccStream, MemoryReadsClampAtTheEnd) {
  std::vector<uint8_t> block(200);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i);
  StreamPtr s(IccOpenMemoryStream(block.data(), 200));
  ASSERT_NE(s, nullptr);
  uint8_t buf[16];
  ASSERT_EQ(s->seek(s.get(), 190, kIccSeekStart), 0);
  EXPECT_EQ(s->read(s.get(), buf, 16), 10);
  EXPECT_EQ(buf[9], 199);
  EXPECT_EQ(IccStreamReadAt(s.get(), buf, 190, 16), -1);
  EXPECT_EQ(IccStreamReadAt(s.get(), buf, 184, 16), 0);
  EXPECT_EQ(buf[15], 199);
  ASSERT_EQ(s->seek(s.get(), 200, kIccSeekStart), 0);
  EXPECT_EQ(s->read(s.get(), buf, 1), 0);
  uint16_t v = 0;
  EXPECT_EQ(IccStreamReadU16(s.get(), &v, 2), 0);
  EXPECT_EQ(v, 0x0203);
  EXPECT_EQ(IccStreamReadU16(s.get(), nullptr, 2), -1);
  uint16_t integer = 0, fraction = 0;
  EXPECT_EQ(IccStreamReadFixed(s.get(), &integer, &fraction, 4), 0);
  EXPECT_EQ(integer, 0x0405);
  EXPECT_EQ(fraction, 0x0607);
  EXPECT_EQ(IccStreamReadFixed(s.get(), &integer, &fraction, 197), -1);
}

TEST(IccStream, MemorySeekOrigins) {
  std::vector<uint8_t> block(200);
  StreamPtr s(IccOpenMemoryStream(block.data(), 200));
  IccMemoryStreamState* state = static_cast<IccMemoryStreamState*>(s->handle);
  EXPECT_EQ(s->seek(s.get(), -201, kIccSeekEnd), -1);
  EXPECT_EQ(s->seek(s.get(), -200, kIccSeekEnd), 0);
  EXPECT_EQ(state->position, 0);
  EXPECT_EQ(s->seek(s.get(), -1, kIccSeekStart), -1);
  EXPECT_EQ(s->seek(s.get(), 50, kIccSeekStart), 0);
  EXPECT_EQ(s->seek(s.get(), -51, kIccSeekCurrent), -1);
  EXPECT_EQ(s->seek(s.get(), -50, kIccSeekCurrent), 0);
  EXPECT_EQ(s->seek(s.get(), 0, 3), -1);
  // Far past the end is allowed and positions do not wrap.
  EXPECT_EQ(s->seek(s.get(), 0x7FFFFFFF, kIccSeekStart), 0);
  EXPECT_EQ(s->seek(s.get(), 0x7FFFFFFF, kIccSeekCurrent), 0);
  EXPECT_EQ(state->position, 2 * int64_t{0x7FFFFFFF});
  uint8_t b;
  EXPECT_EQ(s->read(s.get(), &b, 1), 0);
}

TEST(IccStream, FileStreamsAndRefusedSources) {
  testkit::TempDir dir;
  const std::string path = dir.Write("p.bin", "abcdef");
  const IccProfileSource file{kIccSourceFile, path.c_str(), 0};
  StreamPtr s(IccOpenStream(file));
  ASSERT_NE(s, nullptr);
  char buf[3];
  EXPECT_EQ(IccStreamReadAt(s.get(), buf, 3, 3), 0);
  EXPECT_EQ(std::string(buf, 3), "def");
  EXPECT_EQ(IccStreamReadAt(s.get(), buf, 4, 3), -1);
  EXPECT_EQ(s->seek(s.get(), 0, 9), -1);
  const std::string missing = dir.File("none");
  EXPECT_EQ(IccOpenStream({kIccSourceFile, missing.c_str(), 0}), nullptr);
  EXPECT_EQ(IccOpenStream({3, path.c_str(), 0}), nullptr);
  StreamPtr alt(IccOpenStream({kIccSourceMemoryAlt, "xyz", 3}));
  ASSERT_NE(alt, nullptr);
  EXPECT_EQ(IccStreamReadAt(alt.get(), buf, 0, 3), 0);
}

TEST(IccMemory, AllocClearsAndRefusesTotalsPast32Bits) {
  void* empty = IccAlloc(0, 0);
  ASSERT_NE(empty, nullptr);
  IccFree(empty);
  auto* p = static_cast<uint8_t*>(IccAlloc(100, 3));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(p[i], 0);
  IccFree(p);
  EXPECT_EQ(IccAlloc(0x10000, 0x10000), nullptr);
  EXPECT_EQ(IccAlloc(1, 0xFFFFFFF8u), nullptr); // the 8-byte lead pushes it past 32 bits
  EXPECT_EQ(IccAlloc(uint64_t{1} << 40, uint64_t{1} << 40), nullptr);
  IccFree(nullptr);
  EXPECT_EQ(IccFreeBlock(IccAllocBlock(64)), nullptr);
}

TEST(IccMemory, ClutStrides) {
  std::vector<int32_t> values(4);
  ClutStrides s{};
  DescribeClutStrides(0, {2, 9, 16, values.data()}, &s);
  EXPECT_EQ(s.strides[0], 243);
  EXPECT_EQ(s.strides[1], 27);
  EXPECT_EQ(s.strides[2], 3);
  const int32_t corners[] = {0, 243, 27, 270, 3, 246, 30, 273};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s.cornerOffsets[i], corners[i]);
  EXPECT_EQ(s.grid.values, values.data());
  DescribeClutStrides(1, {2, 17, 16, values.data()}, &s);
  EXPECT_EQ(s.strides[0], 4 * 17 * 17 * 17);
  EXPECT_EQ(s.cornerOffsets[15], 4 * (17 * 17 * 17 + 17 * 17 + 17 + 1));
  DescribeClutStrides(2, {2, 5, 16, nullptr}, &s);
  EXPECT_EQ(s.strides[3], 3);
  EXPECT_EQ(s.cornerOffsets[8], 3);
  DescribeClutStrides(3, {2, 5, 16, nullptr}, &s);
  EXPECT_EQ(s.strides[0], 100);
  DescribeClutStrides(7, {2, 5, 16, values.data()}, &s);
  EXPECT_EQ(s.strides[0], 0);
  EXPECT_EQ(s.grid.gridSize, 5);
}
