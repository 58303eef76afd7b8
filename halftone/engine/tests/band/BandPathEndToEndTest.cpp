// The sample printer's job from start to ink rows: bands separated and halftoned by the job,
// checked against the levels of the conversion run screened by the plain reference kernels.
#include <algorithm>
#include <random>

#include "BandPathFixture.h"
#include "BandBufferOps.h"
#include "HalftoneStage.h"
#include "SeparationStage.h"
#include "halftone_reference/DiffusionWeights.h"
#include "halftone_reference/ErrorDiffusion.h"
#include "halftone_reference/KernelSelection.h"
#include "halftone_reference/MatrixScreen.h"
#include "halftone_reference/SignVectors.h"

namespace halftone::test {
namespace {

constexpr int32_t kWidth = 200;

reference::Matrix ReferenceMatrix(const ScreenMatrix& m) {
  return reference::Matrix{m.width, m.height, m.columnShift, m.rowShift, m.cells, m.stride, m.layout};
}

// The job's records of ink l (attribute-list index), after a band has built them.
struct InkRecords {
  reference::Matrix matrix;
  reference::Origin origin;
  reference::LevelTables tables;
};

InkRecords RecordsOf(const DitherObject& object, int32_t l) {
  const int32_t code = object.inkSet->attributes[l] & 0xFF;
  const int32_t d = FindInkIndexPrimary(object.inkSet, code);
  const DitherEntry* entry = object.ditherEntries[0];
  InkRecords r{ReferenceMatrix(*entry->tables->tables[d]), {entry->sizes[d].x, entry->sizes[d].y}, {}};
  r.tables.table[0] = object.lineTables->rows->levelTables[l].amounts;
  r.tables.table[1] = object.lineTables->rows->levelTables[kMaxInks + l].amounts;
  return r;
}

class BandPathEndToEndTest : public BandPathTest {
protected:
  // Levels of the band as the conversion run hands them out: N planes per row.
  // Without span outputs (as dotscreen64 converts) the levels are the same.
  std::vector<std::vector<uint8_t>> ConvertLevels(const InterleavedBand& band, int32_t vPosition, bool span = true) {
    const int32_t n = Stages()->band->planeCount;
    std::vector<std::vector<uint8_t>> levels(n * band.rows, std::vector<uint8_t>(Stages()->band->stride, 0));
    std::vector<void*> buffers;
    for (auto& l : levels) buffers.push_back(l.data());
    int32_t start = -1, size = -1;
    EXPECT_EQ(RunConvertBand(Stages(), buffers.data(), span ? &start : nullptr, span ? &size : nullptr,
                             band.Pointers(), nullptr, band.width, 0, band.rows, vPosition),
              0);
    if (span) {
      EXPECT_EQ(start, 0);
      EXPECT_EQ(size, band.width);
    }
    return levels;
  }
};

TEST_F(BandPathEndToEndTest, CmykBandGivesTheReferenceScreeningOfItsConvertedLevels) {
  ASSERT_EQ(StartJob(), 0) << LastEngineError();
  ASSERT_EQ(StartPageHalftone(Stages()->halftone, Stages()->generator), 0);
  const DitherObject& object = *Stages()->halftone->dither;
  const int32_t inks = object.inkSet->attributeCount;
  ASSERT_EQ(inks, 4);
  std::mt19937 random(11);
  for (int32_t vPosition : {0, 2, 7}) {
    InterleavedBand band(4, 2, kWidth);
    for (int32_t x = 0; x < kWidth; ++x)
      for (int32_t c = 0; c < 4; ++c) {
        band.Pixel(0, x)[c] = static_cast<uint8_t>(x * (c + 1) + 13 * c);
        band.Pixel(1, x)[c] = static_cast<uint8_t>(random());
      }
    InkRows out(2 * inks, kWidth);
    ASSERT_EQ(RunHalftoneBand(Stages(), out.Pointers(), nullptr, band.Pointers(), nullptr, kWidth, 0, 2, vPosition), 0);
    const auto levels = ConvertLevels(band, vPosition);
    EXPECT_EQ(ConvertLevels(band, vPosition, false), levels);
    for (int32_t r = 0; r < 2; ++r)
      for (int32_t l = 0; l < inks; ++l) {
        const InkRecords rec = RecordsOf(object, l);
        const int32_t plane = FindInkIndexSecondary(object.inkSet, object.inkSet->attributes[l] & 0xFF);
        std::vector<uint8_t> expected(out.bytes[0].size(), 0);
        reference::ScreenSpan(reference::ScreenVariant{2, 1, false}, expected.data(), levels[r * 4 + plane].data(),
                              nullptr, rec.tables, rec.matrix, rec.origin, 0, kWidth, vPosition + r);
        ASSERT_EQ(out.bytes[r * inks + l], expected) << "line " << vPosition + r << " ink " << l;
      }
  }
}

// Ink planes at one level over the sample's 64 x 64 matrix, whose ranks each occur once: every
// threshold T_j of the level's cumulative table fires on exactly T_j cells.
TEST_F(BandPathEndToEndTest, InkPlanesAtOneLevelFireEachCumulativeThresholdOnItsCellCount) {
  EngineImageRecord image{101, 1, 1, 0, 64, VEX_CPR_IMAGE_NORMALIZE};
  ASSERT_EQ(StartJob(SampleRow(), image), 0) << LastEngineError();
  const DitherObject& object = *Stages()->halftone->dither;
  for (int32_t level : {0, 1, 64, 128, 200, 255}) {
    std::vector<uint8_t> plane(64, static_cast<uint8_t>(level));
    std::vector<const uint8_t*> rows(8, plane.data());
    int32_t counts[4][3] = {};
    for (int32_t y = 0; y < 64; y += 2) {
      InkRows out(8, 64);
      ASSERT_EQ(RunHalftoneBand(Stages(), out.Pointers(), nullptr, rows.data(), nullptr, 64, 0, 2, y), 0);
      for (int32_t r = 0; r < 2; ++r)
        for (int32_t l = 0; l < 4; ++l)
          for (int32_t x = 0; x < 64; ++x) {
            const int32_t code = out.bytes[r * 4 + l][x / 4] >> (6 - 2 * (x % 4)) & 3;
            for (int32_t j = 0; j < 3; ++j) counts[l][j] += code > j;
          }
    }
    for (int32_t l = 0; l < 4; ++l)
      for (int32_t j = 0; j < 3; ++j)
        EXPECT_EQ(counts[l][j], object.lineTables->rows->levelTables[l].amounts[level * 3 + j])
            << "level " << level << " ink " << l << " T" << j;
  }
}

// 16-bit ink planes: 65535 is normalised to 65280, the last filled row of the expanded tables,
// so it prints level 255's dots.
TEST_F(BandPathEndToEndTest, SixteenBitInkPlanesAtFullScalePrintLevel255) {
  auto run = [&](int32_t elementSize) {
    EngineImageRecord image{101, elementSize, 1, 0, 64, VEX_CPR_IMAGE_NORMALIZE};
    EXPECT_EQ(StartJob(SampleRow(), image, elementSize), 0) << LastEngineError();
    std::vector<uint8_t> plane(64 * elementSize, 255);
    std::vector<const uint8_t*> rows(4, plane.data());
    std::vector<std::vector<uint8_t>> all;
    for (int32_t y = 0; y < 8; ++y) {
      InkRows out(4, 64);
      EXPECT_EQ(RunHalftoneBand(Stages(), out.Pointers(), nullptr, rows.data(), nullptr, 64, 0, 1, y), 0);
      for (auto& b : out.bytes) all.push_back(b);
    }
    return all;
  };
  const auto eight = run(1);
  const auto sixteen = run(2);
  EXPECT_EQ(sixteen, eight);
}

// Error diffusion (the sample's ht_type 5 rows): each ink's state is the reference's choice and
// ascending lines carry the error; a line after a gap starts from fresh signs.
TEST_F(BandPathEndToEndTest, DiffusionRowsFollowTheReferenceAcrossLinesAndReseedAfterAGap) {
  for (int32_t row : {2, 3}) {
    SCOPED_TRACE(row);
    const EngineHalftoneRecord h = SampleRow(row);
    ASSERT_EQ(StartJob(h), 0) << LastEngineError();
    ASSERT_EQ(StartPageHalftone(Stages()->halftone, Stages()->generator), 0);
    const DitherObject& object = *Stages()->halftone->dither;
    const int32_t stride = Stages()->band->stride;
    uint32_t generator[4] = {};
    std::vector<reference::ErrorLinePair> pairs(4);
    for (int32_t l = 0; l < 4; ++l)
      ASSERT_TRUE(reference::CreateSignVectors(pairs[l], stride, generator, object.inkSet->attributes[l] & 0xFF));
    const reference::DiffusionThresholds thresholds = reference::InitErrorDiffusionWeights();
    std::mt19937 random(5);
    for (int32_t line : {0, 1, 2, 3, 6, 7}) {
      InterleavedBand band(4, 1, kWidth);
      for (auto& b : band.data) b = static_cast<uint8_t>(random() % 160);
      InkRows out(4, kWidth);
      ASSERT_EQ(RunHalftoneBand(Stages(), out.Pointers(), nullptr, band.Pointers(), nullptr, kWidth, 0, 1, line), 0);
      const auto levels = ConvertLevels(band, line);
      for (int32_t l = 0; l < 4; ++l) {
        const InkRecords rec = RecordsOf(object, l);
        const int32_t code = object.inkSet->attributes[l] & 0xFF;
        const int32_t d = FindInkIndexPrimary(object.inkSet, code);
        reference::AmountTable amounts[4];
        for (int32_t s = 0; s < 4; ++s) {
          const SmlTable& t = object.lineTables->slots[s]->tables[d];
          amounts[s] = reference::AmountTable{t.levels, t.kinds, t.amounts};
        }
        const auto dotClass = reference::DotClassOf(amounts);
        ASSERT_TRUE(dotClass.has_value());
        const auto variant = reference::SelectDiffusionKernel(
            kSeparationCmyk, h.bit_per_color, h.ht_type, *dotClass,
            reference::ResolutionRatioCode(h.h_resolution, h.v_resolution));
        ASSERT_TRUE(variant.has_value());
        if (line == 6) reference::FillRandomSigns(pairs[l], generator, line); // 4 and 5 were skipped
        std::vector<uint8_t> expected(out.bytes[0].size(), 0);
        const int32_t plane = FindInkIndexSecondary(object.inkSet, code);
        reference::DiffuseSpan(*variant, expected.data(), levels[plane].data(), nullptr,
                               pairs[l].line[pairs[l].currentIndex].data() + reference::kErrorLineMargin, rec.tables,
                               rec.matrix, rec.origin, thresholds.data(), 0, kWidth, line);
        ASSERT_EQ(out.bytes[l], expected) << "line " << line << " ink " << l;
      }
    }
  }
}

// CMYK input at one colour over the 64 x 64 tile (each rank once). A kernel looks a pixel up at
// its grid coordinate plus a jitter below 128, sampling up to 192 further on, and averages the
// nodes it meets: so each pixel's level lies between the least and the greatest node value of
// that box, and the count of code > j between the least and the greatest T_j over those levels.
TEST_F(BandPathEndToEndTest, CmykAtOneColourFiresEachThresholdWithinItsNodeBoxBounds) {
  ASSERT_EQ(StartJob(), 0) << LastEngineError();
  ASSERT_EQ(StartPageHalftone(Stages()->halftone, Stages()->generator), 0);
  const DitherObject& object = *Stages()->halftone->dither;
  const auto* set = static_cast<const SeparationKernelSet*>(Stages()->separation->set);
  const PreparedLut& lut = *set->luts[0];
  constexpr uint32_t kReach = 127 + 192;
  const uint8_t colours[][4] = {{0, 0, 0, 0}, {40, 80, 120, 10}, {128, 128, 128, 128}, {255, 0, 0, 0}, {200, 30, 90, 250}};
  int32_t widest = 0;
  for (const auto& colour : colours) {
    SCOPED_TRACE(testing::Message() << +colour[0] << " " << +colour[1] << " " << +colour[2] << " " << +colour[3]);
    InterleavedBand band(4, 2, 64);
    for (int32_t r = 0; r < 2; ++r)
      for (int32_t x = 0; x < 64; ++x)
        for (int32_t c = 0; c < 4; ++c) band.Pixel(r, x)[c] = colour[c];
    int32_t counts[4][3] = {};
    for (int32_t y = 0; y < 64; y += 2) {
      InkRows out(8, 64);
      ASSERT_EQ(RunHalftoneBand(Stages(), out.Pointers(), nullptr, band.Pointers(), nullptr, 64, 0, 2, y), 0);
      for (int32_t r = 0; r < 2; ++r)
        for (int32_t l = 0; l < 4; ++l)
          for (int32_t x = 0; x < 64; ++x) {
            const int32_t code = out.bytes[r * 4 + l][x / 4] >> (6 - 2 * (x % 4)) & 3;
            for (int32_t j = 0; j < 3; ++j) counts[l][j] += code > j;
          }
    }
    int32_t low[4], high[4];
    for (int32_t c = 0; c < 4; ++c) {
      const uint32_t g = lut.preTable[colour[c]];
      low[c] = static_cast<int32_t>(g >> 8);
      high[c] = std::min<int32_t>(31, static_cast<int32_t>((g + kReach) >> 8));
    }
    for (int32_t l = 0; l < 4; ++l) {
      const int32_t plane = FindInkIndexSecondary(object.inkSet, object.inkSet->attributes[l] & 0xFF);
      uint32_t least = 255, greatest = 0;
      for (int32_t a = low[0]; a <= high[0]; ++a)
        for (int32_t b = low[1]; b <= high[1]; ++b)
          for (int32_t c = low[2]; c <= high[2]; ++c)
            for (int32_t d = low[3]; d <= high[3]; ++d) {
              const int64_t point = ((int64_t{a} * 32 + b) * 32 + c) * 32 + d;
              constexpr int kShift[4] = {0, 16, 8, 24}; // the packed word layout
              const uint32_t v = (lut.denseLut[point * lut.wordsPerPoint + plane / 4] >> kShift[plane % 4]) & 0xFF;
              least = std::min(least, v);
              greatest = std::max(greatest, v);
            }
      const int32_t* t = object.lineTables->rows->levelTables[l].amounts;
      for (int32_t j = 0; j < 3; ++j) {
        int32_t fewest = 4096, most = 0;
        for (uint32_t level = least; level <= greatest; ++level) {
          fewest = std::min(fewest, t[level * 3 + j]);
          most = std::max(most, t[level * 3 + j]);
        }
        EXPECT_GE(counts[l][j], fewest) << "ink " << l << " T" << j;
        EXPECT_LE(counts[l][j], most) << "ink " << l << " T" << j;
        widest = std::max(widest, most - fewest);
      }
    }
  }
  RecordProperty("widest_bound", widest);
}

} // namespace
} // namespace halftone::test
