/*
 * Looks up ink sets for several output types and checks the level counts and orders that come
 * back, and that combinations without a set give null. Each test gets a fresh pool made from the
 * host's callbacks, and no test releases a set itself. The last test goes through
 * VEX_GetOutputColorOrderRough, which takes the callbacks in place of a pool.
 */
#include <gtest/gtest.h>

#include <vector>

#include "InkSet.h"
#include "testkit/EngineCallbacks.h"

namespace halftone {
namespace {

class InkSetTest : public ::testing::Test {
protected:
  void SetUp() override {
    cb_ = host_.Callbacks();
    pool_ = CreatePool(cb_.alloc, cb_.free, reinterpret_cast<void*>(cb_.memsetFn));
  }
  // Runs before the members are destroyed, so host_ is still there when the pool hands its memory
  // back.
  void TearDown() override { DestroyPool(pool_); }
  static std::vector<int32_t> Codes(const int32_t* codes, int32_t count) { return {codes, codes + count}; }
  testkit::EngineResourceHost host_;
  EngineCallbackSet cb_{};
  EnginePool* pool_ = nullptr;
};

TEST_F(InkSetTest, PerInkLevelsComeOnlyWithTheirBitsPerColour) {
  EXPECT_EQ(GetInkSet(11, 1, 0, pool_), nullptr);
  InkSet* s = GetInkSet(11, 34, 0, pool_);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->inkList->count, 4);
  EXPECT_EQ(Codes(s->maxLevel, 4), (std::vector<int32_t>{5, 5, 3, 3}));
  // The output order has six entries while the ink list counts four, so the two lengths must not
  // be mixed up.
  EXPECT_EQ(Codes(s->outputOrder, s->outputOrderCount), (std::vector<int32_t>{1, 2, 3, 0, 4, 5}));
  EXPECT_EQ(GetInkAttributeBit(s, 257), 1);
  EXPECT_EQ(GetInkAttributeBit(s, 3), 0);
  EXPECT_EQ(GetInkAttributeBit(s, 9), -1);
  EXPECT_EQ(GetInkSet(3, 66, 0, pool_), nullptr); // no level row
}

TEST_F(InkSetTest, FixedTableHasNInksInEveryOrder) {
  InkSet* s = GetInkSet(1012, 2, 0, pool_);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->sourceKind, kInkSetFixed);
  EXPECT_EQ(s->inkList->count, 12);
  EXPECT_EQ(s->inkList->codes[11], 12);
  EXPECT_EQ(s->maxLevel[11], 3);
  EXPECT_EQ(s->indexOrder[3], 3);
  EXPECT_EQ(GetInkSet(1012, 34, 0, pool_), nullptr);
  EXPECT_EQ(GetInkSet(1012, 2, 5, pool_), nullptr);
  EXPECT_EQ(GetInkSet(1017, 2, 0, pool_), nullptr);
}

TEST_F(InkSetTest, MainTableGivesPlaneOrderLevelsAndReplacedOrder) {
  InkSet* s = GetInkSet(3, 2, 22, pool_);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->sourceKind, kInkSetBuiltIn);
  // The third argument, 22, takes the place of code 0 at index 3; the plane order and index order
  // below keep 0.
  EXPECT_EQ(Codes(s->outputOrder, s->outputOrderCount), (std::vector<int32_t>{1, 2, 3, 22, 4, 5}));
  EXPECT_EQ(Codes(s->planeOrder->codes, s->planeOrder->count), (std::vector<int32_t>{1, 4, 2, 5, 3, 0}));
  EXPECT_EQ(Codes(s->indexOrder, 7), (std::vector<int32_t>{1, 2, 3, 0, 4, 5, -1}));
  EXPECT_EQ(s->maxLevel[5], 3);
  EXPECT_EQ(s->maxLevel[6], 0);
  EXPECT_EQ(FindInkIndexPrimary(s, 4), 4);
  // The primary lookup gives the place in indexOrder, the secondary one the place in planeOrder:
  // code 4 is at 4 in the first and at 1 in the second.
  EXPECT_EQ(FindInkIndexSecondary(s, 4), 1);
  EXPECT_EQ(FindInkIndexSecondary(s, 0x104), 1); // low 8 bits compared
  EXPECT_EQ(FindInkIndexPrimary(s, 9), -1);
  EXPECT_EQ(FindInkIndexPrimary(nullptr, 1), -1);
  InkSet* gray = GetInkSet(2, 1, 0, pool_);
  ASSERT_NE(gray, nullptr);
  EXPECT_EQ(Codes(gray->indexOrder, 4), (std::vector<int32_t>{0, 1, 2, -1}));
  for (int32_t missing : {21, 22, 23, 32, 64})
    EXPECT_EQ(GetInkSet(missing, 1, 0, pool_), nullptr) << missing;
}

TEST_F(InkSetTest, RoughOutputOrderFallsBackToPerInkLevels) {
  uint8_t out[32] = {};
  ASSERT_EQ(VEX_GetOutputColorOrderRough(44, out, &cb_), 8);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{1, 2, 3, 0, 4, 5, 8, 7}));
  EXPECT_EQ(VEX_GetOutputColorOrderRough(1, out, &cb_), 4);
  EXPECT_EQ(VEX_GetOutputColorOrderRough(22, out, &cb_), 0);
  EXPECT_EQ(VEX_GetOutputColorOrderRough(1, nullptr, &cb_), 0);
}

} // namespace
} // namespace halftone
