// The five RGB 8-bit dispatch tables, the pick of a job's kernel pair from them, and the members
// that must write what a sibling member writes: idle thresholds and the plain family, the special
// family without flags and the plain family under each mode, TwoRowAux without the bit and TwoRow.
#include <gtest/gtest.h>

#include <set>

#include "RgbSeparationTrials.h"

namespace halftone {
namespace {

using agreement::Rng;
using agreement::RgbTrial;
using agreement::SeparationKind;

struct RgbTableShape {
  KernelDispatchTable table;
  std::vector<int32_t> inkCounts; // rows in order, before the end row
  bool nullFirstRow;              // the threshold tables' row for 1 ink
  bool aux;
  bool hasScaled;
};

std::vector<int32_t> Counts(std::initializer_list<int32_t> first, int32_t from, int32_t to) {
  std::vector<int32_t> counts(first);
  for (int32_t n = from; n <= to; ++n) {
    counts.push_back(n);
  }
  return counts;
}

const std::vector<RgbTableShape>& Shapes() {
  static const std::vector<RgbTableShape> shapes = {
      {kSepRgb8MainTable, Counts({1}, 4, 16), false, false, true},
      {kSepRgb8AuxTable, Counts({1}, 4, 16), false, true, false},
      {kSepRgb8SpecialTable, Counts({1}, 4, 12), false, false, false},
      {kSepRgb8ThreshMainTable, Counts({1}, 4, 12), true, false, true},
      {kSepRgb8ThreshAuxTable, Counts({1}, 4, 12), true, true, false}};
  return shapes;
}

TEST(RgbSeparationTables, RowsFollowTheInkCountListsAndEndWithAnEmptyRow) {
  std::set<SeparationKernel> members;
  int noOps = 0;
  for (const RgbTableShape& shape : Shapes()) {
    const KernelDispatchRow* row = shape.table;
    for (size_t i = 0; i < shape.inkCounts.size(); ++i, ++row) {
      ASSERT_EQ(row->inkCount, shape.inkCounts[i]);
      if (shape.nullFirstRow && i == 0) {
        EXPECT_EQ(row->singleRow, nullptr);
        EXPECT_EQ(row->twoRow, nullptr);
        EXPECT_EQ(row->scaled, nullptr);
        continue;
      }
      ASSERT_NE(row->singleRow, nullptr);
      ASSERT_NE(row->twoRow, nullptr);
      EXPECT_EQ(row->singleRow == row->twoRow, shape.aux);
      EXPECT_EQ(row->scaled == &KernelNoOp, !shape.hasScaled);
      noOps += row->scaled == &KernelNoOp ? 1 : 0;
      members.insert(row->singleRow);
      members.insert(row->twoRow);
      if (shape.hasScaled) {
        members.insert(row->scaled);
      }
    }
    EXPECT_EQ(row->inkCount, -1);
    EXPECT_EQ(row->singleRow, nullptr);
  }
  EXPECT_EQ(members.size(), 112u); // 42 + 14 + 20 + 27 + 9, none shared between families or kinds
  EXPECT_EQ(noOps, 14 + 10 + 9);
}

TEST(RgbSeparationTables, PickKernelRowFindsOnlyTheRowsATableHas) {
  struct Case {
    KernelDispatchTable table;
    int32_t inkCount;
    int32_t expected;
  };
  const Case cases[] = {
      {kSepRgb8MainTable, 1, 0},        {kSepRgb8MainTable, 2, 1},        {kSepRgb8MainTable, 3, 1},
      {kSepRgb8MainTable, 13, 0},       {kSepRgb8MainTable, 16, 0},       {kSepRgb8MainTable, 17, 1},
      {kSepRgb8AuxTable, 1, 0},         {kSepRgb8AuxTable, 17, 1},        {kSepRgb8SpecialTable, 1, 0},
      {kSepRgb8SpecialTable, 12, 0},    {kSepRgb8SpecialTable, 13, 1},    {kSepRgb8SpecialTable, 3, 1},
      {kSepRgb8ThreshMainTable, 1, 1},  {kSepRgb8ThreshMainTable, 4, 0},  {kSepRgb8ThreshMainTable, 12, 0},
      {kSepRgb8ThreshMainTable, 13, 1}, {kSepRgb8ThreshMainTable, 2, 1},  {kSepRgb8ThreshAuxTable, 1, 1},
      {kSepRgb8ThreshAuxTable, 3, 1},   {kSepRgb8ThreshAuxTable, 12, 0},  {kSepRgb8ThreshAuxTable, 13, 1}};
  for (const Case& c : cases) {
    for (int32_t factor : {1, 2, 3, 8, 0x20001}) {
      SeparationKernel pair[2] = {&KernelNoOp, &KernelNoOp};
      EXPECT_EQ(PickKernelRow(pair, c.inkCount, factor, c.table), c.expected)
          << "ink count " << c.inkCount << " factor " << factor;
      if (c.expected != 0) {
        EXPECT_EQ(pair[0], nullptr);
        EXPECT_EQ(pair[1], nullptr);
      }
    }
  }
  // A ratio factor gives the special pair its empty member; an even factor its SingleRow.
  SeparationKernel pair[2];
  ASSERT_EQ(PickKernelRow(pair, 10, 0x20001, kSepRgb8SpecialTable), 0);
  EXPECT_EQ(pair[0], &KernelNoOp);
  EXPECT_EQ(pair[1], &KernelNoOp);
  ASSERT_EQ(PickKernelRow(pair, 10, 2, kSepRgb8SpecialTable), 0);
  EXPECT_NE(pair[0], pair[1]);
}

const KernelDispatchRow& RowOf(KernelDispatchTable table, int32_t n) {
  const KernelDispatchRow* row = table;
  while (row->inkCount != n) {
    ++row;
  }
  return *row;
}

SeparationKernel KindOf(const KernelDispatchRow& row, SeparationKind kind) {
  return kind == SeparationKind::SingleRow ? row.singleRow : (kind == SeparationKind::Scaled ? row.scaled : row.twoRow);
}

struct LutPair {
  testing::RgbLutFixture general;
  testing::RgbLutFixture class1;
  std::vector<uint32_t> aux;
  LutPair(int32_t n, Rng& rng) : general(n), class1(n) {
    agreement::RandomiseRgb(general, rng);
    agreement::RandomiseRgb(class1, rng);
    aux = testing::MakeAuxTable(n, [&](int32_t, int32_t) { return uint8_t(rng()); });
  }
};

// Runs a kernel on a copy of the trial's band and input; returns the band's memory and span.
std::vector<uint8_t> RunOnCopy(RgbTrial& trial, SeparationKernel kernel, const LutPair& luts, const uint32_t* aux,
                               uint8_t fill = 0, bool refill = false) {
  const std::vector<uint8_t> before = trial.band->memory;
  const int32_t spanStart = trial.band->band.spanStart;
  const int32_t spanEnd = trial.band->band.spanEnd;
  if (refill) {
    std::fill(trial.band->memory.begin(), trial.band->memory.end(), fill);
  }
  trial.RunKernel(kernel, luts.general, luts.class1, aux);
  std::vector<uint8_t> after = trial.band->memory;
  after.push_back(static_cast<uint8_t>(trial.band->band.spanStart));
  after.push_back(static_cast<uint8_t>(trial.band->band.spanEnd));
  trial.band->memory = before;
  trial.band->band.spanStart = spanStart;
  trial.band->band.spanEnd = spanEnd;
  return after;
}

class RgbSiblingMembers : public ::testing::TestWithParam<int32_t> {};

TEST_P(RgbSiblingMembers, IdleThresholdsWriteWhatThePlainFamilyWrites) {
  const int32_t n = GetParam();
  if (n < 4 || n > kSepRgb8ThreshLastInkCount) {
    GTEST_SKIP() << "no threshold row";
  }
  Rng rng(static_cast<uint32_t>(71 * n));
  LutPair luts(n, rng);
  for (auto* lut : {&luts.general, &luts.class1}) {
    for (auto& limit : lut->lut->inkThresholds) {
      limit = 0;
    }
    lut->lut->inkThresholds[1] = 255; // a plane the substitution never reads
  }
  for (SeparationKind kind : {SeparationKind::SingleRow, SeparationKind::TwoRow, SeparationKind::Scaled,
                              SeparationKind::TwoRowAux}) {
    const bool aux = kind == SeparationKind::TwoRowAux;
    const SeparationKernel plain = KindOf(RowOf(aux ? kSepRgb8AuxTable : kSepRgb8MainTable, n), kind);
    const SeparationKernel thresh = KindOf(RowOf(aux ? kSepRgb8ThreshAuxTable : kSepRgb8ThreshMainTable, n), kind);
    for (int t = 0; t < 25; ++t) {
      RgbTrial trial(rng, n, kind);
      ASSERT_EQ(RunOnCopy(trial, thresh, luts, luts.aux.data()), RunOnCopy(trial, plain, luts, luts.aux.data()))
          << "kind " << int(kind) << " trial " << t;
    }
  }
}

TEST_P(RgbSiblingMembers, TwoRowAuxWithoutTheAuxiliaryBitWritesWhatTwoRowWrites) {
  const int32_t n = GetParam();
  Rng rng(static_cast<uint32_t>(73 * n));
  LutPair luts(n, rng);
  struct Pair {
    KernelDispatchTable aux;
    KernelDispatchTable main;
  };
  std::vector<Pair> pairs = {{kSepRgb8AuxTable, kSepRgb8MainTable}};
  if (n >= 4 && n <= kSepRgb8ThreshLastInkCount) {
    pairs.push_back({kSepRgb8ThreshAuxTable, kSepRgb8ThreshMainTable});
    agreement::RandomiseThresholds(luts.general, rng);
  }
  for (const Pair& p : pairs) {
    for (int t = 0; t < 25; ++t) {
      RgbTrial trial(rng, n, SeparationKind::TwoRow);
      for (auto& row : trial.input->attributes) {
        for (auto& a : row) {
          a &= static_cast<uint8_t>(~0x04);
        }
      }
      ASSERT_EQ(RunOnCopy(trial, RowOf(p.aux, n).twoRow, luts, luts.aux.data()),
                RunOnCopy(trial, RowOf(p.main, n).twoRow, luts, luts.aux.data()))
          << "trial " << t;
    }
  }
}

TEST_P(RgbSiblingMembers, SpecialWithoutFlagsWritesThePlainValuesThroughTheMode) {
  const int32_t n = GetParam();
  if (n > kSepRgb8SpecialLastInkCount) {
    GTEST_SKIP() << "no special-ink row";
  }
  Rng rng(static_cast<uint32_t>(79 * n));
  LutPair luts(n, rng);
  for (SeparationKind kind : {SeparationKind::SingleRow, SeparationKind::TwoRow}) {
    const SeparationKernel plain = KindOf(RowOf(kSepRgb8MainTable, n), kind);
    const SeparationKernel special = KindOf(RowOf(kSepRgb8SpecialTable, n), kind);
    for (int t = 0; t < 30; ++t) {
      RgbTrial trial(rng, n, kind);
      if (kind == SeparationKind::SingleRow) {
        trial.factor = 2 * agreement::Pick(rng, 1, 4);
      }
      agreement::RandomSpecialInk settings(rng, n);
      settings.settings.flags = 0;
      settings.settings.mode = t % 3;
      settings.settings.specialInkIndex = agreement::Pick(rng, 0, n - 1);
      const int32_t s = settings.settings.specialInkIndex;
      const std::vector<uint8_t> expected = RunOnCopy(trial, plain, luts, nullptr);
      // Which bytes a call writes: those equal after runs on two different fills.
      const std::vector<uint8_t> onA5 = RunOnCopy(trial, plain, luts, nullptr, 0xA5, true);
      const std::vector<uint8_t> on5A = RunOnCopy(trial, plain, luts, nullptr, 0x5A, true);
      std::vector<uint8_t> want = expected;
      const size_t stride = static_cast<size_t>(trial.band->band.stride);
      for (int32_t m = 0; m < n; ++m) {
        const bool zeroed = settings.settings.mode == 0 ? m != s : (settings.settings.mode == 1 && m == s);
        for (size_t i = 2 * m * stride; zeroed && i < 2 * (m + 1) * stride; ++i) {
          if (onA5[i] == on5A[i]) {
            want[i] = 0;
          }
        }
      }
      ASSERT_EQ(RunOnCopy(trial, special, luts, reinterpret_cast<const uint32_t*>(&settings.settings)), want)
          << "kind " << int(kind) << " mode " << settings.settings.mode << " trial " << t;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(InkCounts, RgbSiblingMembers,
                         ::testing::Values(1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16));

} // namespace
} // namespace halftone
