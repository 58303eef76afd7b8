// Halftone stage set-up and its band-time wrappers: ratio codes, dot classes, refusals, the
// error-line refill and reseeding, data-shift rows, host output options.
#include <cstring>

#include "BandBufferOps.h"
#include "BandCodes.h"
#include "BandPathFixture.h"
#include "HalftoneStage.h"
#include "HostHalftone.h"
#include "SeparationStage.h"

namespace halftone::test {
namespace {

// Checks the halftone stage's set-up functions and line wrappers one by one, without starting a
// job. Most tests build the stage objects they need from the fixture's pool and pass them in
// directly, so each refusal can be tied to one argument. The error-line tests share a fixture that
// makes a one-ink band and its error lines, then plant values in a line and see how the next
// advance treats them.
const EngineImageRecord kCmyk{4, 1, 4, 0, 100, 1};

using HalftoneSetupTest = BandUnitTest;

TEST(DiffusionRatioCode, FromTheResolutions) {
  struct Case {
    int32_t h, v, code;
  };
  // Horizontal over vertical decides: 720 x 360 is 2 to 1 and gives 2, 1440 x 360 is 4 to 1 and
  // gives 3, and 360 x 720 is 1 to 2 and gives 4. Code 0 also stands for ratios without a code of
  // their own, such as 1080 x 720, and for resolutions that are zero or negative.
  const Case cases[] = {{720, 360, 2}, {720, 1080, 1}, {720, 2160, 0}, {720, 720, 1}, {1440, 360, 3},
                        {360, 720, 4}, {1080, 720, 0}, {0, 720, 0},    {720, -1, 0}};
  for (const Case& c : cases) EXPECT_EQ(DiffusionRatioCode(c.h, c.v), c.code) << c.h << " x " << c.v;
}

TEST(DiffusionDotClass, IsTheSmallestFirstUsedKindOverTheFourTables) {
  // Amounts are stored level by level with three kinds to a level, so index 3 is level 1, kind 0.
  // In the same way the 7 below is kind 1 of level 1 and the 9 is kind 2 of level 0.
  int32_t kind0[2 * 3] = {0, 0, 0, 5, 0, 0};
  int32_t kind1[2 * 3] = {0, 0, 0, 0, 7, 0};
  int32_t kind2[2 * 3] = {0, 0, 9, 0, 0, 0};
  int32_t none[2 * 3] = {};
  auto table = [](int32_t* a) { return SmlTable{2, 3, {}, a, nullptr, 0, 0, 0, 0}; };
  const SmlTable t0 = table(kind0), t1 = table(kind1), t2 = table(kind2), tn = table(none);
  const SmlTable* const onesAndTwos[4] = {&t1, &t2, &t1, &t2};
  EXPECT_EQ(DiffusionDotClass(onesAndTwos), 1);
  const SmlTable* const withZero[4] = {&t1, &t2, &t0, &t1};
  EXPECT_EQ(DiffusionDotClass(withZero), 0);
  // One table without any amount makes the whole result -1, although the other three would give 1.
  const SmlTable* const unused[4] = {&t1, &tn, &t1, &t1};
  EXPECT_EQ(DiffusionDotClass(unused), -1);
}

TEST_F(HalftoneSetupTest, StageAndDitherObjectRefusals) {
  const InkSet* cmyk = GetInkSet(1, 2, 0, pool_);
  EngineHalftoneRecord h = CmykHalftone();
  h.bit_per_color = 34;
  h.ht_type = 5;
  EXPECT_EQ(CreateHalftoneStage(&h, nullptr, kSeparationCmyk, 100, 1, cmyk, pool_), nullptr);
  h.ht_type = 3;
  EXPECT_EQ(CreateHalftoneStage(&h, nullptr, kSeparationGray, 100, 1, cmyk, pool_), nullptr);
  EngineHalftoneStage* stage = CreateHalftoneStage(&h, nullptr, kSeparationCmyk, 100, 1, cmyk, pool_);
  ASSERT_NE(stage, nullptr);
  // A bit_per_color of 34 is accepted here and means 2 bits per ink pixel, and the width of 100
  // becomes 104, the next multiple of 8.
  EXPECT_EQ(stage->bitsPerColor, 2);
  EXPECT_EQ(stage->width, 104);
  h.bit_per_color = 2;
  h.ht_type = 4;
  EXPECT_EQ(CreateHalftoneStage(&h, nullptr, kSeparationCmyk, 100, 1, cmyk, pool_), nullptr);
  // Ink set 44's inks are never diffused.
  const InkSet* set44 = GetInkSet(44, 34, 0, pool_);
  ASSERT_NE(set44, nullptr);
  // The object is created even though none of its inks will be diffused; it is the diffusion
  // set-up below that refuses it.
  DitherObject* object = CreateDitherStage(5, 44, 2, kSeparationCmyk, 1, set44, pool_);
  ASSERT_NE(object, nullptr);
  for (int32_t i = 0; i < set44->attributeCount; ++i) EXPECT_EQ(object->inkKinds[i], kHalftoneNone);
  BandStages stages{nullptr, nullptr, nullptr, nullptr};
  LineRandomState generator{};
  stages.generator = &generator;
  stages.band = CreateBandBuffer(set44->inkList->count, 100, 1, 0, nullptr, -1, 0, pool_);
  SeparationStage separation{kSeparationCmyk, 1, nullptr, nullptr};
  stages.separation = &separation;
  EngineHalftoneStage halftoneStage{1, object, 2, 104};
  stages.halftone = &halftoneStage;
  h.ht_type = 5;
  h.output_type = 44;
  // Type 5 with no ink to diffuse fails in the set-up itself, while missing stages get the
  // argument code. With type 3 the same stages and ink set are accepted.
  EXPECT_EQ(SetupErrorDiffusion(&stages, &kCmyk, &h, set44, pool_), kDiffusionFailed);
  EXPECT_EQ(SetupErrorDiffusion(nullptr, &kCmyk, &h, set44, pool_), kDiffusionArgs);
  h.ht_type = 3;
  EXPECT_EQ(SetupErrorDiffusion(&stages, &kCmyk, &h, set44, pool_), 0);
}

TEST_F(HalftoneSetupTest, BuiltInDataShiftRowAndItsLineRange) {
  DataShiftState state{};
  ASSERT_EQ(InitDataShiftState(&state, nullptr, nullptr), 0);
  ScreenLine lines[2];
  // Without callbacks each line gives one screen line, with the line number as its id and the full
  // scale of 255.
  ASSERT_EQ(ScreenLinesOf(&state, 1234, 3, lines), 1);
  EXPECT_EQ(lines[0].id, 1234);
  EXPECT_EQ(lines[0].scale, 255);
  state.lastLine = 10;
  // The recorded code is cleared first, so the one read below comes from the refused line.
  RecordEngineError(0);
  EXPECT_EQ(ScreenLinesOf(&state, 11, 0, lines), 0);
  EXPECT_EQ(LastEngineError(), kDataShiftLine);
  int a = 0, b = 0;
  const DataShiftCallbacks both{&a, &b};
  EXPECT_EQ(InitDataShiftState(&state, &both, nullptr), 1);
  EXPECT_EQ(state.lastLine, 10); // refused: nothing changed
  const DataShiftCallbacks one{&a, nullptr};
  // One callback alone is accepted, and setting the state up again lifts the limit of 10 to the
  // largest 32-bit line number.
  EXPECT_EQ(InitDataShiftState(&state, &one, nullptr), 0);
  EXPECT_EQ(state.lastLine, 0x7FFFFFFF);
}

// Holds a band of one ink and 16 pixels with its diffusion state, for tests that advance the error
// lines without a kernel run.
class ErrorLineTest : public HalftoneSetupTest {
protected:
  void SetUp() override {
    HalftoneSetupTest::SetUp();
    band_ = CreateBandBuffer(1, 16, 1, 0, nullptr, -1, 0, pool_);
    ASSERT_NE(band_, nullptr);
    state_.levelSampleSize = 1;
    state_.lastLine = -1;
    // This call also makes the pair of error lines that Pair() hands out, so it has to succeed
    // before any test touches them.
    ASSERT_NE(CreateSignVectors(&state_, band_, &generator_, 1, pool_), nullptr);
  }
  ErrorLinePair& Pair() { return *state_.lines; }
  // No out row: the wrapper does everything but the kernel call.
  int32_t Advance(int32_t count, int32_t index, int32_t line) {
    const InkLineCall call{nullptr, nullptr, nullptr, 0, 16, nullptr, nullptr, nullptr, line};
    return AdvanceErrorDiffusionLine(&state_, call, count, index, line, &generator_);
  }
  BandBuffer* band_ = nullptr;
  LineRandomState generator_{};
  ErrorDiffusionState state_{};
};

TEST_F(ErrorLineTest, AGapReseedsAndConsecutiveLinesCarry) {
  state_.lastLine = 8;
  for (int32_t e = 0; e < Pair().entryCount; ++e) Pair().lines[0][e] = 1000;
  ASSERT_EQ(Advance(1, 0, 10), 0); // after 8: reseeded
  EXPECT_EQ(std::abs(Pair().lines[0][40]), 16);
  for (int32_t e = 0; e < Pair().entryCount; ++e) Pair().lines[0][e] = 1000;
  state_.lastLine = 9;
  ASSERT_EQ(Advance(1, 0, 10), 0); // after 9: carried
  EXPECT_EQ(Pair().lines[0][40], 1000);
}

TEST_F(ErrorLineTest, ASecondScreenLineRefillsTheOtherLineAndFewerFlipTheIndex) {
  state_.lastLine = 9;
  Pair().lines[0][30] = 1000;
  Pair().lines[0][31] = -50;
  Pair().lines[0][32] = 7;
  // With two screen lines the other line is filled from the current one. Positive errors turn into
  // minus a fifth, cut to a whole number: 1000 gives -200 and 7 gives -1. The negative -50 is
  // copied, and the current index stays at 0.
  ASSERT_EQ(Advance(2, 0, 10), 0);
  EXPECT_EQ(Pair().lines[1][30], -200);
  EXPECT_EQ(Pair().lines[1][31], -50);
  EXPECT_EQ(Pair().lines[1][32], -1);
  EXPECT_EQ(Pair().currentIndex, 0);
  ASSERT_EQ(Advance(1, 0, 10), 0);
  EXPECT_EQ(Pair().currentIndex, 1);
  // The pair has two lines, so a count of 3 and an index of 2 are both out of range.
  EXPECT_EQ(Advance(3, 0, 10), 1);
  EXPECT_EQ(Advance(1, 2, 10), 1);
  state_.levelSampleSize = 2; // 16-bit levels are not diffused
  EXPECT_EQ(Advance(1, 0, 11), 1);
}

TEST_F(HalftoneSetupTest, WPrintBlankFlagsAndUserColourEntries) {
  const InkSet* set35 = GetInkSet(35, 2, 0, pool_); // planes 1 2 3 0 16 10
  ASSERT_NE(set35, nullptr);
  int32_t flags[32];
  // Mode 2 flags just the plane at index 5, ink 10 in this set; mode 4 flags the other five and
  // leaves that one.
  ASSERT_EQ(PlaneBlankFlags(2, flags, 4, set35), 1);
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(flags[i], i == 5 ? 1 : 0) << i;
  ASSERT_EQ(PlaneBlankFlags(4, flags, 4, set35), 1);
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(flags[i], i == 5 ? 0 : 1) << i;
  EXPECT_EQ(PlaneBlankFlags(3, flags, 101, set35), 0);
  EXPECT_EQ(PlaneBlankFlags(3, flags, 3, set35), 1);

  // Ink set 26 lists 5 inks but has 4 planes: entries hold the 4 planes' values and are read 5 wide.
  const InkSet* set26 = GetInkSet(26, 2, 0, pool_);
  ASSERT_NE(set26, nullptr);
  // The block starts with the values per entry, the bytes per value and the number of entries: 4
  // values of 1 byte, 2 entries. The values follow from the fifth byte.
  const uint8_t block[] = {4, 1, 2, 0, 10, 20, 30, 40, 50, 60, 70, 80};
  int32_t words = 0;
  const uint32_t* table = BuildUserColorTable(block, 0, set26, pool_, &words);
  ASSERT_NE(table, nullptr);
  // Five inks at four bytes to a word round up to two words, so the second entry starts at
  // table[2]. The values 20 and 30 trade places in the packed word.
  EXPECT_EQ(words, 2);
  EXPECT_EQ(table[0], 10u | 20u << 16 | 30u << 8 | 40u << 24);
  EXPECT_EQ(table[1], 0u);
  EXPECT_EQ(table[2], 50u | 60u << 16 | 70u << 8 | 80u << 24);
  EXPECT_EQ(table[4], 0u); // entries from m on are zero
  // Five values match the set's ink list but not its 4 planes, and the plane count is what an
  // entry must have.
  const uint8_t five[] = {5, 1, 1, 0, 1, 2, 3, 4, 5};
  EXPECT_EQ(BuildUserColorTable(five, 0, set26, pool_), nullptr);
  // W-print 2 zeroes the white plane's value; 4 every other one.
  const uint8_t six[] = {6, 2, 1, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0};
  const uint32_t* blanked = BuildUserColorTable(six, 2, set35, pool_);
  ASSERT_NE(blanked, nullptr);
  // These values have 2 bytes each, so word 2 holds planes 4 and 5: the 5 in its low half and the
  // 6 in its high half. Mode 2 drops the 6, and mode 4 keeps nothing else.
  EXPECT_EQ(blanked[2], 5u);
  const uint32_t* only = BuildUserColorTable(six, 4, set35, pool_);
  EXPECT_EQ(only[0], 0u);
  EXPECT_EQ(only[2], 6u << 16);
}

} // namespace
} // namespace halftone::test
