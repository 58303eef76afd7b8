#include <gtest/gtest.h>

#include <vector>

#include "WeaveCodes.h"
#include "WeaveItems.h"
#include "WeaveTestSupport.h"
#include "testkit/SampleWeaveResource.h"
#include "testkit/WeaveItemWriter.h"
#include "testkit/WeaveResourceBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testkit::WeaveBlock;
using testkit::WeaveItemWriter;
using testkit::WeaveResourceBuilder;
namespace rc = weave::rescode;

// A format-2.0 blob assembled by hand: one always-applying plain block holding the offsets
// {1, 2, 3, 4} and the stamp DE AD BE EF.
const Bytes kHandFixture = {
    0x02, 0x00, 0x00, 0x00, 0x00, 0x3B, 0x00, 0x00, 0x00, 0xAC, 0xCF, 0xA2, 0x00, 0x00, 0x00, 0x00,
    0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x1C, 0x00, 0x00, 0x00, 0x1C, 0x00, 0x00, 0x00,
    0x06, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
    0x04, 0x00, 0x00, 0x00,
    0x14, 0x00, 0x00, 0x00, 0xDE, 0xAD, 0xBE, 0xEF,
};

Bytes OffsetsItem(uint16_t minor = 5) {
  WeaveItemWriter w(minor);
  w.Offsets(1, 2, 3, 4);
  return w.Take();
}

TEST(WeaveResourceContainer, HandFixtureLoadsAndTheBuilderWritesTheSameBytes) {
  weavetest::ResourceHarness harness;
  ASSERT_EQ(harness.Load(kHandFixture), 0u);
  const auto* offsets = harness.Get<weave::OffsetRecord>(weave::kItemOffsets);
  ASSERT_NE(offsets, nullptr);
  EXPECT_EQ(offsets->offset_1, 1);
  EXPECT_EQ(offsets->offset_4, 4);
  const auto* stamp = harness.Get<weave::ResourceStamp>(weave::kItemStamp);
  ASSERT_NE(stamp, nullptr);
  EXPECT_EQ(stamp->bytes[0], 0xDE);
  EXPECT_EQ(stamp->bytes[3], 0xEF);

  WeaveItemWriter w(0);
  w.Offsets(1, 2, 3, 4).Stamp({0xDE, 0xAD, 0xBE, 0xEF});
  EXPECT_EQ(WeaveResourceBuilder(0).Items(w.Take()).Build(), kHandFixture);
}

struct BadBlob {
  const char* name;
  Bytes blob;
  uint32_t code;
};

Bytes Patched(Bytes blob, size_t at, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) blob.at(at++) = b;
  return blob;
}

TEST(WeaveResourceContainer, HeaderAndBlockErrorsGiveTheirCodes) {
  const Bytes good = WeaveResourceBuilder(5).Items(OffsetsItem()).Build();
  Bytes cutItem = OffsetsItem();
  cutItem.resize(10);
  WeaveItemWriter v20(0);
  v20.ValueInfo1027(0, 0, {});
  WeaveItemWriter v24(4);
  v24.CommandInkSelection(0, {});
  Bytes unknown = {43, 0, 0, 0};
  const std::vector<BadBlob> cases = {
      {"major 3", Patched(good, 0, {3}), rc::kMajor},
      {"minor 6", Patched(good, 2, {6}), rc::kMinor},
      {"declared size 6", Patched(good, 5, {6, 0, 0, 0}), rc::kDeclaredSize},
      {"signature", Patched(good, 11, {0xA3}), rc::kSignature},
      {"declared beyond the blob", Patched(good, 5, {0xFF, 0, 0, 0}), rc::kBlobTruncated},
      {"blob shorter than a header", Bytes(good.begin(), good.begin() + 12), rc::kBlobTruncated},
      {"codec 2", WeaveResourceBuilder().Block(WeaveBlock(-1, 0, 0, 0, OffsetsItem()).CodecField(2)).Build(), rc::kCodec},
      {"unpacked size 0", WeaveResourceBuilder().Block(WeaveBlock(-1, 0, 0, 0, OffsetsItem()).UnpackedSize(0)).Build(), rc::kUnpackedSize},
      {"compressed beyond what its bytes hold", WeaveResourceBuilder().Block(WeaveBlock(-1, 0, 0, 1, OffsetsItem()).UnpackedSize(0x7FFFFFFF)).Build(),
       rc::kUnpackedSize},
      {"plain sizes differ", WeaveResourceBuilder().Block(WeaveBlock(-1, 0, 0, 0, OffsetsItem()).UnpackedSize(19)).Build(), rc::kPlainSizes},
      {"item past its block", WeaveResourceBuilder().Items(cutItem).Build(), rc::kItemsPastBlock},
      {"block past the declared size", WeaveResourceBuilder().Items(OffsetsItem()).DeclaredSizeDelta(-1).Build(), rc::kBlocksPastSize},
      {"unknown kind", WeaveResourceBuilder().Items(unknown).Build(), rc::kUnknownKind},
      {"kind 31 in 2.0", WeaveResourceBuilder(0).Items(v20.Take()).Build(), rc::kKindVersion},
      {"kind 42 in 2.4", WeaveResourceBuilder(4).Items(v24.Take()).Build(), rc::kKindVersion},
  };
  for (const BadBlob& c : cases) {
    weavetest::ResourceHarness harness;
    EXPECT_EQ(harness.Load(c.blob), c.code) << c.name;
  }
}

TEST(WeaveResourceContainer, SkippedBlocksAreNotChecked) {
  // stored size 0: skipped whatever its codec and sizes say; a conditional block that does not
  // apply is skipped before its codec is looked at.
  Bytes blob = WeaveResourceBuilder()
                   .Block(WeaveBlock(-1, 0, 0, 0, {}).CodecField(9).UnpackedSize(0).StoredSize(0))
                   .Block(WeaveBlock(3, 0, 0, 0, OffsetsItem()).CodecField(9))
                   .Build();
  weavetest::ResourceHarness harness;
  EXPECT_EQ(harness.Load(blob), 0u);
  EXPECT_EQ(harness.Get<weave::OffsetRecord>(weave::kItemOffsets), nullptr);
}

TEST(WeaveResourceContainer, DeclaredSizeSevenLoadsNothingAndIdentifiersAreCompared) {
  const Bytes empty = WeaveResourceBuilder().Build();
  const uint8_t id[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  {
    weavetest::ResourceHarness harness;
    EXPECT_EQ(harness.Load(empty), 0u);
  }
  {
    weavetest::ResourceHarness harness;
    EXPECT_EQ(harness.Load(empty, id), rc::kNoId);
  }
  WeaveItemWriter w(5);
  w.ResourceId({1, 2, 3, 4, 5, 6, 7, 8});
  const Bytes withId = WeaveResourceBuilder().Items(w.Take()).Build();
  const uint8_t other[8] = {1, 2, 3, 4, 5, 6, 7, 9};
  weavetest::ResourceHarness same;
  EXPECT_EQ(same.Load(withId, id), 0u);
  weavetest::ResourceHarness differs;
  EXPECT_EQ(differs.Load(withId, other), rc::kIdDiffers);
}

// Item 19 lists, for unit 1 and paper source 2, the block (0, 5, 6) that holds the offsets; the
// block (0, 7, 7) with the line buffer is listed for no one.
Bytes SelectionBlob(bool selectionFirst, std::vector<testkit::SelectionFields> entries) {
  WeaveItemWriter selection(5);
  selection.BlockSelection(entries);
  WeaveItemWriter buffer(5);
  buffer.LineBuffer(8);
  WeaveResourceBuilder b;
  if (selectionFirst) b.Items(selection.Take());
  b.Block(WeaveBlock(0, 5, 6, 0, OffsetsItem()));
  b.Block(WeaveBlock(0, 7, 7, 0, buffer.Take()));
  if (!selectionFirst) b.Items(selection.Take());
  return b.Build();
}

TEST(WeaveResourceContainer, SelectionTableChoosesBlocksForUnitAndPaperSource) {
  const std::vector<testkit::SelectionFields> entries = {{1, 3, 0, 0, 0, {{0, 7, 8}}}, {1, 2, 0, 0, 0, {{0, 5, 6}, {0, 1, 1}}}};
  struct Case {
    const char* name;
    uint32_t unit, paper;
    bool selectionFirst;
    uint32_t code;
    bool offsets;
  };
  const Case cases[] = {
      {"listed pair", 1, 2, true, 0, true},
      {"unit missing", 4, 2, true, rc::kNoUnit, false},
      {"paper source missing", 1, 9, true, rc::kNoPaperSource, false},
      {"selection after the blocks", 1, 2, false, 0, false},
  };
  for (const Case& c : cases) {
    weavetest::ResourceHarness harness(c.unit, c.paper);
    EXPECT_EQ(harness.Load(SelectionBlob(c.selectionFirst, entries)), c.code) << c.name;
    if (c.code != 0) continue;
    EXPECT_EQ(harness.Get<weave::OffsetRecord>(weave::kItemOffsets) != nullptr, c.offsets) << c.name;
    EXPECT_EQ(harness.Get<weave::LineBufferRecord>(weave::kItemLineBuffer), nullptr) << c.name;
    EXPECT_EQ(harness.Get<weave::BlockSelectionTable>(weave::kItemBlockSelection), nullptr) << "freed after loading";
  }
  weavetest::ResourceHarness noEntries(1, 2);
  EXPECT_EQ(noEntries.Load(SelectionBlob(true, {})), 0u);
  EXPECT_EQ(noEntries.Get<weave::OffsetRecord>(weave::kItemOffsets), nullptr);
}

TEST(WeaveResourceContainer, CompressedBlocksLoadThroughTheCodec) {
  WeaveItemWriter w(5);
  w.Offsets(9, 8, 7, 6).LineBuffer(64);
  Bytes items = w.Take();
  weavetest::ResourceHarness harness;
  ASSERT_EQ(harness.Load(WeaveResourceBuilder().Block(WeaveBlock(-1, 0, 0, 1, items)).Build()), 0u);
  ASSERT_NE(harness.Get<weave::OffsetRecord>(weave::kItemOffsets), nullptr);
  EXPECT_EQ(harness.Get<weave::OffsetRecord>(weave::kItemOffsets)->offset_1, 9);
  EXPECT_EQ(harness.Get<weave::LineBufferRecord>(weave::kItemLineBuffer)->buffer_lines, 64);

  // A compressed block whose stream decodes to more than it declares is refused.
  WeaveBlock longer(-1, 0, 0, 1, items);
  longer.unpackedSize = static_cast<uint32_t>(items.size() - 1);
  weavetest::ResourceHarness refused;
  EXPECT_NE(refused.Load(WeaveResourceBuilder().Block(longer).Build()), 0u);
}

TEST(WeaveResourceContainer, SampleResourceLoadsWithItsCompressedBlock) {
  weavetest::ResourceHarness harness;
  ASSERT_EQ(harness.Load(testkit::SampleWeaveResource()), 0u);
  const auto* patterns = harness.Get<weave::WeavePatternTable>(weave::kItemWeavePatterns);
  ASSERT_NE(patterns, nullptr);
  EXPECT_EQ(patterns->patterns[0].pass_count, 1);
  EXPECT_EQ(patterns->patterns[0].pattern_key, 2);
  const auto* flags = harness.Get<weave::ChannelFlagList>(weave::kItemChannelFlags);
  ASSERT_NE(flags, nullptr);
  EXPECT_EQ(flags->enable, 1);
  EXPECT_EQ(harness.Get<weave::ChannelTable>(weave::kItemChannels)->count, 4);
}

TEST(WeaveResourceContainer, CallsCheckTheirArguments) {
  weavetest::ResourceHarness harness;
  const void* item = nullptr;
  weave::ItemKey outside{43, 0, 0};
  EXPECT_EQ(weave::WeaveResourceEntry(weave::kResourceGetItem, harness.Engine(), &outside, &item), rc::kGetKind);
  EXPECT_EQ(weave::WeaveResourceEntry(weave::kInternalCall | 3, harness.Engine(), nullptr, nullptr), rc::kCallIndex);
  EXPECT_EQ(weave::WeaveResourceEntry(7, harness.Engine(), nullptr, nullptr), rc::kCallIndex);
  EXPECT_EQ(weave::WeaveResourceEntry(weave::kResourceLoad, harness.Engine(), nullptr, nullptr), rc::kLoadNoRequest);
  EXPECT_EQ(weave::WeaveResourceEntry(weave::kResourceLoad, nullptr, nullptr, nullptr), rc::kNoRecord);
  EXPECT_EQ(weave::WeaveResourceEntry(2, harness.Engine(), nullptr, nullptr), 0u) << "empty slot";
}

} // namespace
