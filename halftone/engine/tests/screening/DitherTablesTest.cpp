/*
 * Checks how dither tables and scaled matrix sizes are built from a set of matrices and an ink
 * set. The fixture makes matrices whose cell values reveal their row and column, places them by
 * slot, and the tests read the results by ink index. Because the ink set maps indexes 0 to 3 to
 * slots 1, 2, 3 and 0, a slot's matrix appears under a different index. Headers, ink set and
 * results come from one pool, which lasts for the whole test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "DitherTables.h"
#include "EngineError.h"
#include "testkit/EngineCallbacks.h"
#include "testkit/EngineResources.h"

namespace halftone {
namespace {

using testkit::Bytes;

class DitherTablesTest : public ::testing::Test {
protected:
  void SetUp() override {
    cb_ = host_.Callbacks();
    pool_ = CreatePool(cb_.alloc, cb_.free, reinterpret_cast<void*>(cb_.memsetFn));
    inks_ = GetInkSet(1, 2, 0, pool_); // codes 1 2 3 0, slots 1 2 3 0
  }
  void TearDown() override {
    DestroyPool(pool_);
    RecordEngineError(0);
  }
  // A matrix whose cell (x, y) holds y x 100 + x.
  DitherMatrixHeader* Matrix(int w, int h, int rowShift) {
    std::vector<uint16_t> ranks;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ranks.push_back(static_cast<uint16_t>(y * 100 + x));
    kept_.push_back(testkit::PlainMatrixBytes(w, h, ranks, 16, rowShift, 0));
    auto* m = static_cast<DitherMatrixHeader*>(PoolAlloc(pool_, sizeof(DitherMatrixHeader)));
    EXPECT_EQ(ReadDitherMatrixHeader(*m, ResourceBytes{kept_.back().data(), static_cast<uint32_t>(kept_.back().size())}), 1);
    return m;
  }
  // Slots 0 to 2 point to the same header and slot 3 to the other, so sharing can be checked by
  // comparing table pointers.
  DitherSet Set(DitherMatrixHeader* shared, DitherMatrixHeader* other) {
    DitherSet s{};
    s.assignmentType = 1;
    s.inkSet = inks_;
    for (int slot = 0; slot < 4; ++slot) s.matrices[slot] = slot == 3 ? other : shared;
    return s;
  }
  VEX_CPR_JOB_SETTING Setting(int32_t layout) { return VEX_CPR_JOB_SETTING{1, 0, 2, 3, 0, layout, 12, 1, 1, 3, 0}; }

  testkit::EngineResourceHost host_;
  EngineCallbackSet cb_{};
  EnginePool* pool_ = nullptr;
  InkSet* inks_ = nullptr;
  std::vector<Bytes> kept_;
  int stage_ = 1; // the separation stage stands in as present
};

TEST_F(DitherTablesTest, InksSharingAMatrixShareOneTableAndRowsCarryTheirContinuation) {
  DitherSet set = Set(Matrix(5, 3, 1), Matrix(4, 2, 0));
  DitherTableSet* t = BuildDitherTables(&set, &stage_, kOutputHostHalftone, 4, Setting(0), inks_, pool_);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->count, 2);            // slot 3 (ink index 2) has its own matrix
  EXPECT_EQ(t->tables[0], t->tables[1]);
  EXPECT_EQ(t->tables[0], t->tables[3]);
  EXPECT_NE(t->tables[0], t->tables[2]);
  // Four inks fill entries 0 to 3; entries beyond them stay null.
  EXPECT_EQ(t->tables[32], nullptr);
  EXPECT_EQ(t->tables[4], nullptr);
  const ScreenMatrix& m = *t->tables[0];
  // The width of 5 is extended to a stride of 8, so row 2 starts at cell 2 * 8 = 16.
  ASSERT_EQ(m.stride, 8);
  EXPECT_EQ(m.rowShift, 1);
  // Row 2: its five cells, then cells 0..2 of row (2 + 1) mod 3 = 0.
  const std::vector<uint16_t> row2(m.cells + 16, m.cells + 24);
  EXPECT_EQ(row2, (std::vector<uint16_t>{200, 201, 202, 203, 204, 0, 1, 2}));
  // Packages keep the matrix width as the stride.
  DitherTableSet* slut = BuildDitherTables(&set, &stage_, kOutputSlut, 4, Setting(0), inks_, pool_);
  ASSERT_NE(slut, nullptr);
  EXPECT_EQ(slut->tables[0]->stride, 5);
  // A missing stage or an output kind of 3 is enough for null, with the other arguments unchanged.
  EXPECT_EQ(BuildDitherTables(&set, nullptr, kOutputHostHalftone, 4, Setting(0), inks_, pool_), nullptr);
  EXPECT_EQ(BuildDitherTables(&set, &stage_, 3, 4, Setting(0), inks_, pool_), nullptr);
}

TEST_F(DitherTablesTest, RowPairLayoutNeedsEvenSides) {
  DitherSet even = Set(Matrix(4, 2, 0), Matrix(4, 2, 0));
  DitherTableSet* t = BuildDitherTables(&even, &stage_, kOutputKind4, 0, Setting(1), inks_, pool_);
  ASSERT_NE(t, nullptr);
  // Layout 1 interleaves two rows column by column: 0 and 100 from column 0, then 1 and 101 from
  // column 1.
  const std::vector<uint16_t> first(t->tables[0]->cells, t->tables[0]->cells + 4);
  EXPECT_EQ(first, (std::vector<uint16_t>{0, 100, 1, 101}));
  // The height of 3 leaves a row without a partner. One such matrix refuses the whole set, though
  // the other is even.
  DitherSet odd = Set(Matrix(4, 3, 0), Matrix(4, 2, 0));
  EXPECT_EQ(BuildDitherTables(&odd, &stage_, kOutputKind4, 0, Setting(1), inks_, pool_), nullptr);
}

TEST_F(DitherTablesTest, SizesScaleThroughTheVinfoAndNeedEveryInksSlot) {
  DitherSet set = Set(Matrix(64, 32, 0), Matrix(64, 32, 0));
  const Bytes v = testkit::VinfoBytes(1, {{1, 2, 0, 1, 1, 3}, {1, 1, 0, 1, 1, 0}, {1, 1, 0, 1, 1, 0}, {1, 1, 0, 1, 1, 0}});
  set.vinfo = ReadVinfoHeader(ResourceBytes{v.data(), static_cast<uint32_t>(v.size())}, cb_.strncmpFn, inks_, pool_);
  ASSERT_NE(set.vinfo, nullptr);
  MatrixOrigin* sizes = DitherSizes(&set, inks_, pool_);
  ASSERT_NE(sizes, nullptr);
  // Slot 0's entry scales and then adds: x is 64 * 1 / 2 + 0 = 32 and y is 32 * 1 / 1 + 3 = 35.
  EXPECT_EQ(sizes[3].x, 32); // ink index 3 has slot 0
  EXPECT_EQ(sizes[3].y, 35);
  EXPECT_EQ(sizes[0].x, 64);
  EXPECT_EQ(sizes[4].x, 0);
  // A copy is changed, so the fixture's ink set stays intact. One ink without a slot gives null,
  // not a partly filled array.
  InkSet broken = *inks_;
  broken.indexOrder[1] = -1;
  EXPECT_EQ(DitherSizes(&set, &broken, pool_), nullptr);
}

} // namespace
} // namespace halftone
