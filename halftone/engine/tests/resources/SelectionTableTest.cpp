/*
 * Checks that a selection table loads, is searched and gives ink levels as expected. Each test
 * builds a table image, passes it through the fixture's Load, then either looks up a row and reads
 * levels from the block found, or expects null and a particular recorded error. The recorded error
 * is shared state, so it is cleared in SetUp and again before each refusal case.
 */
#include <gtest/gtest.h>

#include "EngineCodes.h"
#include "EngineError.h"
#include "SelectionTable.h"
#include "testkit/EngineCallbacks.h"
#include "testkit/EngineResources.h"

namespace halftone {
namespace {

using testkit::Bytes;

class SelectionTableTest : public ::testing::Test {
protected:
  void SetUp() override {
    RecordEngineError(0);
    cb_ = host_.Callbacks();
    pool_ = CreatePool(cb_.alloc, cb_.free, reinterpret_cast<void*>(cb_.memsetFn));
  }
  void TearDown() override {
    // The pool was given host_'s callbacks, so it goes here, while host_ still exists.
    DestroyPool(pool_);
    RecordEngineError(0);
  }
  // Copies the image into the fixture, so pointers into it stay valid until the next Load.
  SelectionTable* Load(const Bytes& b) {
    bytes_ = b;
    return LoadSelectionTable(ResourceBytes{bytes_.data(), static_cast<uint32_t>(bytes_.size())}, cb_.strncmpFn, pool_);
  }
  testkit::EngineResourceHost host_;
  EngineCallbackSet cb_{};
  EnginePool* pool_ = nullptr;
  Bytes bytes_;
};

TEST_F(SelectionTableTest, FirstMatchingRowWinsAndAnyValueMatchesEveryName) {
  // Ink set 1 (codes 1 2 3 0, levels 3 each at 2 bits): ink code 1 has slot 1, after ink code 0's levels.
  Bytes levels = {12, 2};
  for (int l = 0; l < 12; ++l) levels.insert(levels.end(), {static_cast<uint8_t>(10 + l), 255});
  SelectionTable* t = Load(testkit::SelectionTableBytes(2, {{"MW720", 2}, {"MW1440", 3}}, {{"0", 0}},
                                                         {{3, 1, 2, 255, {1, 1, 42}}, {3, 1, 255, 255, levels}}));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, 1);
  SelectionBlock block{};
  ASSERT_TRUE(SelectionTableLookup(t, 3, 1, "MW720", "0", cb_.strncmpFn, block));
  EXPECT_EQ(block.bytes.data[block.offset + 2], 42);
  // MW1440 stands for 3, so the first row, which asks for 2, is passed over. The name x is not
  // listed, yet the second row's 255 accepts it.
  ASSERT_TRUE(SelectionTableLookup(t, 3, 1, "MW1440", "x", cb_.strncmpFn, block));
  EXPECT_EQ(block.bytes.data[block.offset], 12);
  // The failed lookup must leave block alone: the level reads below still use the second row's
  // block.
  EXPECT_FALSE(SelectionTableLookup(t, 3, 2, "MW720", "0", cb_.strncmpFn, block));

  InkSet* inks = GetInkSet(1, 2, 0, pool_);
  SelectionLevelValues v{};
  SelectionLevels(v, block, 1, 1, 1, inks); // ink code 1: slot 1, levels 3..5 of the block
  ASSERT_EQ(v.count, 1);
  EXPECT_EQ(v.values[0], 14);
  SelectionLevels(v, block, 0, 2, 1, inks); // ink code 0: slot 0
  EXPECT_EQ(v.values[0], 12);
  // Entry 0 * 3 + 3 would be slot 1's first level, 13, so the level needs its own bound.
  SelectionLevels(v, block, 0, 3, 1, inks); // beyond the ink's three levels
  EXPECT_EQ(v.count, 0);
  SelectionLevels(v, block, 3, 2, 2, inks); // 2-byte elements: the block is too short
  EXPECT_EQ(v.count, 0);
  EXPECT_EQ(LastEngineError(), kSelectionShortBlock);
}

TEST_F(SelectionTableTest, RefusalsOneFieldEach) {
  const struct {
    const char* name;
    Bytes bytes;
    int32_t code;
  } cases[] = {
      {"signature", [] { Bytes b = testkit::SelectionTableBytes(2, {}, {}, {}); b[3] = 'C'; return b; }(), kSelectionSignature},
      {"format 4", testkit::SelectionTableBytes(4, {}, {}, {}), kSelectionFormat},
      {"duplicate name in list A", testkit::SelectionTableBytes(3, {{"A", 1}, {"A", 2}}, {}, {}), kSelectionDuplicateA},
      {"duplicate name in list B", testkit::SelectionTableBytes(3, {}, {{"B", 1}, {"B", 1}}, {}), kSelectionDuplicateB},
      {"duplicate row", testkit::SelectionTableBytes(3, {}, {}, {{1, 1, 1, 1, {1, 1, 0}}, {1, 1, 1, 1, {1, 1, 0}}}), kSelectionDuplicateRow},
      {"row table past the end", [] { Bytes b = testkit::SelectionTableBytes(2, {}, {}, {}); b[24] = 0xF0; return b; }(), kSelectionSignature},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordEngineError(0);
    EXPECT_EQ(Load(c.bytes), nullptr);
    EXPECT_EQ(LastEngineError(), c.code);
  }
  // A name that is only a prefix of another is no duplicate.
  EXPECT_NE(Load(testkit::SelectionTableBytes(3, {{"A", 1}, {"AB", 2}}, {}, {})), nullptr);
}

} // namespace
} // namespace halftone
