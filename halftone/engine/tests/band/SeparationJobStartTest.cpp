// Sample-printer jobs through the separation families: 16-bit jobs start and run their bands, and
// a user colour table must carry values of the planes' size. (The sample printer's colour set is
// a 32-point CMYK one: an RGB job there is refused at its chain, so RGB is covered by selection.)
#include <vector>

#include "BandPathFixture.h"
#include "HalftoneStage.h"
#include "SeparationStage.h"

namespace halftone::test {
namespace {

constexpr int32_t kWidth = 64;

class SeparationJobStartTest : public BandPathTest {
protected:
  // Dots printed over two band rows of one flat colour.
  int32_t DotsFor(int32_t channels, int32_t sampleSize, uint8_t value) {
    const int32_t inks = Stages()->halftone->dither->inkSet->attributeCount;
    // Pixel-interleaved samples of `sampleSize` bytes, every byte the value.
    std::vector<uint8_t> data(static_cast<size_t>(2) * kWidth * channels * sampleSize, value);
    std::vector<const uint8_t*> rows;
    for (int32_t r = 0; r < 2; ++r)
      for (int32_t c = 0; c < channels; ++c) rows.push_back(data.data() + (r * kWidth * channels + c) * sampleSize);
    InkRows out(2 * inks, kWidth);
    EXPECT_EQ(RunHalftoneBand(Stages(), out.Pointers(), nullptr, rows.data(), nullptr, kWidth, 0, 2, 0), 0);
    int32_t dots = 0;
    for (const auto& row : out.bytes)
      for (uint8_t byte : row)
        for (int32_t s = 0; s < 8; s += 2) dots += (byte >> s & 3) != 0;
    return dots;
  }
};

TEST_F(SeparationJobStartTest, SixteenBitJobsStartAndSeparateTheirBands) {
  struct Case {
    const char* what;
    EngineImageRecord image;
    int32_t inkElement, kind;
    uint8_t paper, dark; // the input value printing nothing and one printing dots
  };
  const Case cases[] = {
      {"CMYK, 16-bit planes", CmykImage(), 2, kSeparationCmyk, 0, 255},
      {"CMYK, 8-bit planes", CmykImage(), 1, kSeparationCmyk, 0, 255},
      {"CMYK, 16-bit input and planes", EngineImageRecord{4, 2, 4, 0, 1024, VEX_CPR_IMAGE_NORMALIZE}, 2,
       kSeparationCmyk, 0, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(StartJob(SampleRow(), c.image, c.inkElement), 0) << LastEngineError();
    ASSERT_EQ(Stages()->separation->kind, c.kind);
    EXPECT_EQ(GetSeparationSampleSize(Stages()->separation), c.inkElement);
    ASSERT_EQ(StartPageHalftone(Stages()->halftone, Stages()->generator), 0);
    EXPECT_EQ(DotsFor(c.image.input_type, c.image.element_size, c.paper), 0);
    EXPECT_GT(DotsFor(c.image.input_type, c.image.element_size, c.dark), 0);
  }
}

// A table of byte values read by 16-bit kernels (or 16-bit values by byte kernels) would be read
// at the wrong width: the job start refuses the pair.
TEST_F(SeparationJobStartTest, UserColourTableValuesMustMatchThePlaneSize) {
  EngineOptionRecord option;
  VEX_GetDefaultValue(&option);
  std::vector<uint8_t> bytes{4, 1, 1, 0, 10, 20, 30, 40};
  std::vector<uint8_t> words{4, 2, 1, 0, 10, 0, 20, 0, 30, 0, 40, 0};
  struct Case {
    const std::vector<uint8_t>* block;
    int32_t inkElement, code;
  };
  const Case cases[] = {{&bytes, 1, 0}, {&words, 2, 0}, {&bytes, 2, kStartHostHalftone}, {&words, 1, kStartHostHalftone}};
  for (const Case& c : cases) {
    option.user_spec_color = c.block->data();
    EXPECT_EQ(StartJob(SampleRow(), CmykImage(), c.inkElement, &option), c.code)
        << "format " << int((*c.block)[1]) << ", InkElement " << c.inkElement;
  }
}

} // namespace
} // namespace halftone::test
