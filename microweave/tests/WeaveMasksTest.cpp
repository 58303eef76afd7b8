// The weave masks from hand-assembled mask data: each pattern type's rows, phases and bounds,
// pattern references with negative rows, the composite and the work buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "PassRaster.h"
#include "WeaveCodes.h"
#include "WeaveMasks.h"
#include "WeaveTestSupport.h"
#include "testkit/WeaveItemWriter.h"
#include "testkit/WeaveResourceBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace mc = weave::maskcode;

struct MaskData {
  int32_t key1, key2;
  Bytes payload; // item 18's fields after its kind
};

MaskData SeedData(int32_t key, const std::vector<uint32_t>& seeds, const std::vector<int16_t>& offsets) {
  testkit::ByteBuilder b;
  b.U16(101).I32(static_cast<int32_t>(seeds.size()));
  for (uint32_t v : seeds) b.U32(v);
  b.I16(static_cast<int16_t>(offsets.size()));
  for (int16_t o : offsets) b.U16(static_cast<uint16_t>(o));
  return {key, 0, b.Take()};
}

MaskData MatrixData(int32_t key, int16_t perRow, const Bytes& thresholds) {
  testkit::ByteBuilder b;
  b.U16(201).I16(perRow).I32(static_cast<int32_t>(thresholds.size() / size_t(perRow)));
  b.Bytes(thresholds.data(), thresholds.size());
  return {key, 0, b.Take()};
}

MaskData StoredData(int32_t key, int16_t rowBytes, const Bytes& plane, int32_t flags = 0, const Bytes& duty = {},
                    const Bytes& extra = {}) {
  testkit::ByteBuilder b;
  b.U16(301).I16(rowBytes).I32(static_cast<int32_t>(plane.size() / size_t(rowBytes)));
  b.Bytes(plane.data(), plane.size()).I32(flags);
  b.Bytes(duty.data(), duty.size()).Bytes(extra.data(), extra.size());
  return {key, 0, b.Take()};
}

testkit::MaskPatternFields Pattern(uint16_t type, int16_t width, int32_t height, int32_t key, Bytes rows, uint8_t doubled = 0) {
  testkit::MaskPatternFields p;
  p.type = type;
  p.width = width;
  p.height = height;
  p.key1 = key;
  p.doubled = doubled;
  p.modeBytes = std::move(rows);
  return p;
}

class Masks : public ::testing::Test {
protected:
  uint32_t Start(const std::vector<testkit::MaskGroupFields>& groups, const std::vector<MaskData>& data, int8_t bits = 1,
                 uint8_t limit = 0) {
    testkit::WeaveItemWriter w(5);
    testkit::PrintModeFields mode;
    mode.bitLength = bits;
    w.PrintMode(mode);
    if (!groups.empty()) w.MaskPatterns(groups);
    if (limit == 1) w.MaskTile(1, 1, 16, 8);
    testkit::WeaveResourceBuilder builder(5);
    builder.Items(w.Take());
    for (const MaskData& d : data) {
      testkit::ByteBuilder item;
      item.I32(18).Bytes(d.payload.data(), d.payload.size());
      builder.Block(testkit::WeaveBlock(-1, d.key1, d.key2, 0, item.Take()));
    }
    EXPECT_EQ(harness_.Load(builder.Build()), 0u);
    harness_.Engine()->common->maskLimitFlag = limit;
    if (uint32_t code = Call(weave::kSlotStartJob, nullptr, nullptr)) return code;
    return Call(weave::kMasksBuildPatterns, nullptr, nullptr);
  }
  ~Masks() override { Call(weave::kSlotEndJob, nullptr, nullptr); }

  uint32_t Call(uint32_t call, void* in, void* out) { return weave::WeaveMasksEntry(call, harness_.Engine(), in, out); }
  const weave::MaskBufferList* List(uint8_t source, uint8_t group) {
    const weave::MaskBufferList* list = nullptr;
    weave::MaskListSelector selector{source, group};
    weave::MaskQueryRequest q{weave::kMaskQueryBuffers, &selector};
    EXPECT_EQ(Call(weave::kMasksQuery, &q, &list), 0u);
    return list;
  }
  Bytes Row(uint8_t group, uint16_t index, int32_t row) {
    const weave::MaskBuffer& b = List(0, group)->buffers[index];
    return Bytes(b.data + int64_t{row} * b.width, b.data + int64_t{row + 1} * b.width);
  }
  weave::MaskDotInfo DotInfo(weave::PatternRef ref, uint32_t expect = 0) {
    weave::MaskDotInfo info{};
    weave::MaskQueryRequest q{weave::kMaskQueryDotInfo, &ref};
    EXPECT_EQ(Call(weave::kMasksQuery, &q, &info), expect);
    return info;
  }

private:
  weavetest::ResourceHarness harness_;
};

TEST_F(Masks, WithoutPatternsEveryQueryIsEmpty) {
  ASSERT_EQ(Start({}, {}), 0u);
  EXPECT_EQ(List(0, 0)->count, 0);
  int16_t widest = -1, count = -1;
  int32_t rows = -1;
  weave::MaskQueryRequest q1{weave::kMaskQueryWidest, nullptr}, q2{weave::kMaskQueryMostRows, nullptr},
      q4{weave::kMaskQueryGroup0Count, nullptr};
  EXPECT_EQ(Call(weave::kMasksQuery, &q1, &widest), 0u);
  EXPECT_EQ(Call(weave::kMasksQuery, &q2, &rows), 0u);
  EXPECT_EQ(Call(weave::kMasksQuery, &q4, &count), 0u);
  EXPECT_EQ(widest, 0);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(count, 0);
}

TEST_F(Masks, StoredRowsDoubleEveryBitAtTwoBitsPerDot) {
  ASSERT_EQ(Start({{0, {Pattern(301, 4, 1, 5, {})}}}, {StoredData(5, 1, {0xA5})}, 2), 0u);
  EXPECT_EQ(Row(0, 0, 0), (Bytes{0xCC, 0x33, 0xCC, 0x33})) << "a one-byte row read cyclically";
}

TEST_F(Masks, StoredRowsRepeatAndDoubledPatternsComplement) {
  ASSERT_EQ(Start({{0, {Pattern(301, 3, 2, 5, {}, 1)}}}, {StoredData(5, 2, {0x12, 0x34, 0x56, 0x78}, 3, {9, 0}, {4, 0})}), 0u);
  EXPECT_EQ(Row(0, 0, 0), (Bytes{0x12, 0x34, 0x12}));
  EXPECT_EQ(Row(0, 0, 3), (Bytes{0xA9, 0x87, 0xA9}));
  EXPECT_EQ(DotInfo({0, 0, 0, 0, 0, 0}).duty, 10);
  EXPECT_EQ(DotInfo({0, 0, 0, 0, 2, 0}).duty, 246) << "second half: 256 minus the first";
  EXPECT_EQ(DotInfo({0, 0, 0, 0, 1, 0}).duty, 0);
  EXPECT_EQ(DotInfo({0, 0, 0, 0, 2, 0}).extra, 3) << "extra bytes repeat in the second half";
}

TEST_F(Masks, SeedRowsRotateByTheOffsetsAndTypeTwoHundredTwoByTwice) {
  const std::vector<uint32_t> seeds = {0x01234567, 0x89ABCDEF};
  const Bytes row = {0, 0, 0}; // seed 0, phase key 0, not inverted
  ASSERT_EQ(Start({{0, {Pattern(101, 64, 1, 1, row), Pattern(102, 64, 1, 2, row)}}},
                  {SeedData(1, seeds, {4, 8}), SeedData(2, seeds, {2, 4})}),
            0u);
  const Bytes first = Row(0, 0, 0);
  // Chunk 0 rotates the seed right by 4 bits, chunk 1 by 8 more.
  EXPECT_EQ(Bytes(first.begin(), first.begin() + 16),
            (Bytes{0xF0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xDE, 0xF0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}));
  EXPECT_EQ(Row(0, 1, 0), first);
}

TEST_F(Masks, SeedPhaseContinuesNineStepsPerRowAndRestartsOnANewKey) {
  std::vector<int16_t> offsets;
  for (int16_t i = 0; i < 32; ++i) offsets.push_back(static_cast<int16_t>(i == 9 ? 8 : 0));
  const std::vector<uint32_t> seeds = {0x01234567, 0x89ABCDEF};
  // Row 1 continues the phase of row 0 (key 0): its first chunk uses offset 9. Row 2 has key 4:
  // the phase restarts at 0 and every chunk rotates by the key.
  ASSERT_EQ(Start({{0, {Pattern(101, 8, 3, 1, {0, 0, 0, 0, 0, 0, 0, 4, 1})}}}, {SeedData(1, seeds, offsets)}), 0u);
  EXPECT_EQ(Row(0, 0, 0), (Bytes{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}));
  EXPECT_EQ(Row(0, 0, 1), (Bytes{0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD}));
  EXPECT_EQ(Row(0, 0, 2), (Bytes{0x0F, 0xED, 0xCB, 0xA9, 0x87, 0x65, 0x43, 0x21})) << "rotated by 4, inverted";
}

TEST_F(Masks, SeedRowsGivenAsRunsInterpolateTheirSeeds) {
  testkit::ByteBuilder runs;
  runs.U32(1).I32(4).U8(0).U8(0).U8(3).U8(0); // 4 rows, phase key 0, seeds 0 to 3, not inverted
  testkit::MaskPatternFields p = Pattern(101, 8, 4, 1, runs.Take());
  p.dotMode = 1;
  std::vector<uint32_t> seeds;
  for (uint32_t g = 0; g < 4; ++g) seeds.insert(seeds.end(), {0x11111111u * g, 0x22222222u * g});
  ASSERT_EQ(Start({{0, {p}}}, {SeedData(1, seeds, {0})}), 0u);
  for (int32_t a = 0; a < 4; ++a) {
    const uint8_t g = static_cast<uint8_t>(std::min(a + 1, 3)); // (k + 1) x 4 / 4 from 0, up to 3
    EXPECT_EQ(Row(0, 0, a)[0], 0x11 * g) << "row " << a;
    EXPECT_EQ(Row(0, 0, a)[4], 0x22 * g) << "row " << a;
  }
}

TEST_F(Masks, ThresholdRowsMirrorTheirSecondHalf) {
  Bytes matrix(64, 0);
  for (int k = 0; k < 8; ++k) {
    matrix[1 * 8 + k] = static_cast<uint8_t>(230 + k);
    matrix[2 * 8 + k] = static_cast<uint8_t>(20 + k);
    matrix[3 * 8 + k] = static_cast<uint8_t>(40 + k);
  }
  Bytes bounds;
  for (int a = 0; a < 8; ++a) bounds.insert(bounds.end(), {20, 45});
  testkit::MaskPatternFields p = Pattern(201, 1, 8, 3, bounds);
  ASSERT_EQ(Start({{0, {p}}}, {MatrixData(3, 8, matrix)}), 0u);
  const Bytes expected = {0x00, 0x00, 0xFF, 0xF8, 0x00, 0x00, 0x00, 0xFC};
  for (int32_t a = 0; a < 8; ++a) EXPECT_EQ(Row(0, 0, a), Bytes{expected[size_t(a)]}) << "row " << a;
}

TEST_F(Masks, NegativeRowsCountBackFromTheEnd) {
  Bytes plane;
  for (uint8_t i = 0; i < 8; ++i) plane.push_back(i);
  ASSERT_EQ(Start({{0, {Pattern(301, 1, 8, 5, {})}}}, {StoredData(5, 1, plane)}), 0u);
  EXPECT_EQ(DotInfo({0, 0, 0, 0, -1, 0}).row, 7);
  EXPECT_EQ(DotInfo({0, 0, 0, 0, -8, 0}).row, 0) << "not one past the end";
  EXPECT_EQ(DotInfo({0, 0, 0, 0, -3, 0}).row, 5);
  EXPECT_EQ(DotInfo({0, 0, 0, 0, 0, 0}).duty, 127) << "no duty values";
}

TEST_F(Masks, CompositeHoldsKindOnePatternsTheFixedPairAndVariants) {
  ASSERT_EQ(Start({{0, {Pattern(301, 2, 1, 5, {})}},
                   {1, {Pattern(301, 2, 2, 6, {}), Pattern(301, 4, 1, 7, {})}},
                   {2, {Pattern(301, 1, 1, 8, {})}}},
                  {StoredData(5, 1, {0x01}), StoredData(6, 1, {0xF0, 0x0F}), StoredData(7, 4, {1, 2, 3, 4}),
                   StoredData(8, 1, {0x3C})}),
            0u);
  const weave::MaskBufferList* g0 = List(0, 0);
  ASSERT_EQ(g0->count, 2);
  const weave::MaskBuffer& composite = g0->buffers[1];
  EXPECT_EQ(composite.width, 64) << "raised to the fixed pair's width";
  // Blocks: pattern 6 (2 rows), pattern 7 (1 row), fixed pair (1 + 1), each three times.
  EXPECT_EQ(composite.rows, 2 * 3 * (2 + 1 + 1 + 1));
  const weave::MaskDotInfo second = DotInfo({0, 1, 1, 0, 1, 0});
  EXPECT_EQ(second.buffer, 1);
  EXPECT_EQ(second.row, 3) << "second variant of pattern 6's row 1";
  EXPECT_EQ(composite.data[3 * 64], 0x0F & 0x3C);
  EXPECT_EQ(composite.data[(4 + 1) * 64], 0x0F & 0xC3) << "third variant: and with the complement";
  EXPECT_EQ(composite.data[6 * 64 + 5], 2) << "pattern 7 repeated across the width";
  const weave::MaskDotInfo ones = DotInfo({0, 3, 0, 1, 0, 0});
  EXPECT_EQ(composite.data[int64_t{ones.row} * 64 + 10], 0xFF);
  EXPECT_EQ(composite.data[int64_t{ones.row + composite.rows / 2} * 64 + 10], 0xFF) << "second half repeats the first";
}

TEST_F(Masks, ResourceFaultsAreRefused) {
  EXPECT_EQ(Start({{0, {Pattern(301, 1, 1, 5, {})}}, {2, {Pattern(301, 1, 1, 5, {})}}}, {StoredData(5, 1, {1})}),
            mc::kNoComposite);
}

TEST_F(Masks, SeedsBeyondTheValueListAreRefused) {
  EXPECT_EQ(Start({{0, {Pattern(101, 8, 1, 1, {1, 0, 0})}}}, {SeedData(1, {1, 2}, {0})}), mc::kSeedIndex);
}

TEST_F(Masks, KindOneWidthsMustDivideTheWidest) {
  EXPECT_EQ(Start({{0, {Pattern(301, 1, 1, 5, {})}}, {1, {Pattern(301, 4, 1, 5, {}), Pattern(301, 3, 1, 5, {})}}},
                  {StoredData(5, 1, {1})}),
            mc::kWidthDivides);
}

TEST_F(Masks, WorkRowsCopyAndCombineShiftedRows) {
  ASSERT_EQ(Start({{0, {Pattern(301, 4, 1, 5, {}), Pattern(301, 2, 1, 6, {})}}},
                  {StoredData(5, 4, {1, 2, 3, 4}), StoredData(6, 2, {0x0F, 0xF0})}, 1, 1),
            0u);
  int32_t rows = 2;
  ASSERT_EQ(Call(weave::kMasksSetWorkRows, &rows, nullptr), 0u);
  rows = 9;
  EXPECT_EQ(Call(weave::kMasksSetWorkRows, &rows, nullptr), mc::kRowsRange);
  weave::WorkRowFill copy{0, 0, weave::kMaskCopy, {0, 0, 0, 0, 0, -1}, {}};
  ASSERT_EQ(Call(weave::kMasksFillWorkRow, &copy, nullptr), 0u);
  weave::WorkRowFill both{0, 1, weave::kMaskAnd, {0, 0, 0, 0, 0, 1}, {0, 0, 0, 1, 0, 0}};
  ASSERT_EQ(Call(weave::kMasksFillWorkRow, &both, nullptr), 0u);
  const weave::MaskBuffer& work = List(1, 0)->buffers[0];
  ASSERT_EQ(work.width, 16);
  EXPECT_EQ(Bytes(work.data, work.data + 5), (Bytes{4, 1, 2, 3, 4})) << "shift -1 starts at the last byte";
  EXPECT_EQ(Bytes(work.data + 16, work.data + 20), (Bytes{2 & 0x0F, 3 & 0xF0, 4 & 0x0F, 1 & 0xF0}));
  weave::WorkRowFill bad{0, 0, 9, {}, {}};
  EXPECT_EQ(Call(weave::kMasksFillWorkRow, &bad, nullptr), mc::kRowOperation);
  weave::WorkRowFill far{0, 2, weave::kMaskAllSet, {}, {}};
  EXPECT_EQ(Call(weave::kMasksFillWorkRow, &far, nullptr), mc::kRowRow);
}

} // namespace
