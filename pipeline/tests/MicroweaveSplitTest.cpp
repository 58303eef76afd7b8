// The microweave stage on pages with pass images (value 1645 above 1): each head's weave gets its
// pass of every 16 x ky block, lines short of a block wait for the last band, and a depth without
// a converter fails the page start.
#include "OutputStageFixture.h"

#include <cstring>

#include "PassSplitter.h"
#include "testkit/FakeControl.h"

namespace pipeline::test {
namespace {

struct Woven {
  int64_t startLine, lines, size, pageEnd;
};

class MicroweaveSplitTest : public OutputStageFixture {
protected:
  void SetUp() override {
    BuildOutputStore([&](testkit::PagePmiValues& v) {
      v.halftoneResX = 300; // 1 x 2 cells at 2 bits: two pass images
      v.halftoneResY = 600;
      pmi_.Declare(PmiDeclaration::Int32(paramid::kPageSetupValue2341, "SIZE_X_DOTS", 41));
    });
    Page();
  }
  // Per ink, lines of lineBytes bytes; line bytes 12 carry the 41 pixels of 100 at 720 -> 300 dpi.
  static constexpr int32_t kLineBytes = 12;
};

TEST_F(MicroweaveSplitTest, EachHeadWeavesItsPassOfEveryBlock) {
  SetInt(paramid::kLayerCount, 2);
  SetInt(paramid::kHtThreadNum, 2);
  auto s = MakeStage();
  ASSERT_EQ(Init(*s), TROV_OK);
  ASSERT_EQ(s->StartJob(), TROV_OK);
  ASSERT_EQ(StartPage(*s), TROV_OK) << log_.LastError();
  EXPECT_EQ(s->InstanceCount(), 2);
  BandResultFixture band;
  band.Build(1, 0, 20, kLineBytes);
  std::vector<uint8_t> page(band.planes[0]);
  ASSERT_EQ(s->OutputBand(band.result, 4, printInks_.data(), 0), TROV_OK);
  EXPECT_TRUE(s->HasPendingLines()); // 20 of a 32-line block
  EXPECT_TRUE(weave_.CallsOf("MWIF_DoMicroWeave").empty());
  BandResultFixture second;
  second.Build(1, 20, 25, kLineBytes);
  ASSERT_EQ(s->OutputBand(second.result, 4, printInks_.data(), 1), TROV_OK);
  EXPECT_FALSE(s->HasPendingLines());

  // The same lines through a splitter of the test's own give the digests of each head's data.
  const int32_t lines = 45;
  std::vector<uint8_t> all(static_cast<size_t>(4 * lines * kLineBytes));
  for (int32_t ink = 0; ink < 4; ++ink) {
    std::memcpy(all.data() + ink * lines * kLineBytes, band.planes[0].data() + ink * 20 * kLineBytes, 20 * kLineBytes);
    std::memcpy(all.data() + ink * lines * kLineBytes + 20 * kLineBytes, second.planes[0].data() + ink * 25 * kLineBytes,
                25 * kLineBytes);
  }
  PassSplitter splitter;
  splitter.Reset();
  splitter.SetBitDepth(2)->BuildTables();
  std::vector<std::vector<uint32_t>> digests(2);
  std::vector<Woven> expected;
  PassBand in{2, 4, 300, 600, 2, all.data(), {0, 0, 41, lines}, kLineBytes, lines * kLineBytes, 1, true};
  for (int32_t used = 0; used < lines;) {
    in.rect.y0 = used;
    in.data = all.data() + used * kLineBytes;
    PassOutput out;
    ASSERT_EQ(splitter.Process(in, &out), 0u);
    ASSERT_TRUE(out.Ready());
    const int32_t rows = out.rect.y1 - out.rect.y0;
    for (int h = 0; h < 2; ++h)
      digests[size_t(h)].push_back(testkit::FakeDigest(out.passes[size_t(h)], size_t(rows) * 4 * out.outLineBytes));
    expected.push_back({out.rect.y0, rows, 4 * out.outLineBytes, 0});
    used += out.linesUsed;
  }
  ASSERT_EQ(expected.size(), 2u); // rows 0-15, then the 13 flushed lines as rows 16-22
  EXPECT_EQ(expected[1].startLine, 16);
  EXPECT_EQ(expected[1].lines, 7);

  const auto weaves = weave_.CallsOf("MWIF_DoMicroWeave");
  ASSERT_EQ(weaves.size(), 4u);
  for (size_t k = 0; k < weaves.size(); ++k) {
    const Woven& w = expected[k / 2];
    EXPECT_EQ(weaves[k].args[0], w.startLine) << k;
    EXPECT_EQ(weaves[k].args[1], w.lines) << k;
    EXPECT_EQ(weaves[k].args[2], w.size) << k;
  }
  // The flushed rows stay below a weave block: they leave with the page end.
  ASSERT_EQ(s->EndPage(1, 0), TROV_OK);
  std::vector<std::vector<uint32_t>> seen(2);
  const auto& blocks = spool_.Blocks();
  for (const auto& block : blocks)
    for (size_t i = 0; i + testkit::kFakeWeaveBlockSize <= block.bytes.size(); ++i)
      if (std::memcmp(&block.bytes[i], testkit::kFakeWeaveTag, 4) == 0) {
        const int instance = block.bytes[i + 4];
        uint32_t d = 0;
        for (int b = 0; b < 4; ++b) d |= uint32_t(block.bytes[i + 13 + size_t(b)]) << (8 * b);
        if (instance >= 1 && instance <= 2 && d != 0) seen[size_t(instance - 1)].push_back(d);
        i += testkit::kFakeWeaveBlockSize - 1;
      }
  EXPECT_EQ(seen, digests);
  ASSERT_EQ(s->EndJob(), TROV_OK);
}

TEST_F(MicroweaveSplitTest, ADepthWithoutAConverterFailsThePageStart) {
  SetInt(paramid::kLayerCount, 2);
  SetInt(paramid::IDS32_H_PRT_BIT_P_COLOR, 4);
  auto s = MakeStage();
  ASSERT_EQ(Init(*s), TROV_OK);
  ASSERT_EQ(s->StartJob(), TROV_OK);
  EXPECT_EQ(StartPage(*s), TROV_ERR_MEMORY);
}

TEST_F(MicroweaveSplitTest, AResolutionWithoutPassesFailsTheBand) {
  SetInt(paramid::kLayerCount, 2);
  SetInt(paramid::kHalftoneResX, 700);
  auto s = MakeStage();
  ASSERT_EQ(Init(*s), TROV_OK);
  ASSERT_EQ(s->StartJob(), TROV_OK);
  ASSERT_EQ(StartPage(*s), TROV_OK);
  BandResultFixture band;
  band.Build(1, 0, 40, kLineBytes);
  EXPECT_EQ(s->OutputBand(band.result, 4, printInks_.data(), 0), TROV_ERR_PARAM);
}

} // namespace
} // namespace pipeline::test
