// The dither rows of a started sample job: binding only checks the entries' tables, the rows and
// each record's blocks are made by the first band that builds the record, and binding refuses
// what a record could not be made from.
#include <array>
#include <vector>

#include "BandPathFixture.h"
#include "DotSizeTables.h"
#include "HalftoneStage.h"

namespace halftone::test {
namespace {

// Follows the dither rows of a started job from binding to the first bands, and then binds damaged
// copies of the job's tables. Pool block counts taken around each step show when memory is used:
// none for binding, some by the first band, none more for the next. The refusal test works on
// copies of the dot-size tables, the processing record and the dither object, so the running job's
// own records stay as they were.
class DitherRecordsTest : public BandPathTest {
protected:
  void SetUp() override {
    BandPathTest::SetUp();
    ASSERT_EQ(StartJob(), 0) << LastEngineError();
  }
  DitherObject& Object() const { return *Stages()->halftone->dither; }
  BandProcessing* Processing() const { return static_cast<BandProcessing*>(instance_->bandProcessing); }
  int32_t HalftoneOneBand(int32_t line) {
    InterleavedBand band(4, 2, 64);
    for (size_t i = 0; i < band.data.size(); ++i) band.data[i] = static_cast<uint8_t>(i * 7);
    InkRows out(8, 64);
    return RunHalftoneBand(Stages(), out.Pointers(), nullptr, band.Pointers(), nullptr, 64, 0, 2, line);
  }
};

TEST_F(DitherRecordsTest, TheFirstBandMakesTheRowsThatBindingOnlyChecked) {
  ASSERT_EQ(Object().lineTables->rows, nullptr);
  EnginePool* pool = instance_->pool;
  const int32_t before = PoolBlockCount(pool);
  // The job start has bound these tables already; binding them again must succeed, add no pool
  // block and leave the rows unmade.
  ASSERT_EQ(BindDitherTables(&Object(), Processing(), instance_->inkSet, pool), 0);
  EXPECT_EQ(PoolBlockCount(pool), before);
  EXPECT_EQ(Object().lineTables->rows, nullptr);

  ASSERT_EQ(HalftoneOneBand(0), 0);
  const LineTableRows* rows = Object().lineTables->rows;
  ASSERT_NE(rows, nullptr);
  const InkSet* inks = instance_->inkSet;
  for (int32_t j = 0; j < 2; ++j)
    for (int32_t l = 0; l < inks->attributeCount; ++l) {
      // The stride is kMaxInks, not the job's ink count, so the second group of rows starts at the
      // same place for every ink set.
      const int32_t at = j * kMaxInks + l;
      EXPECT_NE(rows->dotTables[at].amounts, nullptr) << at;
      EXPECT_NE(rows->levelTables[at].amounts, nullptr) << at;
      EXPECT_EQ(rows->cacheKeys[at][0], 0) << at;
      EXPECT_EQ(rows->cacheKeys[at][1], 255) << at;
    }
  EXPECT_EQ(rows->levelTables[inks->attributeCount].amounts, nullptr); // an ink the list does not have
  const int32_t afterFirst = PoolBlockCount(pool);
  // The second band finds its records made, so the block count must not move.
  ASSERT_EQ(HalftoneOneBand(2), 0);
  EXPECT_EQ(PoolBlockCount(pool), afterFirst);
}

TEST_F(DitherRecordsTest, BindingRefusesWhatARecordCouldNotBeMadeFrom) {
  const DotSizeEntry& bound = *Processing()->dotSizes[0][0];
  // The damage has to hit a table that the ink set uses, so the slot is looked up from one of its
  // own inks.
  const int32_t slot = FindInkIndexPrimary(instance_->inkSet, instance_->inkSet->attributes[1] & 0xFF);
  // Large enough for a full table of amounts, but not allocated from the pool, which is what the
  // case that uses it needs.
  std::array<int32_t, kSmlLevels * kSmlKindsMax> notPooled{};
  struct Case {
    const char* what;
    // A plain function pointer takes only lambdas without captures, so the array outside the pool
    // is handed in as an argument.
    void (*change)(SmlTable& table, int32_t& levelSampleSize, int32_t* notPooled);
    int32_t code;
  };
  // The first two cases must bind. They show that the copies made below are valid by themselves,
  // so a refusal comes from the one change its case makes.
  const Case cases[] = {
      {"the bound tables", [](SmlTable&, int32_t&, int32_t*) {}, 0},
      {"16-bit levels", [](SmlTable&, int32_t& size, int32_t*) { size = 2; }, 0},
      {"amounts outside the pool", [](SmlTable& t, int32_t&, int32_t* other) { t.amounts = other; }, 1},
      {"more levels than the block holds", [](SmlTable& t, int32_t&, int32_t*) { t.levels *= 2; }, 1},
      {"no amounts", [](SmlTable& t, int32_t&, int32_t*) { t.amounts = nullptr; }, 1},
      {"a level sample size of 3", [](SmlTable&, int32_t& size, int32_t*) { size = 3; }, 1},
      {"16-bit levels of no kind", [](SmlTable& t, int32_t& size, int32_t*) { t.kinds = 0, size = 2; }, 1},
  };
  for (const Case& c : cases) {
    // Each case changes a fresh copy, so no damage carries over to the next case or into the job's
    // tables.
    std::vector<SmlTable> tables(bound.tables, bound.tables + kSmlSlots);
    int32_t levelSampleSize = 1;
    c.change(tables[static_cast<size_t>(slot)], levelSampleSize, notPooled.data());
    DotSizeEntry entry{tables.data(), bound.curveSet, bound.inkInputShapes};
    DotSizeEntry* entries[1] = {&entry};
    BandProcessing processing = *Processing();
    // One class with one entry and no second table leaves the changed table as the only thing
    // under test.
    processing.classCount = 1;
    processing.dotSizes[0] = entries;
    processing.dotSizes[1] = nullptr;
    DitherObject object = Object();
    LineTableBlock block{};
    // The copied object would still point at the job's line tables. A block of its own keeps the
    // job out of it and lets the test see that rows stay null, even for the accepted cases.
    object.lineTables = &block;
    object.levelSampleSize = levelSampleSize;
    EXPECT_EQ(BindDitherTables(&object, &processing, instance_->inkSet, instance_->pool), c.code) << c.what;
    EXPECT_EQ(block.rows, nullptr) << c.what;
  }
  // A second table of other shapes than the first's is refused too.
  std::vector<SmlTable> other(bound.tables, bound.tables + kSmlSlots);
  other[static_cast<size_t>(slot)].dotSizes[0] += 1;
  DotSizeEntry second{other.data(), bound.curveSet, bound.inkInputShapes};
  // The first entry is the job's own and binds, so the refusal comes from the second, where a
  // single dot size differs by one.
  DotSizeEntry* firsts[1] = {Processing()->dotSizes[0][0]};
  DotSizeEntry* seconds[1] = {&second};
  BandProcessing processing = *Processing();
  processing.classCount = 1;
  processing.dotSizes[0] = firsts;
  processing.dotSizes[1] = seconds;
  DitherObject object = Object();
  LineTableBlock block{};
  object.lineTables = &block;
  EXPECT_EQ(BindDitherTables(&object, &processing, instance_->inkSet, instance_->pool), 1);
}

} // namespace
} // namespace halftone::test
