// The spans of a band's set bytes: every set byte of every reported line lies in its line's span,
// the split's reads and the clear stay inside the reported planes, and a plane outside its
// buffer leaves no spans.
#include <gtest/gtest.h>

#include <vector>

#include "ReportedPlaneSpans.h"

namespace pipeline {
namespace {

constexpr int32_t kLineBytes = 200; // three whole blocks and a tail of 8
constexpr int32_t kLongLineBytes = 1000; // blank runs of four blocks at both ends, a tail of 40
constexpr int32_t kLines = 2;
constexpr int32_t kInks = 2;
constexpr int32_t kBufferLines = 4;

struct Fixture {
  std::vector<ConvBuffer> buffers;
  std::vector<HTIF_DO_OUTPUT> outputs;
  int32_t lineBytes;
  explicit Fixture(int32_t bytes = kLineBytes) : lineBytes(bytes) {
    buffers.resize(1);
    buffers[0].size = int64_t{lineBytes} * kBufferLines * kInks;
    buffers[0].data = std::make_unique<uint8_t[]>(static_cast<size_t>(buffers[0].size));
    HTIF_DO_OUTPUT out{};
    out.outputData = buffers[0].data.get();
    out.bufferHeight = kBufferLines;
    out.inkNum = kInks;
    out.inkOffset = lineBytes * kBufferLines;
    out.outputLineSize = lineBytes * kInks;
    out.outputLineNum = kLines;
    out.outputHeadNum = 1;
    outputs.push_back(out);
  }
  uint8_t* Line(int32_t ink, int32_t line) { return buffers[0].data.get() + ink * lineBytes * kBufferLines + line * lineBytes; }
};

TEST(ReportedPlaneSpans, EverySetByteLiesInItsLinesSpanAndTheClearLeavesTheBufferZero) {
  // Set bytes of line 0 of ink 1: each case a different place in a line of that length.
  const struct {
    int32_t lineBytes;
    std::vector<int32_t> set;
  } cases[] = {
      {kLineBytes, {}},           {kLineBytes, {0}},          {kLineBytes, {63}},        {kLineBytes, {64}},
      {kLineBytes, {191}},        {kLineBytes, {192}},        {kLineBytes, {199}},       {kLineBytes, {0, 199}},
      {kLineBytes, {70, 130}},    {kLineBytes, {5, 6, 7, 150}},
      {kLongLineBytes, {}},       {kLongLineBytes, {255}},    {kLongLineBytes, {256}},   {kLongLineBytes, {511}},
      {kLongLineBytes, {512}},    {kLongLineBytes, {700}},    {kLongLineBytes, {767}},   {kLongLineBytes, {768}},
      {kLongLineBytes, {959}},    {kLongLineBytes, {960}},    {kLongLineBytes, {999}},   {kLongLineBytes, {300, 301}},
  };
  for (const auto& c : cases) {
    Fixture f(c.lineBytes);
    for (int32_t x : c.set) f.Line(1, 0)[x] = 0x40;
    f.Line(0, 1)[100] = 1; // another plane keeps its own span
    ReportedPlaneSpans spans;
    ASSERT_TRUE(spans.Scan(f.outputs, f.buffers));
    const auto line0 = spans.Of(0, 0, 1);
    ASSERT_EQ(line0.size(), static_cast<size_t>(kLines));
    for (int32_t x : c.set) EXPECT_TRUE(x >= line0[0].from && x < line0[0].to) << c.lineBytes << " " << x;
    EXPECT_GE(line0[0].from, 0);
    EXPECT_LE(line0[0].to, c.lineBytes);
    if (c.set.empty()) {
      EXPECT_EQ(line0[0].to, line0[0].from);
    }
    EXPECT_EQ(line0[1].to, line0[1].from) << "a blank line has no span";
    const auto other = spans.Of(0, 0, 0);
    ASSERT_EQ(other.size(), static_cast<size_t>(kLines));
    EXPECT_TRUE(c.lineBytes + 100 >= other[1].from && c.lineBytes + 100 < other[1].to);
    EXPECT_TRUE(spans.Of(0, 0, kInks).empty());
    EXPECT_TRUE(spans.Of(0, 1, 0).empty());
    EXPECT_TRUE(spans.Of(1, 0, 0).empty());
    spans.Clear(f.outputs);
    for (int64_t i = 0; i < f.buffers[0].size; ++i) ASSERT_EQ(f.buffers[0].data[static_cast<size_t>(i)], 0) << i;
  }
}

// One conversion scanned alone against its own extent: its spans, and none of another's.
TEST(ReportedPlaneSpans, AConversionScannedAloneHasItsSpansAndNoOther) {
  Fixture f(kLongLineBytes);
  f.Line(1, 1)[600] = 2;
  std::vector<HTIF_DO_OUTPUT> outputs = {HTIF_DO_OUTPUT{}, HTIF_DO_OUTPUT{}, f.outputs[0]};
  ReportedPlaneSpans spans;
  ASSERT_TRUE(spans.ScanConversion(2, outputs[2], f.buffers[0].data.get(), f.buffers[0].size));
  const auto line = spans.Of(2, 0, 1);
  ASSERT_EQ(line.size(), static_cast<size_t>(kLines));
  EXPECT_TRUE(kLongLineBytes + 600 >= line[1].from && kLongLineBytes + 600 < line[1].to);
  EXPECT_TRUE(spans.Of(0, 0, 0).empty());
  spans.Clear(outputs);
  EXPECT_EQ(f.Line(1, 1)[600], 0);
  EXPECT_FALSE(spans.ScanConversion(2, outputs[2], f.buffers[0].data.get(), f.buffers[0].size / 2));
  EXPECT_TRUE(spans.Of(2, 0, 0).empty());
}

TEST(ReportedPlaneSpans, APlaneOutsideItsBufferOrAnEmptyReportLeavesNoSpans) {
  Fixture f;
  f.Line(0, 0)[3] = 1;
  ReportedPlaneSpans spans;
  f.outputs[0].outputLineNum = kBufferLines + 1; // the last plane runs past the buffer
  EXPECT_FALSE(spans.Scan(f.outputs, f.buffers));
  EXPECT_TRUE(spans.Of(0, 0, 0).empty());
  f.outputs[0].outputLineNum = 0; // reports nothing: nothing to read or clear
  EXPECT_TRUE(spans.Scan(f.outputs, f.buffers));
  EXPECT_TRUE(spans.Of(0, 0, 0).empty());
  spans.Clear(f.outputs);
  EXPECT_EQ(f.Line(0, 0)[3], 1);
}

} // namespace
} // namespace pipeline
