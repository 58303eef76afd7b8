// The colour chain from parsed containers: the prepared LUT's tables, the double-gamma codes,
// the channel treatments, the duty scale, the neutral-axis rows and the refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ChainFixture.h"
#include "ColorChain.h"
#include "EngineCodes.h"
#include "EngineFixture.h"
#include "KernelLut.h"

namespace halftone::test {
namespace {

// Bit position of channels 0 to 3 in a dense word. Channels 1 and 2 are swapped against plain byte
// order, so a shift of 8 x k would read the wrong one.
constexpr int kShift8[4] = {0, 16, 8, 24};

int Dense8(const PreparedLut& lut, int64_t point, int k) {
  return static_cast<int>((lut.denseLut[point * lut.wordsPerPoint + k / 4] >> kShift8[k % 4]) & 0xFF);
}
// A 16-bit chain packs two channels into a word, the even one in the low half, so four channels
// take two words per point.
int Dense16(const PreparedLut& lut, int64_t point, int k) {
  return static_cast<int>((lut.denseLut[point * lut.wordsPerPoint + k / 2] >> (16 * (k % 2))) & 0xFFFF);
}

EngineHalftoneRecord Colour(int32_t intent = 0) { return EngineHalftoneRecord{1, 0, intent, 0, 3, 720, 720, 2, 0, 1, 1}; }
EngineHalftoneRecord Mono() { return EngineHalftoneRecord{0, 0, 0, 0, 3, 720, 720, 2, 0, 1, 1}; }

// Options that change nothing: gamma -1 is unset, and a duty of 1024 is unity. Tests alter one
// field of this record at a time.
EngineOptionRecord Options() {
  EngineOptionRecord o{};
  o.color_adj.gamma = -1;
  for (int32_t& d : o.multi_duty) d = 1024;
  return o;
}

// Five positions on each axis give 125 source points, so point 124 is (4, 4, 4), where every
// channel is 255. Channel k follows axis k % 3, which the tests below use to work out the values
// they expect.
testkit::ChainContainerSpec Rgb8() {
  testkit::ChainContainerSpec s;
  s.gridTable = {0, 64, 128, 192, 255};
  return s;
}

class ColorChainTest : public ChainTest {
protected:
  PreparedLut* Build(const LutSet* set, int32_t v = 1, EngineHalftoneRecord h = Colour(),
                     const EngineOptionRecord* option = nullptr, ColorConversion conv = {1, -1, 0, 1},
                     const InkSet* inks = nullptr, int32_t dimension = 3, const int32_t* table = nullptr) {
    // The chain refuses a container whose ink codes differ from the ink set's, so the default set
    // has to match the codes the container builder uses by default.
    if (inks == nullptr) inks = Inks({1, 2, 3, 0});
    const EngineOptionRecord defaults = Options();
    return BuildColorChain(set, dimension, conv, nullptr, &h, option != nullptr ? option : &defaults, v, 0, inks,
                           pool_, table);
  }
};

TEST_F(ColorChainTest, RgbChainGivesDenseValuesAtThePositions) {
  const LutSet* set = Parse(Rgb8());
  ASSERT_NE(set, nullptr);
  const PreparedLut* lut = Build(set);
  ASSERT_NE(lut, nullptr);
  EXPECT_EQ(lut->inputDimension, 3);
  EXPECT_EQ(lut->denseGridCount, 64);
  EXPECT_EQ(lut->wordsPerPoint, 1);
  EXPECT_EQ(lut->elementSize, 1);
  EXPECT_EQ(lut->sourceGridCount, 5);
  EXPECT_EQ(lut->sourceRowSize, 4);
  EXPECT_EQ(lut->denseGridPositions[64], -1);
  EXPECT_EQ(lut->doubleGammaAt0, 100);
  EXPECT_EQ(lut->doubleGammaCurve[255], 255 * 256);
  // Neutral gammas give 32 units per step, so entry 10 is 320.
  EXPECT_EQ(lut->inverseDoubleGammaCurve[10], 320);
  EXPECT_EQ(lut->neutralAxisOutput, nullptr);
  int32_t defaults[256];
  ASSERT_EQ(DefaultGridPositions(defaults, 64, nullptr, 3, 1), 0);
  const int64_t n = 64;
  int worst = 0;
  // A step of 7 shares no factor with 64, so the samples move over all three axes without visiting
  // all 262,144 points.
  for (int64_t p = 0; p < n * n * n; p += 7) {
    const int32_t axis[3] = {lut->denseGridPositions[p / (n * n)], lut->denseGridPositions[(p / n) % n],
                             lut->denseGridPositions[p % n]};
    // The source LUT returns its own grid position, so each dense value should match the dense
    // position on its axis; channel 3 repeats the first axis. One step of rounding is allowed.
    for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(Dense8(*lut, p, k) - axis[k % 3]));
  }
  EXPECT_LE(worst, 1);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(lut->denseGridPositions[i], defaults[i]) << i;
  EXPECT_EQ(LastEngineError(), 0);
}

TEST_F(ColorChainTest, SixteenBitChainOfAnEightBitContainerReadsThroughTheInkCurves) {
  const LutSet* set = Parse(Rgb8());
  int32_t table[64];
  // The first 32 entries are the ink gammas at 0 and the next 32 those at 255. With 100
  // throughout, the ink curves only multiply by 256.
  for (int k = 0; k < 32; ++k) table[k] = table[32 + k] = 100;
  const PreparedLut* lut = Build(set, 2, Colour(), nullptr, {1, -1, 0, 1}, nullptr, 3, table);
  ASSERT_NE(lut, nullptr);
  EXPECT_EQ(lut->wordsPerPoint, 2);
  EXPECT_EQ(lut->sourceRowSize, 4);
  const auto* packed = static_cast<const uint16_t*>(lut->packedSourceLut);
  EXPECT_EQ(packed[(124) * 4 + 0], 255 * 256); // point (4, 4, 4): the curve of 255
  const int64_t n = 64;
  int worst = 0;
  for (int64_t p = 0; p < n * n * n; p += 11) {
    const int32_t axis[3] = {lut->denseGridPositions[p / (n * n)], lut->denseGridPositions[(p / n) % n],
                             lut->denseGridPositions[p % n]};
    for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(Dense16(*lut, p, k) - axis[k % 3]));
  }
  // Four units of the 16-bit scale are 1/64 of an 8-bit step.
  EXPECT_LE(worst, 4);
}

TEST_F(ColorChainTest, MonochromeNeedsOneInkOfCodeZero) {
  testkit::ChainContainerSpec s;
  s.monochrome = true;
  s.curvePoints = {0, 128, 255};
  s.curveValues = {0, 100, 255};
  const LutSet* set = Parse(s);
  ASSERT_NE(set, nullptr);
  // Refused for its ink code, 3 in place of 0; the next set is refused because it holds a second
  // ink.
  EXPECT_EQ(Build(set, 1, Mono(), nullptr, {1, -1, 0, 1}, Inks({3})), nullptr);
  EXPECT_EQ(Build(set, 1, Mono(), nullptr, {1, -1, 0, 1}, Inks({0, 1})), nullptr);
  const PreparedLut* lut = Build(set, 1, Mono(), nullptr, {1, -1, 0, 1}, Inks({0}));
  ASSERT_NE(lut, nullptr);
  EXPECT_EQ(lut->sourceGridCount, 3);
  const auto* packed = static_cast<const uint8_t*>(lut->packedSourceLut);
  // Three curve points make a 3 x 3 x 3 grid with four bytes kept per point, even for a single
  // ink. The centre is point 13 and the white corner point 26.
  EXPECT_EQ(packed[(1 * 9 + 1 * 3 + 1) * 4], 100); // the curve on the grey diagonal
  EXPECT_EQ(packed[(1 * 9 + 1 * 3 + 0) * 4], 0);   // nothing off it
  EXPECT_EQ(packed[26 * 4], 255);
}

TEST_F(ColorChainTest, SixteenBitContainerNeedsNeutralDoubleGammas) {
  testkit::ChainContainerSpec s;
  s.width = 2;
  s.gridTable = {0, 32768, 65280};
  const LutSet* neutral = Parse(s);
  ASSERT_NE(neutral, nullptr);
  const PreparedLut* lut = Build(neutral, 2);
  ASSERT_NE(lut, nullptr);
  EXPECT_EQ(Build(neutral, 1), nullptr); // an 8-bit chain cannot read a 16-bit container
  // The same 16-bit container with one gamma moved from its default is refused, and as the last
  // check shows, no error code is recorded for it. Callers therefore have to test the returned
  // pointer and not only the error.
  s.cdbg255 = 95;
  EXPECT_EQ(Build(Parse(s), 2), nullptr);
  EXPECT_EQ(LastEngineError(), 0);
}

TEST_F(ColorChainTest, CmykWithoutPositionsTakesTheDefaultThirtyTwo) {
  testkit::ChainContainerSpec s;
  s.dimension = 4;
  s.gridTable = {0, 85, 170, 255};
  const LutSet* set = Parse(s);
  ASSERT_NE(set, nullptr);
  // A 4-D chain needs the dimension argument to agree with the container; a mismatch is an error
  // with its own code.
  const PreparedLut* lut = Build(set, 1, Colour(), nullptr, {2, -1, 0, 1}, nullptr, 4);
  ASSERT_NE(lut, nullptr);
  EXPECT_EQ(lut->denseGridCount, 32);
  EXPECT_EQ(lut->inputDimension, 4);
  int32_t defaults[256];
  ASSERT_EQ(DefaultGridPositions(defaults, 32, nullptr, 4, 1), 0);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(lut->denseGridPositions[i], defaults[i]) << i;
  EXPECT_EQ(lut->denseGridPositions[32], -1);
  // The table gives a dense grid index with eight fraction bits, so the top input 255 lands
  // exactly on index 31, the last of 32.
  EXPECT_EQ(lut->preTable[255], 31u * 256);
}

TEST_F(ColorChainTest, GivenPositionsAreUsedAndScaledForSixteenBitChains) {
  const std::vector<int32_t> given = {0, 51, 102, 153, 204, 255};
  const LutSet* set = Parse(Rgb8(), given);
  ASSERT_NE(set, nullptr);
  const PreparedLut* lut = Build(set);
  ASSERT_NE(lut, nullptr);
  EXPECT_EQ(lut->denseGridCount, 6);
  EXPECT_EQ(lut->denseGridPositions[2], 102);
  int32_t table[64];
  for (int k = 0; k < 32; ++k) table[k] = table[32 + k] = 100;
  const PreparedLut* wide = Build(set, 2, Colour(), nullptr, {1, -1, 0, 1}, nullptr, 3, table);
  ASSERT_NE(wide, nullptr);
  // The container was parsed with 8-bit positions; the 16-bit chain multiplies them by 256, so 102
  // becomes 26112. The 8-bit chain built above from the same container still gets 102.
  EXPECT_EQ(wide->denseGridPositions[2], 102 * 256);
  // A 16-bit container's positions must rise by a whole 8-bit step.
  testkit::ChainContainerSpec w;
  w.width = 2;
  w.gridTable = {0, 32768, 65280};
  EXPECT_NE(Build(Parse(w, {0, 256, 65280}), 2), nullptr);
  EXPECT_EQ(Build(Parse(w, {0, 255, 65280}), 2), nullptr);
}

TEST_F(ColorChainTest, DutyScaleHalvesThreeDimensionalValues) {
  EngineOptionRecord o = Options();
  MakeDutyBlock(o.multi_duty, 512);
  const PreparedLut* lut = Build(Parse(Rgb8()), 1, Colour(), &o);
  ASSERT_NE(lut, nullptr);
  const auto* packed = static_cast<const uint8_t*>(lut->packedSourceLut);
  EXPECT_EQ(packed[124 * 4], 128); // 255 -> (512 x 255 + 512) >> 10
  EXPECT_EQ(packed[(4 * 25) * 4], 128);
  // Point 25 is (1, 0, 0), with 64 in channel 0: (512 x 64 + 512) >> 10 is 32.5, cut to 32.
  EXPECT_EQ(packed[(1 * 25) * 4], 32);

  MakeDutyBlock(o.multi_duty, 9000); // a bad scale fails
  EXPECT_EQ(Build(Parse(Rgb8()), 1, Colour(), &o), nullptr);
  // Zero in the first entry means the block is not recognised, so the bad scale still held in the
  // rest no longer makes the chain fail.
  o.multi_duty[0] = 0; // not a duty block: unscaled
  const PreparedLut* plain = Build(Parse(Rgb8()), 1, Colour(), &o);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(static_cast<const uint8_t*>(plain->packedSourceLut)[124 * 4], 255);
}

// Chains of one container share its fetched values: a duty scale changes a copy of its own.
TEST_F(ColorChainTest, ADutyScaledChainLeavesTheSharedSourceOfTheNextChainAsItWas) {
  const LutSet* set = Parse(Rgb8());
  ASSERT_NE(set, nullptr);
  EngineOptionRecord o = Options();
  MakeDutyBlock(o.multi_duty, 512);
  // The scaled chain is built first on purpose: had it scaled the shared values in place, the
  // plain chain built next would read 128 at white instead of 255.
  const PreparedLut* scaled = Build(set, 1, Colour(), &o);
  const PreparedLut* plain = Build(set);
  ASSERT_NE(scaled, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(static_cast<const uint8_t*>(scaled->packedSourceLut)[124 * 4], 128);
  EXPECT_EQ(static_cast<const uint8_t*>(plain->packedSourceLut)[124 * 4], 255);
}

// In 3-D the stored source values are scaled, but here they stay as they are and the dense points
// are read at scaled places. A check on the packed source alone would therefore miss the duty
// scale of a 4-D chain.
TEST_F(ColorChainTest, DutyScaleOfAFourDimensionalLutMovesTheDensePoints) {
  testkit::ChainContainerSpec s;
  s.dimension = 4;
  s.gridTable = {0, 85, 170, 255};
  EngineOptionRecord o = Options();
  MakeDutyBlock(o.multi_duty, 512);
  const PreparedLut* scaled = Build(Parse(s), 1, Colour(), &o, {2, -1, 0, 1}, nullptr, 4);
  const PreparedLut* plain = Build(Parse(s), 1, Colour(), nullptr, {2, -1, 0, 1}, nullptr, 4);
  ASSERT_NE(scaled, nullptr);
  ASSERT_NE(plain, nullptr);
  // The source LUT keeps its values; the last dense point is taken at half scale.
  EXPECT_EQ(static_cast<const uint8_t*>(scaled->packedSourceLut)[3 * 64 * 4], 255);
  const int64_t last = 32 * 32 * 32 * 32 - 1;
  EXPECT_EQ(Dense8(*plain, last, 0), 255);
  EXPECT_NEAR(Dense8(*scaled, last, 0), 128, 1);
  // A fixed ink set takes no 4-D duty scale.
  EXPECT_EQ(Build(Parse(s), 1, Colour(), &o, {2, -1, 0, 1}, Inks({1, 2, 3, 0}, {}, kInkSetFixed), 4), nullptr);
}

// Each row breaks one requirement. A missing record and a gamma of 0 share a code, and with both
// gammas absent the one at 0 is reported. The ink gamma rows use a 16-bit chain, where an 8-bit
// container is read through the ink curves.
TEST_F(ColorChainTest, RecordsItsCodes) {
  struct Case {
    const char* name;
    int32_t cdbg0, cdbg255;
    int32_t v;
    int32_t inkGamma0, inkGamma255;
    int32_t dimension;
    int32_t code;
  };
  const Case cases[] = {
      {"no double gamma record", -1, -1, 1, 100, 100, 3, kChainGamma0Missing},
      {"double gamma at 0 below 1", 0, 100, 1, 100, 100, 3, kChainGamma0Missing},
      {"double gamma at 255 below 1", 100, -5, 1, 100, 100, 3, kChainGamma255Missing},
      {"ink gamma at 0 missing", 100, 100, 2, 0, 100, 3, kChainInkGamma0Missing},
      {"ink gamma at 255 missing", 100, 100, 2, 100, -1, 3, kChainInkGamma255Missing},
      {"job dimension differs", 100, 100, 1, 100, 100, 4, kChainDimension},
  };
  for (const Case& c : cases) {
    // The code must be cleared for each row, or a build that recorded nothing could pass on the
    // previous row's code.
    RecordEngineError(0);
    testkit::ChainContainerSpec s = Rgb8();
    s.cdbg0 = c.cdbg0;
    s.cdbg255 = c.cdbg255;
    int32_t table[64];
    for (int k = 0; k < 32; ++k) {
      table[k] = c.inkGamma0;
      table[32 + k] = c.inkGamma255;
    }
    EXPECT_EQ(Build(Parse(s), c.v, Colour(), nullptr, {1, -1, 0, 1}, nullptr, c.dimension, table), nullptr) << c.name;
    EXPECT_EQ(LastEngineError(), c.code) << c.name;
  }
}

TEST_F(ColorChainTest, RefusesWithoutACode) {
  struct Case {
    const char* name;
    void (*edit)(testkit::ChainContainerSpec&);
  };
  // Each row starts from a container that builds and spoils one property. The egry rows first add
  // codes, levels and rows that agree with one another, so the refusal comes from the one entry
  // that is off.
  const Case cases[] = {
      {"ink codes differ", [](testkit::ChainContainerSpec& s) { s.channelCodes = {1, 2, 4, 0}; }},
      {"ink count differs", [](testkit::ChainContainerSpec& s) { s.channelCodes = {1, 2, 3}; }},
      {"gamma below 50", [](testkit::ChainContainerSpec& s) { s.gama = 40; }},
      {"gamma above 300", [](testkit::ChainContainerSpec& s) { s.gama = 301; }},
      {"no gamma", [](testkit::ChainContainerSpec& s) { s.gama = -1; }},
      {"grid positions repeat", [](testkit::ChainContainerSpec& s) { s.gridTable = {0, 64, 64, 192, 255}; }},
      {"egry of kind 2",
       [](testkit::ChainContainerSpec& s) {
         s.egryCodes = {1, 2, 3, 0};
         s.egryLevels = {0, 255};
         s.egryRows = {{0, 0, 0, 0}, {255, 255, 255, 255}};
         s.egryKind = 2;
       }},
      {"egry full scale 4080",
       [](testkit::ChainContainerSpec& s) {
         s.egryCodes = {1, 2, 3, 0};
         s.egryLevels = {0, 255};
         s.egryRows = {{0, 0, 0, 0}, {255, 255, 255, 255}};
         s.egryFullScaleIndex = 0;
       }},
      {"egry codes differ",
       [](testkit::ChainContainerSpec& s) {
         s.egryCodes = {1, 2, 3, 5};
         s.egryLevels = {0, 255};
         s.egryRows = {{0, 0, 0, 0}, {255, 255, 255, 255}};
       }},
      {"egry levels repeat",
       [](testkit::ChainContainerSpec& s) {
         s.egryCodes = {1, 2, 3, 0};
         s.egryLevels = {0, 0, 255};
         s.egryRows = {{0, 0, 0, 0}, {1, 1, 1, 1}, {255, 255, 255, 255}};
       }},
      {"8-bit egry value past 255",
       [](testkit::ChainContainerSpec& s) {
         s.egryCodes = {1, 2, 3, 0};
         s.egryLevels = {0, 255};
         s.egryRows = {{0, 0, 0, 0}, {300, 255, 255, 255}};
       }},
  };
  for (const Case& c : cases) {
    RecordEngineError(0);
    testkit::ChainContainerSpec s = Rgb8();
    c.edit(s);
    const LutSet* set = Parse(s);
    // Some of these are already refused by the parser, which returns null; others parse and are
    // refused only by the build.
    if (set != nullptr) {
      EXPECT_EQ(Build(set), nullptr) << c.name;
    }
    // Dividing by 10000 leaves the code's group. A parser refusal must record a code of group 44,
    // while a refusal by the build must leave 0.
    EXPECT_EQ(LastEngineError() / 10000, set != nullptr ? 0 : 44) << c.name;
  }
}

TEST_F(ColorChainTest, NeutralRowsFromEgryWhenNoStrengthIsSet) {
  testkit::ChainContainerSpec s = Rgb8();
  s.egryCodes = {1, 2, 3, 0};
  s.egryLevels = {0, 128, 255};
  // Channels 0 to 2 equal the level, but channel 3 holds 10, 60 and 200, where the grid LUT would
  // give the first axis value. That difference tells which source the diagonal was filled from.
  s.egryRows = {{0, 0, 0, 10}, {128, 128, 128, 60}, {255, 255, 255, 200}};
  const LutSet* set = Parse(s);
  ASSERT_NE(set, nullptr);
  const PreparedLut* lut = Build(set);
  ASSERT_NE(lut, nullptr);
  ASSERT_NE(lut->neutralAxisOutput, nullptr);
  // The diagonal carries the rows (channel 3 differs from the grid LUT's).
  const int64_t n = 64, diagonal = n * n + n + 1;
  EXPECT_EQ(Dense8(*lut, 0, 3), 10);
  // One step along the diagonal is 64 x 64 + 64 + 1 = 4161 points, so step 63 reaches the last
  // point, 262143. The grid LUT alone would give 255 there.
  EXPECT_EQ(Dense8(*lut, (n - 1) * diagonal, 3), 200);
  // The neutral rows are packed like dense points, so channel 3 is in the top byte.
  EXPECT_EQ(static_cast<int>(lut->neutralAxisOutput[(n - 1) * lut->wordsPerPoint] >> 24 & 0xFF), 200);
  EXPECT_EQ(Build(set, 1, Colour(4))->neutralAxisOutput, nullptr); // intent 4
  EngineOptionRecord o = Options();
  o.color_adj.g_strength = 5;
  // A nonzero strength in the adjustment drops the neutral rows, though the chain itself is still
  // built.
  EXPECT_EQ(Build(set, 1, Colour(), &o)->neutralAxisOutput, nullptr);
}

// Ink 10 stands apart from inks 1, 2 and 3. Codes 1 and 2 zero it in the source, while 4 and 5
// keep it and zero the other three. Codes 3 and 5 also blank it at the last dense point, which the
// source does not show: code 3 has 255 there in the packed source and 0 in the dense LUT.
TEST_F(ColorChainTest, ChannelTreatments) {
  const InkSet* inks = Inks({1, 2, 3, 10});
  testkit::ChainContainerSpec s = Rgb8();
  s.channelCodes = {1, 2, 3, 10};
  const LutSet* set = Parse(s);
  ASSERT_NE(set, nullptr);
  const int64_t white = 124; // (4, 4, 4): every channel at 255
  const int64_t lastDense = 64 * 64 * 64 - 1;
  struct Case {
    int32_t code;
    int source[4];    // the packed source at white
    int denseLast[4]; // the dense LUT's last point
  };
  const Case cases[] = {
      {0, {255, 255, 255, 255}, {255, 255, 255, 255}},
      {1, {255, 255, 255, 0}, {255, 255, 255, 0}},
      {2, {255, 255, 255, 0}, {255, 255, 255, 0}},
      {3, {255, 255, 255, 255}, {255, 255, 255, 0}}, // blank rule at the last point only
      {4, {0, 0, 0, 255}, {0, 0, 0, 255}},
      {5, {0, 0, 0, 255}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The treatment code travels in the third field of the conversion.
    const PreparedLut* lut = Build(set, 1, Colour(), nullptr, {1, -1, c.code, 1}, inks);
    ASSERT_NE(lut, nullptr) << c.code;
    const auto* packed = static_cast<const uint8_t*>(lut->packedSourceLut);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(packed[white * 4 + k], c.source[k]) << c.code << " " << k;
      EXPECT_EQ(Dense8(*lut, lastDense, k), c.denseLast[k]) << c.code << " " << k;
    }
  }
}

TEST_F(ColorChainTest, NullArgumentsAndAFailedPoolLeaveNothingBehind) {
  const LutSet* set = Parse(Rgb8());
  const EngineHalftoneRecord h = Colour();
  const InkSet* inks = Inks({1, 2, 3, 0});
  EXPECT_EQ(BuildColorChain(nullptr, 3, {1, -1, 0, 1}, nullptr, &h, nullptr, 1, 0, inks, pool_, nullptr), nullptr);
  EXPECT_EQ(BuildColorChain(set, 3, {1, -1, 0, 1}, nullptr, nullptr, nullptr, 1, 0, inks, pool_, nullptr), nullptr);
  // Here all pointers are valid apart from the optional ones; the value 3 is refused because it is
  // neither the 8-bit chain (1) nor the 16-bit one (2).
  EXPECT_EQ(BuildColorChain(set, 3, {1, -1, 0, 1}, nullptr, &h, nullptr, 3, 0, inks, pool_, nullptr), nullptr);
  EXPECT_EQ(BuildColorChain(set, 3, {1, -1, 0, 1}, nullptr, &h, nullptr, 1, 0, nullptr, pool_, nullptr), nullptr);
  // Counted after Parse, so the container's own blocks are part of the baseline and only what a
  // failed build leaves behind would show.
  const int before = testkit::EngineResourceHost::LiveBlocks();
  // Lets one more allocation succeed on each pass, so the build fails at each of its allocations
  // in turn until it has enough. Each failure must bring the live block count back to the
  // baseline.
  for (int n = 0;; ++n) {
    host_.FailAllocAfter(n);
    if (Build(set) != nullptr) break;
    EXPECT_EQ(testkit::EngineResourceHost::LiveBlocks(), before) << n;
    // Ends the loop if the build never succeeds; a chain that comes to need 20 or more allocations
    // would have to raise this bound.
    ASSERT_LT(n, 20);
  }
  // Turns the forced failures off again.
  host_.FailAllocAfter(-1);
}

} // namespace
} // namespace halftone::test
