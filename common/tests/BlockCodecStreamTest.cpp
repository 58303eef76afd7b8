#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/BlockCodec.h"
#include "testkit/BlockBuilder.h"

namespace {

using blockcodec::StreamStatus;
using Bytes = std::vector<uint8_t>;

Bytes Encode(const Bytes& input) {
  Bytes out(input.size() * 3 / 2 + 16);
  const size_t n = blockcodec::BlockEncode(input.data(), static_cast<uint32_t>(input.size()), out.data(), out.size());
  EXPECT_LT(n, out.size());
  out.resize(n);
  return out;
}

// Decodes a stream (with its length prefix) through the bare stream decoder.
StreamStatus DecodeBare(const Bytes& stream, size_t outSize, Bytes& out) {
  auto state = std::make_unique<blockcodec::BlockDecoderState>();
  out.assign(outSize, 0xEE);
  size_t produced = 0;
  const StreamStatus status =
      blockcodec::DecodeStream(*state, stream.data() + 4, stream.size() - 4, out.data(), outSize, produced);
  out.resize(produced);
  return status;
}

Bytes RandomBytes(size_t size, uint32_t seed, int alphabet = 256) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (uint8_t& b : out) b = static_cast<uint8_t>(rng() % alphabet);
  return out;
}

// First-code symbols: 0-119 are 8 bits (code = symbol), 120-391 are 9 bits (code = symbol + 120).
constexpr uint32_t FirstCode(int symbol) { return symbol < 120 ? symbol : symbol + 120; }
constexpr unsigned FirstLength(int symbol) { return symbol < 120 ? 8 : 9; }

TEST(BlockCodecStream, EncoderVectors) {
  EXPECT_EQ(Encode({}), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(Encode({0x41}), (Bytes{1, 0, 0, 0, 0x41}));

  // One literal, a copy of 257 (distance repeated, length value 255 = class 8 + 0x7F), two
  // copies repeating both, then 228 literals: near the end the look-ahead also counts the ring's
  // zeros past the data and prefers literals.
  Bytes expected = {0xE8, 0x03, 0x00, 0x00, 0x00, 0xC0, 0xFF, 0xBC, 0xDE, 0x40};
  expected.resize(238, 0);
  const Bytes zeros(1000, 0);
  const Bytes stream = Encode(zeros);
  EXPECT_EQ(stream, expected);
  Bytes out;
  EXPECT_EQ(DecodeBare(stream, zeros.size(), out), StreamStatus::kOk);
  EXPECT_EQ(out, zeros);
}

// 1096 symbols with the first code, 3704 with the second and one with the third: the decoder
// must rebuild after exactly those symbols, from counts that restarted at 1. The codes of 'B'
// in the second code and 'A' in the third are placed by the Shell sort moving the heavy symbol
// to the front; zero bits past the end are the third code's 'B'.
TEST(BlockCodecStream, DecoderRebuildsAtTheFixedIntervals) {
  const Bytes stream = testkit::StreamBits(1096 + 3704 + 1 + 5)
                           .Repeat('A', 8, 1096)
                           .Repeat(321, 9, 3704)
                           .Bits(320, 9)
                           .Take();
  Bytes expected(1096, 'A');
  expected.resize(1096 + 3704, 'B');
  expected.push_back('A');
  expected.resize(expected.size() + 5, 'B');
  Bytes out;
  ASSERT_EQ(DecodeBare(stream, expected.size(), out), StreamStatus::kOk);
  EXPECT_EQ(out, expected);
}

struct CopyCase {
  std::string name;
  Bytes stream;
  size_t outSize;
  Bytes expected;
};

// Copy symbol 257 + 9 x distance class + length class.
constexpr int Copy(int distanceClass, int lengthClass) { return 257 + 9 * distanceClass + lengthClass; }

TEST(BlockCodecStream, CopiesAndShortStreams) {
  const CopyCase cases[] = {
      // Before the first explicit value both previous values are 1: a run of 3.
      {"copy repeats the initial distance and length",
       testkit::StreamBits(4).Bits('p', 8).Bits(FirstCode(Copy(0, 0)), 9).Take(), 4, {'p', 'p', 'p', 'p'}},
      // Distance 2 from position 1 reaches before the start, where the history holds zeros.
      {"copy before the start reads zeros",
       testkit::StreamBits(4).Bits('p', 8).Bits(FirstCode(Copy(2, 1)), 9).Bits(0, 1).Take(), 4, {'p', 0, 'p', 0}},
      // Distance class 3 with extra 1: distance 5; length class 2 with extra 1: value 3, 5 bytes.
      {"extra bits: distance first, then length",
       testkit::StreamBits(10)
           .Bits('a', 8).Bits('b', 8).Bits('c', 8).Bits('d', 8).Bits('e', 8)
           .Bits(FirstCode(Copy(3, 2)), 9).Bits(1, 2).Bits(1, 1).Take(),
       10, {'a', 'b', 'c', 'd', 'e', 'a', 'b', 'c', 'd', 'e'}},
      {"copy cut at the requested size",
       testkit::StreamBits(5).Bits('q', 8).Bits(FirstCode(Copy(1, 8)), 9).Bits(0x7F, 7).Take(), 5, Bytes(5, 'q')},
      // Zero bits past the end decode as symbol 0 of the first code.
      {"stream ending early reads zero bytes", testkit::StreamBits(6).Bits('r', 8).Take(), 6, {'r', 0, 0, 0, 0, 0}},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out;
    EXPECT_EQ(DecodeBare(c.stream, c.outSize, out), StreamStatus::kOk);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(BlockCodecStream, DecoderFailures) {
  auto state = std::make_unique<blockcodec::BlockDecoderState>();
  Bytes out(8, 0xEE);
  size_t produced = 99;

  const Bytes end = testkit::StreamBits(8).Bits('q', 8).Bits(FirstCode(256), FirstLength(256)).Take();
  EXPECT_EQ(blockcodec::DecodeStream(*state, end.data() + 4, end.size() - 4, out.data(), out.size(), produced),
            StreamStatus::kEndSymbol);
  EXPECT_EQ(produced, 1u);
  EXPECT_EQ(out[0], 'q');

  EXPECT_EQ(blockcodec::DecodeStream(*state, end.data(), end.size(), out.data(), 0, produced),
            StreamStatus::kNothingProduced);
  EXPECT_EQ(produced, 0u);
  EXPECT_EQ(blockcodec::DecodeStream(*state, end.data(), end.size(), nullptr, 8, produced),
            StreamStatus::kOutputOverrun);
  // A null input is an empty stream: all zero bits.
  EXPECT_EQ(blockcodec::DecodeStream(*state, nullptr, 100, out.data(), 3, produced), StreamStatus::kOk);
  EXPECT_EQ(produced, 3u);
}

TEST(BlockCodecStream, BlockDecodeBoundsAndResults) {
  auto work = std::make_unique<blockcodec::BlockUnpackWork>();
  const Bytes data = {'h', 'e', 'l', 'l', 'o'};
  const Bytes stream = Encode(data);
  Bytes out(16, 0xEE);

  EXPECT_EQ(blockcodec::BlockDecode(stream.data(), stream.size(), out.data(), out.size(), work.get()), 5u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), data);

  // Too small an output fails without writing.
  Bytes small(4, 0xEE);
  EXPECT_EQ(blockcodec::BlockDecode(stream.data(), stream.size(), small.data(), small.size(), work.get()), 0u);
  EXPECT_EQ(small, Bytes(4, 0xEE));

  const Bytes empty = {0, 0, 0, 0};
  EXPECT_EQ(blockcodec::BlockDecode(empty.data(), empty.size(), out.data(), out.size(), work.get()), 4u);
  EXPECT_EQ(blockcodec::BlockDecode(empty.data(), 3, out.data(), out.size(), work.get()), 0u);
  EXPECT_EQ(blockcodec::BlockDecode(nullptr, 4, out.data(), out.size(), work.get()), 0u);
  EXPECT_EQ(blockcodec::BlockDecode(stream.data(), stream.size(), nullptr, 16, work.get()), 0u);
  EXPECT_EQ(blockcodec::BlockDecode(stream.data(), stream.size(), out.data(), out.size(), nullptr), 0u);
}

struct RoundTrip {
  std::string name;
  Bytes data;
};

Bytes Repeated(const Bytes& part, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Text(size_t size) {
  const std::string words[] = {"cyan ", "magenta ", "yellow ", "black ", "light ", "nozzle ", "pass ", "\n"};
  std::mt19937 rng(7);
  Bytes out;
  while (out.size() < size) {
    const std::string& w = words[rng() % std::size(words)];
    out.insert(out.end(), w.begin(), w.end());
  }
  out.resize(size);
  return out;
}

// Lengths around the look-ahead and ring sizes, data from incompressible to runs, and repeats at
// distances near and past the encoder's 16127-byte reach; the long ones cross several rebuilds.
TEST(BlockCodecStream, EncoderOutputDecodesBackExactly) {
  const Bytes block10k = RandomBytes(10000, 3);
  const Bytes block16127 = RandomBytes(16127, 4);
  const Bytes block17k = RandomBytes(17000, 5);
  const RoundTrip cases[] = {
      {"two bytes", {1, 2}},
      {"three equal bytes", {9, 9, 9}},
      {"random 255", RandomBytes(255, 1)},
      {"random 257", RandomBytes(257, 2)},
      {"random 40000", RandomBytes(40000, 6)},
      {"few symbols 30000", RandomBytes(30000, 8, 3)},
      {"skewed 30000", [] {
         Bytes b = RandomBytes(30000, 9, 64);
         for (uint8_t& v : b) v = static_cast<uint8_t>(v < 40 ? 0 : v < 52 ? 1 : v);
         return b;
       }()},
      {"text 50000", Text(50000)},
      {"runs", Repeated({0, 0, 0, 0, 0, 0, 0, 7, 7, 7, 7, 3}, 3000)},
      {"repeat at 10000", Repeated(block10k, 3)},
      {"repeat at 16127", Repeated(block16127, 2)},
      {"repeat past reach", Repeated(block17k, 2)},
      {"ring wrap 70000", Repeated(RandomBytes(700, 10), 100)},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes stream = Encode(c.data);
    Bytes out;
    ASSERT_EQ(DecodeBare(stream, c.data.size(), out), StreamStatus::kOk);
    EXPECT_EQ(out, c.data);
  }
}

TEST(BlockCodecStream, EncoderStopsAtCapacity) {
  const Bytes data = Text(5000);
  const Bytes full = Encode(data);
  for (size_t capacity : {size_t{0}, size_t{3}, size_t{100}, full.size() - 1}) {
    SCOPED_TRACE(capacity);
    Bytes out(capacity + 8, 0xEE);
    EXPECT_EQ(blockcodec::BlockEncode(data.data(), static_cast<uint32_t>(data.size()), out.data(), capacity), capacity);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + capacity), Bytes(full.begin(), full.begin() + capacity));
    EXPECT_EQ(Bytes(out.begin() + capacity, out.end()), Bytes(8, 0xEE));
  }
}

} // namespace
