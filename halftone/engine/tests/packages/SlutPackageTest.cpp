/*
 * Tests that a package written from LUT, ink and dither records has the right bytes, by reading it
 * back with the test kit's reader. A test gets an ink set, calls MakeLut and MakeInks to fill the
 * shared instance in_, and may change single fields before Write. The reader's blocks give payload
 * offsets, where the tests compare sizes and values worked out by hand. in_ holds pointers into
 * the fixture's tables, so these must stay in place until the last write. Other tests check the
 * CRC, the size calculation and the removal of duplicate matrices without a package.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Crc32.h"
#include "SlutPackage.h"
#include "testkit/EngineCallbacks.h"
#include "testkit/SlutReader.h"

namespace halftone {
namespace {

using testkit::SlutU16;
using testkit::SlutU32;

// Prepared records of a small job: per class an 8-bit LUT of `grid` points per axis.
class SlutPackageTest : public ::testing::Test {
protected:
  void SetUp() override {
    cb_ = host_.Callbacks();
    pool_ = CreatePool(cb_.alloc, cb_.free, reinterpret_cast<void*>(cb_.memsetFn));
    format_ = SmlFormat{1, 1, 3, 0};
    // Position i maps to i * 256. A position table with these values is the identity, which the
    // writer leaves out of the ink's block.
    for (int32_t i = 0; i < 256; ++i) identity_[i] = i * 256;
  }
  // Runs before the members are destroyed, so host_ still exists when the pool gives its memory
  // back.
  void TearDown() override { DestroyPool(pool_); }

  // Fills luts_ and the LUT header of in_. classes can be at most 2, the length of the fixture
  // arrays, and grid at least 2, because the grid information divides by grid - 1.
  void MakeLut(int32_t dimension, int32_t grid, int32_t inks, int32_t classes) {
    int64_t points = 1;
    for (int32_t a = 0; a < dimension; ++a) points *= grid;
    for (int32_t k = 0; k < classes; ++k) {
      auto lut = std::make_unique<PreparedLut>();
      lut->inputDimension = dimension;
      lut->elementSize = 1;
      lut->denseGridCount = grid;
      lut->sourceGridCount = grid;
      // Source rows are padded to whole 4-byte words: 3 inks take 1 word (4 bytes), 5 inks take 2
      // words (8 bytes).
      lut->wordsPerPoint = (inks + 3) / 4;
      lut->sourceRowSize = (inks + 3) & ~3;
      source_[k].assign(static_cast<size_t>(points * lut->sourceRowSize), 0);
      // The value depends on point, ink and class, so a mix-up of tables or rows shows: point 5,
      // ink 1, class 1 gives 15 + 1 + 1 = 17. Larger sums wrap at 256.
      for (int64_t p = 0; p < points; ++p)
        for (int32_t c = 0; c < inks; ++c) source_[k][static_cast<size_t>(p * lut->sourceRowSize + c)] = static_cast<uint8_t>(p * 3 + c + k);
      lut->packedSourceLut = source_[k].data();
      for (int32_t i = 0; i < 256; ++i) {
        lut->preTable[i] = static_cast<uint32_t>(i * 16);
        // Bits 7 and up hold i and the low 7 bits hold i & 0x7F, so both halves of the packed
        // value can be told apart after conversion.
        lut->gridTable[i] = i * 128 + (i & 0x7F);
      }
      // Moving the pointer leaves the PreparedLut where it is, so the addresses stored in the
      // header below stay valid as long as luts_ keeps it.
      luts_[k] = std::move(lut);
    }
    SlutLutHeader& h = in_.lut;
    h.dimension = static_cast<uint8_t>(dimension);
    h.inkCount = static_cast<uint8_t>(inks);
    h.lutKind = 0;
    h.lutGrid = static_cast<uint16_t>(grid);
    h.gridInfoCount = static_cast<uint16_t>(grid);
    h.lutElementSize = 1;
    h.lutGridOffset = inks;
    h.inkSetId = 1002;
    h.separationKind = 1;
    h.toningFormat = 2;
    for (int32_t k = 0; k < classes; ++k) {
      for (int32_t i = 0; i < grid; ++i) h.gridInfo[k][i] = i * 255 / (grid - 1);
      h.luts[k] = ClassLutRecord{luts_[k].get(), nullptr, dimension, 0, 0, nullptr};
      h.gridTables[k] = luts_[k]->gridTable;
      h.preTables[k] = luts_[k]->preTable;
    }
    in_.classes = classes;
    in_.buildKind = 1;
  }
  // Fills one toning record per ink and sets the dither entries of class 0 only. Call it before a
  // test changes ink fields or recordVersion, since it overwrites them.
  void MakeInks(const InkSet& inks) {
    for (int32_t d = 0; d < inks.inkList->count; ++d) {
      // 4 levels of 3 kinds use the 12 values of amounts_. The inks share amounts_ and format_, so
      // a later change to format_ reaches all of them.
      tables_[d] = SmlTable{4, 3, {4, 8, 16}, amounts_, &format_, 100, 100, 100, 100};
      in_.sml.inks[d].table = &tables_[d];
      in_.sml.inks[d].positionTable = identity_;
      in_.sml.inks[d].inkScale = 1024;
      in_.dither.index[0][d] = 0;
      in_.dither.sizes[0][d] = MatrixOrigin{64, 64};
    }
    in_.sml.recordVersion = 2;
    matrix_ = ScreenMatrix{2, 2, 0, 1, cells_, 2, kMatrixLayoutRows};
    in_.dither.ditherNum = 1;
    in_.dither.matrices[0] = &matrix_;
  }
  // Runs the writer twice: a null destination only returns the size, then the same input fills a
  // buffer of exactly that size.
  std::vector<uint8_t> Write(const InkSet& inks) {
    const size_t size = WriteSlutPackage(nullptr, in_, inks);
    // Filled with 0xEE so that a byte the writer skips does not pass for a zero.
    std::vector<uint8_t> bytes(size, 0xEE);
    EXPECT_EQ(WriteSlutPackage(bytes.data(), in_, inks), size); // size pass = fill pass
    return bytes;
  }
  // Returns the first block with the tag, or null. The pointer leads into r.blocks and is valid
  // only while r lives.
  const testkit::SlutBlock* Find(const testkit::SlutReadResult& r, uint32_t tag) {
    for (const auto& b : r.blocks)
      if (b.tag == tag) return &b;
    return nullptr;
  }

  testkit::EngineResourceHost host_;
  EngineCallbackSet cb_{};
  EnginePool* pool_ = nullptr;
  SlutInstance in_{};
  std::unique_ptr<PreparedLut> luts_[2];
  std::vector<uint8_t> source_[2];
  SmlFormat format_{};
  SmlTable tables_[32]{};
  int32_t amounts_[12] = {100, 0, 0, 200, 50, 0, 300, 100, 20, 4080, 0, 0};
  int32_t identity_[256]{};
  uint16_t cells_[4] = {1, 2, 3, 4};
  ScreenMatrix matrix_{};
};

// 0xCBF43926 is the standard CRC-32 check value for the digits 1 to 9. Testing the test kit's
// bitwise version too shows that both compute the same CRC.
TEST(Crc32, MatchesTheCheckValue) {
  const uint8_t text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc32(text, 9), 0xCBF43926u);
  EXPECT_EQ(testkit::BitwiseCrc32(text, 9), 0xCBF43926u);
}

TEST_F(SlutPackageTest, TwoClassLutTablesSitAtTheirOffsetsAndThePackageChecks) {
  InkSet* inks = GetInkSet(2, 2, 0, pool_); // codes 1 2 3
  MakeLut(3, 17, 3, 2);
  MakeInks(*inks);
  const std::vector<uint8_t> p = Write(*inks);
  const testkit::SlutReadResult r = testkit::ReadSlutPackage(p);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.hasCrc);
  ASSERT_EQ(r.blocks[0].tag, kTagLut3);
  const size_t lut = r.blocks[0].payload;
  EXPECT_EQ(SlutU32(p, lut + 20), 28u);
  // The first table starts at 28 and takes a 4-byte class index plus 17 * 17 * 17 * 3 = 14739
  // bytes, so the second starts at 28 + 14743 = 14771.
  EXPECT_EQ(SlutU32(p, lut + 24), 14771u);
  // 28 + 2 * 14743 = 29514, and 2 pad bytes bring the length to a multiple of 4.
  EXPECT_EQ(r.blocks[0].length, 28u + 2 * 14743u + 2u);
  EXPECT_EQ(p[lut + 6], 2);  // ink-set id less 1000
  EXPECT_EQ(SlutU32(p, lut + 14771), 1u); // class index of the second table
  // Point 5, ink 1 sits at 3 * 5 + 1 in the package but at 5 * 4 + 1 in the source, because the
  // pad byte of the source rows is dropped.
  EXPECT_EQ(p[lut + 14771 + 4 + 3 * 5 + 1], source_[1][5 * 4 + 1]);
  // The CRC covers every byte with its slot at 0.
  std::vector<uint8_t> zeroed = p;
  for (int i = 20; i < 24; ++i) zeroed[static_cast<size_t>(i)] = 0;
  EXPECT_EQ(SlutU32(p, 20), Crc32(zeroed.data(), zeroed.size()));
}

TEST_F(SlutPackageTest, UnpaddedTableBlocksFollowOneAnother) {
  InkSet* inks = GetInkSet(2, 2, 0, pool_);
  MakeLut(3, 17, 3, 1);
  MakeInks(*inks);
  const std::vector<uint8_t> p = Write(*inks);
  const testkit::SlutReadResult r = testkit::ReadSlutPackage(p);
  ASSERT_TRUE(r.ok) << r.error;
  const testkit::SlutBlock* grid = Find(r, kTagGridTable);
  const testkit::SlutBlock* info = Find(r, kTagGridInfo);
  ASSERT_NE(grid, nullptr);
  ASSERT_NE(info, nullptr);
  // 28 header bytes plus 17 values of 2 bytes make 62. The grid information takes 1 byte per
  // value: 28 + 17 = 45.
  EXPECT_EQ(grid->length, 62u);
  EXPECT_EQ(info->length, 45u);
  // 8 bytes lie between the end of one payload and the start of the next.
  EXPECT_EQ(info->payload, grid->payload + 62 + 8);
  EXPECT_EQ(Find(r, 0x10001)->payload, info->payload + 45 + 8); // right after, not on a 4-byte boundary
  // Grid information value 16 is 255: the table value ((v >> 7) << 8) | (v & 0x7F).
  const int32_t v = luts_[0]->gridTable[255];
  EXPECT_EQ(SlutU16(p, grid->payload + 28 + 16 * 2), ((v >> 7) << 8) | (v & 0x7F));
}

TEST_F(SlutPackageTest, InkTagsFollowTheOrdinalsAndIdentityPositionsAreLeftOut) {
  InkSet* inks = GetInkSet(18, 2, 0, pool_); // 1 2 3 12 13
  MakeLut(3, 3, 5, 1);
  MakeInks(*inks);
  int32_t ramp[256];
  for (int32_t i = 0; i < 256; ++i) ramp[i] = i * 200;
  // in_ keeps only the address, so ramp has to outlive the writes below.
  in_.sml.inks[1].positionTable = ramp;
  const std::vector<uint8_t> p = Write(*inks);
  const testkit::SlutReadResult r = testkit::ReadSlutPackage(p);
  ASSERT_TRUE(r.ok) << r.error;
  for (uint32_t tag : {0x10004u, 0x40141u, 0x50004u}) EXPECT_NE(Find(r, tag), nullptr) << std::hex << tag;
  const testkit::SlutBlock* plain = Find(r, 0x10001);
  const testkit::SlutBlock* ramped = Find(r, 0x10002);
  // The word at 24 is the offset of the position table, and 0 means that there is none.
  EXPECT_EQ(SlutU32(p, plain->payload + 24), 0u);
  // A position table adds 4 bytes and 256 values of 2 bytes: 4 + 512 = 516.
  EXPECT_EQ(ramped->length, plain->length + 516);
  EXPECT_EQ(SlutU16(p, ramped->payload + SlutU32(p, ramped->payload + 24) + 4 + 2), 200);
  // After the 28-byte header come 3 values of 2 bytes, then the amounts. Index 3 is level 1, kind
  // 0, which is 200 in amounts_.
  EXPECT_EQ(SlutU16(p, plain->payload + 28 + 6 + 2 * 3), 200); // level 1, kind 0 of the amounts
  // An ink code without an ordinal (10 here) makes the write fail.
  InkSet* withInk10 = GetInkSet(10, 2, 0, pool_);
  EXPECT_EQ(WriteSlutPackage(nullptr, in_, *withInk10), 0u);
}

TEST_F(SlutPackageTest, VersionThreeWithDirectCalibrationCarriesNoOptionalTables) {
  InkSet* inks = GetInkSet(2, 2, 0, pool_);
  MakeLut(3, 3, 3, 1);
  MakeInks(*inks);
  in_.sml.recordVersion = 3;
  format_.directCalib = 1;
  in_.sml.inks[0].selectionFlag = 1;
  int32_t ramp[256];
  for (int32_t i = 0; i < 256; ++i) ramp[i] = i * 100;
  // The ramp is not the identity, so a version 2 record would carry it. Here the three words at
  // 32, 36 and 40 must still be 0.
  in_.sml.inks[0].positionTable = ramp;
  const std::vector<uint8_t> p = Write(*inks);
  const testkit::SlutReadResult r = testkit::ReadSlutPackage(p);
  ASSERT_TRUE(r.ok) << r.error;
  const testkit::SlutBlock* sml = Find(r, 0x10001);
  EXPECT_EQ(SlutU32(p, sml->payload), 3u);
  EXPECT_EQ(SlutU32(p, sml->payload + 28), 44u + 6u);
  for (size_t at : {32u, 36u, 40u}) EXPECT_EQ(SlutU32(p, sml->payload + at), 0u);
  // 44 header bytes, 3 values and 12 amounts of 2 bytes make 74, and 2 pad bytes give 76. That
  // leaves no room for another table.
  EXPECT_EQ(sml->length, 44u + 6u + 4u * 3u * 2u + 2u);
  in_.sml.recordVersion = 4;
  EXPECT_EQ(WriteSlutPackage(nullptr, in_, *inks), 0u);
}

TEST_F(SlutPackageTest, InkPlaneInputHasNoLutPartAndNoCrc) {
  InkSet* inks = GetInkSet(2, 2, 0, pool_);
  MakeLut(3, 3, 3, 1);
  MakeInks(*inks);
  // Separation kind 5 drops the LUT blocks although MakeLut has filled the LUT header, so the
  // first block is an ink's.
  in_.lut.separationKind = 5;
  std::vector<uint8_t> p = Write(*inks);
  const testkit::SlutReadResult r = testkit::ReadSlutPackage(p);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(r.hasCrc);
  EXPECT_EQ(r.blocks[0].tag, 0x10001u);
  // Has to come before FillSlutGeneralValue, which reports the sizes found in in_ through
  // engine.slutOutput.
  ASSERT_EQ(BuildSlutPackageBytes(in_, *inks, pool_), 0);
  EngineInstance engine{};
  engine.slutOutput = &in_;
  engine.inkSet = inks;
  SlutGeneralValue g{};
  ASSERT_EQ(FillSlutGeneralValue(&engine, &g), 0);
  EXPECT_EQ(g.LutKind, 3);
  EXPECT_EQ(g.LutSize, 0);
  EXPECT_EQ(g.SlutTotalSize, static_cast<int32_t>(p.size()));
  EXPECT_EQ(g.SmlSizePerColor[0], in_.sml.recordSize[0]);
  EXPECT_EQ(g.DitherNum, 1);
  // 16 bytes in front of the four 2-byte cells: 24.
  EXPECT_EQ(g.DitherSize.pointer[0], 16 + 4 * 2);
  EXPECT_EQ(FillSlutGeneralValue(nullptr, &g), 1150000);
  engine.slutOutput = nullptr;
  EXPECT_EQ(FillSlutGeneralValue(&engine, &g), 1150001);
}

TEST_F(SlutPackageTest, LutSizesFollowTheBuildKind) {
  MakeLut(3, 17, 3, 1);
  SetSlutLutSizes(in_.lut, 1, 0, 3);
  // One ink has 17 * 17 * 17 = 4913 bytes, rounded up to 4916. Three inks are rounded together,
  // 14739 to 14740, not three times 4916.
  EXPECT_EQ(in_.lut.lutSizePerColor, 4916 + 28);
  EXPECT_EQ(in_.lut.lutSize, 14740 + 28);
  EXPECT_EQ(in_.lut.gridInformationSize, 17 + 28);
  EXPECT_EQ(in_.lut.gridTableSize, 17 * 2 + 28);
  EXPECT_EQ(in_.lut.preTableSize, 512 + 28);
}

TEST_F(SlutPackageTest, DedupKeepsSixteenDistinctMatrices) {
  InkSet* inks = GetInkSet(1, 2, 0, pool_);
  std::vector<std::vector<uint16_t>> cells(17, std::vector<uint16_t>(4));
  std::vector<ScreenMatrix> matrices(17);
  for (size_t i = 0; i < 17; ++i) {
    cells[i] = {static_cast<uint16_t>(i), 1, 2, 3};
    matrices[i] = ScreenMatrix{2, 2, 0, 0, cells[i].data(), 2, 0};
  }
  const ScreenMatrix* tables[2][32] = {};
  MatrixOrigin sizes[2][32] = {};
  for (int k = 0; k < 2; ++k)
    for (int d = 0; d < 4; ++d) tables[k][d] = &matrices[0];
  ScreenMatrix copy = matrices[0];
  copy.layout = 1; // the layout is not compared
  // The same 2 x 2 matrix in another storage order: 0 2 1 3 here, 0 1 2 3 in the first. A
  // comparison of the raw arrays would count two matrices.
  std::vector<uint16_t> pairs = {0, 2, 1, 3};
  copy.cells = pairs.data();
  tables[1][2] = &copy;
  SlutDitherPart part{};
  ASSERT_EQ(DedupDithers(part, 2, tables, sizes, *inks), 0);
  EXPECT_EQ(part.ditherNum, 1);
  EXPECT_EQ(part.index[1][2], 0u);
  // Twelve inks over two classes: sixteen distinct matrices fit, a seventeenth does not.
  InkSet* twelve = GetInkSet(38, 2, 0, pool_);
  // The 24 slots name matrices 0 to 15, and the slots from 15 on repeat matrix 15. Replacing the
  // last slot below therefore adds a seventeenth without losing one.
  for (int k = 0; k < 2; ++k)
    for (int d = 0; d < 12; ++d) tables[k][d] = &matrices[static_cast<size_t>(std::min(k * 12 + d, 15))];
  ASSERT_EQ(DedupDithers(part, 2, tables, sizes, *twelve), 0);
  EXPECT_EQ(part.ditherNum, 16);
  tables[1][11] = &matrices[16];
  EXPECT_EQ(DedupDithers(part, 2, tables, sizes, *twelve), 1120005);
}

} // namespace
} // namespace halftone
