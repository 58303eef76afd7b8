// A conversion buffer's clear between bands: whatever a band's module wrote is gone before the
// next band, wherever the split read it from, whichever worker read it, and whatever it did
// not read; the split's OR gives the plain loop's bytes and names every column holding dots.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ConvBufferClearing.h"

namespace pipeline {
namespace {

TEST(ConvBufferClearingTest, TheTrackedOrIsThePlainOrAndItsSpanHoldsEveryDot) {
  struct Case {
    int64_t length;
    std::vector<int64_t> dots;
  };
  const Case cases[] = {{0, {}},         {1, {0}},     {31, {30}},        {32, {}},
                        {33, {32}},      {33, {0, 32}}, {100, {40}},       {100, {3, 97}},
                        {100, {64, 65}}, {257, {256}}, {257, {0, 128, 256}}};
  for (const Case& c : cases) {
    std::vector<uint8_t> src(static_cast<size_t>(c.length), 0), dst(static_cast<size_t>(c.length), 0x10);
    for (int64_t at : c.dots) src[static_cast<size_t>(at)] = static_cast<uint8_t>(0x81 + at % 7);
    std::vector<uint8_t> expected = dst;
    for (size_t i = 0; i < src.size(); ++i) expected[i] = static_cast<uint8_t>(expected[i] | src[i]);
    const InkedSpan ored = OrTracked(dst.data(), src.data(), c.length);
    const InkedSpan found = FindInked(src.data(), c.length);
    EXPECT_EQ(dst, expected) << c.length;
    for (const InkedSpan& span : {ored, found}) {
      if (c.dots.empty()) {
        EXPECT_GE(span.first, span.end) << c.length;
        continue;
      }
      EXPECT_GE(span.first, 0);
      EXPECT_LE(span.end, c.length);
      for (int64_t at : c.dots) EXPECT_TRUE(at >= span.first && at < span.end) << c.length << " dot " << at;
    }
  }
}

// Four planes of four lines; the split reads planes 0-2, worker 0 lines 0-1 and worker 1 lines
// 2-3; plane 3 goes to no group.
constexpr int64_t kClearLine = 100, kClearLines = 4, kClearPlanes = 4;
constexpr int64_t kClearBytes = kClearLine * kClearLines * kClearPlanes;

void WriteAndSplit(std::vector<uint8_t>& buffer, ConvBufferClearing& clearing, int64_t firstColumn, int64_t columns) {
  for (int64_t p = 0; p < kClearPlanes; ++p)
    for (int64_t l = 0; l < kClearLines; ++l)
      std::fill_n(buffer.begin() + (p * kClearLines + l) * kClearLine + firstColumn, columns, uint8_t{0x3C});
  std::vector<uint8_t> group(static_cast<size_t>(kClearLine));
  for (int64_t p = 0; p < kClearPlanes - 1; ++p)
    for (int64_t l = 0; l < kClearLines; ++l) {
      const int64_t at = (p * kClearLines + l) * kClearLine;
      const InkedSpan inked = OrTracked(group.data(), buffer.data() + at, kClearLine);
      clearing.Read(l < 2 ? 0 : 1, at, kClearLine, at + inked.first, at + inked.end);
    }
}

TEST(ConvBufferClearingTest, EachBandStartsFromAZeroBufferWhereverTheLastBandsDotsWere) {
  std::vector<uint8_t> buffer(static_cast<size_t>(kClearBytes), 0xEE); // a new buffer's leftovers
  ConvBufferClearing clearing;
  const auto zero = [&] { return std::all_of(buffer.begin(), buffer.end(), [](uint8_t v) { return v == 0; }); };
  clearing.Clear(buffer.data(), kClearBytes);
  EXPECT_TRUE(zero());
  for (const auto& [first, columns] : {std::pair{10, 11}, {70, 30}, {0, 1}, {0, 100}}) {
    WriteAndSplit(buffer, clearing, first, columns);
    clearing.Clear(buffer.data(), kClearBytes);
    EXPECT_TRUE(zero()) << first;
  }
  // A band the split never read (its first conversion gave no lines) is cleared in full.
  std::fill(buffer.begin() + 5, buffer.end() - 5, uint8_t{1});
  clearing.Clear(buffer.data(), kClearBytes);
  EXPECT_TRUE(zero());
  // A buffer grown anew holds leftovers again.
  std::fill(buffer.begin(), buffer.end(), uint8_t{0xEE});
  clearing.Forget();
  clearing.Clear(buffer.data(), kClearBytes);
  EXPECT_TRUE(zero());
}

} // namespace
} // namespace pipeline
