// The four dispatch tables with 16-bit ink planes, the pick of a job's kernel pair, the members
// that must write what a sibling writes, the decoding of the input edges and the check of
// 16-bit LUT records.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "AttributeBits.h"
#include "PreparedLut3.h"
#include "SepRgb8Dispatch.h"
#include "SepCmyk8ThreshTables.h"
#include "Separation16Trials.h"

namespace halftone {
namespace {

using agreement::Input16;
using agreement::Rng;
using agreement::SeparationKind;
using agreement::Trial16;

struct TableShape16 {
  KernelDispatchTable table;
  std::vector<int32_t> inkCounts;
  bool aux;
};

const std::vector<int32_t> kCmykCounts = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const std::vector<int32_t> kRgbCounts = {1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

std::vector<TableShape16> Shapes16() {
  return {{kSepCmyk16MainTable, kCmykCounts, false},
          {kSepCmyk16AuxTable, kCmykCounts, true},
          {kSepRgb16MainTable, kRgbCounts, false},
          {kSepRgb16AuxTable, kRgbCounts, true}};
}

void CollectMembers(KernelDispatchTable table, std::set<SeparationKernel>& into) {
  for (const KernelDispatchRow* row = table; row->inkCount != -1; ++row) {
    for (SeparationKernel k : {row->singleRow, row->twoRow, row->scaled}) {
      if (k != nullptr && k != &KernelNoOp) {
        into.insert(k);
      }
    }
  }
}

TEST(Separation16Tables, RowsFollowTheInkCountListsAndEndWithAnEmptyRow) {
  std::set<SeparationKernel> members;
  for (const TableShape16& shape : Shapes16()) {
    const KernelDispatchRow* row = shape.table;
    for (int32_t n : shape.inkCounts) {
      ASSERT_EQ(row->inkCount, n);
      ASSERT_NE(row->singleRow, nullptr);
      ASSERT_NE(row->twoRow, nullptr);
      ASSERT_NE(row->scaled, nullptr);
      EXPECT_EQ(row->singleRow == row->twoRow, shape.aux);
      EXPECT_EQ(row->scaled == &KernelNoOp, shape.aux);
      ++row;
    }
    EXPECT_EQ(row->inkCount, -1);
    EXPECT_EQ(row->singleRow, nullptr);
    EXPECT_EQ(row->twoRow, nullptr);
    EXPECT_EQ(row->scaled, nullptr);
    CollectMembers(shape.table, members);
  }
  EXPECT_EQ(members.size(), 108u); // 39 + 13 + 42 + 14, none shared
  std::set<SeparationKernel> eightBit;
  for (KernelDispatchTable t : {kSepCmyk8MainTable, kSepCmyk8AuxTable, kSepCmyk8BlankMainTable, kSepCmyk8BlankAuxTable,
                                kSepCmyk8ThreshMainTable, kSepCmyk8ThreshAuxTable, kSepRgb8MainTable, kSepRgb8AuxTable,
                                kSepRgb8SpecialTable}) {
    CollectMembers(t, eightBit);
  }
  for (SeparationKernel k : members) {
    EXPECT_EQ(eightBit.count(k), 0u);
  }
}

TEST(Separation16Tables, PickKernelRowFollowsTheFactorRuleAndRefusesMissingInkCounts) {
  for (const TableShape16& shape : Shapes16()) {
    for (size_t i = 0; i < shape.inkCounts.size(); ++i) {
      const int32_t n = shape.inkCounts[i];
      const KernelDispatchRow& row = shape.table[i];
      for (int32_t factor : {1, 2, 3, 8, 0x20001}) {
        SCOPED_TRACE(::testing::Message() << "n " << n << " aux " << shape.aux << " factor " << factor);
        SeparationKernel pair[2] = {nullptr, nullptr};
        ASSERT_EQ(PickKernelRow(pair, n, factor, shape.table), 0);
        if (factor > 65536) {
          EXPECT_EQ(pair[0], row.scaled);
          EXPECT_EQ(pair[1], row.scaled);
        } else if (factor % 2 == 1) {
          EXPECT_EQ(pair[0], row.twoRow);
          EXPECT_EQ(pair[1], row.twoRow);
        } else {
          EXPECT_EQ(pair[0], row.twoRow);
          EXPECT_EQ(pair[1], row.singleRow);
        }
      }
    }
  }
  for (int32_t n : {3, 17, 0, -1}) {
    SeparationKernel pair[2] = {&KernelNoOp, &KernelNoOp};
    EXPECT_EQ(PickKernelRow(pair, n, 2, kSepCmyk16MainTable), 1) << n;
    EXPECT_EQ(PickKernelRow(pair, n, 2, kSepCmyk16AuxTable), 1) << n;
    EXPECT_EQ(pair[0], nullptr);
  }
  for (int32_t n : {2, 3, 17}) {
    SeparationKernel pair[2] = {&KernelNoOp, &KernelNoOp};
    EXPECT_EQ(PickKernelRow(pair, n, 1, kSepRgb16MainTable), 1) << n;
    EXPECT_EQ(PickKernelRow(pair, n, 1, kSepRgb16AuxTable), 1) << n;
  }
}

// Without the user colour bit anywhere the auxiliary member writes what TwoRow writes: every
// N, factors 1, 2, 3, 8, one or two input rows.
TEST(Separation16Tables, TwoRowAuxWithoutTheUserColourBitEqualsTwoRow) {
  Rng rng(5151);
  for (const auto& [main, aux, input, counts] :
       {std::tuple{kSepCmyk16MainTable, kSepCmyk16AuxTable, Input16::Cmyk, kCmykCounts},
        std::tuple{kSepRgb16MainTable, kSepRgb16AuxTable, Input16::Rgb, kRgbCounts}}) {
    const int32_t channels = input == Input16::Cmyk ? 4 : 3;
    for (size_t i = 0; i < counts.size(); ++i) {
      const int32_t n = counts[i];
      testing::Lut16Fixture general(channels, n);
      testing::Lut16Fixture class1(channels, n);
      agreement::Randomise16(general, rng);
      agreement::Randomise16(class1, rng);
      const std::vector<uint32_t> table = testing::MakeAuxTable16(n, [&](int32_t, int32_t) { return uint16_t(rng()); });
      for (int32_t factor : {1, 2, 3, 8}) {
        for (int trialIndex = 0; trialIndex < 4; ++trialIndex) {
          Trial16 trial(rng, input, n, SeparationKind::TwoRow);
          trial.factor = factor;
          const int32_t normalise = trial.band->band.imageNormalize;
          trial.band = std::make_unique<testing::Band16Fixture>(n, factor * trial.input->width, rng() % 4 != 0);
          trial.band->band.imageNormalize = normalise;
          const uint32_t top = trial.input->sampleSize == 2 ? 0xFFFF : 0xFF;
          if (trial.input->intentOffset > 0) {
            for (int r = 0; r < 2; ++r) {
              for (int32_t x = 0; x < trial.input->width; ++x) {
                trial.input->SetIntent(r, x, static_cast<uint32_t>(rng()) & ~ATTR_AUX_BIT & top);
              }
            }
          }
          const std::vector<uint16_t> before = trial.band->memory;
          trial.RunKernel(main[i].twoRow, general, class1, table.data());
          const std::vector<uint16_t> byTwoRow = trial.band->memory;
          trial.band->memory = before;
          trial.RunKernel(aux[i].twoRow, general, class1, table.data());
          ASSERT_EQ(trial.band->memory, byTwoRow) << "n " << n << " factor " << factor;
        }
      }
    }
  }
}

// One pixel pair at seed 0 (jitter 0, rounding 0) through a curve whose last two entries are
// 20 and 28 grid steps and a LUT whose ink 0 is 1000 x the node number on channel 0: the input
// edges 65535, 65280 and 65279 decoded with and without normalisation, bytes never normalised.
TEST(Separation16Tables, InputEdgesDecodeByTheSampleSizeAndTheNormaliseSetting) {
  struct Case {
    int32_t size;
    uint32_t sample;
    int32_t normalise;
    uint16_t cmyk; // four nodes a quarter step apart
    uint16_t rgb;  // two nodes half a step apart
  };
  const Case cases[] = {
      {1, 255, 0, 28000, 28000},     {1, 255, 1, 28000, 28000},     {2, 65535, 0, 28000, 28000},
      {2, 65535, 1, 28000, 28000},   {2, 65535, 2, 28000, 28000},   {2, 65280, 0, 28000, 28000},
      {2, 65280, 1, 20000, 20000},   {2, 65279, 0, 27750, 27500},   {2, 65279, 1, 20000, 20000},
      {2, 65279, 2, 27750, 27500},
  };
  for (const auto& [main, input] : {std::pair{kSepCmyk16MainTable, 4}, std::pair{kSepRgb16MainTable, 3}}) {
    testing::Lut16Fixture lut(input, 4);
    lut.SetCurve([](int32_t v) { return v == 255 ? 28u << 16 : (v == 254 ? 20u << 16 : 0u); });
    const size_t points = static_cast<size_t>(testing::Lut16Fixture::Points(input));
    const size_t perNode0 = testing::Lut16Fixture::NodeCount(input) / points;
    for (size_t node = 0; node < lut.nodes.size() / lut.Words(); ++node) {
      lut.SetInk(node, 0, static_cast<uint16_t>(1000 * (node / perNode0)));
    }
    ASSERT_EQ(input == 4 ? CheckPreparedLut(lut.lut.get(), 4) : CheckPreparedLut3(lut.lut.get(), 4), kPreparedLutOk);
    const PreparedLut* luts[64];
    std::fill(std::begin(luts), std::end(luts), lut.lut.get());
    for (const Case& c : cases) {
      testing::Input16Fixture in(input, 1, c.size, false, true, 0);
      in.Set(0, 0, 0, c.sample);
      testing::Band16Fixture band(4, 2, false);
      band.band.imageNormalize = c.normalise;
      in.Run(main[input == 4 ? 0 : 1].singleRow, luts, nullptr, band, 0, 2, 0, 1); // the row of 4 inks
      const uint16_t expected = input == 4 ? c.cmyk : c.rgb;
      EXPECT_EQ(band.At(0, 0, 0), expected) << input << " channels, sample " << c.sample << " size " << c.size
                                            << " normalise " << c.normalise;
      EXPECT_EQ(band.At(0, 0, 1), expected);
    }
  }
}

TEST(Separation16Tables, CheckPreparedLutTakesSixteenBitRecordsOfBothShapes) {
  testing::Lut16Fixture cmyk(4, 7);
  testing::Lut16Fixture rgb(3, 7);
  EXPECT_EQ(CheckPreparedLut(cmyk.lut.get(), 7), kPreparedLutOk);
  EXPECT_EQ(CheckPreparedLut3(rgb.lut.get(), 7), kPreparedLutOk);
  EXPECT_EQ(CheckPreparedLut(rgb.lut.get(), 7), kPreparedLutRefused);
  EXPECT_EQ(CheckPreparedLut3(cmyk.lut.get(), 7), kPreparedLutRefused);
  EXPECT_EQ(CheckPreparedLut(cmyk.lut.get(), 9), kPreparedLutRefused); // 5 words, the record has 4
  EXPECT_EQ(CheckPreparedLut3(rgb.lut.get(), 8), kPreparedLutOk);      // 8 inks: 4 words too
  cmyk.lut->preTable[255] = (31u << 16) + 1;
  rgb.lut->preTable[0] = (63u << 16) + 1;
  EXPECT_EQ(CheckPreparedLut(cmyk.lut.get(), 7), kPreparedLutRefused);
  EXPECT_EQ(CheckPreparedLut3(rgb.lut.get(), 7), kPreparedLutRefused);
  rgb.lut->preTable[0] = 63u << 16;
  rgb.lut->denseGridCount = 32;
  EXPECT_EQ(CheckPreparedLut3(rgb.lut.get(), 7), kPreparedLutRefused);
  rgb.lut->denseGridCount = 64;
  rgb.lut->denseLut = nullptr;
  EXPECT_EQ(CheckPreparedLut3(rgb.lut.get(), 7), kPreparedLutRefused);
}

} // namespace
} // namespace halftone
