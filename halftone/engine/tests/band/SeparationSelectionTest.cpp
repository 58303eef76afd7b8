// Separation kinds, kernel pairs by factor and family, special ink, band refusals and the loaders.
#include <cstring>

#include "BandBufferOps.h"
#include "BandLoaders.h"
#include "BandPathFixture.h"
#include "HostHalftone.h"
#include "KernelDispatch.h"
#include "Sep16Dispatch.h"
#include "SepCmyk8ThreshTables.h"
#include "SepRgb8Dispatch.h"
#include "SeparationStage.h"

namespace halftone::test {
namespace {

// Checks which separation kernels and loaders a job gets, and what a band run does with them. Each
// test builds job values and an ink set, has a selection function make a kernel or loader set from
// pool_, and compares its function pointers with the dispatch tables or runs it on a band buffer.
// Selection takes the job values by pointer and can write to them, so tests start from a fresh
// copy wherever an earlier setting must not carry over. Band tests usually fill the planes with
// 0xA5 first, which makes a write, or the lack of one, visible.
const EngineImageRecord kInkImage{101, 1, 1, 0, 16, 1};

// Expected kernels are looked up for the instruction set detected at run time, so the pointer
// comparisons do not depend on the processor the tests run on.
class SeparationSelectionTest : public BandUnitTest {
protected:
  // The reset must follow the zeroing: a special.mode of 0 already asks for special ink, as the
  // refusal for a missing ink 16 below shows, so zeroed values alone would not describe a plain
  // job.
  EngineJobValues Values() {
    EngineJobValues v{};
    ResetSpecialInkSettings(v.special);
    return v;
  }
  // A missing set is reported with its id but null is still returned, because ASSERT_NE cannot be
  // used in a function that returns a value. As the tests use them, id 0 has 1 ink, 1 has 4, 2 has
  // 3, 20 has 9, and 34 has 5 with ink 16 at index 4.
  const InkSet* Inks(int32_t id) {
    const InkSet* s = GetInkSet(id, 2, 0, pool_);
    EXPECT_NE(s, nullptr) << id;
    return s;
  }
  // The tables a job takes: those of the best instruction set the processor runs.
  static FamilyTablePair Jobs(SeparationFamily family) { return SeparationTables(family, DetectedKernelIsa()); }
  // The walk has no end test, so n must be an ink count that the table holds.
  static const KernelDispatchRow& RowOf(KernelDispatchTable t, int32_t n) {
    while (t->inkCount != n) ++t;
    return *t;
  }
};

TEST_F(SeparationSelectionTest, PairsFollowTheFactorAndTheFamily) {
  const EngineImageRecord image = CmykImage();
  const InkSet* cmyk = Inks(1);
  const KernelDispatchRow& main = RowOf(Jobs(SeparationFamily::Cmyk8).main, 4);
  const KernelDispatchRow& aux = RowOf(Jobs(SeparationFamily::Cmyk8).aux, 4);
  struct Case {
    int32_t factor;
    SeparationKernel main0, main1, aux0, aux1;
  };
  // Only factor 2 gives the two entries of a pair different kernels, twoRow then singleRow. At
  // 0x20001, the half-width ratio, the auxiliary entries are KernelNoOp and not null.
  const Case cases[] = {{3, main.twoRow, main.twoRow, aux.twoRow, aux.twoRow},
                        {1, main.twoRow, main.twoRow, aux.twoRow, aux.twoRow},
                        {2, main.twoRow, main.singleRow, aux.twoRow, aux.singleRow},
                        {0x20001, main.scaled, main.scaled, KernelNoOp, KernelNoOp}};
  for (const Case& c : cases) {
    // Fresh values for each factor, since selection may write to them.
    EngineJobValues v = Values();
    SeparationKernelSet* set = SelectSeparationKernels(4, &image, &v, c.factor, 1, cmyk, pool_);
    ASSERT_NE(set, nullptr) << c.factor;
    EXPECT_EQ(set->mainPair[0], c.main0) << c.factor;
    EXPECT_EQ(set->mainPair[1], c.main1) << c.factor;
    EXPECT_EQ(set->auxPair[0], c.aux0) << c.factor;
    EXPECT_EQ(set->auxPair[1], c.aux1) << c.factor;
  }
  // Blank mode and thresholds pick their families; the blank tables end in KernelNoOp.
  EngineJobValues v = Values();
  v.blankMode = 1;
  SeparationKernelSet* blank = SelectSeparationKernels(4, &image, &v, 0x20001, 1, cmyk, pool_);
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->mainPair[0], KernelNoOp);
  // blankMode is still 1 here, so the two settings together must pick Cmyk8ThreshBlank. One entry
  // within 1..255 is enough to make a threshold job.
  v.thresholds[1][3] = 10;
  SeparationKernelSet* both = SelectSeparationKernels(4, &image, &v, 2, 1, cmyk, pool_);
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(both->mainPair[1], RowOf(Jobs(SeparationFamily::Cmyk8ThreshBlank).main, 4).singleRow);
  // The threshold of 10 stays set, which leaves a job with a threshold and no blank mode.
  v.blankMode = 0;
  SeparationKernelSet* thresh = SelectSeparationKernels(4, &image, &v, 2, 1, cmyk, pool_);
  ASSERT_NE(thresh, nullptr);
  EXPECT_EQ(thresh->mainPair[0], RowOf(Jobs(SeparationFamily::Cmyk8Thresh).main, 4).twoRow);
  v.thresholds[1][3] = 256; // outside 1..255: no threshold
  EXPECT_EQ(SelectSeparationKernels(4, &image, &v, 2, 1, cmyk, pool_)->mainPair[0], main.twoRow);
}

TEST_F(SeparationSelectionTest, JobsWithoutAFamilyOrRowGetNoKernels) {
  // The channel count is the first argument of the selection, so this CMYK record also serves the
  // RGB selections made with 3.
  const EngineImageRecord image = CmykImage();
  EngineJobValues v = Values();
  EXPECT_EQ(SelectSeparationKernels(4, &image, &v, 1, 1, Inks(2), pool_), nullptr); // CMYK with 3 inks
  v.thresholds[0][0] = 10;
  EXPECT_EQ(SelectSeparationKernels(3, &image, &v, 1, 1, Inks(0), pool_), nullptr); // threshold, 1 ink
  EXPECT_NE(SelectSeparationKernels(3, &image, &v, 1, 1, Inks(1), pool_), nullptr);
  // Drops the threshold, so that the refusal below can only come from the special ink.
  v = Values();
  v.special.mode = 0;
  EXPECT_EQ(SelectSeparationKernels(3, &image, &v, 2, 1, Inks(1), pool_), nullptr); // no ink 16
}

// The planes' size decides the plain family only: threshold, blank and special-ink jobs take
// their 8-bit families for 16-bit planes too (the 16-bit tables lack RGB rows 2 and 3 and CMYK
// row 3 as the 8-bit ones do).
TEST_F(SeparationSelectionTest, OnlyThePlainFamilyFollowsThePlaneSize) {
  const EngineImageRecord image = CmykImage();
  enum Job { kPlain, kThreshold, kBlank, kBlankThreshold, kSpecial, kSpecialThreshold };
  // mainWrites and auxWrites are the bytes per sample that each pair stores: 2 for the 16-bit
  // families, 1 for the 8-bit ones. They can differ from inkElement, the size of the planes.
  struct Case {
    const char* what;
    int32_t channels, inkElement, factor;
    Job job;
    KernelDispatchTable main, aux; // main: the special-ink table for special jobs
    int32_t mainWrites, auxWrites;
  };
  // In a special-ink job the auxiliary pair still follows the ordinary choice: Rgb16 or Rgb8 by
  // plane size, Rgb8Thresh once a threshold is set. One set can therefore mix widths, as "RGB
  // special, 16-bit" does with a main pair writing 1 byte and an auxiliary pair writing 2.
  const Case cases[] = {
      {"CMYK 16-bit", 4, 2, 2, kPlain, Jobs(SeparationFamily::Cmyk16).main, Jobs(SeparationFamily::Cmyk16).aux, 2, 2},
      {"CMYK 16-bit, half", 4, 2, 0x20001, kPlain, Jobs(SeparationFamily::Cmyk16).main, Jobs(SeparationFamily::Cmyk16).aux, 2, 2},
      {"CMYK 8-bit", 4, 1, 2, kPlain, Jobs(SeparationFamily::Cmyk8).main, Jobs(SeparationFamily::Cmyk8).aux, 1, 1},
      {"CMYK threshold, 16-bit", 4, 2, 2, kThreshold, Jobs(SeparationFamily::Cmyk8Thresh).main, Jobs(SeparationFamily::Cmyk8Thresh).aux, 1, 1},
      {"CMYK blank, 16-bit", 4, 2, 2, kBlank, Jobs(SeparationFamily::Cmyk8Blank).main, Jobs(SeparationFamily::Cmyk8Blank).aux, 1, 1},
      {"CMYK blank, 8-bit", 4, 1, 3, kBlank, Jobs(SeparationFamily::Cmyk8Blank).main, Jobs(SeparationFamily::Cmyk8Blank).aux, 1, 1},
      {"CMYK blank and threshold, 16-bit", 4, 2, 2, kBlankThreshold, Jobs(SeparationFamily::Cmyk8ThreshBlank).main,
       Jobs(SeparationFamily::Cmyk8ThreshBlank).aux, 1, 1},
      {"RGB 16-bit", 3, 2, 1, kPlain, Jobs(SeparationFamily::Rgb16).main, Jobs(SeparationFamily::Rgb16).aux, 2, 2},
      {"RGB threshold 10, 16-bit", 3, 2, 2, kThreshold, Jobs(SeparationFamily::Rgb8Thresh).main, Jobs(SeparationFamily::Rgb8Thresh).aux, 1, 1},
      {"RGB threshold 10, 8-bit", 3, 1, 2, kThreshold, Jobs(SeparationFamily::Rgb8Thresh).main, Jobs(SeparationFamily::Rgb8Thresh).aux, 1, 1},
      {"RGB special, 16-bit", 3, 2, 2, kSpecial, Jobs(SeparationFamily::Rgb8Special).main, Jobs(SeparationFamily::Rgb16).aux, 1, 2},
      {"RGB special, 8-bit", 3, 1, 2, kSpecial, Jobs(SeparationFamily::Rgb8Special).main, Jobs(SeparationFamily::Rgb8).aux, 1, 1},
      {"RGB special with a threshold", 3, 2, 2, kSpecialThreshold, Jobs(SeparationFamily::Rgb8Special).main, Jobs(SeparationFamily::Rgb8Thresh).aux, 1,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineJobValues v = Values();
    if (c.job == kThreshold || c.job == kBlankThreshold || c.job == kSpecialThreshold) v.thresholds[0][2] = 10;
    if (c.job == kBlank || c.job == kBlankThreshold) v.blankMode = 1;
    if (c.job == kSpecial || c.job == kSpecialThreshold) v.special.mode = 2;
    const bool special = c.job == kSpecial || c.job == kSpecialThreshold;
    // The row is found by ink count, and set 34 counts its special ink as the fifth.
    const int32_t inks = special ? 5 : 4;
    SeparationKernelSet* set =
        SelectSeparationKernels(c.channels, &image, &v, c.factor, c.inkElement, Inks(special ? 34 : 1), pool_);
    ASSERT_NE(set, nullptr);
    // The expected pairs are picked from the case's tables at the same factor, so this test checks
    // the choice of table; how a factor maps to kernels is checked by
    // PairsFollowTheFactorAndTheFamily.
    SeparationKernel pair[2], aux[2];
    ASSERT_EQ(PickKernelRow(pair, inks, c.factor, c.main), 0);
    ASSERT_EQ(PickKernelRow(aux, inks, c.factor, c.aux), 0);
    const SeparationKernel* chosen = special ? set->specialPair : set->mainPair;
    EXPECT_EQ(chosen[0], pair[0]);
    EXPECT_EQ(chosen[1], pair[1]);
    EXPECT_EQ(set->auxPair[0], aux[0]);
    EXPECT_EQ(set->auxPair[1], aux[1]);
    // A special-ink set keeps its main kernels in specialPair and leaves mainPair null, so code
    // that reads mainPair has to allow for that.
    if (special) {
      EXPECT_EQ(set->mainPair[0], nullptr);
    }
    // planeSize keeps the requested size even when the family writes less: CMYK with a threshold
    // on 16-bit planes gives planeSize 2 and mainWrites 1, the mismatch for which the next test
    // expects a refusal.
    EXPECT_EQ(set->planeSize, c.inkElement);
    EXPECT_EQ(set->mainWrites, c.mainWrites);
    EXPECT_EQ(set->auxWrites, c.auxWrites);
  }
  EngineJobValues v = Values();
  EXPECT_EQ(SelectSeparationKernels(4, &image, &v, 2, 2, Inks(2), pool_), nullptr); // CMYK, 3 inks
  EXPECT_EQ(SelectSeparationKernels(3, &image, &v, 2, 2, Inks(2), pool_), nullptr); // RGB, 3 inks
  v.thresholds[1][1] = 200;
  EXPECT_EQ(SelectSeparationKernels(3, &image, &v, 2, 2, Inks(0), pool_), nullptr); // threshold, 1 ink
}

// An 8-bit member never meets 16-bit planes: a threshold job's band on 16-bit planes is refused
// with nothing written, while the plain 16-bit family's band runs.
TEST_F(SeparationSelectionTest, EightBitMembersAreKeptAwayFromSixteenBitPlanes) {
  const EngineImageRecord image{4, 1, 4, 0, 100, 1};
  EngineJobValues v = Values();
  v.thresholds[1][0] = 40;
  SeparationKernelSet* thresh = SelectSeparationKernels(4, &image, &v, 2, 2, Inks(1), pool_);
  ASSERT_NE(thresh, nullptr);
  // 100 pixels at factor 2 need 200 samples, here of 2 bytes each.
  BandBuffer* band = CreateBandBuffer(4, 200, 2, 0, nullptr, -1, 1, pool_);
  ASSERT_EQ(EnsureBandPlanes(band), 0); // the planes a band run would make
  ASSERT_NE(band, nullptr);
  // Four inks with two rows each make 8 rows. The stride counts samples, hence the last factor of
  // 2 for 16-bit planes.
  const size_t bytes = static_cast<size_t>(8) * band->stride * 2;
  std::memset(band->planes, 0xA5, bytes);
  LineRandomState state{};
  InterleavedBand input(4, 2, 100);
  const BandInput in{input.Pointers(), nullptr, 10, 0, 2, 0};
  EXPECT_EQ(RunSeparation4(thresh, band, &state, in), 1);
  for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(static_cast<uint8_t*>(band->planes)[i], 0xA5) << i;
  // The span is untouched too, so a refused band does not look like one with samples in it.
  EXPECT_EQ(band->spanEnd, 0);
  // The special-ink pair likewise; its 16-bit auxiliary pair would run.
  EngineJobValues sv = Values();
  // New values without the threshold, so this refusal comes from the special-ink main pair, which
  // writes 1 byte into 2-byte planes.
  sv.special.mode = 2;
  SeparationKernelSet* special = SelectSeparationKernels(3, &image, &sv, 2, 2, Inks(34), pool_);
  ASSERT_NE(special, nullptr);
  BandBuffer* band5 = CreateBandBuffer(5, 200, 2, 0, nullptr, -1, 1, pool_);
  InterleavedBand rgb(3, 2, 100);
  EXPECT_EQ(RunSeparation3(special, band5, &state, BandInput{rgb.Pointers(), nullptr, 10, 0, 2, 0}), 1);
  EXPECT_EQ(band5->spanEnd, 0);
}

TEST_F(SeparationSelectionTest, SpecialInkTakesInk16sPlaneAndClearsItsOwnLimits) {
  const EngineImageRecord image = CmykImage();
  EngineJobValues v = Values();
  v.special.mode = 2;
  // Every entry gets its own value, 103 at index 3 and 104 at index 4, so the checks below can
  // tell that the special ink's entry was cleared and its neighbour was not.
  for (int32_t i = 0; i < 32; ++i) v.special.limitA[i] = v.special.limitB256[i] = 100 + i;
  SeparationKernelSet* set = SelectSeparationKernels(3, &image, &v, 2, 1, Inks(34), pool_);
  ASSERT_NE(set, nullptr);
  // The index found is written to the job's settings as well as to the set's copy. It is the
  // position of ink 16 within set 34, not the ink's number.
  EXPECT_EQ(v.special.specialInkIndex, 4);
  EXPECT_EQ(set->special.specialInkIndex, 4);
  EXPECT_EQ(set->mainPair[0], nullptr);
  EXPECT_EQ(set->specialPair[1], RowOf(Jobs(SeparationFamily::Rgb8Special).main, 5).singleRow);
  EXPECT_EQ(set->special.limitA[4], 0);
  EXPECT_EQ(set->special.limitB256[4], 0);
  EXPECT_EQ(set->special.limitA[3], 103);
  // The job's own settings lose them too, and keep them lost.
  EXPECT_EQ(v.special.limitA[4], 0);
  EXPECT_EQ(v.special.limitB256[4], 0);
  EXPECT_EQ(v.special.limitB256[3], 103);
}

TEST_F(SeparationSelectionTest, RefusedBandsChangeNothing) {
  const EngineImageRecord image{4, 1, 4, 0, 100, 1};
  EngineJobValues v = Values();
  SeparationKernelSet* set = SelectSeparationKernels(4, &image, &v, 0x20001, 1, Inks(1), pool_);
  ASSERT_NE(set, nullptr);
  BandBuffer* band = CreateBandBuffer(4, 100, 1, 0, nullptr, -1, 0, pool_);
  ASSERT_NE(band, nullptr);
  ASSERT_EQ(EnsureBandPlanes(band), 0); // the planes a band run would make
  std::memset(band->planes, 0xA5, 8 * band->stride);
  // Arbitrary marks: a refusal that reset or advanced the span would change them.
  band->spanStart = 7;
  band->spanEnd = 9;
  LineRandomState state{};
  InterleavedBand input(4, 2, 100);
  struct Case {
    const char* what;
    int32_t hSize, hOffset, vSize;
    bool nullRow;
  };
  // At half width two pixels make one sample, so an odd offset or size would split a pair. 98 + 4
  // is 102, past the image's 100 pixels. 0x7FFFFFFE + 4 does not fit in 32 bits, so a bounds check
  // on the plain sum could let it through. Those last two cases use even numbers, which keeps the
  // odd-value rule from being what refuses them.
  const Case cases[] = {{"odd offset at half width", 10, 3, 2, false},
                        {"odd size at half width", 9, 0, 2, false},
                        {"past h_size_max", 98, 4, 2, false},
                        {"offset + size wraps", 0x7FFFFFFE, 4, 2, false},
                        {"three rows", 10, 0, 3, false},
                        {"a null row", 10, 0, 2, true}};
  for (const Case& c : cases) {
    // A copy, so that the null goes into this case's pointers and not into the shared input.
    std::vector<const uint8_t*> rows(input.pointers);
    if (c.nullRow) rows[5] = nullptr;
    const BandInput in{rows.data(), nullptr, c.hSize, c.hOffset, c.vSize, 0};
    EXPECT_EQ(RunSeparation4(set, band, &state, in), 1) << c.what;
  }
  EXPECT_EQ(band->spanStart, 7);
  EXPECT_EQ(band->spanEnd, 9);
  for (int32_t i = 0; i < 8 * band->stride; ++i) ASSERT_EQ(static_cast<uint8_t*>(band->planes)[i], 0xA5) << i;
}

TEST_F(SeparationSelectionTest, GrayLoadersTakeLumaOnThePlanesScale) {
  EngineImageRecord image{3, 1, 3, 0, 16, 1};
  GrayLoaderSet* set8 = SelectGrayLoaders(&image, 2, 1, Inks(1), pool_);
  ASSERT_NE(set8, nullptr);
  EXPECT_EQ(SelectGrayLoaders(&image, 0x20001, 1, Inks(1), pool_), nullptr); // no ratio loader
  BandBuffer* band = CreateBandBuffer(1, 32, 1, 0, nullptr, -1, 1, pool_);
  LineRandomState state{};
  InterleavedBand red(3, 1, 16);
  // Pure red has a luma of 0.299 * 255 = 76.2, stored as 76. Factor 2 repeats the pixel in samples
  // 0 and 1.
  red.Pixel(0, 0)[0] = 255;
  ASSERT_EQ(RunGrayLoader(set8, band, &state, BandInput{red.Pointers(), nullptr, 1, 0, 1, 0}), 0);
  // One input row at factor 2 stands for both rows of the band, which this flag records.
  EXPECT_EQ(band->rowsIdentical, 1);
  EXPECT_EQ(GetPlane8(band, 0, 0)[0], 76);
  EXPECT_EQ(GetPlane8(band, 0, 0)[1], 76);

  // Factor 3, two rows: samples 0-2 from pixel 0, 3-5 from pixel 1, in each row.
  GrayLoaderSet* set3 = SelectGrayLoaders(&image, 3, 1, Inks(1), pool_);
  BandBuffer* band3 = CreateBandBuffer(1, 48, 1, 0, nullptr, -1, 1, pool_);
  InterleavedBand two(3, 2, 16);
  // Equal channels give a luma equal to their value, so the expected rows show only how pixels are
  // repeated.
  for (int32_t c = 0; c < 3; ++c) {
    two.Pixel(0, 0)[c] = 10, two.Pixel(0, 1)[c] = 20;
    two.Pixel(1, 0)[c] = 30, two.Pixel(1, 1)[c] = 40;
  }
  ASSERT_EQ(RunGrayLoader(set3, band3, &state, BandInput{two.Pointers(), nullptr, 2, 0, 2, 0}), 0);
  const uint8_t row0[] = {10, 10, 10, 20, 20, 20}, row1[] = {30, 30, 30, 40, 40, 40};
  EXPECT_EQ(std::memcmp(GetPlane8(band3, 0, 0), row0, 6), 0);
  EXPECT_EQ(std::memcmp(GetPlane8(band3, 0, 1), row1, 6), 0);
  EXPECT_EQ(band3->spanEnd, 6);

  // 16-bit planes: 65535 normalised gives 65280, unnormalised 65535.
  for (int32_t normalize : {1, 0}) {
    // 65280 is 255 * 256, the top 8-bit level on the 16-bit scale. The same flag goes to the
    // record and to the band, so the two agree.
    EngineImageRecord wide{3, 2, 3, 0, 4, normalize};
    GrayLoaderSet* set16 = SelectGrayLoaders(&wide, 1, 2, Inks(1), pool_);
    BandBuffer* band16 = CreateBandBuffer(1, 4, 2, 0, nullptr, -1, normalize, pool_);
    std::vector<uint8_t> white(4 * 3 * 2, 0xFF);
    // The samples are interleaved, so the channel pointers start 2 bytes apart in the same row.
    const uint8_t* rows[3] = {white.data(), white.data() + 2, white.data() + 4};
    ASSERT_EQ(RunGrayLoader(set16, band16, &state, BandInput{rows, nullptr, 3, 0, 1, 0}), 0);
    EXPECT_EQ(GetPlane16(band16, 0, 0)[2], normalize ? 65280 : 65535);
  }
}

TEST_F(SeparationSelectionTest, InkLoadersSkipMissingRowsAndBlankFlaggedPlanes) {
  EXPECT_EQ(SelectInkLoaders(1, &kInkImage, 1, Inks(20), pool_), nullptr); // 9 inks: no mono row
  EXPECT_EQ(SelectInkLoaders(0, &kInkImage, 0x20001, Inks(1), pool_), nullptr);
  // At factor 1 the rows are copied as they are.
  for (int32_t factor : {2, 1}) {
    InkLoaderSet* set = SelectInkLoaders(0, &kInkImage, factor, Inks(1), pool_);
    ASSERT_NE(set, nullptr);
    // Sets entry 0 only, the rest being zero, so just plane 0 is flagged blank.
    int32_t blank[32] = {1};
    BandBuffer* band = CreateBandBuffer(4, 16 * factor, 1, 0, blank, -1, 1, pool_);
    ASSERT_EQ(EnsureBandPlanes(band), 0); // the planes a band run would make
    std::memset(band->planes, 0xA5, 8 * band->stride);
    std::vector<uint8_t> plane(16);
    // Levels start at 100, so a zero in plane 0 cannot have come from the input.
    for (size_t x = 0; x < plane.size(); ++x) plane[x] = static_cast<uint8_t>(100 + x);
    // Here a null row means that the plane is absent and the run still succeeds, unlike in
    // RunSeparation4, which refuses the band.
    const uint8_t* rows[4] = {plane.data(), plane.data(), nullptr, plane.data()};
    LineRandomState state{};
    ASSERT_EQ(RunInkLoader(set, band, &state, BandInput{rows, nullptr, 16, 0, 1, 0}), 0);
    EXPECT_EQ(GetPlane8(band, 2, 0), nullptr); // not valid: the halftone stage gets no levels for it
    // Each plane owns two rows, so plane 2 starts at row 4. Its bytes keep the fill.
    EXPECT_EQ(static_cast<uint8_t*>(band->planes)[4 * band->stride], 0xA5);
    for (int32_t s = 0; s < 16 * factor; ++s) {
      EXPECT_EQ(GetPlane8(band, 0, 0)[s], 0) << factor << " " << s;
      // Sample s comes from pixel s / factor: at factor 2, samples 6 and 7 both hold pixel 3,
      // which is 103.
      EXPECT_EQ(GetPlane8(band, 1, 0)[s], plane[static_cast<size_t>(s / factor)]) << factor << " " << s;
    }
    EXPECT_EQ(band->spanEnd, 16 * factor);
  }
}

// The attribute rows of an ink-plane job with intent data go to the band's attribute plane,
// widened by the factor (copied as they are at factor 1).
TEST_F(SeparationSelectionTest, InkLoadersCopyTheAttributeRowsOfBothRows) {
  // The fourth field, 0 in kInkImage, marks intent data here. The band is likewise created with
  // its fourth argument 1 to have an attribute plane.
  const EngineImageRecord image{101, 1, 1, 1, 16, 1};
  for (int32_t factor : {2, 1}) {
    InkLoaderSet* set = SelectInkLoaders(0, &image, factor, Inks(1), pool_);
    ASSERT_NE(set, nullptr);
    BandBuffer* band = CreateBandBuffer(4, 16 * factor, 1, 1, nullptr, -1, 1, pool_);
    ASSERT_NE(band, nullptr);
    ASSERT_EQ(EnsureBandPlanes(band), 0);
    // The attribute rows hold 0 to 15 and 40 to 55, so swapped rows or shifted pixels would show.
    std::vector<uint8_t> plane(16, 9), other(16, 7), attributes[2] = {std::vector<uint8_t>(16), std::vector<uint8_t>(16)};
    for (size_t x = 0; x < 16; ++x) {
      attributes[0][x] = static_cast<uint8_t>(x);
      attributes[1][x] = static_cast<uint8_t>(40 + x);
    }
    const uint8_t* rows[8] = {plane.data(), plane.data(), plane.data(), plane.data(),
                              plane.data(), plane.data(), plane.data(), other.data()};
    const uint8_t* attributeRows[2] = {attributes[0].data(), attributes[1].data()};
    LineRandomState state{};
    // 14 pixels from offset 2. The row pointers still point at pixel 0, and the loader applies the
    // offset to its input and output alike.
    ASSERT_EQ(RunInkLoader(set, band, &state, BandInput{rows, attributeRows, 14, 2, 2, 0}), 0);
    const auto* written = static_cast<const uint8_t*>(band->attributes);
    for (int32_t r = 0; r < 2; ++r)
      for (int32_t s = 0; s < 16 * factor; ++s) {
        // At factor 2 the first 4 samples lie before the offset and must read 0; sample 4 is the
        // first one written, from pixel 2.
        const bool inside = s >= 2 * factor;
        EXPECT_EQ(written[r * band->stride + s], inside ? attributes[r][static_cast<size_t>(s / factor)] : 0)
            << factor << " row " << r << " sample " << s;
      }
  }
}

} // namespace
} // namespace halftone::test
