// Band runs of a started sample job: their refusals, the data-shift line range, conversion of
// ink-plane jobs, and the half-width black edge.
#include <cstring>

#include "BandCodes.h"
#include "BandPathFixture.h"
#include "HalftoneStage.h"
#include "SeparationStage.h"

namespace halftone::test {
namespace {

// Runs bands through started sample jobs and checks which code comes back for which bad argument
// or state, and what has been written by then. The band tests start a job with StartJob, call
// RunHalftoneBand or RunConvertBand on its stages, and tell untouched output rows by a pre-filled
// byte. The black-edge tests start no job: they wire up a stage chain by hand and call
// SelectBlackEdge on it, changing just the mode or the span between calls.
TEST_F(BandPathTest, RefusedBandsGiveTheirCodesBeforeWritingAnything) {
  ASSERT_EQ(StartJob(), 0) << LastEngineError();
  InterleavedBand band(4, 2, 64);
  InkRows out(8, 64);
  // InkRows starts out zeroed, and a refused band that had written zeros would not show. The 0x5A
  // fill makes such a write visible in the check below.
  for (auto& r : out.bytes) std::memset(r.data(), 0x5A, r.size());
  int32_t flag = 0;
  EXPECT_EQ(RunHalftoneBand(nullptr, out.Pointers(), &flag, band.Pointers(), nullptr, 64, 0, 2, 0), kHalftoneNoStages);
  EXPECT_EQ(RunHalftoneBand(Stages(), out.Pointers(), &flag, band.Pointers(), nullptr, 64, -1, 2, 0), kHalftoneBandRange);
  EXPECT_EQ(RunHalftoneBand(Stages(), out.Pointers(), &flag, band.Pointers(), nullptr, -1, 0, 2, 0), kHalftoneBandRange);
  EXPECT_EQ(RunHalftoneBand(Stages(), out.Pointers(), &flag, band.Pointers(), nullptr, 64, 0, 2, -1), kHalftoneBandRange);
  // Pixel offset 1000 is not negative, so it gets past the range check that stops -1 and is
  // refused by the separation, as are missing input rows. Missing output rows get the later lines
  // code, so these codes tell how far a band came.
  EXPECT_EQ(RunHalftoneBand(Stages(), out.Pointers(), &flag, band.Pointers(), nullptr, 64, 1000, 2, 0),
            kHalftoneSeparation);
  EXPECT_EQ(RunHalftoneBand(Stages(), out.Pointers(), &flag, nullptr, nullptr, 64, 0, 2, 0), kHalftoneSeparation);
  EXPECT_EQ(RunHalftoneBand(Stages(), nullptr, &flag, band.Pointers(), nullptr, 64, 0, 2, 0), kHalftoneLines);
  EXPECT_EQ(flag, 0);
  for (auto& r : out.bytes)
    for (uint8_t b : r) ASSERT_EQ(b, 0x5A);
  std::vector<void*> buffers(8, nullptr);
  int32_t start = 0, size = 0;
  EXPECT_EQ(RunConvertBand(Stages(), buffers.data(), &start, &size, band.Pointers(), nullptr, 64, -1, 2, 0),
            kConvertBandRange);
  EXPECT_EQ(RunConvertBand(nullptr, buffers.data(), &start, &size, band.Pointers(), nullptr, 64, 0, 2, 0),
            kConvertNoStages);
  EXPECT_EQ(RunConvertBand(Stages(), nullptr, &start, &size, band.Pointers(), nullptr, 64, 0, 2, 0), kConvertCopy);
}

// A started job has no band planes: the first band that runs makes them. Without memory for
// them that band fails with its run's separation code and writes nothing, and the next band
// makes them and halftones as a job that never failed.
TEST_F(BandPathTest, TheFirstBandMakesThePlanesAndFailsWithItsRunsCodeWithoutMemory) {
  InterleavedBand band(4, 2, 64);
  for (size_t i = 0; i < band.data.size(); ++i) band.data[i] = static_cast<uint8_t>(i * 13);
  auto halftone = [&](InkRows& out) {
    return RunHalftoneBand(Stages(), out.Pointers(), nullptr, band.Pointers(), nullptr, 64, 0, 2, 4);
  };
  ASSERT_EQ(StartJob(), 0) << LastEngineError();
  // Eight rows are two band rows of four inks each.
  InkRows plain(8, 64), out(8, 64);
  for (InkRows* rows : {&plain, &out})
    for (auto& r : rows->bytes) std::memset(r.data(), 0x5A, r.size());
  ASSERT_EQ(Stages()->band->planes, nullptr);
  ASSERT_EQ(halftone(plain), 0);
  EXPECT_NE(Stages()->band->planes, nullptr);

  // The first job has its planes by now, so their failed creation can be seen only on a newly
  // started job.
  ASSERT_EQ(StartJob(), 0) << LastEngineError();
  std::vector<void*> buffers(8, nullptr);
  int32_t start = 0, size = 0;
  host_.FailAllocAfter(0);
  EXPECT_EQ(halftone(out), kHalftoneSeparation);
  EXPECT_EQ(RunConvertBand(Stages(), buffers.data(), &start, &size, band.Pointers(), nullptr, 64, 0, 2, 4),
            kConvertSeparation);
  // Allocation works again from here on. The planes are still null after two failed bands, so
  // neither attempt left a half-made set for the retry to trip over.
  host_.FailAllocAfter(-1);
  EXPECT_EQ(Stages()->band->planes, nullptr);
  for (auto& r : out.bytes)
    for (uint8_t b : r) ASSERT_EQ(b, 0x5A);
  // The retry uses the same line number, 4, as the plain run. Equal rows therefore also show that
  // the failed bands left nothing behind in the state that halftoning carries from line to line.
  ASSERT_EQ(halftone(out), 0);
  EXPECT_EQ(out.bytes, plain.bytes);
}

TEST_F(BandPathTest, ADataShiftRowEndingAtLine10RefusesLine11) {
  ASSERT_EQ(StartJob(), 0) << LastEngineError();
  Stages()->halftone->dither->dataShift->lastLine = 10;
  InterleavedBand band(4, 2, 64);
  InkRows out(8, 64);
  EXPECT_EQ(RunHalftoneBand(Stages(), out.Pointers(), nullptr, band.Pointers(), nullptr, 64, 0, 2, 9), 0);
  EXPECT_EQ(RunHalftoneBand(Stages(), out.Pointers(), nullptr, band.Pointers(), nullptr, 64, 0, 2, 10), kHalftoneLines);
}

TEST_F(BandPathTest, InkPlaneJobsHaveNoConversion) {
  EngineImageRecord image{101, 1, 1, 0, 64, VEX_CPR_IMAGE_NORMALIZE};
  ASSERT_EQ(StartJob(SampleRow(), image), 0) << LastEngineError();
  std::vector<uint8_t> plane(64, 9);
  // The four ink rows can share one plane because the call is refused and no values are compared.
  std::vector<const uint8_t*> rows(4, plane.data());
  std::vector<void*> buffers(4, nullptr);
  int32_t start = 0, size = 0;
  EXPECT_EQ(RunConvertBand(Stages(), buffers.data(), &start, &size, rows.data(), nullptr, 64, 0, 1, 0),
            kConvertNoChannels);
}

// A hand-made RGB stage: only what the black-edge pass reads.
class BlackEdgeTest : public BandUnitTest {
protected:
  void SetUp() override {
    BandUnitTest::SetUp();
    // The ink set comes from the fixture's pool, so it goes when TearDown destroys the pool and
    // needs no release here.
    inks_ = GetInkSet(1, 2, 0, pool_);
    ASSERT_NE(inks_, nullptr);
    // Three bytes from one pixel to the next matches the InterleavedBand of three channels that
    // the tests feed in.
    set_.pixelOffset = 3;
    set_.elementSize = 1;
    separation_ = SeparationStage{kSeparationRgb, 1, &set_, nullptr};
    dither_.inkSet = inks_;
    halftone_ = EngineHalftoneStage{1, &dither_, 2, 8};
    stages_ = BandStages{nullptr, nullptr, &separation_, &halftone_};
  }
  const InkSet* inks_ = nullptr;
  SeparationKernelSet set_{};
  SeparationStage separation_{};
  DitherObject dither_{};
  EngineHalftoneStage halftone_{};
  BandStages stages_{};
};

TEST_F(BlackEdgeTest, ABlackWhitePairMarksTheBlackInkAndClearsTheOthers) {
  InterleavedBand input(3, 1, 8);
  std::memset(input.Pixel(0, 5), 255, 3); // pixel 4 black, pixel 5 white
  InkRows out(4, 32);
  // All bits start as ones, so a cleared pixel shows as well as a marked one.
  for (auto& r : out.bytes) std::memset(r.data(), 0xFF, r.size());
  set_.blackEdgeMode = 3;
  ASSERT_EQ(SelectBlackEdge(&stages_, input.Pointers(), out.Pointers(), 8, 0, 1), 0);
  const int32_t black = FindInkIndexPrimary(inks_, 0);
  // Two input pixels make one output pixel, so the pair 4 and 5 lands on output pixel 4 / 2 = 2.
  // There 0xFB has the bits 10, a dot of value 2, for black, and 0xF3 has 00 for the other inks;
  // the neighbouring pixels keep their ones.
  for (int32_t k = 0; k < 4; ++k) {
    // Output pixel 2 is bits 3-2 of byte 0.
    EXPECT_EQ(out.bytes[k][0], k == black ? 0xFB : 0xF3) << k;
    EXPECT_EQ(out.bytes[k][1], 0xFF) << k;
  }
  // With the input unchanged, mode 1 answers the edge with return code 1, while mode 0 returns 0
  // although the edge is there.
  set_.blackEdgeMode = 1;
  EXPECT_EQ(SelectBlackEdge(&stages_, input.Pointers(), out.Pointers(), 8, 0, 1), 1);
  set_.blackEdgeMode = 0;
  EXPECT_EQ(SelectBlackEdge(&stages_, input.Pointers(), out.Pointers(), 8, 0, 1), 0);
}

TEST_F(BlackEdgeTest, PairsStayInsideTheSpan) {
  // An odd span: the last pixel has no partner inside it, so pixel 5 (outside) is never read.
  InterleavedBand input(3, 1, 8);
  std::memset(input.Pixel(0, 5), 255, 3);
  InkRows out(4, 32);
  set_.blackEdgeMode = 1; // an edge would refuse
  // Five pixels hold the pairs 0-1 and 2-3, both all black. Six add the pair 4-5 with its white
  // half, and the code changes to 1, so the edge was there to be found.
  EXPECT_EQ(SelectBlackEdge(&stages_, input.Pointers(), out.Pointers(), 5, 0, 1), 0);
  EXPECT_EQ(SelectBlackEdge(&stages_, input.Pointers(), out.Pointers(), 6, 0, 1), 1);
}

} // namespace
} // namespace halftone::test
