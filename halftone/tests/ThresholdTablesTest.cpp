// The four threshold dispatch tables, the pick of a job's kernel pair from them, and the members
// that must write what a sibling member writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <set>

#include "AttributeBits.h"
#include "SepCmyk8ThreshTables.h"
#include "ThresholdTrials.h"

namespace halftone {
namespace {

using agreement::Rng;
using agreement::SeparationKind;
using agreement::Trial;

struct ThresholdTableShape {
  KernelDispatchTable table;
  bool aux;
  bool hasScaled;
};

const ThresholdTableShape kThresholdShapes[] = {{kSepCmyk8ThreshMainTable, false, true},
                              {kSepCmyk8ThreshAuxTable, true, false},
                              {kSepCmyk8ThreshBlankMainTable, false, false},
                              {kSepCmyk8ThreshBlankAuxTable, true, false}};

TEST(ThresholdTables, RowsRunFromFourToTwelveAndEndWithAnEmptyRow) {
  std::set<SeparationKernel> members;
  for (const ThresholdTableShape& shape : kThresholdShapes) {
    const KernelDispatchRow* row = shape.table;
    for (int32_t n = 4; n <= 12; ++n, ++row) {
      ASSERT_EQ(row->inkCount, n);
      ASSERT_NE(row->singleRow, nullptr);
      ASSERT_NE(row->twoRow, nullptr);
      EXPECT_EQ(row->singleRow == row->twoRow, shape.aux);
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
  EXPECT_EQ(members.size(), 63u);
  // None of them is a member of the plain families.
  for (const KernelDispatchTable plain :
       {kSepCmyk8MainTable, kSepCmyk8AuxTable, kSepCmyk8BlankMainTable, kSepCmyk8BlankAuxTable}) {
    for (const KernelDispatchRow* row = plain; row->inkCount != -1; ++row) {
      EXPECT_EQ(members.count(row->singleRow), 0u);
      EXPECT_EQ(members.count(row->twoRow), 0u);
      EXPECT_EQ(members.count(row->scaled), 0u);
    }
  }
}

TEST(ThresholdTables, PickKernelRowFollowsTheFactorRule) {
  const int32_t kFactors[] = {1, 2, 3, 8, 65536, 65537, 0x20001};
  for (const ThresholdTableShape& shape : kThresholdShapes) {
    for (int32_t n = 4; n <= 12; ++n) {
      const KernelDispatchRow& row = shape.table[n - 4];
      for (int32_t factor : kFactors) {
        SCOPED_TRACE(::testing::Message() << "aux " << shape.aux << " scaled " << shape.hasScaled << " n " << n
                                          << " factor " << factor);
        SeparationKernel pair[2] = {nullptr, nullptr};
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

TEST(ThresholdTables, InkCountsOutsideFourToTwelveFailThePick) {
  for (const ThresholdTableShape& shape : kThresholdShapes) {
    for (int32_t n : {3, 13, 16, 0, -1}) {
      SeparationKernel pair[2] = {&KernelNoOp, &KernelNoOp};
      EXPECT_EQ(PickKernelRow(pair, n, 2, shape.table), 1) << n;
      EXPECT_EQ(pair[0], nullptr);
      EXPECT_EQ(pair[1], nullptr);
    }
  }
}

// Random LUTs of both classes with thresholds that trigger, and a user colour table.
struct ThresholdRandomLuts {
  Rng rng;
  testing::LutFixture general;
  testing::LutFixture class1;
  std::vector<uint32_t> aux;

  explicit ThresholdRandomLuts(int32_t n) : rng(static_cast<uint32_t>(53 * n)), general(n), class1(n) {
    agreement::Randomise(general, rng);
    agreement::Randomise(class1, rng);
    aux = testing::MakeAuxTable(n, [&](int32_t, int32_t) { return uint8_t(rng()); });
  }
};

// Runs `first` and `second` on the same random trials (runs of equal pixels in most) and expects
// the same bytes, span and row table advance. `prepare` shapes each trial and its thresholds.
void ExpectSameOutput(ThresholdRandomLuts& luts, SeparationKind kind, SeparationKernel first, SeparationKernel second,
                      const std::function<void(Trial&, ThresholdRandomLuts&)>& prepare, int trials = 30) {
  for (int i = 0; i < trials; ++i) {
    Trial trial(luts.rng, luts.general.inkCount, kind);
    if (agreement::Chance(luts.rng, 70)) {
      agreement::ShapeRuns(trial, luts.rng);
    }
    agreement::RandomThresholds(luts.general, luts.rng);
    agreement::RandomThresholds(luts.class1, luts.rng);
    prepare(trial, luts);
    const std::vector<uint8_t> start = trial.band->memory;
    const int32_t span[2] = {trial.band->band.spanStart, trial.band->band.spanEnd};
    trial.RunKernel(first, luts.general, luts.class1, luts.aux.data());
    const std::vector<uint8_t> firstBytes = trial.band->memory;
    const int32_t firstSpan[2] = {trial.band->band.spanStart, trial.band->band.spanEnd};
    const std::vector<const uint8_t*> firstRows(trial.input->table, trial.input->table + 8);
    trial.band->memory = start;
    trial.band->band.spanStart = span[0];
    trial.band->band.spanEnd = span[1];
    trial.RunKernel(second, luts.general, luts.class1, luts.aux.data());
    ASSERT_EQ(trial.band->memory, firstBytes) << "n " << luts.general.inkCount << " trial " << i;
    ASSERT_EQ(trial.band->band.spanStart, firstSpan[0]);
    ASSERT_EQ(trial.band->band.spanEnd, firstSpan[1]);
    ASSERT_EQ(std::vector<const uint8_t*>(trial.input->table, trial.input->table + 8), firstRows);
  }
}

// The kinds of one family's main and auxiliary rows, with the kernel each row holds for it.
struct KindSlot {
  SeparationKind kind;
  SeparationKernel KernelDispatchRow::*slot;
  bool aux;
};
const KindSlot kKinds[] = {{SeparationKind::SingleRow, &KernelDispatchRow::singleRow, false},
                           {SeparationKind::TwoRow, &KernelDispatchRow::twoRow, false},
                           {SeparationKind::Scaled, &KernelDispatchRow::scaled, false},
                           {SeparationKind::TwoRowAux, &KernelDispatchRow::twoRow, true}};

void ClearThresholds(Trial&, ThresholdRandomLuts& luts) {
  luts.general.SetInkThresholds({});
  luts.class1.SetInkThresholds({});
}

TEST(ThresholdTables, AllThresholdsZeroWriteWhatThePlainFamiliesWrite) {
  for (int32_t n = 4; n <= 12; ++n) {
    ThresholdRandomLuts luts(n);
    for (const KindSlot& k : kKinds) {
      const int i = n - 4;
      const KernelDispatchRow& plain = (k.aux ? kSepCmyk8AuxTable : kSepCmyk8MainTable)[i];
      const KernelDispatchRow& thresh = (k.aux ? kSepCmyk8ThreshAuxTable : kSepCmyk8ThreshMainTable)[i];
      ExpectSameOutput(luts, k.kind, plain.*k.slot, thresh.*k.slot, ClearThresholds);
      if (k.kind == SeparationKind::Scaled) {
        continue; // the blank families have none
      }
      const KernelDispatchRow& blank = (k.aux ? kSepCmyk8BlankAuxTable : kSepCmyk8BlankMainTable)[i];
      const KernelDispatchRow& threshBlank = (k.aux ? kSepCmyk8ThreshBlankAuxTable : kSepCmyk8ThreshBlankMainTable)[i];
      ExpectSameOutput(luts, k.kind, blank.*k.slot, threshBlank.*k.slot, ClearThresholds);
    }
  }
}

TEST(ThresholdTables, ThresholdsAtOtherPositionsThanInks0And2NeverResample) {
  const auto otherPositions = [](Trial&, ThresholdRandomLuts& luts) {
    for (testing::LutFixture* lut : {&luts.general, &luts.class1}) {
      for (int32_t p = 0; p < kInkThresholdCount; ++p) {
        lut->lut->inkThresholds[p] = p == 0 || p == 2 ? 0 : (p % 2 == 1 ? 255 : -1);
      }
    }
  };
  for (int32_t n = 4; n <= 12; ++n) {
    ThresholdRandomLuts luts(n);
    for (const KindSlot& k : kKinds) {
      const KernelDispatchRow& plain = (k.aux ? kSepCmyk8AuxTable : kSepCmyk8MainTable)[n - 4];
      const KernelDispatchRow& thresh = (k.aux ? kSepCmyk8ThreshAuxTable : kSepCmyk8ThreshMainTable)[n - 4];
      ExpectSameOutput(luts, k.kind, plain.*k.slot, thresh.*k.slot, otherPositions, 15);
    }
  }
}

TEST(ThresholdTables, BlankMembersWithoutADesignatedInkWriteWhatThreshWrites) {
  const auto noInk = [](Trial& t, ThresholdRandomLuts&) { t.band->band.ink10Index = -1; };
  for (int32_t n = 4; n <= 12; ++n) {
    ThresholdRandomLuts luts(n);
    for (const KindSlot& k : kKinds) {
      if (k.kind == SeparationKind::Scaled) {
        continue;
      }
      const KernelDispatchRow& thresh = (k.aux ? kSepCmyk8ThreshAuxTable : kSepCmyk8ThreshMainTable)[n - 4];
      const KernelDispatchRow& blank = (k.aux ? kSepCmyk8ThreshBlankAuxTable : kSepCmyk8ThreshBlankMainTable)[n - 4];
      ExpectSameOutput(luts, k.kind, thresh.*k.slot, blank.*k.slot, noInk);
    }
  }
}

TEST(ThresholdTables, TwoRowAuxWithoutAuxiliaryBitsWritesWhatTwoRowWrites) {
  const auto clearAuxBits = [](Trial& t, ThresholdRandomLuts&) {
    for (auto& row : t.input->attributes) {
      for (auto& a : row) {
        a &= static_cast<uint8_t>(~ATTR_AUX_BIT);
      }
    }
  };
  for (int32_t n = 4; n <= 12; ++n) {
    ThresholdRandomLuts luts(n);
    ExpectSameOutput(luts, SeparationKind::TwoRowAux, kSepCmyk8ThreshMainTable[n - 4].twoRow,
                     kSepCmyk8ThreshAuxTable[n - 4].twoRow, clearAuxBits);
    ExpectSameOutput(luts, SeparationKind::TwoRowAux, kSepCmyk8ThreshBlankMainTable[n - 4].twoRow,
                     kSepCmyk8ThreshBlankAuxTable[n - 4].twoRow, clearAuxBits);
  }
}

// LUTs (and user colour tables) that hold the same value for every (node, ink) in each member's
// own layout give every ink below both counts the same bytes; N = 11 never shows node byte 3 of
// word 2.
TEST(ThresholdTables, MembersOfOneKindDifferOnlyInTheirInkCount) {
  const auto value = [](uint32_t node, int32_t ink) {
    return static_cast<uint8_t>((node * 2654435761u >> (ink + 7)) ^ (17 * ink));
  };
  const auto fill = [&](testing::LutFixture& lut, uint32_t salt) {
    lut.Fill([&](uint32_t node, int32_t ink) { return value(node + salt, ink); });
    for (int32_t v = 0; v < 256; ++v) {
      lut.lut->preTable[v] = static_cast<uint32_t>((v * 7936 + 127 * (v % 3)) / 255);
    }
    lut.SetInkThresholds({90, 0, 70});
  };
  std::vector<std::unique_ptr<testing::LutFixture>> general;
  std::vector<std::unique_ptr<testing::LutFixture>> class1;
  std::vector<std::vector<uint32_t>> aux;
  const int32_t kCounts[] = {12, 11, 7, 4}; // widest first
  for (int32_t n : kCounts) {
    general.push_back(std::make_unique<testing::LutFixture>(n));
    class1.push_back(std::make_unique<testing::LutFixture>(n));
    fill(*general.back(), 0);
    fill(*class1.back(), 99991);
    if (n == 11) { // byte 3 of word 2 carries no ink
      for (size_t node = 0; node < static_cast<size_t>(testing::kNodeCount); ++node) {
        general.back()->nodes[node * 3 + 2] |= 0xFF000000u;
      }
    }
    aux.push_back(testing::MakeAuxTable(n, [&](int32_t entry, int32_t ink) { return value(uint32_t(entry), ink); }));
  }
  Rng rng(4242);
  for (const KindSlot& k : kKinds) {
    for (const bool blankFamily : {false, true}) {
      if (blankFamily && k.kind == SeparationKind::Scaled) {
        continue;
      }
      const KernelDispatchTable blankTable = k.aux ? kSepCmyk8ThreshBlankAuxTable : kSepCmyk8ThreshBlankMainTable;
      const KernelDispatchTable threshTable = k.aux ? kSepCmyk8ThreshAuxTable : kSepCmyk8ThreshMainTable;
      const KernelDispatchTable table = blankFamily ? blankTable : threshTable;
      for (int trialIndex = 0; trialIndex < 12; ++trialIndex) {
        Trial trial(rng, 12, k.kind);
        agreement::ShapeRuns(trial, rng);
        trial.band->band.ink10Index = agreement::Pick(rng, -1, 3);
        const std::vector<uint8_t> start = trial.band->memory;
        const int32_t stride = trial.band->band.stride;
        std::vector<uint8_t> widest;
        for (size_t c = 0; c < std::size(kCounts); ++c) {
          const int32_t n = kCounts[c];
          trial.band->memory = start;
          trial.RunKernel(table[n - 4].*k.slot, *general[c], *class1[c], aux[c].data());
          if (n == 12) {
            widest = trial.band->memory;
            continue;
          }
          const size_t planeBytes = static_cast<size_t>(2 * n) * stride;
          ASSERT_TRUE(std::equal(widest.begin(), widest.begin() + planeBytes, trial.band->memory.begin()))
              << "kind " << int(k.kind) << " blank " << blankFamily << " n " << n << " trial " << trialIndex;
          ASSERT_TRUE(std::equal(start.begin() + planeBytes, start.begin() + 24 * stride,
                                 trial.band->memory.begin() + planeBytes))
              << "planes past N untouched";
          ASSERT_TRUE(std::equal(widest.begin() + 24 * stride, widest.end(), trial.band->memory.begin() + 24 * stride))
              << "attribute rows";
        }
      }
    }
  }
}

} // namespace
} // namespace halftone
