// Resources assembled byte by byte from the formats' description, so that the readers are not
// only tested against the project's own builders.
#include <gtest/gtest.h>

#include <vector>

#include "EngineError.h"
#include "EngineResources.h"
#include "SelectionTable.h"
#include "testkit/EngineCallbacks.h"
#include "testkit/EngineResources.h"

namespace halftone {
namespace {

class HandMadeTest : public ::testing::Test {
protected:
  void SetUp() override {
    RecordEngineError(0);
    cb_ = host_.Callbacks();
    pool_ = CreatePool(cb_.alloc, cb_.free, reinterpret_cast<void*>(cb_.memsetFn));
    cache_ = CreateResourceCache(cb_.readResource, cb_.releaseResource, cb_.context, cb_.memcpyFn, pool_);
  }
  void TearDown() override {
    DestroyPool(pool_);
    RecordEngineError(0);
  }
  static ResourceBytes View(const std::vector<uint8_t>& b) { return ResourceBytes{b.data(), static_cast<uint32_t>(b.size())}; }
  testkit::EngineResourceHost host_;
  EngineCallbackSet cb_{};
  EnginePool* pool_ = nullptr;
  ResourceCache* cache_ = nullptr;
};

TEST_F(HandMadeTest, PlainMatrixOfTwoByTwoSixteenBitCells) {
  const std::vector<uint8_t> m = {
      0, 0, 0, 0, 0xCF, 0xF9, 0x2E, 0x47, // signature
      3, 3, 28, 0, 2, 0, 2, 0,            // sub-format, cells at 28, width 2, height 2
      0xF0, 0x0F, 0, 0, 0, 0, 2, 0,       // full scale 4080, cell format (2, 0)
      1, 0, 0, 0,                         // shift 1, row shift, byte 27
      0x10, 0, 0x20, 0, 0x30, 0, 0xFF, 0x0F};
  DitherMatrixHeader h;
  ASSERT_EQ(ReadDitherMatrixHeader(h, View(m)), 1);
  EXPECT_EQ(h.rowShift, 1);
  EXPECT_EQ(h.columnShift, 0);
  EXPECT_EQ(DitherMatrixCell(h, 1, 1), 0xFFF);
  EXPECT_EQ(DitherMatrixCell(h, 0, 1), 0x30);
}

TEST_F(HandMadeTest, LutListOfTwoEntriesWithPositions) {
  const std::vector<uint8_t> list = {
      'k', 'x', 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 16, 0, 0, 0, // "kx", format 1, body at 16
      2, 0, 0, 0, 28, 0, 0, 0, 40, 0, 0, 0,               // two items at 28 and 40
      7, 0, 2, 0, 0, 0, 0, 0, 255, 0, 0, 0,               // id 7: positions 0, 255
      9, 0, 2, 0, 0, 0, 0, 0, 128, 0, 0, 0};              // id 9: positions 0, 128
  host_.Put(3, list);
  LutIdList* l = LoadLutIdList(cache_, 3, cb_.strncmpFn);
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->count, 2);
  EXPECT_EQ(l->ids[1], 9);
  EXPECT_EQ(l->positions[0].values[1], 255);
  EXPECT_EQ(l->positions[1].count, 2);
  // The same id asked for as another kind answers the cached bytes: a single-item ink list
  // would need the ink table signature, so this one is refused.
  EXPECT_EQ(LoadInkIdList(cache_, 3, cb_.strncmpFn), nullptr);
  EXPECT_EQ(host_.ReadsOf(3), 1);
}

TEST_F(HandMadeTest, VinfoAndSelectionTable) {
  const std::vector<uint8_t> vinfo = {0, 0, 0, 0, 0xE7, 0xCB, 0x0D, 0xFF, 1, 0, 0, 0, 20, 0, 0, 0, 1, 0, 0, 0,
                                      2, 1, 5, 3, 2, 0};
  InkSet* inks = GetInkSet(0, 1, 0, pool_);
  VinfoTable* v = ReadVinfoHeader(View(vinfo), cb_.strncmpFn, inks, pool_);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(VinfoScale(v, 0, 10, 0), 25);
  EXPECT_EQ(VinfoScale(v, 0, 10, 3), 15);
  const std::vector<uint8_t> sel = {
      'H', 'L', '<', 'c', 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, // format 2
      28, 0, 0, 0, 33, 0, 0, 0, 36, 0, 0, 0,                 // lists at 28 and 33, rows at 36
      1, 2, 'M', '1', 4,                                     // list A: "M1" = 4
      1, 0, 0,                                               // list B: "" = 0
      1, 0, 1, 4, 255, 45, 0, 0, 0,                          // row {0, 1, 4, any} -> 45
      3, 1, 7, 8, 9};                                        // level block
  SelectionTable* t = LoadSelectionTable(View(sel), cb_.strncmpFn, pool_);
  ASSERT_NE(t, nullptr);
  SelectionBlock block{};
  ASSERT_TRUE(SelectionTableLookup(t, 0, 1, "M1", "x", cb_.strncmpFn, block));
  EXPECT_EQ(block.offset, 45u);
  EXPECT_FALSE(SelectionTableLookup(t, 0, 1, "M2", "x", cb_.strncmpFn, block));
}

} // namespace
} // namespace halftone

namespace halftone {
namespace {

TEST(ToningContainer, ParsesAsModeTwoWithItsCurves) {
  testkit::EngineResourceHost host;
  EngineCallbackSet cb = host.Callbacks();
  EnginePool* pool = CreatePool(cb.alloc, cb.free, reinterpret_cast<void*>(cb.memsetFn));
  testkit::LutContainerSpec spec;
  spec.abwpOnly = true;
  const std::vector<uint8_t> bytes = testkit::LutContainer(spec);
  DenseGridPositions none{};
  none.count = -1;
  LutSet* set = ParseLutSet(ResourceBytes{bytes.data(), static_cast<uint32_t>(bytes.size())}, none,
                            ParserCallbacks{cb.strncmpFn, cb.memcmpFn, cb.atoiFn}, pool);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->mode, kLutMode16);
  EXPECT_FALSE(set->clut.present);
  EXPECT_EQ(set->inkd, 100);
  EXPECT_EQ(ToningChannelCount(set), 1);
  int32_t x[3][6], v[3][6];
  ASSERT_EQ(ToningCurves(set, x, v), 0);
  // Axis 2 from code 3: points (P2, Y4), (P0, Y2), (P3, Y5), (P1, Y3), (-75, Y1), (75, Y0).
  EXPECT_EQ(x[2][0], 20 - 30 + 3);
  EXPECT_EQ(v[2][0], 34);
  EXPECT_EQ(x[0][1], -30 + 1);
  EXPECT_EQ(v[0][5], 10);
  EXPECT_EQ(x[1][4], -75);
  DestroyPool(pool);
}

} // namespace
} // namespace halftone
