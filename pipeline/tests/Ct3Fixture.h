#pragma once
// The spool-type-5 output stage (and its controller) over a recording spool function, with a
// command resource whose groups each send {0xC0, group}: what is not a group command in the
// stream is the packet stream, which the testkit decoder reads back.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Ct3OutputStage.h"
#include "OutputStageFixture.h"
#include "testkit/PacketStreamDecoder.h"

namespace pipeline::test {

namespace ct3 {
inline constexpr int32_t kImageMerge = 836;
inline constexpr int32_t kPrintableWidth = 817;
inline constexpr int32_t kPrintableHeight = 818;
inline constexpr int32_t kUnidirectional = 2324;
inline constexpr int32_t kTemplateImage = 2349;
inline constexpr int32_t kTemplatePage = 2350;
inline constexpr int32_t kPageImageCommand = 2351;
inline constexpr int32_t kPageCommand = 2352;
} // namespace ct3

class Ct3Fixture : public OutputStageFixture {
protected:
  void BuildCt3Store(const std::function<void(testkit::PagePmiValues&)>& tweak = {}) {
    BuildOutputStore([&](testkit::PagePmiValues& v) {
      pmi_.Declare(PmiDeclaration::Int32(ct3::kImageMerge, "MERGE", 0))
          .Declare(PmiDeclaration::Int32(paramid::kPaperWidth, "PAPER_X", 7200))
          .Declare(PmiDeclaration::Int32(paramid::kPaperHeight, "PAPER_Y", 10000))
          .Declare(PmiDeclaration::Int32(ct3::kPrintableWidth, "PRINT_X", 0))
          .Declare(PmiDeclaration::Int32(ct3::kPrintableHeight, "PRINT_Y", 0))
          .Declare(PmiDeclaration::Int32(paramid::kBidirectional, "BIDIR", 1))
          .Declare(PmiDeclaration::Int32(ct3::kUnidirectional, "UNIDIR", 0))
          .Declare(PmiDeclaration::Int32(526, "IMG_RES_X", 0))
          .Declare(PmiDeclaration::Int32(527, "IMG_RES_Y", 0))
          .Declare(PmiDeclaration::Int32(outid::kAreaUnitsX, "UNITS_X", 0))
          .Declare(PmiDeclaration::Int32(outid::kAreaUnitsY, "UNITS_Y", 0))
          .Declare(ByteList(ct3::kTemplateImage, "TPL_IMAGE"))
          .Declare(ByteList(ct3::kTemplatePage, "TPL_PAGE"))
          .Declare(ByteList(ct3::kPageImageCommand, "CMD_IMAGE"))
          .Declare(ByteList(ct3::kPageCommand, "CMD_PAGE"));
      if (tweak) tweak(v);
    });
  }
  std::unique_ptr<Ct3OutputStage> MakeCt3() {
    auto s = std::make_unique<Ct3OutputStage>();
    s->SetParamStore(&store_);
    s->SetLogger(&log_);
    s->SetPageRecords(&set_);
    return s;
  }
  TrovResult InitCt3(OutputStage& s) {
    set_.SetSpoolType(5);
    return s.Initialize(5, reinterpret_cast<void (*)()>(&testkit::RecordingSpool::Plain), &spool_);
  }
  void SetBytes(int32_t id, const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(store_.SetValue(id, bytes.data(), static_cast<int32_t>(bytes.size()), false), TROV_OK) << id;
  }
  std::vector<int32_t> Ints(int32_t id) {
    std::vector<int32_t> values;
    ReadStageInts(&store_, id, values);
    return values;
  }
  // The stream without the group commands.
  std::vector<uint8_t> PacketBytes() const {
    std::vector<uint8_t> bytes;
    for (const auto& item : Sent())
      if (item.group < 0) bytes.insert(bytes.end(), item.bytes.begin(), item.bytes.end());
    return bytes;
  }
  testkit::DecodedStream Decoded() const { return testkit::DecodePacketStream(PacketBytes()); }
  // The decoded pixels of all chunks, each pixel cut to its first `channels` bytes, lines in order.
  static std::vector<uint8_t> Pixels(const testkit::DecodedStream& s, int32_t channels) {
    std::vector<uint8_t> out;
    for (const auto& c : s.chunks)
      for (size_t p = 0; p + static_cast<size_t>(c.channels) <= c.pixels.size(); p += static_cast<size_t>(c.channels))
        out.insert(out.end(), c.pixels.begin() + static_cast<std::ptrdiff_t>(p),
                   c.pixels.begin() + static_cast<std::ptrdiff_t>(p) + channels);
    return out;
  }
};

} // namespace pipeline::test
