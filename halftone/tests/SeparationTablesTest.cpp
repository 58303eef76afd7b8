// The four CMYK 8-bit dispatch tables, the pick of a job's kernel pair, the empty slot, and the
// members that must write what a sibling member writes.
#include <gtest/gtest.h>

#include <set>

#include "KernelDispatch.h"
#include "SeparationTrials.h"

namespace halftone {
namespace {

using agreement::Member;
using agreement::Rng;
using agreement::SeparationKind;
using agreement::Trial;

struct TableShape {
  KernelDispatchTable table;
  int32_t lastInkCount;
  bool aux;
  bool hasScaled;
};

const TableShape kShapes[] = {{kSepCmyk8MainTable, 16, false, true},
                              {kSepCmyk8AuxTable, 16, true, false},
                              {kSepCmyk8BlankMainTable, 12, false, false},
                              {kSepCmyk8BlankAuxTable, 12, true, false}};

TEST(SeparationTables, RowsRunFromFourToTheLastInkCountAndEndWithAnEmptyRow) {
  std::set<SeparationKernel> members;
  for (const TableShape& shape : kShapes) {
    const KernelDispatchRow* row = shape.table;
    for (int32_t n = 4; n <= shape.lastInkCount; ++n, ++row) {
      ASSERT_EQ(row->inkCount, n);
      ASSERT_NE(row->singleRow, nullptr);
      ASSERT_NE(row->twoRow, nullptr);
      if (shape.aux) {
        EXPECT_EQ(row->singleRow, row->twoRow);
      } else {
        EXPECT_NE(row->singleRow, row->twoRow);
      }
      EXPECT_EQ(row->scaled == &KernelNoOp, !shape.hasScaled);
      members.insert(row->singleRow);
      members.insert(row->twoRow);
      if (shape.hasScaled) {
        members.insert(row->scaled);
      }
    }
    EXPECT_EQ(row->inkCount, -1);
    EXPECT_EQ(row->singleRow, nullptr);
    EXPECT_EQ(row->twoRow, nullptr);
    EXPECT_EQ(row->scaled, nullptr);
  }
  EXPECT_EQ(members.size(), 79u); // every member once, none shared between families or kinds
}

// What PickKernelRow gives, by table, factor and row case, for an ink count the table has.
TEST(SeparationTables, PickKernelRowFollowsTheFactorRule) {
  const int32_t kFactors[] = {1, 2, 3, 8, 0x20001};
  for (const TableShape& shape : kShapes) {
    for (int32_t n : {4, 12, shape.lastInkCount}) {
      const KernelDispatchRow& row = shape.table[n - 4];
      for (int32_t factor : kFactors) {
        SCOPED_TRACE(::testing::Message() << "last " << shape.lastInkCount << " aux " << shape.aux << " n " << n
                                          << " factor " << factor);
        SeparationKernel pair[2] = {&KernelNoOp, &KernelNoOp};
        ASSERT_EQ(PickKernelRow(pair, n, factor, shape.table), 0);
        if (factor > 65536) {
          EXPECT_EQ(pair[0], row.scaled);
          EXPECT_EQ(pair[1], row.scaled);
          EXPECT_EQ(pair[0] == &KernelNoOp, !shape.hasScaled);
        } else if (factor % 2 == 1) {
          EXPECT_EQ(pair[0], row.twoRow); // distinct rows
          EXPECT_EQ(pair[1], row.twoRow); // one row: an odd factor still runs TwoRow
        } else {
          EXPECT_EQ(pair[0], row.twoRow);
          EXPECT_EQ(pair[1], row.singleRow); // TwoRowAux again in the auxiliary tables
        }
      }
    }
  }
}

TEST(SeparationTables, InkCountsWithoutARowFailThePickAndClearThePair) {
  for (const TableShape& shape : kShapes) {
    for (int32_t n : {3, 17, shape.lastInkCount + 1, -1, 0}) {
      SeparationKernel pair[2] = {&KernelNoOp, &KernelNoOp};
      EXPECT_EQ(PickKernelRow(pair, n, 2, shape.table), 1) << n;
      EXPECT_EQ(pair[0], nullptr);
      EXPECT_EQ(pair[1], nullptr);
    }
  }
  SeparationKernel pair[2];
  EXPECT_EQ(PickKernelRow(pair, 4, 2, nullptr), 1);
  // A table row with a missing member fails the pick too.
  const KernelDispatchRow partial[] = {{4, nullptr, &KernelNoOp, &KernelNoOp}, {-1, nullptr, nullptr, nullptr}};
  EXPECT_EQ(PickKernelRow(pair, 4, 2, partial), 1);
  EXPECT_EQ(PickKernelRow(pair, 4, 3, partial), 0);
}

TEST(SeparationTables, KernelNoOpLeavesPlanesAttributesAndSpan) {
  testing::LutFixture lut(4);
  testing::BandFixture band(4, 32, true);
  for (size_t i = 0; i < band.memory.size(); ++i) {
    band.memory[i] = static_cast<uint8_t>(i * 7);
  }
  band.band.spanStart = 3;
  band.band.spanEnd = 9;
  const std::vector<uint8_t> before = band.memory;
  testing::InputFixture input(16);
  SeparationKernel pair[2];
  ASSERT_EQ(PickKernelRow(pair, 4, 0x20001, kSepCmyk8BlankMainTable), 0);
  testing::KernelCall call(lut);
  call.factor = 0x20001;
  call.Run(pair[0], band, input, 0, 16);
  EXPECT_EQ(band.memory, before);
  EXPECT_EQ(band.band.spanStart, 3);
  EXPECT_EQ(band.band.spanEnd, 9);
  EXPECT_EQ(input.table[0], input.samples[0][0].data());
}

// Runs `first` and `second` on copies of random trials and expects the same bytes, span and row
// table advance. `prepare` shapes each trial (the blank index, the attribute bytes).
struct RandomLuts {
  Rng rng;
  testing::LutFixture general;
  testing::LutFixture class1;
  std::vector<uint32_t> aux;

  explicit RandomLuts(int32_t n) : rng(static_cast<uint32_t>(31 * n)), general(n), class1(n) {
    agreement::Randomise(general, rng);
    agreement::Randomise(class1, rng);
    aux = testing::MakeAuxTable(n, [&](int32_t, int32_t) { return uint8_t(rng()); });
  }
};

void ExpectSameOutput(RandomLuts& luts, SeparationKind kind, SeparationKernel first, SeparationKernel second,
                      const std::function<void(Trial&)>& prepare, int trials = 40) {
  Rng& rng = luts.rng;
  const int32_t n = luts.general.inkCount;
  const testing::LutFixture& general = luts.general;
  const testing::LutFixture& class1 = luts.class1;
  const std::vector<uint32_t>& aux = luts.aux;
  for (int i = 0; i < trials; ++i) {
    Trial trial(rng, n, kind);
    prepare(trial);
    const std::vector<uint8_t> start = trial.band->memory;
    const int32_t span[2] = {trial.band->band.spanStart, trial.band->band.spanEnd};
    trial.RunKernel(first, general, class1, aux.data());
    const std::vector<uint8_t> firstBytes = trial.band->memory;
    const int32_t firstSpan[2] = {trial.band->band.spanStart, trial.band->band.spanEnd};
    std::vector<const uint8_t*> firstRows(trial.input->table, trial.input->table + 8);
    trial.band->memory = start;
    trial.band->band.spanStart = span[0];
    trial.band->band.spanEnd = span[1];
    trial.RunKernel(second, general, class1, aux.data());
    ASSERT_EQ(trial.band->memory, firstBytes) << "n " << n << " trial " << i;
    ASSERT_EQ(trial.band->band.spanStart, firstSpan[0]);
    ASSERT_EQ(trial.band->band.spanEnd, firstSpan[1]);
    ASSERT_EQ(std::vector<const uint8_t*>(trial.input->table, trial.input->table + 8), firstRows);
  }
}

TEST(SeparationTables, BlankMembersWithoutADesignatedInkWriteWhatSepCmyk8Writes) {
  for (int32_t n = 4; n <= kSepCmyk8BlankLastInkCount; ++n) {
    const KernelDispatchRow& plain = kSepCmyk8MainTable[n - 4];
    const KernelDispatchRow& blank = kSepCmyk8BlankMainTable[n - 4];
    const auto noInk = [](Trial& t) { t.band->band.ink10Index = -1; };
    RandomLuts luts(n);
    ExpectSameOutput(luts, SeparationKind::SingleRow, plain.singleRow, blank.singleRow, noInk);
    ExpectSameOutput(luts, SeparationKind::TwoRow, plain.twoRow, blank.twoRow, noInk);
    ExpectSameOutput(luts, SeparationKind::TwoRowAux, kSepCmyk8AuxTable[n - 4].twoRow,
                     kSepCmyk8BlankAuxTable[n - 4].twoRow, noInk);
  }
}

TEST(SeparationTables, TwoRowAuxWithoutAuxiliaryBitsWritesWhatTwoRowWrites) {
  const auto clearAuxBits = [](Trial& t) {
    for (auto& row : t.input->attributes) {
      for (auto& a : row) {
        a &= static_cast<uint8_t>(~0x04);
      }
    }
  };
  for (int32_t n = 4; n <= kSepCmyk8LastInkCount; ++n) {
    RandomLuts luts(n);
    ExpectSameOutput(luts, SeparationKind::TwoRowAux, kSepCmyk8MainTable[n - 4].twoRow, kSepCmyk8AuxTable[n - 4].twoRow,
                     clearAuxBits, 25);
    if (n <= kSepCmyk8BlankLastInkCount) {
      ExpectSameOutput(luts, SeparationKind::TwoRowAux, kSepCmyk8BlankMainTable[n - 4].twoRow,
                       kSepCmyk8BlankAuxTable[n - 4].twoRow, clearAuxBits, 25);
    }
  }
}

} // namespace
} // namespace halftone
