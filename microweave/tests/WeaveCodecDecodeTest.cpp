#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "WeaveCodec.h"
#include "WeaveCodes.h"
#include "WeaveTestSupport.h"
#include "testkit/WeaveResourceBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Decode(weave::EngineRecord* engine, uint8_t method, const Bytes& in, Bytes& out, uint32_t& written) {
  weave::DecodeRequest request{method, 0, static_cast<uint32_t>(in.size()), in.data(), static_cast<uint32_t>(out.size()), out.data()};
  return weave::WeaveCodecEntry(weave::kCodecDecode, engine, &request, &written);
}

TEST(WeaveCodecDecode, DecodesEncoderStreamsAcrossTableRebuilds) {
  weavetest::ResourceHarness harness;
  std::mt19937 random(5);
  // Long enough for several code-table rebuilds; reused work area between decodes.
  for (size_t size : {size_t{1}, size_t{1000}, size_t{40000}}) {
    Bytes data(size);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i % 7 == 0 ? random() : i / 13);
    Bytes stream = testkit::CompressWeaveBlock(data);
    Bytes out(size);
    uint32_t written = 0;
    ASSERT_EQ(Decode(harness.Engine(), weave::kDecodeBlockCodec, stream, out, written), 0u) << size;
    EXPECT_EQ(written, size);
    EXPECT_EQ(out, data);
  }
}

TEST(WeaveCodecDecode, ReportsTheDocumentedFailures) {
  weavetest::ResourceHarness harness;
  Bytes stream = testkit::CompressWeaveBlock(Bytes(100, 0x41));
  Bytes none;
  uint32_t written = 99;
  Bytes out(100);
  EXPECT_EQ(Decode(harness.Engine(), weave::kDecodeBlockCodec, Bytes{}, out, written), 0u) << "empty input";
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(Decode(harness.Engine(), weave::kDecodeBlockCodec, stream, none, written), weave::codeccode::kNoOutputSize);
  EXPECT_EQ(Decode(harness.Engine(), 1, stream, out, written), weave::codeccode::kDecodeMethod);
  // A stream cut short reads zeros past its end and still fills the output.
  Bytes cut(stream.begin(), stream.begin() + 2);
  EXPECT_EQ(Decode(harness.Engine(), weave::kDecodeBlockCodec, cut, out, written), 0u);
  EXPECT_EQ(written, out.size());
  Bytes copy = {1, 2, 3};
  EXPECT_EQ(Decode(harness.Engine(), weave::kDecodeCopy, copy, out, written), 0u);
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(weave::WeaveCodecEntry(weave::kCodecDecode, harness.Engine(), nullptr, &written), weave::codeccode::kDecodeNoRequest);
}

// A code-table build that meets a bad tree index tells a node (0xA0905) from a child (0xA0906).
TEST(WeaveCodecDecode, TreeFailuresTellANodeFromAChild) {
  using blockcodec::StreamStatus;
  EXPECT_EQ(weave::CodecStatusCode(StreamStatus::kBadTree), 0xA0905u);
  EXPECT_EQ(weave::CodecStatusCode(StreamStatus::kBadChild), 0xA0906u);
  EXPECT_EQ(weave::CodecStatusCode(StreamStatus::kEndSymbol), 0xA0902u);
  EXPECT_EQ(weave::CodecStatusCode(StreamStatus::kOk), 0u);
}

} // namespace
