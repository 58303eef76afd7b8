/*
 * Checks how a parsed ink table becomes one dot-size table per ink, and the operations that then
 * reshape such tables: summing, reducing kinds, widening 256 levels to 65536, copying and
 * resampling. Amounts lie level by level, so kind k of level l is at l x kinds + k, and the
 * expected numbers rely on that. The base fixture makes the pool and ink set first; builder tests
 * add a parsed ink table that they alter, the others use small hand-made tables. The builders
 * answer a refusal with null, the table operations return 0 for success and 1 for a refusal, and
 * the row reader returns the number of values it wrote.
 */
#include <cstring>
#include <functional>

#include "DotSizeTestKit.h"
#include "EngineRecords.h"

namespace halftone::test {
namespace {

// Filled by position, so it depends on the member order of the record. Only the first value
// varies: 1 for 8-bit planes, 2 for 16-bit planes.
VEX_CPR_JOB_SETTING Setting(int32_t inkElement) { return VEX_CPR_JOB_SETTING{inkElement, 0, 2, 3, 0, 0, 12, 1, 0, 3, 0}; }

class BuildSmlTablesTest : public DotSizeTest {
protected:
  void SetUp() override {
    // The callbacks and the pool used below come from the base fixture, so its SetUp has to run
    // first.
    DotSizeTest::SetUp();
    bytes_ = testkit::InkTableBytes({});
    table_ = ParseInkTable(ResourceBytes{bytes_.data(), static_cast<uint32_t>(bytes_.size())}, -1, cb_.strncmpFn, pool_);
    // A fatal failure in SetUp keeps the test body from running, so the tests use table_ without
    // checking it.
    ASSERT_NE(table_, nullptr);
    mode_.mode = kLutMode8;
  }
  // Dot data of one ink: kind-by-kind u16 at stride 2.
  void OwnDotData(InkTable& t, int ink, const std::vector<std::vector<uint16_t>>& kinds) {
    // Lays the data out kind after kind, level l of kind k at l + 256 x k, unlike the finished
    // tables, which go level by level. Levels a kind does not supply become 0.
    dots_.assign(256 * kinds.size(), 0);
    for (size_t k = 0; k < kinds.size(); ++k)
      for (size_t l = 0; l < 256; ++l) dots_[l + 256 * k] = l < kinds[k].size() ? kinds[k][l] : 0;
    // The ink borrows dots_, which the next call overwrites. Only the table altered last may be
    // built.
    t.inks[ink].dotData = reinterpret_cast<const uint8_t*>(dots_.data());
    t.inks[ink].stride = 2;
  }
  testkit::Bytes bytes_;
  InkTable* table_ = nullptr;
  LutSet mode_{};
  std::vector<uint16_t> dots_;
};

TEST_F(BuildSmlTablesTest, TablesFollowTheInkTableEntries) {
  SmlTable* t = BuildSmlTables(table_, &mode_, kOutputHostHalftone, Setting(1), &inkSet_, pool_);
  ASSERT_NE(t, nullptr);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(t[i].levels, 256);
    EXPECT_EQ(t[i].kinds, 3);
    EXPECT_EQ(t[i].dotSizes[0], 4);
    EXPECT_EQ(t[i].dotSizes[2], 16);
    EXPECT_EQ(t[i].dotSizes[3], 0);
    EXPECT_EQ(t[i].valueA, 100);
    EXPECT_EQ(t[i].valueB2, 100);
    // The builder fills 1360 per kind, small kinds first: level 100 = 1600 = 1360 + 240.
    EXPECT_EQ(t[i].amounts[100 * 3 + 0], 1360);
    EXPECT_EQ(t[i].amounts[100 * 3 + 1], 240);
    EXPECT_EQ(t[i].amounts[100 * 3 + 2], 0);
  }
  // Slots past the ink list stay empty: no kinds and no amount block.
  EXPECT_EQ(t[4].kinds, 0);
  EXPECT_EQ(t[4].amounts, nullptr);
  // The inks share one format record by pointer, so a change through one table would show in the
  // others.
  EXPECT_EQ(t[0].format, t[3].format);
  EXPECT_EQ(t[0].format->mode, 1); // a single table for output kind 1
  EXPECT_EQ(t[0].format->orderType, 0);
  EXPECT_EQ(t[0].format->outdot, 3);
  EXPECT_EQ(t[0].format->directCalib, 1);
}

TEST_F(BuildSmlTablesTest, FormatModeIsTheListTypeOrTheOutputKindRule) {
  EXPECT_EQ(BuildSmlTables(table_, &mode_, kOutputSlut, Setting(1), &inkSet_, pool_)->format->mode, 0);
  EXPECT_EQ(BuildSmlTables(table_, &mode_, kOutputKind4, Setting(1), &inkSet_, pool_)->format->mode, 1);
  // With list type 0 the mode is 0 even for the output kind that gave 1 above: the type is looked
  // at before the output kind.
  table_->type = 0;
  EXPECT_EQ(BuildSmlTables(table_, &mode_, kOutputHostHalftone, Setting(1), &inkSet_, pool_)->format->mode, 0);
}

TEST_F(BuildSmlTablesTest, Refusals) {
  // Chosen around the full scale of 4080: 2100 + 2000 = 4100 is just over it, though either amount
  // alone would pass.
  const std::vector<uint16_t> full(256, 2100), rest(256, 2000), zero(256, 0), one(256, 1);
  struct Case {
    const char* name;
    std::function<void(InkTable&, LutSet&, VEX_CPR_JOB_SETTING&)> change;
  };
  const std::vector<Case> cases = {
      {"element size -1", [](InkTable&, LutSet& m, VEX_CPR_JOB_SETTING&) { m.mode = -1; }},
      {"ink without an entry", [](InkTable& t, LutSet&, VEX_CPR_JOB_SETTING&) { t.codes[2] = 9; }},
      {"levels not 256", [](InkTable& t, LutSet&, VEX_CPR_JOB_SETTING&) { t.inks[1].levels = 255; }},
      {"full scale not 4080", [](InkTable& t, LutSet&, VEX_CPR_JOB_SETTING&) { t.inks[0].fullScale = 4095; }},
      {"no kinds", [](InkTable& t, LutSet&, VEX_CPR_JOB_SETTING&) { t.inks[0].kinds = 0; }},
      {"kinds other than the ink's levels", [](InkTable& t, LutSet&, VEX_CPR_JOB_SETTING&) { t.inks[3].kinds = 2; }},
      {"sizes decreasing", [](InkTable& t, LutSet&, VEX_CPR_JOB_SETTING&) { t.inks[0].dotSizes[2] = 7; }},
      {"level sum 2100 + 2000",
       [&](InkTable& t, LutSet&, VEX_CPR_JOB_SETTING&) { OwnDotData(t, 0, {full, rest, zero}); }},
      {"amounts for a size-0 kind",
       [&](InkTable& t, LutSet&, VEX_CPR_JOB_SETTING&) {
         // The sizes alone would pass, as the accepted table further down shows; it is the amount
         // of 1 for a dot of size 0 that is refused.
         t.inks[0].dotSizes[1] = 0;
         OwnDotData(t, 0, {zero, one, zero});
       }},
      {"values not 100 under 16-bit data and planes",
       [](InkTable& t, LutSet& m, VEX_CPR_JOB_SETTING& s) {
         // The three changes belong together: a value off 100 is accepted further down, where data
         // and planes are 8-bit.
         t.inks[1].valueB = 90;
         m.mode = kLutMode16;
         s.InkElement = 2;
       }},
  };
  for (const Case& c : cases) {
    // Each case alters copies, so one fault cannot carry over to the next. The table copy is
    // shallow, which is enough because the cases replace the dot data pointer and do not write
    // through it.
    InkTable t = *table_;
    LutSet m = mode_;
    VEX_CPR_JOB_SETTING s = Setting(1);
    c.change(t, m, s);
    EXPECT_EQ(BuildSmlTables(&t, &m, kOutputHostHalftone, s, &inkSet_, pool_), nullptr) << c.name;
  }
  // A zero size between rising ones and values off 100 with 8-bit planes are accepted.
  InkTable t = *table_;
  t.inks[0].dotSizes[1] = 0;
  // Only the zero-size kind has to be without amounts. The sizes read 4, 0, 16 here, and the zero
  // does not count as a decrease.
  OwnDotData(t, 0, {one, zero, one});
  t.inks[2].valueA = 80;
  EXPECT_NE(BuildSmlTables(&t, &mode_, kOutputHostHalftone, Setting(1), &inkSet_, pool_), nullptr);
  // Six turns for six blocks: four amount blocks, one per ink, and two for the arrays before them.
  // A change in the number of allocations needs a new bound here.
  for (int n = 0; n < 6; ++n) { // no memory at each block: the arrays, then each ink's amounts
    host_.FailAllocAfter(n);
    EXPECT_EQ(BuildSmlTables(table_, &mode_, kOutputHostHalftone, Setting(1), &inkSet_, pool_), nullptr) << n;
  }
  host_.FailAllocAfter(-1);
}

using SmlOperationsTest = DotSizeTest;

TEST_F(SmlOperationsTest, CumulativeSumsFromTheLastKindDown) {
  // Worked in place from the end: 30 stays, 20 + 30 = 50, 10 + 50 = 60. A single kind has nothing
  // to add and keeps its value.
  SmlTable t = Table(1, {1, 2, 3}, {10, 20, 30});
  ASSERT_EQ(ToCumulative(&t), 0);
  EXPECT_EQ(std::vector<int32_t>(t.amounts, t.amounts + 3), (std::vector<int32_t>{60, 50, 30}));
  SmlTable single = Table(1, {1}, {7});
  EXPECT_EQ(ToCumulative(&single), 0);
  EXPECT_EQ(single.amounts[0], 7);
}

TEST_F(SmlOperationsTest, ReduceToThreeKindsByAttributeBit) {
  // Two levels of six kinds. The tens tell the levels apart and the units the kinds, so each
  // result shows where it was taken from.
  const std::vector<int32_t> six = {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16};
  SmlTable high = Table(2, {1, 2, 3, 4, 5, 6}, six);
  // With bit 1 the amounts of kinds 0 to 2 are kept, together with the sizes of kinds 3 to 5. The
  // rows close up to three values each in the same block, and the freed tail is zeroed.
  ASSERT_EQ(ReduceToThreeKinds(&high, 1), 0);
  EXPECT_EQ(high.kinds, 3);
  EXPECT_EQ(std::vector<int32_t>(high.amounts, high.amounts + 12),
            (std::vector<int32_t>{1, 2, 3, 11, 12, 13, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<int32_t>(high.dotSizes, high.dotSizes + 6), (std::vector<int32_t>{4, 5, 6, 0, 0, 0}));

  SmlTable low = Table(2, {1, 2, 3, 4, 5, 6}, six);
  // Bit 0 makes the opposite choice: amounts of kinds 3 to 5, sizes of kinds 0 to 2.
  ASSERT_EQ(ReduceToThreeKinds(&low, 0), 0);
  EXPECT_EQ(std::vector<int32_t>(low.amounts, low.amounts + 6), (std::vector<int32_t>{4, 5, 6, 14, 15, 16}));
  EXPECT_EQ(std::vector<int32_t>(low.dotSizes, low.dotSizes + 6), (std::vector<int32_t>{1, 2, 3, 0, 0, 0}));

  // With four kinds the upper group has only kind 3. The two missing kinds read as 0, so the
  // levels become 4 0 0 and 8 0 0.
  SmlTable four = Table(2, {1, 2, 3, 4}, {1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_EQ(ReduceToThreeKinds(&four, 0), 0);
  EXPECT_EQ(std::vector<int32_t>(four.amounts, four.amounts + 8), (std::vector<int32_t>{4, 0, 0, 8, 0, 0, 0, 0}));

  // Three kinds need no reduction: the call succeeds and leaves the table as it was.
  SmlTable three = Table(1, {1, 2, 3}, {1, 2, 3});
  EXPECT_EQ(ReduceToThreeKinds(&three, 1), 0);
  EXPECT_EQ(three.dotSizes[0], 1);
  // Seven values back the one level, so the kind count set by hand does not claim more than the
  // block holds.
  SmlTable seven = Table(1, {1, 2, 3}, std::vector<int32_t>(7));
  seven.kinds = 7;
  EXPECT_EQ(ReduceToThreeKinds(&seven, 1), 1);
  SmlTable unknownBit = Table(1, {1, 2, 3, 4}, {1, 2, 3, 4});
  EXPECT_EQ(ReduceToThreeKinds(&unknownBit, -1), 1); // an ink not in the attribute list
}

TEST_F(SmlOperationsTest, LinearExpansionKeepsSourceRowsAndZeroTail) {
  std::vector<int32_t> a(256 * 2);
  // One kind rises and one falls, so that the rounding is seen in both directions.
  for (int32_t l = 0; l < 256; ++l) {
    a[static_cast<size_t>(2 * l)] = l * 16;
    a[static_cast<size_t>(2 * l + 1)] = 4080 - l * 7;
  }
  // Table takes its own copy of a, which therefore stays usable as the reference below.
  SmlTable src = Table(256, {5, 9}, a);
  SmlTable slots[kSmlSlots] = {src};
  SmlTable wide{};
  ASSERT_EQ(AllocSmlTable65536(&wide, slots, 0, pool_), 0);
  EXPECT_EQ(wide.levels, 65536);
  EXPECT_EQ(wide.kinds, 2);
  ASSERT_EQ(ExpandSmlLinear(&wide, &src), 0);
  // Source level i has to land unchanged on row 256 x i, so the last row taken from the source is
  // 255 x 256 = 65280.
  for (int32_t i = 0; i < 256; ++i)
    for (int32_t k = 0; k < 2; ++k) ASSERT_EQ(wide.amounts[(256 * i) * 2 + k], a[static_cast<size_t>(2 * i + k)]) << i;
  EXPECT_EQ(wide.amounts[(256 * 10 + 128) * 2], 168);          // half way from 160 to 176
  EXPECT_EQ(wide.amounts[(256 * 10 + 128) * 2 + 1], 4080 - 74); // 4010 - 3.5, shifted down
  // No source level follows the last one to interpolate towards, so the remaining 255 rows stay 0.
  for (int32_t r = 65281; r < 65536; ++r) ASSERT_EQ(wide.amounts[r * 2] | wide.amounts[r * 2 + 1], 0) << r;
  SmlTable tooFew = src;
  // The roles are swapped: 300 levels are to receive 65536. The refusal has to come before any
  // write, since the block behind tooFew has only 256 levels.
  tooFew.levels = 300;
  EXPECT_EQ(ExpandSmlLinear(&tooFew, &wide), 1); // destination below the source's levels
}

TEST_F(SmlOperationsTest, RoundedExpansionRoundsHalfAwayFromZero) {
  std::vector<int32_t> a(256, 0);
  // The interval from level 0 to 1 rises by one, so row c holds (c + 128) / 256, which turns to 1
  // at c = 128.
  a[1] = 1;
  a[2] = 0; // a falling interval 1 -> 0
  a[255] = 200;
  SmlTable src = Table(256, {3}, a);
  SmlTable slots[kSmlSlots] = {src};
  SmlTable wide{};
  ASSERT_EQ(AllocSmlTable65536(&wide, slots, 0, pool_), 0);
  ASSERT_EQ(ExpandSmlRounded(&wide, &src), 0);
  for (int32_t c = 0; c < 256; ++c) ASSERT_EQ(wide.amounts[c], c >= 128 ? 1 : 0) << c;
  // Falling: 1 + (c x -1 - 128) / 256, truncated toward zero, drops to 0 from c = 128.
  EXPECT_EQ(wide.amounts[256 + 127], 1);
  // 1 + (-128 - 128) / 256 = 0, whereas one row earlier -255 / 256 truncates to 0 and leaves the
  // 1.
  EXPECT_EQ(wide.amounts[256 + 128], 0);
  // Unlike the linear expansion, this one does not store the last source level itself: its row
  // repeats the one before and reads 199, not 200.
  EXPECT_EQ(wide.amounts[65280], wide.amounts[65279]);
  EXPECT_EQ(wide.amounts[65279], 199); // (255 x 200 + 128) / 256
  for (int32_t r = 65281; r < 65536; ++r) ASSERT_EQ(wide.amounts[r], 0) << r;
  SmlTable one = Table(1, {3}, {5});
  EXPECT_EQ(ExpandSmlRounded(&wide, &one), 1); // no interval to fill
}

TEST_F(SmlOperationsTest, CopiesAndShapes) {
  SmlTable slots[kSmlSlots] = {};
  // Taken from the pool because the copy accepts only blocks its pool knows; the storage behind
  // Table belongs to the test and is refused, as shown below.
  auto* owned = static_cast<int32_t*>(PoolAlloc(pool_, 4 * 6));
  for (int i = 0; i < 6; ++i) owned[i] = i + 1;
  slots[1] = Table(2, {2, 4, 8}, {});
  slots[1].amounts = owned;
  SmlTable copy{};
  ASSERT_EQ(CopySmlTable(&copy, slots, 1, pool_), 0);
  EXPECT_NE(copy.amounts, owned);
  EXPECT_EQ(std::vector<int32_t>(copy.amounts, copy.amounts + 6), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(copy.dotSizes[2], 8);
  EXPECT_EQ(CopySmlTable(&copy, slots, 0, pool_), 1);  // no block
  EXPECT_EQ(CopySmlTable(&copy, slots, 32, pool_), 1); // no slot
  SmlTable foreign = Table(2, {2, 4, 8}, {1, 2, 3, 4, 5, 6});
  slots[2] = foreign;
  EXPECT_EQ(CopySmlTable(&copy, slots, 2, pool_), 1); // a block the pool does not know
  // Emptied again so that the shape copy below finds a table in slot 1 only.
  slots[2] = SmlTable{};

  UseInks({1, 2}, 3);
  SmlTable* shapes = CopySmlShapes(slots, &inkSet_, pool_);
  ASSERT_NE(shapes, nullptr);
  EXPECT_EQ(shapes[1].kinds, 3);
  // A shape copy has an amount block of the same size, but with zeros in it; the amounts follow
  // only with CopySmlAmounts.
  EXPECT_EQ(shapes[1].amounts[5], 0);
  // 0 means that the shapes agree and 1 that they differ. The amounts, still zero on one side, do
  // not count.
  EXPECT_EQ(SameSmlShapes(shapes, slots), 0);
  ASSERT_EQ(CopySmlAmounts(&shapes[1], &slots[1]), 0);
  EXPECT_EQ(shapes[1].amounts[5], 6);
  // One differing dot size is enough to make the shapes unequal, and the amounts are then refused
  // as well.
  shapes[1].dotSizes[1] = 5;
  EXPECT_EQ(SameSmlShapes(shapes, slots), 1);
  EXPECT_EQ(CopySmlAmounts(&shapes[1], &slots[1]), 1);
  EXPECT_EQ(CopySmlAmounts(&shapes[0], &slots[1]), 1); // missing block
}

TEST_F(SmlOperationsTest, ResampleThroughToningCells) {
  std::vector<int32_t> a(256);
  for (int32_t l = 0; l < 256; ++l) a[static_cast<size_t>(l)] = l * 10;
  SmlTable src = Table(256, {4}, a);
  SmlTable slots[kSmlSlots] = {};
  std::vector<int32_t> out(256, -1);
  slots[3] = Table(256, {4}, out);
  // Two columns; column 1 maps level i to position (i / 2) + 0.5.
  std::vector<int32_t> cells(256 * 2);
  for (int32_t i = 0; i < 256; ++i) {
    cells[static_cast<size_t>(2 * i)] = i << 8;
    cells[static_cast<size_t>(2 * i + 1)] = ((i / 2) << 8) | 128;
  }
  ASSERT_EQ(ResampleSmlByTable(slots, &src, cells.data(), 2, 3, 1), 0);
  EXPECT_EQ(slots[3].amounts[0], 5);   // 0 + (128 x 10 + 128) / 256
  // Row 9 gives 9 / 2 = 4 and a half: 40 + (128 x 10 + 128) / 256 = 45.
  EXPECT_EQ(slots[3].amounts[9], 45);  // level 4 + half
  ASSERT_EQ(ResampleSmlByTable(slots, &src, cells.data(), 2, 3, 0), 0);
  for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(slots[3].amounts[i], i * 10) << i; // d = 255 gives the last level
  // A toning table of 16 rows: later levels read its last row.
  ASSERT_EQ(ResampleSmlByTable(slots, &src, cells.data(), 2, 3, 0, 16), 0);
  // Level 200 is past the 16 rows and reads row 15, whose cell points at level 15: 15 x 10 = 150.
  EXPECT_EQ(slots[3].amounts[200], 150);
  EXPECT_EQ(ResampleSmlByTable(slots, &src, cells.data(), 2, 3, 2), 1); // column past the stride
  EXPECT_EQ(ResampleSmlByTable(slots, &src, cells.data(), 2, 4, 0), 1); // slot without a block
}

TEST_F(SmlOperationsTest, TableRowsWidenBytesAndWords) {
  const uint8_t bytes[6] = {1, 2, 3, 250, 251, 252};
  const uint16_t words[4] = {1, 65535, 7, 8};
  int32_t out[3] = {};
  // The fields are values per row, bytes per value, number of rows and data. Row 1 therefore
  // starts at the fourth byte.
  EXPECT_EQ(GetTableRow(SmlRowTable{3, 1, 2, bytes}, 1, out), 3);
  EXPECT_EQ(out[2], 252);
  EXPECT_EQ(GetTableRow(SmlRowTable{2, 2, 2, words}, 0, out), 2);
  // Words are widened without a sign, so 65535 must not come out as -1.
  EXPECT_EQ(out[1], 65535);
  // Rows 0 and 1 exist, so row 2 is the first one past the end. A refusal returns 0, the same as
  // no values written.
  EXPECT_EQ(GetTableRow(SmlRowTable{2, 2, 2, words}, 2, out), 0);
  EXPECT_EQ(GetTableRow(SmlRowTable{2, 2, 2, words}, -1, out), 0);
  EXPECT_EQ(GetTableRow(SmlRowTable{2, 4, 2, words}, 0, out), 0);
  EXPECT_EQ(GetTableRow(SmlRowTable{2, 2, 2, words}, 0, nullptr), 0);
}

} // namespace
} // namespace halftone::test
