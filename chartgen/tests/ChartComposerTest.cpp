/*
 * Drives BuildChart end to end on small generated TIFF files and checks the canvases pixel by
 * pixel, together with the return code, the printed message and the list of densities. A test
 * writes patch images into two temporary folders, adjusts the mode line or the settings if needed,
 * then calls the fixture's Build, which parses the mode line and composes into members the test
 * inspects. Those members live through the whole test, so a second Build in one test starts from
 * what the first one left. The expected positions are worked out here in inches and turned into
 * pixels at 360 dpi. The patch inks and the label ink are kept distinguishable by channel and by
 * value, so a count of non-zero samples shows which of them reached an area.
 */
#include "ChartComposer.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "ChartTestSupport.h"
#include "ModeTable.h"
#include "testkit/ModeLine.h"
#include "testkit/TempDir.h"

namespace {

using charttest::StderrOf;
using charttest::StdoutOf;
using charttest::WriteTiffOrFail;
using namespace chartgen;

constexpr uint32_t kLabelRows = 234; // 0.65 inch at 360 dpi
// With the 64 rows per strip that WriteImage sets, 300 rows make five strips: four full ones and a
// last one of 44 rows.
constexpr uint32_t kImageRows = 300;
constexpr uint32_t kCell = 50;       // label cell height and character advance at 360 dpi
constexpr uint32_t kLabelTop = 144;  // 0.4 inch
// Neither patch value is 0 or 255. A sample of 0 therefore means no ink, 255 means label or border
// ink, and anything between them is patch ink alone.
constexpr uint8_t kPatchCyan = 0x0F;
constexpr uint8_t kPatchBlack = 0x30;

// Works for 8-bit interleaved samples in one strip with no row padding, which is how the canvases
// are laid out. There is no bounds check, so the callers keep x and y inside the image.
uint8_t Sample(const TiffImage& image, uint32_t x, uint32_t y, uint32_t channel) {
  return image.data[(size_t{y} * image.width + x) * image.samplesPerPixel + channel];
}

// Pixels of the channel within [x0, x1) x [y0, y1) that are not zero.
int InkIn(const TiffImage& image, uint32_t channel, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
  // The area is clipped to the image, so one that lies wholly outside counts 0. An expectation of
  // 0 proves something only when its area really overlaps the canvas.
  int count = 0;
  for (uint32_t y = y0; y < y1 && y < image.height; ++y) {
    for (uint32_t x = x0; x < x1 && x < image.width; ++x) count += Sample(image, x, y, channel) != 0;
  }
  return count;
}

// Truncates, not rounds: 1.92 inch is 691.2 and gives 691, and 3.14 inch is 1130.4 and gives 1130.
uint32_t Px(double inches) { return static_cast<uint32_t>(inches * 360.0); }

// Holds the inputs and the outputs of one composition. Changes to line_ and ini_ must be made
// before Build, which parses the mode line afresh on each call.
class ChartComposerTest : public testkit::TempDirTest {
protected:
  void SetUp() override {
    std::filesystem::create_directories(temp_.File("main"));
    std::filesystem::create_directories(temp_.File("extra"));
    std::strcpy(ini_.image_path, temp_.File("main").c_str());
    std::strcpy(ini_.additional_image_path, temp_.File("extra").c_str());
    line_.charts[1] = {"rough", "rough_wh", "", "0;1;2;3", "0"};
    // The tests build this entry with an interval of 0 and expect 48 patches from it; entry 1
    // differs in the last field, and its patch count follows from the interval.
    line_.charts[2] = {"roughs", "-1", "", "0;1;2;3", "1"};
    line_.charts[0] = {"whms", "whms_wh", "", "0", "0"};
  }

  // A patch image: every pixel holds cyan and black patch ink, or `value` in its one sample.
  void WriteImage(const std::string& folder, const std::string& name, uint16_t samples = 4, uint8_t value = 0,
                  uint16_t bits = 8, uint32_t width = 16000) {
    testkit::TiffFormat format;
    // The default of 16000 columns is wider than the 15552 of a canvas for 44 inch paper, so the
    // image has ink for each patch column and the composer has to cut it off after the last patch.
    format.width = width;
    format.height = kImageRows;
    format.samplesPerPixel = samples;
    format.bitsPerSample = bits;
    // 5 is LZW and 2 is horizontal differencing, so the pixels must pass through the decoder and
    // the predictor before they can match.
    format.compression = 5;
    format.predictor = 2;
    format.rowsPerStrip = 64;
    std::vector<uint8_t> pixels = charttest::Filled(format, value);
    // Only the four-sample, 8-bit form gets the two inks; its other two channels, and all samples
    // of any other form, keep value.
    if (samples == 4 && bits == 8) {
      for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = kPatchCyan;
        pixels[i + 3] = kPatchBlack;
      }
    }
    WriteTiffOrFail(temp_.File(folder + "/" + name + ".tif"), format, pixels);
  }

  int32_t Build(ChartRecord*& chart, double width = 44.0, int32_t lower = 0, int32_t interval = 10,
                int32_t maximum = 400, double pitch = 0.7833, int chartIndex = 1, bool fullHeader = true,
                std::string* printed = nullptr) {
    EXPECT_EQ(ParseModeLine(line_.Text(), mode_), 0);
    // The pointer leads into mode_, so it stays usable after the return, but the next Build parses
    // into the same record.
    chart = &mode_.charts[chartIndex];
    ChartRequest request;
    request.paperWidth = width;
    request.idfLowerLimit = lower;
    request.idfInterval = interval;
    request.whMsIdf = 80;
    request.comment = "note";
    request.mode = &mode_;
    request.idfMaximum = maximum;
    request.pitch = pitch;
    request.iniInfo = &ini_;
    request.fullHeader = fullHeader;
    int32_t result = 0;
    const std::string out = StdoutOf([&] { result = BuildChart(request, *chart, tiff_, patchCount_, idfValues_); });
    // A caller that does not ask for the text thereby asserts that nothing was printed, so plain
    // Build calls also check for silence.
    if (printed != nullptr) *printed = out;
    else EXPECT_EQ(out, "");
    return result;
  }

  IniInfo ini_;
  testkit::ModeLine line_;
  ModeRecord mode_;
  TiffInfo tiff_;
  int32_t patchCount_ = 0;
  std::vector<int32_t> idfValues_;
};

TEST_F(ChartComposerTest, OneRowChartOn44InchPaper) {
  WriteImage("main", "rough");
  ChartRecord* chart = nullptr;
  ASSERT_EQ(Build(chart), 0);
  // Densities 0 to 400 in steps of 10, both ends included: 400 / 10 + 1 = 41.
  EXPECT_EQ(patchCount_, 41);
  ASSERT_EQ(idfValues_.size(), 41u);
  for (int i = 0; i < 41; ++i) EXPECT_EQ(idfValues_[i], 10 * i);

  const TiffImage& color = tiff_.colorTiff;
  // 44 inches less 0.8 inch of margins leaves 43.2 inches, and 43.2 x 360 = 15552.
  EXPECT_EQ(color.width, 15552u);
  EXPECT_EQ(color.height, kImageRows);
  EXPECT_EQ(color.samplesPerPixel, 4);
  EXPECT_EQ(color.bitsPerSample, 8);
  EXPECT_EQ(color.stripCount, 1u);
  EXPECT_EQ(color.rowsPerStrip, kImageRows);
  EXPECT_EQ(color.stripSize, 15552u * kImageRows * 4);
  EXPECT_EQ(color.compression, 1u);
  EXPECT_EQ(color.predictor, 1);
  EXPECT_EQ(color.planarConfig, 1);
  EXPECT_FLOAT_EQ(color.xResolution, 360.0f);
  EXPECT_EQ(chart->fluorescentFlag, 0);
  EXPECT_EQ(chart->whMsFlag, 0);
  EXPECT_EQ(tiff_.whmsTiff.data, nullptr);
  EXPECT_EQ(tiff_.fyTiff.data, nullptr);

  // Above 0.65 inch only labels, in K; below it the patches are ORed in up to the last patch.
  const uint32_t patchesEnd = Px(41 * 0.7833 + 2.9581);
  EXPECT_EQ(InkIn(color, 0, 0, color.width, 0, kLabelRows), 0);
  // Each image pixel has cyan, so the count must equal the whole area. 41 x 0.7833 + 2.9581 =
  // 35.0734 inches gives column 12626, and 12626 x 66 rows = 833316; one missing or extra column
  // would change it by 66.
  EXPECT_EQ(InkIn(color, 0, 0, patchesEnd, kLabelRows, kImageRows), static_cast<int>(patchesEnd * (kImageRows - kLabelRows)));
  EXPECT_EQ(InkIn(color, 0, patchesEnd, color.width, kLabelRows, kImageRows), 0);
  EXPECT_EQ(Sample(color, 1000, 250, 3), kPatchBlack); // patch ink where no label is
  EXPECT_EQ(Sample(color, 2, 250, 3), 255);            // the border's ink ORed with the patch's
  EXPECT_EQ(Sample(color, 2, 100, 3), 255);
  EXPECT_EQ(Sample(color, color.width - 1, 100, 3), 255);
  EXPECT_EQ(Sample(color, 100, 0, 3), 255);
  EXPECT_EQ(Sample(color, 100, kImageRows - 1, 3), 255);
  // Row 5 is already clear while row 0 is inked, which bounds the thickness of the top border.
  EXPECT_EQ(Sample(color, 100, 5, 3), 0);

  // The label line: the title at 1.92 inch, then one "%3d" label per patch from 3.14 inch.
  const uint32_t labelEnd = kLabelTop + kCell;
  // Starting at column 20 keeps the left border out of the count.
  EXPECT_EQ(InkIn(color, 3, 20, Px(1.92), kLabelTop, labelEnd), 0);
  EXPECT_GT(InkIn(color, 3, Px(1.92), Px(1.92) + 10 * kCell, kLabelTop, labelEnd), 0);
  double x = 3.14;
  int labelInk = 0;
  for (int i = 0; i < 41; ++i, x += 0.7833) {
    const uint32_t left = Px(x);
    // Three cells are 150 pixels and the pitch is about 282, so neighbouring labels cannot share a
    // counted area.
    const int ink = InkIn(color, 3, left, left + 3 * kCell, kLabelTop, labelEnd);
    EXPECT_GT(ink, 0) << i;
    // Right-aligned in three cells: "  0", " 10" ... "400" (the title runs into the first label's
    // first cell).
    if (i > 0) {
      EXPECT_EQ(InkIn(color, 3, left, left + kCell, kLabelTop, labelEnd) > 0, i >= 10) << i;
    }
    EXPECT_EQ(InkIn(color, 3, left + kCell, left + 2 * kCell, kLabelTop, labelEnd) > 0, i >= 1) << i;
    labelInk += ink;
  }
  const int titleInk = InkIn(color, 3, Px(1.92), Px(3.14), kLabelTop, labelEnd);
  // Catches stray ink between the labels. The title's area ends at the column where the first
  // label's begins, so the part of the title that runs into that label is counted once, in
  // labelInk.
  EXPECT_EQ(InkIn(color, 3, 10, color.width - 10, kLabelTop, labelEnd), titleInk + labelInk);
}

TEST_F(ChartComposerTest, CompositionIsTheSameEveryTime) {
  WriteImage("main", "rough");
  ChartRecord* chart = nullptr;
  ASSERT_EQ(Build(chart), 0);
  // Moving takes the pixels out of the fixture, so the second Build cannot overwrite the canvas it
  // is compared with.
  TiffImage first = std::move(tiff_.colorTiff);
  ASSERT_EQ(Build(chart), 0);
  ASSERT_EQ(first.DataSize(), tiff_.colorTiff.DataSize());
  EXPECT_EQ(std::memcmp(first.data.get(), tiff_.colorTiff.data.get(), first.DataSize()), 0);
}

TEST_F(ChartComposerTest, HeaderLineAndItsCaption) {
  WriteImage("main", "rough");
  const uint32_t top = kLabelTop - 2 * kCell; // 0.4 inch less two cells
  for (bool full : {true, false}) {
    ChartRecord* chart = nullptr;
    ASSERT_EQ(Build(chart, 44.0, 0, 10, 400, 0.7833, 1, full), 0);
    const TiffImage& color = tiff_.colorTiff;
    // "Comment" is 7 cells from 0.14 inch, "Print Mode/Comment" 18.
    const uint32_t captionX = Px(0.14);
    EXPECT_GT(InkIn(color, 3, captionX, captionX + 7 * kCell, top, top + kCell), 0);
    // These cells lie past the end of the short caption and inside the long one, so they tell the
    // two apart: columns 450 to 899, still left of the header at 1130.
    EXPECT_EQ(InkIn(color, 3, captionX + 8 * kCell, captionX + 17 * kCell, top, top + kCell) > 0, full);
    // The header repeats from 3.14 inch, one inch apart.
    const auto cells = static_cast<uint32_t>(std::string(full ? "Head1 Head2 Head3 Head4 Head5/note" : "note").size());
    // The full header has 34 cells, so its repeat starts at 1130.4 + 1700 + 360 = 3190.4, column
    // 3190; "note" has 4 cells and repeats at column 1690.
    const uint32_t second = Px(3.14 + cells * kCell / 360.0 + 1.0);
    EXPECT_GT(InkIn(color, 3, Px(3.14), Px(3.14) + cells * kCell, top, top + kCell), 0);
    // Five pixels are left out at each end so that glyph edges do not count as ink in the gap.
    EXPECT_EQ(InkIn(color, 3, Px(3.14) + cells * kCell + 5, second - 5, top, top + kCell), 0);
    EXPECT_GT(InkIn(color, 3, second, second + cells * kCell, top, top + kCell), 0);
  }
}

TEST_F(ChartComposerTest, FixedLayoutDrawsFortyEightLabelsOnOneLine) {
  WriteImage("main", "roughs");
  ChartRecord* chart = nullptr;
  ASSERT_EQ(Build(chart, 44.0, 0, 0, 400, 0.7833, 2), 0);
  EXPECT_EQ(patchCount_, 48);
  ASSERT_EQ(idfValues_.size(), 48u);
  // Three runs of the same sixteen densities: patch 15 has 400, and patch 16 starts again at 25.
  for (int i = 0; i < 48; ++i) EXPECT_EQ(idfValues_[i], 25 * (i % 16 + 1)) << i;
  const TiffImage& color = tiff_.colorTiff;
  double x = 3.14;
  for (int i = 0; i < 48; ++i, x += 0.7833) {
    const uint32_t left = Px(x);
    // " 25" ... "400": the first cell is inked from 100 on.
    EXPECT_GT(InkIn(color, 3, left + kCell, left + 3 * kCell, kLabelTop, kLabelTop + kCell), 0) << i;
    if (i > 0) {
      // Within each run the first three labels are 25, 50 and 75; the fourth, 100, is the first
      // with three digits.
      EXPECT_EQ(InkIn(color, 3, left, left + kCell, kLabelTop, kLabelTop + kCell) > 0, i % 16 >= 3) << i;
    }
  }
  const uint32_t patchesEnd = Px(48 * 0.7833 + 2.9581);
  EXPECT_EQ(InkIn(color, 0, patchesEnd, color.width, kLabelRows, kImageRows), 0);
  // With the line above this pins the edge from both sides: 48 x 0.7833 + 2.9581 = 40.5565 inches
  // ends the patches at column 14600, so 14599 is the last one inked.
  EXPECT_EQ(Sample(color, patchesEnd - 1, kLabelRows, 0), kPatchCyan);
}

TEST_F(ChartComposerTest, PatchesThatDoNotFitThePaperAreRefused) {
  WriteImage("main", "roughs");
  WriteImage("main", "rough");
  ChartRecord* chart = nullptr;
  std::string printed;
  // Forty-eight patches need 40.56 inches after the margin; 40 inch paper prints 39.2.
  EXPECT_EQ(Build(chart, 40.0, 0, 0, 400, 0.7833, 2, true, &printed), -7);
  EXPECT_EQ(printed, "The chart's 48 patches do not fit on the paper width!!   Paper Width : 40.0(inch)\n");
  // Just wide enough: 41.4 less 0.8 prints 40.6 inches, against the 40.5565 needed.
  EXPECT_EQ(Build(chart, 41.4, 0, 0, 400, 0.7833, 2), 0);
  // The Wh/Ms pitch with the fixed layout can never fit.
  EXPECT_EQ(Build(chart, 50.0, 0, 0, 100, 2.35, 2, true, &printed), -7);
}

TEST_F(ChartComposerTest, ImagesAreLookedForInTheAdditionalFolderFirst) {
  WriteImage("main", "rough");
  WriteImage("extra", "rough", 4);
  // Tell the two apart: the one in the additional folder has a black-only patch.
  testkit::TiffFormat format;
  format.width = 16000;
  format.height = kImageRows;
  WriteTiffOrFail(temp_.File("extra/rough.tif"), format, charttest::Filled(format, 0));
  ChartRecord* chart = nullptr;
  ASSERT_EQ(Build(chart), 0);
  // The main folder's image has cyan at this pixel, so 0 shows that the additional folder's image
  // was used.
  EXPECT_EQ(Sample(tiff_.colorTiff, 1000, 250, 0), 0);

  std::remove(temp_.File("extra/rough.tif").c_str());
  ASSERT_EQ(Build(chart), 0);
  EXPECT_EQ(Sample(tiff_.colorTiff, 1000, 250, 0), kPatchCyan);

  // Names are matched exactly; one in neither folder is reported from the main one.
  std::rename(temp_.File("main/rough.tif").c_str(), temp_.File("main/Rough.tif").c_str());
  std::string printed;
  EXPECT_EQ(Build(chart, 44.0, 0, 10, 400, 0.7833, 1, true, &printed), -7);
  EXPECT_EQ(printed, "File Open Error!!   File Name : " + temp_.File("main/rough.tif") + "\n");
}

TEST_F(ChartComposerTest, FluorescentVariantsComeFromTheMainFolder) {
  WriteImage("main", "rough");
  WriteImage("main", "rough_Fy", 1, 0x21);
  WriteImage("extra", "rough_Fp", 1, 0x22); // not looked for here
  ChartRecord* chart = nullptr;
  ASSERT_EQ(Build(chart), 0);
  // One variant alone leaves the flag at 0 although its canvas is made; further down, with both
  // present, it becomes 1.
  EXPECT_EQ(chart->fluorescentFlag, 0);
  ASSERT_NE(tiff_.fyTiff.data, nullptr);
  EXPECT_EQ(tiff_.fpTiff.data, nullptr);
  const TiffImage& fy = tiff_.fyTiff;
  EXPECT_EQ(fy.samplesPerPixel, 1);
  EXPECT_EQ(fy.width, 15552u);
  EXPECT_EQ(InkIn(fy, 0, 0, fy.width, 0, kLabelRows), 0); // no labels
  EXPECT_EQ(Sample(fy, 100, kLabelRows, 0), 0x21);

  WriteImage("main", "rough_Fp", 1, 0x22);
  // Emptied so that the check for non-null pixels at the end proves that the second Build composed
  // this canvas again.
  ResetTiffImage(tiff_.fyTiff);
  ASSERT_EQ(Build(chart), 0);
  EXPECT_EQ(chart->fluorescentFlag, 1);
  EXPECT_EQ(Sample(tiff_.fpTiff, 100, kLabelRows, 0), 0x22);
  EXPECT_NE(tiff_.fyTiff.data, nullptr);
}

TEST_F(ChartComposerTest, WhiteCanvasCarriesLabelsInItsOnlySample) {
  line_.whiteFlag = 1;
  line_.layers = 2;
  line_.whiteLayers = "2";
  WriteImage("main", "rough");
  WriteImage("extra", "rough_wh", 1, 0x40);
  ChartRecord* chart = nullptr;
  ASSERT_EQ(Build(chart), 0);
  EXPECT_EQ(chart->whMsFlag, 1);
  const TiffImage& white = tiff_.whmsTiff;
  ASSERT_NE(white.data, nullptr);
  EXPECT_EQ(white.samplesPerPixel, 1);
  EXPECT_EQ(Sample(white, 2, 100, 0), 255);
  // The value 0x40 exists only in the additional folder's file, so this also shows where the white
  // image was found.
  EXPECT_EQ(Sample(white, 1000, 250, 0), 0x40);
  // A two-layer colour chart's title carries the Wh/Ms density, from 0.04 inch.
  EXPECT_GT(InkIn(white, 0, Px(0.04), Px(1.92), kLabelTop, kLabelTop + kCell), 0);
  EXPECT_GT(InkIn(tiff_.colorTiff, 3, Px(0.04), Px(1.92), kLabelTop, kLabelTop + kCell), 0);

  // Not in either folder: looked for beside the colour image, and missing there.
  std::remove(temp_.File("extra/rough_wh.tif").c_str());
  std::string printed;
  EXPECT_EQ(Build(chart, 44.0, 0, 10, 400, 0.7833, 1, true, &printed), -7);
  EXPECT_EQ(printed, "File Open Error!!   File Name : " + temp_.File("main/rough_wh.tif") + "\n");
}

TEST_F(ChartComposerTest, WhMsChartTitleHasNoDensity) {
  line_.whiteFlag = 1;
  line_.layers = 1;
  WriteImage("main", "whms");
  WriteImage("main", "whms_wh", 1);
  ChartRecord* chart = nullptr;
  ASSERT_EQ(Build(chart, 44.0, 0, 10, 100, 2.35, 0), 0);
  EXPECT_EQ(patchCount_, 11);
  // The same area is inked for the two-layer chart in the test before; here the title starts only
  // at 1.92 inch.
  EXPECT_EQ(InkIn(tiff_.colorTiff, 3, 20, Px(1.92), kLabelTop, kLabelTop + kCell), 0);
  EXPECT_GT(InkIn(tiff_.colorTiff, 3, Px(1.92), Px(3.14), kLabelTop, kLabelTop + kCell), 0);
}

TEST_F(ChartComposerTest, CanvasHeightAndImagesItCannotHold) {
  WriteImage("main", "rough");
  ini_.min_print_area_y = 400;
  ChartRecord* chart = nullptr;
  ASSERT_EQ(Build(chart), 0);
  const TiffImage& color = tiff_.colorTiff;
  EXPECT_EQ(color.height, 400u);
  EXPECT_EQ(InkIn(color, 0, 0, color.width, kImageRows, 400), 0); // below the image: labels only
  // The bottom border follows the canvas to row 399 and does not stay at the image's last row,
  // 299.
  EXPECT_EQ(Sample(color, 100, 399, 3), 255);
  EXPECT_EQ(Sample(color, 100, 350, 3), 0);

  // As an unsigned 32-bit number -1 is 4294967295 rows; at 15552 x 4 bytes each that is far beyond
  // kMaxImageBytes, 2^31.
  ini_.min_print_area_y = -1; // compared without sign: far too many rows
  std::string printed;
  EXPECT_EQ(Build(chart, 44.0, 0, 10, 400, 0.7833, 1, true, &printed), -7);
  EXPECT_EQ(printed, "Chart canvas too large!!   File Name : " + temp_.File("main/rough.tif") + "\n");
  // Put back so that the images below are refused for their sample format and not for the canvas
  // size.
  ini_.min_print_area_y = 0;

  const struct {
    const char* name;
    uint16_t samples, bits;
  } refused[] = {{"16-bit samples", 4, 16}, {"three samples", 3, 8}, {"two samples", 2, 8}};
  for (const auto& c : refused) {
    WriteImage("main", "rough", c.samples, 1, c.bits, 800);
    EXPECT_EQ(Build(chart, 44.0, 0, 10, 400, 0.7833, 1, true, &printed), -7) << c.name;
    EXPECT_EQ(printed, "Not Supported Format!!   File Name : " + temp_.File("main/rough.tif") + "\n") << c.name;
  }
}

// The patch image is read strip by strip; a strip that cannot be decoded fails the image even
// where it holds only rows above the patches, as a load of the whole image would.
TEST_F(ChartComposerTest, AnUndecodableStripFailsTheImageWhereverItLies) {
  for (const uint32_t damaged : {0u, 4u}) { // label rows only; the last, short strip of patches
    // Written anew in each round, otherwise the damage to strip 0 would still be there when strip
    // 4 is tried.
    WriteImage("main", "rough");
    const std::string path = temp_.File("main/rough.tif");
    uint64_t offset = 0;
    {
      TIFF* tiff = TIFFOpen(path.c_str(), "r");
      ASSERT_NE(tiff, nullptr);
      uint64_t* offsets = nullptr;
      ASSERT_EQ(TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets), 1);
      // The offsets array belongs to libtiff and goes away with TIFFClose, so the one value needed
      // is copied out first.
      offset = offsets[damaged];
      TIFFClose(tiff);
    }
    {
      // Opening for both input and output keeps the file's contents, so only the 64 bytes at the
      // strip's start change. The stream closes at the end of this block, before Build reads the
      // file.
      std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(static_cast<std::streamoff>(offset));
      const std::string noise(64, '\xFF'); // LZW codes past any table
      file.write(noise.data(), static_cast<std::streamsize>(noise.size()));
    }
    ChartRecord* chart = nullptr;
    std::string printed;
    // The wrapper keeps whatever is written to standard error during the failed decode out of the
    // test's output; only the return code and the printed message are compared.
    StderrOf([&] { EXPECT_EQ(Build(chart, 44.0, 0, 10, 400, 0.7833, 1, true, &printed), -7) << damaged; });
    EXPECT_EQ(printed, "File Read Error!!   File Name : " + path + "\n") << damaged;
    // Strip 4 fails only after earlier strips were decoded, and even then no partly composed
    // canvas may remain.
    EXPECT_EQ(tiff_.colorTiff.data, nullptr) << damaged;
  }
}

TEST_F(ChartComposerTest, LabelsTheFontCannotDrawEndTheComposition) {
  testkit::TiffFormat format;
  format.width = 100;
  format.height = 20;
  format.samplesPerPixel = 1;
  // The cell grows with the resolution: 50 pixels at 360 dpi become 50 x 30000 / 360 = 4166.7, cut
  // to 4166.
  format.xResolution = 30000.0f; // a label cell of 4166 pixels
  WriteTiffOrFail(temp_.File("main/rough.tif"), format, charttest::Filled(format, 0));
  ChartRecord* chart = nullptr;
  std::string printed;
  EXPECT_EQ(Build(chart, 44.0, 0, 10, 400, 0.7833, 1, true, &printed), -7);
  EXPECT_EQ(printed, "Font Error!!   font size out of range: cell height 4166, average width 50\n");
  // The image itself is readable, so this checks that a failure while drawing labels also leaves
  // no canvas behind.
  EXPECT_EQ(tiff_.colorTiff.data, nullptr);
}

} // namespace
