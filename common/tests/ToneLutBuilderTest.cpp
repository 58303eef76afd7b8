#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/ToneLutBuilder.h"
#include "common/ToneTables.h"

namespace {

using tone::ToneLutBuilder;

// The curve and its inverse computed plainly, apart from the builder's code.
double PlainValue(double a, double b, double x) {
  if (a == b) return x;
  return x * 6502500.0 / ((a - b) * (255 - x) * (255 - x) + 65025.0 * b + 1.0);
}
double PlainInverse(double a, double b, int t) {
  // Smallest i with value(i) >= t, then the straight line between i-1 and i.
  int i = 1;
  while (i < 255 && PlainValue(a, b, i) < t) ++i;
  if (i >= 255) return 255;
  const double c = PlainValue(a, b, i), p = PlainValue(a, b, i - 1);
  return ((c - t) * (i - 1) + (t - p) * i) / (c - p);
}

struct Inks {
  std::vector<int32_t> magnitudes, dg0, dg255, codes, limited;
};

Inks Cmyk(int32_t g0 = 100, int32_t g255 = 100) {
  return {{1024, 1024, 1024, 1024}, {g0, g0, g0, g0}, {g255, g255, g255, g255}, {1, 2, 3, 0}, {1, 2, 3, 0}};
}

TrovResult SetupWith(ToneLutBuilder& builder, const Inks& inks) {
  return builder.Setup(inks.magnitudes.data(), inks.dg0.data(), inks.dg255.data(),
                       static_cast<int32_t>(inks.codes.size()), inks.codes.data(),
                       static_cast<int32_t>(inks.limited.size()), inks.limited.data());
}

struct Buffers {
  std::vector<uint8_t> limitSet = std::vector<uint8_t>(tone::kLimitSetBytes, 0);
  std::vector<int32_t> permille = std::vector<int32_t>(4 * 65536, 0);
  std::vector<uint8_t> layerSet = std::vector<uint8_t>(tone::kLayerSetBytes, 0);
};

TEST(ToneCurve, CurveAndInverseFollowThePlainComputation) {
  for (auto [a, b] : {std::pair{50, 100}, {100, 50}, {100, 100}}) {
    SCOPED_TRACE(testing::Message() << a << "/" << b);
    tone::ToneRecord record;
    record.Build(a, b);
    for (int x = 0; x < 256; ++x) {
      EXPECT_NEAR(record.curve.Value(x), PlainValue(a, b, x), 1e-9);
      EXPECT_EQ(record.curve256i[x], static_cast<int32_t>(std::min(PlainValue(a, b, x) * 256, 65535.0) + 0.5));
      EXPECT_EQ(record.coarse[x], static_cast<int32_t>(std::min(PlainValue(a, b, x) * 16 + 0.5, 4080.0)));
    }
    for (int t = 1; t <= 256; ++t) EXPECT_NEAR(record.curve.inverse[t], PlainInverse(a, b, t), 1e-9) << t;
    // A target above value(255) gives 255; 100/50 reaches 510, so its 256 lies inside the curve.
    if (PlainValue(a, b, 255) < 256) {
      EXPECT_EQ(record.curve.inverse[256], 255);
    }
    EXPECT_EQ(record.curve.inverse[257], 4.0);
    EXPECT_EQ(record.built, 1);
    // The fine inverse brings a curve output back to its input, within a level.
    for (int x = 0; x < 256; ++x)
      if (record.curve256[x] < 65535) {
        EXPECT_NEAR(record.inverse256[record.curve256i[x]], x, 1) << x;
      }
  }
}

TEST(ToneCurve, EqualGammasGiveTheIdentityAndLinearAmounts) {
  ToneLutBuilder builder;
  Buffers buffers;
  ASSERT_EQ(SetupWith(builder, Cmyk(50, 50)), TROV_OK);
  ASSERT_EQ(builder.BuildLimit(400, buffers.limitSet.data(), buffers.permille.data(), 16), TROV_OK);
  const tone::ToneRecord& record = *builder.Curves()->records[0];
  for (int t = 0; t <= 255; ++t) EXPECT_EQ(record.curve.inverse[t], t);
  EXPECT_EQ(record.curve.inverse[256], 255);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(builder.Curves()->amount[2][v], 256 * v);
}

TEST(InkLimit, PermilleTableFollowsTheLimit) {
  struct Case {
    int32_t percent;
    std::vector<int32_t> expected; // totals 0, 1, limit, limit + 1, 2 x limit
  };
  for (const Case& c : {Case{0, {1000, 0, 1000, 0, 0}}, Case{100, {1000, 1000, 1000, 1000, 500}}}) {
    ToneLutBuilder builder;
    Buffers buffers;
    ASSERT_EQ(SetupWith(builder, Cmyk()), TROV_OK);
    ASSERT_EQ(builder.BuildLimit(c.percent, buffers.limitSet.data(), buffers.permille.data(),
                                 static_cast<int32_t>(buffers.permille.size())),
              TROV_OK);
    const int32_t limit = c.percent * 65536 / 100;
    EXPECT_EQ(builder.LimitTable()->limit, limit);
    const int32_t* p = buffers.permille.data();
    EXPECT_EQ(p[0], c.expected[0]);
    EXPECT_EQ(p[1], c.expected[1]);
    EXPECT_EQ(p[limit], c.expected[2]);
    if (c.percent > 0) {
      EXPECT_EQ(p[limit + 1], static_cast<int32_t>(limit * 1000.0 / (limit + 1) + 0.5));
      EXPECT_EQ(p[2 * limit], c.expected[4]);
    }
  }
}

TEST(InkLimit, HandWorkedEntryOfTheSet) {
  // Gammas 100/100 are the identity: curve256i[v] = 256 v. Level 500, input 200: d = 25600,
  // inverse256[25600] = 100, amount 100 x 256.
  ToneLutBuilder builder;
  Buffers buffers;
  Inks inks = Cmyk(50, 50);
  inks.limited = {3, 1}; // Y, C
  ASSERT_EQ(SetupWith(builder, inks), TROV_OK);
  ASSERT_EQ(builder.BuildLimit(200, buffers.limitSet.data(), buffers.permille.data(), 16), TROV_OK);
  const uint8_t* set = buffers.limitSet.data();
  EXPECT_EQ(tone::LimitSetCount(set), 2);
  EXPECT_EQ(tone::LimitSetPosition(set, 0), 2);
  EXPECT_EQ(tone::LimitSetPosition(set, 1), 0);
  EXPECT_EQ(tone::LimitReducedLevel(set, 2, 500, 200), 100);
  EXPECT_EQ(tone::LimitReducedAmount(set, 2, 500, 200), 100 * 256);
  EXPECT_EQ(set[84 + 2 * 256000 + 500 * 256 + 200], 100);
  // Scale 1000 reads as the last stored level, not the next ink's level 0.
  EXPECT_EQ(tone::LimitReducedLevel(set, 0, 1000, 200), tone::LimitReducedLevel(set, 0, 999, 200));
  EXPECT_EQ(tone::LimitReducedLevel(set, 2, 0, 255), 0);
  EXPECT_EQ(set[84 + 1 * 256000], 0); // ink 1 is not limited
}

TEST(InkLimit, ApplyReducesAPixelAboveTheLimit) {
  ToneLutBuilder builder;
  Buffers buffers;
  ASSERT_EQ(SetupWith(builder, Cmyk(50, 50)), TROV_OK);
  ASSERT_EQ(builder.BuildLimit(200, buffers.limitSet.data(), buffers.permille.data(),
                               static_cast<int32_t>(buffers.permille.size())),
            TROV_OK);
  tone::InkLimitTable& table = *builder.LimitTable();
  uint8_t low[4] = {100, 100, 100, 100}; // total 102400 <= 131072
  EXPECT_EQ(table.Apply(low), 4 * 100 * 256);
  EXPECT_EQ(low[0], 100);
  uint8_t full[4] = {255, 255, 255, 255}; // total 261120, scale 502
  const int64_t after = table.Apply(full);
  EXPECT_LE(after, table.limit + 4 * 256);
  EXPECT_EQ(full[0], 128);
  EXPECT_EQ(table.maxTotal, 4 * 255 * 256);
  EXPECT_EQ(table.maxLimitedTotal, after);
  // A total past the per-mille table takes its last entry.
  EXPECT_EQ(tone::PermilleAt(buffers.permille.data(), 16, 1 << 20), buffers.permille[15]);
}

TEST(InkLimit, SetIsBuiltOnceAcrossTwoBuilders) {
  Buffers buffers;
  ToneLutBuilder first, second;
  ASSERT_EQ(SetupWith(first, Cmyk(50, 50)), TROV_OK);
  ASSERT_EQ(first.BuildLimit(200, buffers.limitSet.data(), buffers.permille.data(), 64), TROV_OK);
  const std::vector<uint8_t> built = buffers.limitSet;
  // The second builder (the other module) has other curves, yet only fills its per-mille table.
  std::vector<int32_t> permille2(64, 0);
  ASSERT_EQ(SetupWith(second, Cmyk(100, 30)), TROV_OK);
  ASSERT_EQ(second.BuildLimit(100, buffers.limitSet.data(), permille2.data(), 64), TROV_OK);
  EXPECT_EQ(buffers.limitSet, built);
  EXPECT_EQ(permille2[0], 1000);
  EXPECT_EQ(second.Changed(), 1);
  // A builder with its table in place only sets the flag.
  ASSERT_EQ(SetupWith(first, Cmyk()), TROV_OK);
  EXPECT_EQ(first.Changed(), 0);
  std::vector<int32_t> untouched(64, 7);
  EXPECT_EQ(first.BuildLimit(0, buffers.limitSet.data(), untouched.data(), 64), TROV_OK);
  EXPECT_EQ(untouched[0], 7);
  EXPECT_EQ(first.Changed(), 1);
}

TEST(ToneLutBuilderRefusals, ArgumentsAndCodes) {
  Buffers buffers;
  const Inks ok = Cmyk();
  ToneLutBuilder builder;
  EXPECT_EQ(builder.Setup(nullptr, ok.dg0.data(), ok.dg255.data(), 4, ok.codes.data(), 4, ok.limited.data()),
            TROV_ERR_PARAM);
  EXPECT_EQ(builder.Setup(ok.magnitudes.data(), ok.dg0.data(), ok.dg255.data(), 0, ok.codes.data(), 4,
                          ok.limited.data()),
            TROV_ERR_PARAM);
  Inks badCode = ok;
  badCode.codes[1] = 3000; // outside the code table
  EXPECT_EQ(SetupWith(builder, badCode), TROV_ERR_PARAM);
  EXPECT_EQ(builder.BuildLimit(100, buffers.limitSet.data(), buffers.permille.data(), 16), TROV_ERR_PARAM);
  EXPECT_EQ(builder.AddLayer(1, 100, 0, 0, buffers.layerSet.data(), 1), TROV_ERR_PARAM);
  ASSERT_EQ(SetupWith(builder, ok), TROV_OK);
  EXPECT_EQ(builder.BuildLimit(100, nullptr, buffers.permille.data(), 16), TROV_ERR_PARAM);
  EXPECT_EQ(builder.BuildLimit(100, buffers.limitSet.data(), buffers.permille.data(), 0), TROV_ERR_PARAM);
  EXPECT_EQ(builder.BuildLimit(-1, buffers.limitSet.data(), buffers.permille.data(), 16), TROV_ERR_PARAM);
  EXPECT_EQ(builder.LimitTable(), nullptr);
  EXPECT_EQ(builder.AddLayer(7, 100, 0, 0, buffers.layerSet.data(), 1), TROV_ERR_PARAM);
  EXPECT_TRUE(builder.Layers().empty());
  EXPECT_EQ(builder.AddLayer(1, 100, 0, 0, nullptr, 1), TROV_ERR_PARAM);
  EXPECT_EQ(builder.AddLayer(1, 100, 0, 4, buffers.layerSet.data(), 0), TROV_ERR_PARAM); // ink index n
  // A limited code that is not in the ink list is left out of the map.
  ToneLutBuilder partial;
  Inks missing = ok;
  missing.limited = {9, 2};
  ASSERT_EQ(SetupWith(partial, missing), TROV_OK);
  ASSERT_EQ(partial.BuildLimit(100, buffers.limitSet.data(), buffers.permille.data(), 16), TROV_OK);
  EXPECT_EQ(partial.SumMap()->count, 1);
  EXPECT_EQ(partial.SumMap()->position[0], 1);
}

TEST(LayerTables, TypesKindsAndCodes) {
  struct Case {
    int32_t type;
    bool channelKind;
    int32_t code;
  };
  const Case cases[] = {{1, false, 224},     {2, false, 240},    {3, false, 231}, {4, false, 237},
                        {5, false, 238},     {6, false, 239},    {10003, true, 231},
                        {10004, true, 237}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ToneLutBuilder builder;
    Buffers buffers;
    ASSERT_EQ(SetupWith(builder, Cmyk(50, 50)), TROV_OK);
    ASSERT_EQ(builder.AddLayer(c.type, 50, 7, 1, buffers.layerSet.data(), 1), TROV_OK);
    ASSERT_EQ(builder.Layers().size(), 1u);
    const tone::LayerTable& layer = *builder.Layers()[0];
    EXPECT_EQ(layer.Size(), c.channelKind ? 256 : 4 * 65536);
    EXPECT_EQ(layer.outCode, c.code);
    EXPECT_EQ(tone::LayerSetCount(buffers.layerSet.data()), 1);
    EXPECT_EQ(tone::LayerSetCode(buffers.layerSet.data(), 0), c.code);
    EXPECT_EQ(tone::LayerSetInkIndex(buffers.layerSet.data(), 0), 1);
    EXPECT_EQ(0, std::memcmp(tone::LayerSetTable(buffers.layerSet.data(), 0), layer.table.data(), layer.table.size()));
    EXPECT_EQ(builder.Changed(), 1);
  }
}

TEST(LayerTables, SumAndChannelEntries) {
  ToneLutBuilder builder;
  Buffers buffers;
  Inks inks = Cmyk(50, 50);
  inks.codes = {1, 2, 231, 0};
  inks.limited = inks.codes;
  ASSERT_EQ(SetupWith(builder, inks), TROV_OK);
  ASSERT_EQ(builder.AddLayer(1, 50, 9, 0, buffers.layerSet.data(), 0), TROV_OK);   // sum, identity ink
  ASSERT_EQ(builder.AddLayer(2, -300, 9, 0, buffers.layerSet.data(), 0), TROV_OK); // sum, constant
  ASSERT_EQ(builder.AddLayer(10003, 200, 51, 0, buffers.layerSet.data(), 0), TROV_OK);
  ASSERT_EQ(builder.AddLayer(10004, -5, 0, 0, buffers.layerSet.data(), 0), TROV_OK);
  const auto& layers = builder.Layers();
  // d = 50 s / 100: total 0 gives paramB, total 1 rounds to 1 (inverse 0 raised to 1), 51200 gives
  // d = 25600 = level 100.
  EXPECT_EQ(layers[0]->table[0], 9);
  EXPECT_EQ(layers[0]->table[1], 1);
  EXPECT_EQ(layers[0]->table[51200], 100);
  EXPECT_EQ(layers[1]->table[0], 9);
  EXPECT_EQ(layers[1]->table[77], 300 & 0xFF);
  // Channel kind: d = (200 v - 51 x 255) / 100, <= 0 below v 65; reads the channel of code 231.
  EXPECT_EQ(layers[2]->channel, 2);
  EXPECT_EQ(layers[2]->table[60], 0);
  EXPECT_EQ(layers[2]->table[100], static_cast<uint8_t>(std::lround((200 * 100 - 51 * 255) / 100.0)));
  EXPECT_EQ(layers[3]->table[0], 0);
  EXPECT_EQ(layers[3]->table[1], 5);
  uint8_t pixel[4] = {40, 0, 100, 0};
  int64_t cached = -1;
  EXPECT_EQ(layers[2]->Evaluate(pixel, &cached, layers[2]->table.data()), layers[2]->table[100]);
  EXPECT_EQ(layers[0]->Evaluate(pixel, &cached, layers[0]->table.data()), layers[0]->table[40 * 256 + 100 * 256]);
  EXPECT_EQ(cached, 140 * 256);
  // A total past the table reads 0.
  cached = 4 * 65536;
  EXPECT_EQ(layers[0]->Evaluate(pixel, &cached, layers[0]->table.data()), 0);
}

TEST(LayerTables, EdgeCasesOfTheSet) {
  ToneLutBuilder builder;
  Buffers buffers;
  ASSERT_EQ(SetupWith(builder, Cmyk()), TROV_OK);
  // A second call of one type builds nothing new.
  ASSERT_EQ(builder.AddLayer(3, 100, 0, 0, buffers.layerSet.data(), 1), TROV_OK);
  EXPECT_EQ(builder.AddLayer(3, 20, 0, 1, buffers.layerSet.data(), 1), TROV_OK);
  EXPECT_EQ(builder.Layers().size(), 1u);
  EXPECT_EQ(tone::LayerSetCount(buffers.layerSet.data()), 1);
  // Type 10003 without ink code 231 reads channel 0.
  ASSERT_EQ(builder.AddLayer(10003, 100, 0, 0, buffers.layerSet.data(), 0), TROV_OK);
  EXPECT_EQ(builder.Layers()[1]->channel, 0);
  // A full set keeps 20 tables.
  tone::WriteI32(buffers.layerSet.data(), 20);
  ASSERT_EQ(builder.AddLayer(1, 100, 0, 0, buffers.layerSet.data(), 1), TROV_OK);
  EXPECT_EQ(tone::LayerSetCount(buffers.layerSet.data()), 20);
  // A table over 1310719 bytes (20 inks) is skipped, its ink index kept.
  ToneLutBuilder wide;
  Inks twenty;
  for (int32_t i = 0; i < 20; ++i) {
    twenty.magnitudes.push_back(1024);
    twenty.dg0.push_back(100);
    twenty.dg255.push_back(100);
    twenty.codes.push_back(i + 1);
  }
  twenty.limited = {1};
  std::vector<uint8_t> set(tone::kLayerSetBytes, 0);
  ASSERT_EQ(SetupWith(wide, twenty), TROV_OK);
  ASSERT_EQ(wide.AddLayer(1, 100, 0, 5, set.data(), 1), TROV_OK);
  EXPECT_EQ(tone::LayerSetCount(set.data()), 0);
  EXPECT_EQ(tone::LayerSetInkIndex(set.data(), 0), 5);
  // Reset forgets every table.
  builder.Reset();
  EXPECT_TRUE(builder.Layers().empty());
  EXPECT_EQ(builder.Curves(), nullptr);
}

TEST(InkSumMap, StrideFourReadsEveryFourthByte) {
  ToneLutBuilder builder;
  Buffers buffers;
  ASSERT_EQ(SetupWith(builder, Cmyk(50, 50)), TROV_OK);
  ASSERT_EQ(builder.AddLayer(1, 100, 0, 0, buffers.layerSet.data(), 0), TROV_OK);
  const uint8_t pixels[16] = {10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0, 40, 0, 0, 0};
  EXPECT_EQ(builder.SumMap()->TotalStride4(pixels), (10 + 20 + 30 + 40) * 256);
  const uint8_t pixel[4] = {10, 20, 30, 40};
  EXPECT_EQ(builder.SumMap()->Total(pixel), (10 + 20 + 30 + 40) * 256);
  EXPECT_EQ(builder.SumMap()->Total(nullptr), 0);
}

} // namespace
