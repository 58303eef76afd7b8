/*
 * Tests the readers for packed resource blocks, dither matrices, ink scale tables and curve
 * tables, and the functions that put values into a package. Blocks come from the test kit's
 * builders, go through Decode and are compared with the unpacked bytes; LUT containers stored
 * plane by plane must come back point by point. The refusal tests damage a good input in a single
 * place, so that an expected code belongs to one check. Many readers report the reason through the
 * shared last engine error, which is cleared before such a check.
 */
#include <gtest/gtest.h>

#include <vector>

#include "EngineCodes.h"
#include "EngineError.h"
#include "ResourceBlock.h"
#include "testkit/BlockBuilder.h"
#include "testkit/EngineCallbacks.h"
#include "testkit/EngineResources.h"

namespace halftone {
namespace {

using testkit::Bytes;

class ResourceBlockTest : public ::testing::Test {
protected:
  void SetUp() override {
    RecordEngineError(0);
    cb_ = host_.Callbacks();
    pool_ = CreatePool(cb_.alloc, cb_.free, reinterpret_cast<void*>(cb_.memsetFn));
  }
  void TearDown() override {
    DestroyPool(pool_);
    RecordEngineError(0);
  }
  // out may point straight into raw when the bytes are not coded, so raw has to live as long as
  // out is read.
  int32_t Decode(const Bytes& raw, ResourceBytes& out) {
    return DecodeResourceBlock(&work_, ResourceBytes{raw.data(), static_cast<uint32_t>(raw.size())}, &out, pool_);
  }
  testkit::EngineResourceHost host_;
  EngineCallbackSet cb_{};
  EnginePool* pool_ = nullptr;
  blockcodec::BlockDecoderState work_{};
};

TEST_F(ResourceBlockTest, UncodedBytesComeBackAsTheyAre) {
  // The full signature with its last byte changed: a reader that compared fewer than 8 bytes would
  // try to decode this.
  Bytes raw(blockcodec::kBlockSignature, blockcodec::kBlockSignature + 8);
  raw[7] = 0x00;
  raw.resize(40, 1);
  ResourceBytes out;
  ASSERT_EQ(Decode(raw, out), 0);
  // The same address, not just equal bytes: uncoded input is handed through without a copy.
  EXPECT_EQ(out.data, raw.data());
}

TEST_F(ResourceBlockTest, CodedBlockDecodesAndBrokenOnesFail) {
  const Bytes text = testkit::TextBytes("a resource that compresses, compresses, compresses");
  Bytes packed = testkit::PackBlock(text);
  ResourceBytes out;
  ASSERT_EQ(Decode(packed, out), 0);
  EXPECT_EQ(Bytes(out.data, out.data + out.size), text);
  EXPECT_EQ(out.data[out.size], 0); // zero slack behind the bytes

  Bytes truncated(packed.begin(), packed.end() - 3);
  EXPECT_EQ(Decode(truncated, out), kDecodeFailed);
  Bytes huge = packed;
  // Read low byte first, bytes 12 to 15 become 0x7FFFFFFF, the largest positive 32-bit value. The
  // decoder has to fail instead of trying to provide that much memory.
  huge[12] = huge[13] = huge[14] = 0xFF;
  huge[15] = 0x7F;
  EXPECT_EQ(Decode(huge, out), kDecodeFailed);
  EXPECT_EQ(Decode(testkit::PackBlock({}), out), kDecodeFailed);
}

// The 17 x 17 x 17 x 4 vector: a 3-D container stored as planes comes back point-major.
TEST_F(ResourceBlockTest, PlanarContainersAreReInterleaved) {
  struct Case {
    const char* name;
    Bytes interleaved, planar;
  };
  testkit::LutContainerSpec spec;
  spec.dimension = 3;
  spec.grid = 17;
  spec.channelCodes = {1, 2, 3, 0};
  testkit::LutContainerSpec planarSpec = spec;
  planarSpec.planar = true;
  testkit::LutContainerSpec spec4;
  spec4.grid = 5;
  testkit::LutContainerSpec planar4 = spec4;
  planar4.planar = true;
  const Case cases[] = {
      {"current 3-D", testkit::LutContainer(spec), testkit::LutContainer(planarSpec)},
      {"current 4-D", testkit::LutContainer(spec4), testkit::LutContainer(planar4)},
      {"older 3-D", testkit::OlderLutContainer(17, 17, 17, 4, false), testkit::OlderLutContainer(17, 17, 17, 4, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Makes sure that the two forms differ. If they were equal, the comparison below would pass
    // without any reordering.
    ASSERT_NE(c.interleaved, c.planar);
    ResourceBytes out;
    // The signature ending passed to PackBlock marks the content as a container whose planes are
    // to be interleaved after unpacking.
    ASSERT_EQ(Decode(testkit::PackBlock(c.planar, blockcodec::kInterleavedSignatureEnd), out), 0);
    EXPECT_EQ(Bytes(out.data, out.data + out.size), c.interleaved);
    // The common unpacker takes the same blocks.
    blockcodec::BlockUnpackWork work;
    const Bytes block = testkit::PackBlock(c.planar, blockcodec::kInterleavedSignatureEnd);
    const uint8_t* result = nullptr;
    ASSERT_EQ(blockcodec::UnpackBlock(&work, block.data(), block.size(), &result), blockcodec::kUnpackOk);
    EXPECT_EQ(Bytes(result, result + work.unpackedSize), c.interleaved);
  }
  // Channel k of point p at byte 4p + k.
  const Bytes planar = testkit::LutContainer(planarSpec);
  ResourceBytes out;
  ASSERT_EQ(Decode(testkit::PackBlock(planar, blockcodec::kInterleavedSignatureEnd), out), 0);
  const size_t table = testkit::LutTableOffset(planar);
  // One plane holds one channel of all 4913 points. Channel 2 of point 1 is read from table byte 2
  // * 4913 + 1 = 9827 and must land at table byte 4 * 1 + 2 = 6.
  const size_t plane = 17 * 17 * 17;
  // The first, the second and the last point.
  for (size_t p : {size_t{0}, size_t{1}, size_t{4912}})
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(out.data[table + 4 * p + k], planar[table + k * plane + p]);
}

TEST_F(ResourceBlockTest, MalformedPlanarContainersAreRefused) {
  testkit::LutContainerSpec spec;
  spec.grid = 3;
  const Bytes good = testkit::LutContainer(spec);
  auto broken = [&](auto change) {
    Bytes b = good;
    change(b);
    return b;
  };
  // Bytes 28 and 29 hold the record's offset, low byte first. In the record, byte 4 is the
  // dimension and byte 5 the number of channels.
  const size_t record = good[28] | good[29] << 8;
  const struct {
    const char* name;
    Bytes container;
  } cases[] = {
      {"not KX", broken([](Bytes& b) { b[0] = 'k'; })},
      {"unknown layout", broken([](Bytes& b) { b[15] = 'x'; })},
      {"older layout of an unknown version", broken([](Bytes& b) { b[14] = ' '; b[15] = '9'; })},
      {"dimension 5", broken([&](Bytes& b) { b[record + 4] = 5; })},
      {"no channels", broken([&](Bytes& b) { b[record + 5] = 0; })},
      {"table past the end", broken([&](Bytes& b) { b[record + 7] = 200; })},
      {"record past the end", broken([](Bytes& b) { b[28] = 0xF0; b[29] = 0xFF; })},
      {"older table past the end", testkit::OlderLutContainer(17, 17, 17, 4, true)},
  };
  // These blocks unpack correctly and fail only in the container check, hence kDecodeBadContainer
  // and not kDecodeFailed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes container = c.container;
    // Losing the last byte is enough for the table to reach past the end.
    if (std::string(c.name) == "older table past the end") container.resize(container.size() - 1);
    ResourceBytes out;
    EXPECT_EQ(Decode(testkit::PackBlock(container, blockcodec::kInterleavedSignatureEnd), out), kDecodeBadContainer);
  }
}

TEST(DitherHeaders, TwelveBitCellsShareBytes) {
  const Bytes m = testkit::PlainMatrixBytes(3, 1, {0xABC, 0x123, 0x456}, 12);
  DitherMatrixHeader h;
  ASSERT_EQ(ReadDitherMatrixHeader(h, ResourceBytes{m.data(), static_cast<uint32_t>(m.size())}), 1);
  EXPECT_EQ(h.bitsPerCell, 12);
  EXPECT_EQ(DitherMatrixCell(h, 0, 0), 0xABC);
  // Cell 1 takes the upper half of byte 1 and all of byte 2. With 0x12 in byte 2 and 3 in that
  // upper half, the shift by 4 drops the half that belongs to cell 0 and leaves 0x123.
  EXPECT_EQ(DitherMatrixCell(h, 1, 0), (h.cells[1] | h.cells[2] << 8) >> 4);
  EXPECT_EQ(DitherMatrixCell(h, 1, 0), 0x123);
  EXPECT_EQ(DitherMatrixCell(h, 2, 0), 0x456);
  // Columns and rows outside the matrix give -1, which no 12-bit cell can hold.
  EXPECT_EQ(DitherMatrixCell(h, 3, 0), -1);
  EXPECT_EQ(DitherMatrixCell(h, 0, -1), -1);
}

TEST(DitherHeaders, PlainMatrixRefusalsOneFieldEach) {
  // 4 x 2 cells. Each case below overwrites one header byte; a height of 9 would need 36 cells
  // where only 8 exist, and it gives the same code as a cell offset past the end.
  const Bytes good = testkit::PlainMatrixBytes(4, 2, std::vector<uint16_t>(8, 1));
  const struct {
    const char* name;
    size_t at;
    uint8_t value;
    int32_t code;
  } cases[] = {
      {"full scale", 16, 0, kDitherFullScale}, {"width 0", 12, 0, kDitherSize},       {"direction", 26, 2, kDitherDirection},
      {"cell format", 22, 3, kDitherCellFormat}, {"byte 27", 27, 1, kDitherByte27},   {"cells past the end", 10, 200, kDitherSignature},
      {"height past the cells", 14, 9, kDitherSignature},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordEngineError(0);
    Bytes m = good;
    m[c.at] = c.value;
    DitherMatrixHeader h;
    EXPECT_EQ(ReadDitherMatrixHeader(h, ResourceBytes{m.data(), static_cast<uint32_t>(m.size())}), 0);
    EXPECT_EQ(LastEngineError(), c.code);
  }
  // This test has no fixture to clear the error, so it does that itself for the tests that run
  // after it.
  RecordEngineError(0);
}

TEST(DitherHeaders, TiledMatrixChecksInOrder) {
  std::vector<uint16_t> ranks(64);
  // Distinct ranks, up to 63 * 60 = 3780, so that a cell read from the wrong place of a tile
  // shows.
  for (size_t i = 0; i < ranks.size(); ++i) ranks[i] = static_cast<uint16_t>(i * 60);
  struct Case {
    const char* name;
    testkit::TiledMatrixSpec spec;
    int32_t code;
  };
  // The numbers are matrix size, tile size, cells per tile, column shift and row shift. At most
  // one shift may differ from 0, and the cells per tile must equal the tile's area: 4 x 2 gives 8,
  // not 16.
  const Case cases[] = {
      {"both shifts 0", {8, 8, 4, 4, 16, 0, 0}, 0},
      {"4 x 2 tiles of 8", {8, 8, 4, 2, 8, 0, 4}, 0},
      {"both shifts", {8, 8, 4, 2, 8, 4, 2}, kTiledBothShifts},
      {"column shift not a tile multiple", {8, 8, 4, 4, 16, 2, 0}, kTiledColumnShift},
      {"row shift not a tile multiple", {8, 8, 4, 2, 8, 0, 3}, kTiledRowShift},
      {"16 cells in a 4 x 2 tile", {8, 8, 4, 2, 16, 0, 0}, kTiledTileShape},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordEngineError(0);
    const Bytes m = testkit::TiledMatrixBytes(c.spec, ranks);
    DitherMatrixHeader h;
    EXPECT_EQ(ReadTiledDitherHeader(h, ResourceBytes{m.data(), static_cast<uint32_t>(m.size())}), c.code == 0 ? 1 : 0);
    EXPECT_EQ(LastEngineError(), c.code);
    if (c.code == 0) {
      // Column 5 of row 6 is rank 6 * 8 + 5 = 53, whatever order the tiles are stored in. Columns
      // wrap at the width, as the next check shows, but rows do not: row 8 gives -1.
      EXPECT_EQ(TiledMatrixCell(h, 5, 6), ranks[6 * 8 + 5]);
      EXPECT_EQ(TiledMatrixCell(h, 8, 0), ranks[0]); // tiles repeat along the row
      EXPECT_EQ(TiledMatrixCell(h, 0, 8), -1);
    }
  }
  RecordEngineError(0);
}

TEST(DitherHeaders, VinfoScalesAndRefuses) {
  testkit::EngineResourceHost host;
  EngineCallbackSet cb = host.Callbacks();
  EnginePool* pool = CreatePool(cb.alloc, cb.free, reinterpret_cast<void*>(cb.memsetFn));
  InkSet* inks = GetInkSet(1, 2, 0, pool);
  const Bytes v = testkit::VinfoBytes(1, {{3, 2, 1, 1, 4, 0}, {1, 0, 0, 1, 1, 0}});
  RecordEngineError(0);
  VinfoTable* t = ReadVinfoHeader(ResourceBytes{v.data(), static_cast<uint32_t>(v.size())}, cb.strncmpFn, inks, pool);
  ASSERT_NE(t, nullptr);
  // The first three bytes multiply, divide and add: 64 * 3 / 2 + 1 = 97. A last argument of 3
  // selects the other three: 64 * 1 / 4 + 0 = 16.
  EXPECT_EQ(VinfoScale(t, 0, 64, 0), 97);
  EXPECT_EQ(VinfoScale(t, 0, 64, 3), 16);
  // The divisor 0 of the second entry does not stop the table from being read. It is refused only
  // when that entry is used.
  EXPECT_EQ(VinfoScale(t, 1, 64, 0), -1);
  EXPECT_EQ(LastEngineError(), kVinfoZeroDivisor);
  RecordEngineError(0);
  // The table has two entries, so index 2 is the first one outside.
  EXPECT_EQ(VinfoScale(t, 2, 64, 0), -1);
  EXPECT_EQ(LastEngineError(), kVinfoInkIndex);
  const Bytes type2 = testkit::VinfoBytes(2, {{}});
  EXPECT_EQ(ReadVinfoHeader(ResourceBytes{type2.data(), static_cast<uint32_t>(type2.size())}, cb.strncmpFn, inks, pool), nullptr);
  Bytes shortTable = testkit::VinfoBytes(1, {{}, {}});
  // One byte less than two entries need.
  shortTable.resize(shortTable.size() - 1);
  RecordEngineError(0);
  EXPECT_EQ(ReadVinfoHeader(ResourceBytes{shortTable.data(), static_cast<uint32_t>(shortTable.size())}, cb.strncmpFn, inks, pool), nullptr);
  EXPECT_EQ(LastEngineError(), kVinfoSignature);
  RecordEngineError(0);
  DestroyPool(pool);
}

// With a null cursor the put functions return the byte count and leave the cursor null, so the
// same code can measure a package and then write it.
TEST(PackagePrimitives, SizePassWritesNothing) {
  uint8_t* cursor = nullptr;
  EXPECT_EQ(PutU32LE(cursor, 0x01020304), 4);
  EXPECT_EQ(cursor, nullptr);
  uint8_t bytes[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  cursor = bytes;
  PutU32LE(cursor, 0x01020304);
  EXPECT_EQ(cursor, bytes + 4);
  EXPECT_EQ(bytes[0], 4);
  EXPECT_EQ(bytes[3], 1);
  // Starts at byte 4 and clears bytes 4 to 6. Byte 7 keeps its 9, which shows that nothing is
  // written past the count.
  EXPECT_EQ(PutZeroes(cursor, 3, cursor), 3);
  EXPECT_EQ(cursor, bytes + 7);
  EXPECT_EQ(bytes[6], 0);
  EXPECT_EQ(bytes[7], 9);
}

TEST(PackagePrimitives, CurveTableHeaderNeedsItsCurves) {
  // A 128-byte header and two curves of 256 values with 2 bytes each: 1152 bytes.
  std::vector<uint8_t> t(128 + 512 * 2, 0);
  // Stores a 32-bit value low byte first at a header offset.
  auto put = [&](size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) t[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(0, static_cast<int32_t>(t.size()));
  put(16, 256);
  put(20, 12);
  put(24, 2);
  CurveTableHeader h{};
  EXPECT_EQ(CheckCurveTableHeader(h, ResourceBytes{t.data(), static_cast<uint32_t>(t.size())}), 1);
  EXPECT_EQ(h.curveCount, 2);
  // Three curves would need 128 + 3 * 512 = 1664 bytes, more than the 1152 present, so the header
  // is refused.
  put(24, 3);
  EXPECT_EQ(CheckCurveTableHeader(h, ResourceBytes{t.data(), static_cast<uint32_t>(t.size())}), 0);
}

} // namespace
} // namespace halftone
