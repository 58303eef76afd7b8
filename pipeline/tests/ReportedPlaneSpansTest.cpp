// The spans of a band's set bytes: every set byte of every reported line lies in its line's span,
// the split's reads and the clear stay inside the reported planes, and a plane outside its
// buffer leaves no spans.
#include <gtest/gtest.h>

#include <vector>

#include "ReportedPlaneSpans.h"

namespace pipeline {
namespace {

constexpr int32_t kLineBytes = 200; // three whole blocks and a tail of 8
constexpr int32_t kLines = 2;
constexpr int32_t kInks = 2;
constexpr int32_t kBufferLines = 4;

struct Fixture {
  std::vector<ConvBuffer> buffers;
  std::vector<HTIF_DO_OUTPUT> outputs;
  Fixture() {
    buffers.resize(1);
    buffers[0].size = int64_t{kLineBytes} * kBufferLines * kInks;
    buffers[0].data = std::make_unique<uint8_t[]>(static_cast<size_t>(buffers[0].size));
    HTIF_DO_OUTPUT out{};
    out.outputData = buffers[0].data.get();
    out.bufferHeight = kBufferLines;
    out.inkNum = kInks;
    out.inkOffset = kLineBytes * kBufferLines;
    out.outputLineSize = kLineBytes * kInks;
    out.outputLineNum = kLines;
    out.outputHeadNum = 1;
    outputs.push_back(out);
  }
  uint8_t* Line(int32_t ink, int32_t line) { return buffers[0].data.get() + ink * kLineBytes * kBufferLines + line * kLineBytes; }
};

TEST(ReportedPlaneSpans, EverySetByteLiesInItsLinesSpanAndTheClearLeavesTheBufferZero) {
  // Set bytes of line 0 of ink 1: each case a different place in the line.
  const std::vector<std::vector<int32_t>> cases = {
      {}, {0}, {63}, {64}, {191}, {192}, {199}, {0, 199}, {70, 130}, {5, 6, 7, 150}};
  for (const std::vector<int32_t>& set : cases) {
    Fixture f;
    for (int32_t x : set) f.Line(1, 0)[x] = 0x40;
    f.Line(0, 1)[100] = 1; // another plane keeps its own span
    ReportedPlaneSpans spans;
    ASSERT_TRUE(spans.Scan(f.outputs, f.buffers));
    const auto line0 = spans.Of(0, 0, 1);
    ASSERT_EQ(line0.size(), static_cast<size_t>(kLines));
    for (int32_t x : set) EXPECT_TRUE(x >= line0[0].from && x < line0[0].to) << x;
    EXPECT_GE(line0[0].from, 0);
    EXPECT_LE(line0[0].to, kLineBytes);
    if (set.empty()) {
      EXPECT_EQ(line0[0].to, line0[0].from);
    }
    EXPECT_EQ(line0[1].to, line0[1].from) << "a blank line has no span";
    const auto other = spans.Of(0, 0, 0);
    ASSERT_EQ(other.size(), static_cast<size_t>(kLines));
    EXPECT_TRUE(kLineBytes + 100 >= other[1].from && kLineBytes + 100 < other[1].to);
    EXPECT_TRUE(spans.Of(0, 0, kInks).empty());
    EXPECT_TRUE(spans.Of(0, 1, 0).empty());
    EXPECT_TRUE(spans.Of(1, 0, 0).empty());
    spans.Clear(f.outputs);
    for (int64_t i = 0; i < f.buffers[0].size; ++i) ASSERT_EQ(f.buffers[0].data[static_cast<size_t>(i)], 0) << i;
  }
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
