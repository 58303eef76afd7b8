// The plane line codec against lines coded by hand, and round trips through the testkit's decoder.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "LineCodec.h"
#include "testkit/PacketStreamDecoder.h"

namespace htm2 {
namespace {

std::vector<uint8_t> Encode(const std::vector<uint8_t>& line) {
  std::vector<uint8_t> out(line.size() + 1);
  out.resize(static_cast<size_t>(EncodePlaneLine(line.data(), static_cast<int32_t>(line.size()), out.data())));
  return out;
}

std::vector<uint8_t> Decode(const std::vector<uint8_t>& coded, size_t width) {
  std::vector<uint8_t> line(width);
  std::string error;
  EXPECT_TRUE(testkit::DecodePlaneLine(coded.data(), coded.size(), static_cast<int32_t>(width), line.data(), &error))
      << error;
  return line;
}

std::vector<uint8_t> Repeat(uint8_t v, size_t n) { return std::vector<uint8_t>(n, v); }

struct CodedCase {
  const char* name;
  std::vector<uint8_t> line;
  std::vector<uint8_t> coded; // bits packed least significant first
};

TEST(LineCodec, CodesLinesAsAssembledByHand) {
  std::vector<uint8_t> longRun = Repeat(0, 300);
  longRun.push_back(9);
  const CodedCase cases[] = {
      // run of B (prefix 1 0), run to the end of the line written as 0 (1 1 1 1 1 1 0)
      {"ten zero bytes", Repeat(0, 10), {0xFD, 0x00}},
      // single value with repeat: 1 1 1 0, value 5 (1 0 0, extra 1 0 1), run to the end
      {"one value repeated", {5, 5, 5, 5}, {0x97, 0xFE, 0x00}},
      // literal run 1 1 1 1 0, then eight differences of 10 (1 1 0, extra 0 1 0 1); as long as the
      // line, so kept coded
      {"ramp as long as its line", {10, 20, 30, 40, 50, 60, 70, 80}, {0x6F, 0x3A, 0x9D, 0x4E, 0xA7, 0xD3, 0xE9, 0x14}},
      // literal 1, 2, 7 then end of literal run (seven ones) and the run of 7 to the end
      {"literal run ending in a run", {1, 2, 7, 7, 7, 7}, {0x8F, 0x4C, 0xFF, 0x3F}},
      // single 5 with a run of 1 (value 0: 1 0 1), then in state 4 the one-bit prefix 0 for the
      // same repeat length and the difference 4 (1 0 0, extra 0 0 1)
      {"same repeat length", {5, 5, 9, 9}, {0x97, 0x56, 0x08}},
      // run of B of 300: a chunk of 255 (+127) and 45 (+22), then the last pixel as a single value
      {"run longer than 255", longRun, {0x7D, 0xFF, 0xB3, 0xB7, 0x04}},
  };
  for (const CodedCase& c : cases) {
    EXPECT_EQ(Encode(c.line), c.coded) << c.name;
    EXPECT_EQ(Decode(c.coded, c.line.size()), c.line) << c.name;
  }
}

TEST(LineCodec, StoresLinesRawWhenCodingWouldMakeThemLonger) {
  // 255 alone is a run of A: 1 1 0 and seven more bits, two bytes for a one-byte line.
  EXPECT_EQ(Encode({0xFF}), (std::vector<uint8_t>{0x7F, 0xFF}));
  EXPECT_EQ(Encode({10, 20, 30}), (std::vector<uint8_t>{0x7F, 10, 20, 30}));
  std::mt19937 random(7);
  std::vector<uint8_t> noise(64);
  for (uint8_t& v : noise) v = static_cast<uint8_t>(random());
  const std::vector<uint8_t> coded = Encode(noise);
  ASSERT_EQ(coded.size(), noise.size() + 1);
  EXPECT_EQ(coded[0], 0x7F);
  EXPECT_EQ(Decode(coded, noise.size()), noise);
}

// Lines of runs, steps, noise and values near the run values, of many widths.
std::vector<uint8_t> MixedLine(std::mt19937& random, size_t width) {
  std::vector<uint8_t> line;
  while (line.size() < width) {
    const size_t n = std::min<size_t>(width - line.size(), 1 + random() % (random() % 4 == 0 ? 400 : 6));
    switch (random() % 5) {
    case 0: line.insert(line.end(), n, static_cast<uint8_t>(random() % 2 ? 0 : 255)); break;
    case 1: line.insert(line.end(), n, static_cast<uint8_t>(random())); break;
    case 2:
      for (size_t k = 0; k < n; ++k) line.push_back(static_cast<uint8_t>(random()));
      break;
    case 3:
      for (size_t k = 0; k < n; ++k) line.push_back(static_cast<uint8_t>(k % 2 ? 3 : 4));
      break;
    default:
      for (size_t k = 0; k < n; ++k) line.push_back(static_cast<uint8_t>(k * 7));
      break;
    }
  }
  return line;
}

TEST(LineCodec, FlatRampAndRandomLinesRoundTrip) {
  std::mt19937 random(11);
  for (size_t width : {1u, 2u, 3u, 7u, 64u, 255u, 256u, 511u, 1000u}) {
    std::vector<uint8_t> ramp(width), noise(width);
    for (size_t x = 0; x < width; ++x) {
      ramp[x] = static_cast<uint8_t>(x);
      noise[x] = static_cast<uint8_t>(random());
    }
    for (const auto& line : {Repeat(0, width), Repeat(255, width), Repeat(0x80, width), ramp, noise})
      EXPECT_EQ(Decode(Encode(line), width), line) << width;
    for (int n = 0; n < 20; ++n) {
      const std::vector<uint8_t> line = MixedLine(random, width);
      const std::vector<uint8_t> coded = Encode(line);
      EXPECT_LE(coded.size(), width + 1);
      EXPECT_EQ(Decode(coded, width), line) << width << " #" << n;
    }
  }
}

} // namespace
} // namespace htm2
