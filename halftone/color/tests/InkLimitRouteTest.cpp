// The ink-limit route through the context: record and replay passes on a real calibration,
// ReduceInkValues, the context's parameters and its refusals.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "LutFixtures.h"
#include "color/ColorConvertContext.h"
#include "color/PackedLutData.h"
#include "common/ToneLutBuilder.h"
#include "common/ToneTables.h"
#include "lut/LutTableView.h"

namespace {

using namespace color;
using lutfix::Bytes;

constexpr int kGrid = 17;
const std::vector<uint8_t> kColours = {1, 2, 3, 4, 6, 5};
const std::vector<int32_t> kInks = {1, 2, 3, 0, 224, 5};
constexpr int kDerived = 4, kUntouched = 5;

int NodeValue(size_t node, int k) {
  const int i2 = static_cast<int>(node % kGrid), i1 = static_cast<int>(node / kGrid % kGrid),
            i0 = static_cast<int>(node / (kGrid * kGrid));
  const int g[3] = {i0 * 255 / 16, i1 * 255 / 16, i2 * 255 / 16};
  switch (k) {
  case 0: case 1: case 2: return g[k];
  case 3: return (g[0] + g[1]) / 2;
  case 4: return 7;
  default: return static_cast<int>(node * 13 & 0xFF);
  }
}

Bytes Lut(bool wide) {
  testkit::ByteBuilder rstp;
  return lutfix::Container(
      {{wide ? "wlut" : "clut",
        lutfix::GridRecord(wide, 3, kGrid, static_cast<int>(kColours.size()),
                           [wide](size_t node, int k) { return NodeValue(node, k) * (wide ? 257 : 1); })},
       {"rstp", lutfix::Tagged("rstp", {1})}});
}

// The GridRecord codes are 1..m; the route needs the pairs' colour codes in the record.
Bytes WithColours(Bytes lut) {
  const size_t codes = 24 + 8 * 2 + 4 + 3 + 3; // first record: tag, n, m, attribute, three grids
  for (size_t k = 0; k < kColours.size(); ++k) lut[codes + k] = kColours[k];
  return lut;
}

struct Calibration {
  tone::ToneLutBuilder builder;
  std::vector<uint8_t> limitSet = std::vector<uint8_t>(tone::kLimitSetBytes, 0);
  std::vector<int32_t> permille = std::vector<int32_t>(6 * 65536, 0);
  std::vector<uint8_t> layerSet = std::vector<uint8_t>(tone::kLayerSetBytes, 0);

  explicit Calibration(int32_t percent = 200) {
    const std::vector<int32_t> magnitudes(kInks.size(), 1024), g(kInks.size(), 100), limited = {1, 2, 3, 0};
    EXPECT_EQ(builder.Setup(magnitudes.data(), g.data(), g.data(), static_cast<int32_t>(kInks.size()), kInks.data(),
                            static_cast<int32_t>(limited.size()), limited.data()),
              TROV_OK);
    EXPECT_EQ(builder.BuildLimit(percent, limitSet.data(), permille.data(), static_cast<int32_t>(permille.size())),
              TROV_OK);
    EXPECT_EQ(builder.AddLayer(1, 50, 0, kDerived, layerSet.data(), 1), TROV_OK);
  }
  tone::LayerTable& Derived() { return *builder.Layers()[0]; }
};

struct Conversion {
  halftone::ColorConvertContext ctx;
  explicit Conversion(const Bytes& lut) {
    EXPECT_EQ(CreateColorConverter(&ctx.converter, static_cast<int32_t>(lut.size()), lut.data(), &ctx), CNV_OK);
  }
  ~Conversion() { DestroyColorConverter(&ctx.converter); }
  TrovResult Run(Calibration* calibration, Bytes& out, bool pairs = true) {
    if (pairs &&
        SetInkCodePairs(&ctx, static_cast<int32_t>(kInks.size()), kInks.data(), kColours.data()) != TROV_OK)
      return TROV_ERR_INTERNAL;
    if (calibration != nullptr)
      if (const TrovResult r = SetConverterParam(&ctx, kParamCalibration, 4, &calibration->builder); r != TROV_OK)
        return r;
    uint32_t size = 0;
    if (const TrovResult r = GetConvertedData(&ctx, &size, nullptr); r != TROV_OK) return r;
    out.assign(size, 0);
    return GetConvertedData(&ctx, &size, out.data());
  }
};

std::vector<int32_t> TableOf(const Bytes& block) {
  ByteBlock plain;
  EXPECT_EQ(UnpackDataBlock(block.data(), static_cast<int32_t>(block.size()), &plain), 0);
  lut::LutTableView view;
  EXPECT_TRUE(view.Load(plain.length, plain.data.get()));
  const int32_t* v = view.TableValues();
  return v == nullptr ? std::vector<int32_t>{} : std::vector<int32_t>(v, v + view.TableCount());
}

// What the route must give for one node, from the calibration's own tables.
std::vector<int32_t> Expected(Calibration& cal, size_t node, bool& reduced) {
  const tone::InkLimitTable& limiter = *cal.builder.LimitTable();
  uint8_t px[tone::kMaxInks] = {};
  std::vector<int32_t> out;
  for (size_t k = 0; k < kColours.size(); ++k) out.push_back(px[k] = static_cast<uint8_t>(NodeValue(node, int(k))));
  const int64_t total = cal.builder.SumMap()->Total(px);
  reduced = limiter.limitPercent >= 0 && total > limiter.limit;
  int64_t index = limiter.limitPercent < 0 ? 0 : total;
  if (reduced) {
    const int32_t level = tone::PermilleAt(limiter.permille, limiter.permilleCount, total);
    for (int32_t ch : limiter.map->position) out[ch] = tone::LimitReducedLevel(limiter.limitSet, ch, level, px[ch]);
    index = limiter.limit;
  }
  out[kDerived] = tone::LayerByte(cal.Derived().table.data(), cal.Derived().Size(), index);
  return out;
}

void ExpectRoute(Calibration& cal, const std::vector<int32_t>& table, int* reducedNodes) {
  const size_t m = kColours.size();
  ASSERT_EQ(table.size(), size_t{kGrid * kGrid * kGrid} * m);
  *reducedNodes = 0;
  for (size_t node = 0; node < table.size() / m; ++node) {
    bool reduced = false;
    const std::vector<int32_t> expected = Expected(cal, node, reduced);
    *reducedNodes += reduced;
    for (size_t k = 0; k < m; ++k) ASSERT_EQ(table[node * m + k], expected[k]) << "node " << node << " channel " << k;
  }
}

TEST(InkLimitRouteTest, LimitsTotalsAndFillsDerivedInksThroughTheRealCalibration) {
  Calibration cal;
  Conversion cv(WithColours(Lut(false)));
  Bytes out;
  ASSERT_EQ(cv.Run(&cal, out), TROV_OK);
  EXPECT_EQ(out[7], 0xBA); // packed, planar
  int reduced = 0;
  ExpectRoute(cal, TableOf(out), &reduced);
  EXPECT_GT(reduced, 0);
  EXPECT_LT(reduced, kGrid * kGrid * kGrid);
  EXPECT_EQ(cv.ctx.sampleCount, kGrid * kGrid * kGrid);
  EXPECT_GT(cal.builder.LimitTable()->maxTotal, cal.builder.LimitTable()->limit);
}

TEST(InkLimitRouteTest, TheCallersKeepFlagDecidesTheFinalBlockOnly) {
  // The record pass builds unpacked whatever the flag; the flag it found is back for the replay.
  std::vector<int32_t> tables[2];
  for (uint8_t keep : {0, 1}) {
    SCOPED_TRACE(int(keep));
    Calibration cal;
    Conversion cv(WithColours(Lut(false)));
    ASSERT_EQ(CcSetItem(cv.ctx.converter, CNV_ITEM_KEEP_UNPACKED, 0, 1, &keep), CNV_OK);
    Bytes out;
    ASSERT_EQ(cv.Run(&cal, out), TROV_OK);
    EXPECT_EQ(out[0] == 'K' && out[1] == 'X', keep == 1);
    uint8_t after = 9;
    uint32_t one = 1;
    ASSERT_EQ(CcGetItem(cv.ctx.converter, CNV_ITEM_KEEP_UNPACKED, &one, &after), CNV_OK);
    EXPECT_EQ(after, keep);
    tables[keep] = TableOf(out);
  }
  EXPECT_EQ(tables[0], tables[1]);
  EXPECT_FALSE(tables[0].empty());
}

TEST(InkLimitRouteTest, LimitingOffKeepsValuesAndReadsDerivedInksAtZeroOrPastTheTable) {
  Calibration cal;
  cal.builder.LimitTable()->limitPercent = -1;
  Conversion off(WithColours(Lut(false)));
  Bytes out;
  ASSERT_EQ(off.Run(&cal, out), TROV_OK);
  int reduced = 0;
  ExpectRoute(cal, TableOf(out), &reduced);
  EXPECT_EQ(reduced, 0);

  Calibration shortTable;
  shortTable.Derived().table.resize(100);
  Conversion cv(WithColours(Lut(false)));
  ASSERT_EQ(cv.Run(&shortTable, out), TROV_OK);
  const std::vector<int32_t> table = TableOf(out);
  ExpectRoute(shortTable, table, &reduced);
  EXPECT_EQ(table[(kGrid * kGrid * kGrid - 1) * kColours.size() + kDerived], 0);
}

TEST(InkLimitRouteTest, SixteenBitLutsAgreeWithEightBitOnesAndStayPlain) {
  Calibration cal8, cal16;
  Conversion narrow(WithColours(Lut(false))), wide(WithColours(Lut(true)));
  Bytes out8, out16;
  ASSERT_EQ(narrow.Run(&cal8, out8), TROV_OK);
  ASSERT_EQ(wide.Run(&cal16, out16), TROV_OK);
  ASSERT_EQ(out16[0], 'K');
  ASSERT_EQ(out16[1], 'X');
  const std::vector<int32_t> t8 = TableOf(out8), t16 = TableOf(out16);
  ASSERT_EQ(t8.size(), t16.size());
  for (size_t i = 0; i < t8.size(); ++i) ASSERT_NEAR(t16[i] >> 8, t8[i], 1) << i;
}

TEST(InkLimitRouteTest, ReduceInkValuesAtAndAboveTheLimit) {
  Calibration cal;
  tone::InkLimitTable& limiter = *cal.builder.LimitTable();
  const int32_t src[6] = {200, 180, 160, 150, 9, 77};
  uint8_t px[tone::kMaxInks] = {200, 180, 160, 150, 9, 77};
  const int64_t total = cal.builder.SumMap()->Total(px);
  int32_t dst[6] = {-1, -1, -1, -1, -1, -1};
  limiter.limit = static_cast<int32_t>(total);
  ASSERT_EQ(ReduceInkValues(&limiter, 6, src, dst), TROV_OK);
  EXPECT_EQ(std::vector<int32_t>(dst, dst + 6), std::vector<int32_t>(src, src + 6));
  EXPECT_EQ(limiter.lastTotal, total);

  limiter.limit = static_cast<int32_t>(total - 1);
  for (int32_t& d : dst) d = -1;
  ASSERT_EQ(ReduceInkValues(&limiter, 6, src, dst), TROV_OK);
  EXPECT_EQ(limiter.lastTotal, total - 1);
  const int32_t level = tone::PermilleAt(limiter.permille, limiter.permilleCount, total);
  EXPECT_EQ(level, limiter.permille[total]);
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(dst[ch], tone::LimitReducedLevel(limiter.limitSet, ch, level, px[ch]));
  EXPECT_EQ(dst[4], -1); // not a limited channel
  EXPECT_EQ(ReduceInkValues(&limiter, 6, src, nullptr), TROV_ERR_PARAM);
}

TEST(InkLimitRouteTest, ContextParametersAndPasses) {
  const Bytes lut = WithColours(Lut(false));
  Conversion cv(lut);
  Bytes out;
  // Neither calibration nor option table: nothing to build, and a fill of that size fails.
  uint32_t size = 123;
  ASSERT_EQ(GetConvertedData(&cv.ctx, &size, nullptr), TROV_OK);
  EXPECT_EQ(size, 0u);
  uint8_t byte = 0;
  EXPECT_EQ(GetConvertedData(&cv.ctx, &size, &byte), TROV_ERR_BUFFER_SIZE);
  // A fill of the loaded block's length copies the loaded block.
  size = static_cast<uint32_t>(lut.size());
  out.assign(size, 0);
  ASSERT_EQ(GetConvertedData(&cv.ctx, &size, out.data()), TROV_OK);
  EXPECT_EQ(out, lut);

  EXPECT_EQ(SetConverterParam(&cv.ctx, kParamOptionTable, 4, nullptr), TROV_OK);
  uint32_t length = 0;
  EXPECT_EQ(CcGetItem(cv.ctx.converter, CNV_ITEM_TABLE, &length, nullptr), CNV_ERR_EMPTY);
  EXPECT_EQ(SetConverterParam(&cv.ctx, kParamReplacementLut, 4, nullptr), TROV_ERR_PARAM_NOT_SUPPORT);
  EXPECT_EQ(SetConverterParam(&cv.ctx, 4, 4, &byte), TROV_ERR_PARAM);
  const int32_t inks = 6;
  EXPECT_EQ(SetConverterParam(&cv.ctx, kParamInkCount, 4, &inks), TROV_OK);
  EXPECT_EQ(cv.ctx.inkCount, 6);

  // Pairs of the same count reuse their array; another count replaces it.
  ASSERT_EQ(SetInkCodePairs(&cv.ctx, 6, kInks.data(), kColours.data()), TROV_OK);
  const InkCodePair* first = cv.ctx.pairs.data();
  ASSERT_EQ(SetInkCodePairs(&cv.ctx, 6, kInks.data(), kColours.data()), TROV_OK);
  EXPECT_EQ(cv.ctx.pairs.data(), first);
  ASSERT_EQ(SetInkCodePairs(&cv.ctx, 2, kInks.data(), kColours.data()), TROV_OK);
  EXPECT_EQ(cv.ctx.pairCount, 2);

  // The profile route is not there yet: it fails as a resource error.
  const uint8_t profile[4] = {1, 2, 3, 4};
  Conversion withProfile(lut);
  ASSERT_EQ(SetConverterParam(&withProfile.ctx, kParamOptionTable, 4, profile), TROV_OK);
  EXPECT_EQ(withProfile.Run(nullptr, out, false), TROV_ERR_RESOURCE);
}

TEST(InkLimitRouteTest, RefusesRoutesItCannotSampleBeforeAnyBuild) {
  Calibration cal;
  Bytes out;
  {
    Conversion noPairs(WithColours(Lut(false)));
    EXPECT_EQ(noPairs.Run(&cal, out, false), TROV_ERR_PARAM);
    uint32_t length = 0;
    EXPECT_EQ(CcGetItem(noPairs.ctx.converter, CNV_ITEM_CONVERTED, &length, nullptr), CNV_ERR_EMPTY);
  }
  {
    // Pairs that stop before the derived ink's position.
    Conversion fewPairs(WithColours(Lut(false)));
    ASSERT_EQ(SetInkCodePairs(&fewPairs.ctx, 4, kInks.data(), kColours.data()), TROV_OK);
    EXPECT_EQ(fewPairs.Run(&cal, out, false), TROV_ERR_PARAM);
  }
  {
    std::vector<uint8_t> codes(17);
    for (size_t k = 0; k < codes.size(); ++k) codes[k] = static_cast<uint8_t>(k + 1);
    const Bytes wideLut = lutfix::Container(
        {{"clut", lutfix::GridRecord(false, 3, 2, 17, [](size_t, int) { return 0; })}, {"rstp", lutfix::Tagged("rstp", {1})}});
    Conversion many(wideLut);
    std::vector<int32_t> inks(17, 1);
    ASSERT_EQ(SetInkCodePairs(&many.ctx, 17, inks.data(), codes.data()), TROV_OK);
    EXPECT_EQ(many.Run(&cal, out, false), TROV_ERR_PARAM);
  }
}

} // namespace
