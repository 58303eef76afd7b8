// The file layout, byte for byte: our writer must produce exactly the hand-assembled files, and
// both readers must read them back.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TdffTestSupport.h"
#include "resfile/TdffDirectReader.h"
#include "testkit/TdffBuilder.h"

namespace {

using namespace tdfftest;
using testkit::ByteBuilder;
using testkit::Endian;

constexpr int32_t kTag = 7;
// String bytes are stored XORed with this mask, but the closing nul is stored plain.
constexpr uint8_t kMask = TDFF_STRING_MASK;

// One file described twice: build makes it through the builder and hand spells out its bytes. Both
// must describe the same content, since the writer test compares them whole.
struct LayoutCase {
  std::string name;
  std::function<void(testkit::TdffBuilder&)> build;
  // The root directory and its data area, appended to the header.
  std::function<void(ByteBuilder&)> hand;
  testkit::TdffKey probe = {kTag}; // an item both readers must agree on
};

// Built on the first call and kept, so an index names the same case in the fixture, the test names
// and the instantiation. Offsets in the hand-written entries count from the start of the directory
// that holds them: a 4-byte count and 16 bytes per entry put the first out-of-line value at 20
// with one entry and at 36 with two.
const std::vector<LayoutCase>& Cases() {
  static const std::vector<LayoutCase> cases = {
      {"OneShortInline",
       [](auto& t) { t.Int16s({kTag}, {0x1234}, kTdffUInt16); },
       [](ByteBuilder& b) { b.U32(1); Entry(b, kTag, 3, 1); b.U16(0x1234).Zeros(2); }},
      {"FourBytesInline",
       [](auto& t) { t.Bytes({kTag}, {1, 2, 3, 4}); },
       [](ByteBuilder& b) { b.U32(1); Entry(b, kTag, 1, 4); b.Bytes({1, 2, 3, 4}); }},
      {"FiveBytesOutOfLine",
       [](auto& t) { t.Bytes({kTag}, {1, 2, 3, 4, 5}); },
       [](ByteBuilder& b) { b.U32(1); Entry(b, kTag, 1, 5); b.U32(20).Bytes({1, 2, 3, 4, 5}); }},
      {"TwoShortsInline",
       [](auto& t) { t.Int16s({kTag}, {0x0102, 0x0304}); },
       [](ByteBuilder& b) { b.U32(1); Entry(b, kTag, 4, 2); b.U16(0x0102).U16(0x0304); }},
      {"ThreeShortsOutOfLine",
       [](auto& t) { t.Int16s({kTag}, {1, 2, 3}); },
       [](ByteBuilder& b) { b.U32(1); Entry(b, kTag, 4, 3); b.U32(20).U16(1).U16(2).U16(3); }},
      // 28 + 4 + 16 + 12 bytes; the values lie at file offsets 48 to 59.
      {"ThreeLongsOutOfLine",
       [](auto& t) { t.Int32s({kTag}, {10, -2, 0x01020304}); },
       [](ByteBuilder& b) { b.U32(1); Entry(b, kTag, 6, 3); b.U32(20).I32(10).I32(-2).U32(0x01020304); }},
      {"OneSixtyFourBitEachType",
       [](auto& t) { t.Int64s({kTag}, {0x0102030405060708}, kTdffUInt64).Int64s({8}, {-1}); },
       [](ByteBuilder& b) {
         // Two entries end at 4 + 2 * 16 = 36, where the first value starts; the second follows
         // its 8 bytes at 44.
         b.U32(2);
         Entry(b, kTag, 7, 1); b.U32(36);
         Entry(b, 8, 8, 1); b.U32(44);
         b.U64(0x0102030405060708).I64(-1);
       }},
      {"RealOne",
       [](auto& t) { t.Reals({kTag}, {1.0}); },
       [](ByteBuilder& b) { b.U32(1); Entry(b, kTag, 9, 1); b.U32(20).U64(0x3FF0000000000000); }},
      {"Pair",
       [](auto& t) { const int32_t pair[2] = {1, -2}; t.Set({kTag}, kTdffSPair, 1, pair); },
       [](ByteBuilder& b) { b.U32(1); Entry(b, kTag, 26, 1); b.U32(20).I32(1).I32(-2); }},
      {"Record",
       [](auto& t) { const uint16_t r[6] = {1, 2, 3, 4, 5, 0xFFFF}; t.Set({kTag}, kTdffRecord, 1, r); },
       [](ByteBuilder& b) {
         // The count is one record, not six fields; its 12 bytes do not fit the value field and so
         // go to offset 20.
         b.U32(1); Entry(b, kTag, 61, 1); b.U32(20);
         for (uint16_t f : {1, 2, 3, 4, 5, 0xFFFF}) b.U16(f);
       }},
      {"StringMasked",
       [](auto& t) { t.String({kTag}, "AB"); },
       [](ByteBuilder& b) { b.U32(1); Entry(b, kTag, 51, 3); b.U8('A' ^ kMask).U8('B' ^ kMask).U8(0).Zeros(1); }},
      {"EmptyItem",
       [](auto& t) { t.Set({kTag}, kTdffSInt32, 0, nullptr); },
       [](ByteBuilder& b) { b.U32(1); Entry(b, kTag, 6, 0); b.U32(0); }},
      // Four bytes (its count 0) in the data area; the value field is an offset.
      {"EmptyNestedDirectory",
       [](auto& t) { t.Directory({kTag}); },
       [](ByteBuilder& b) { b.U32(1); Entry(b, kTag, 71, 4); b.U32(20).U32(0); }},
      // The nested directory at 28 + 20; its own entry 4 bytes after its start.
      {"NestedDirectoryWithInlineItem",
       [](auto& t) { t.Int32({kTag, 9}, 5, kTdffUInt32); },
       [](ByteBuilder& b) {
         // The count of a directory entry is its length in bytes, not its number of items: 4 + 16
         // = 20 here.
         b.U32(1); Entry(b, kTag, 71, 20); b.U32(20);
         b.U32(1); Entry(b, 9, 5, 1); b.U32(5);
       },
       {kTag, 9}},
      // Data areas are packed without alignment: 5 bytes at 36, 8 bytes at 41.
      {"UnalignedDataArea",
       [](auto& t) { t.Bytes({kTag}, {1, 2, 3, 4, 5}).Int32s({8}, {-1, 2}); },
       [](ByteBuilder& b) {
         b.U32(2);
         Entry(b, kTag, 1, 5); b.U32(36);
         Entry(b, 8, 6, 2); b.U32(41);
         // The -1 starts at offset 41, file offset 69, so the readers must cope with a 32-bit
         // value at an odd position.
         b.Bytes({1, 2, 3, 4, 5}).I32(-1).I32(2);
       },
       {8}},
      {"TwoLevelsWithStringBelow",
       [](auto& t) { t.String({1, 2, 3}, "xyz12"); },
       [](ByteBuilder& b) {
         // Lengths add up from the inside: the string takes 6 bytes with its nul, the directory
         // around it 20 + 6 = 26, and the one above 20 + 26 = 46. Each offset of 20 counts from
         // its own directory, not from the root.
         b.U32(1); Entry(b, 1, 71, 46); b.U32(20);
         b.U32(1); Entry(b, 2, 71, 26); b.U32(20);
         b.U32(1); Entry(b, 3, 51, 6); b.U32(20);
         for (char c : std::string("xyz12")) b.U8(static_cast<uint8_t>(c ^ kMask));
         b.U8(0);
       },
       {1, 2, 3}},
  };
  return cases;
}

// Each test runs once for every pair of a case index and a byte order.
class LayoutTest : public ::testing::TestWithParam<std::tuple<size_t, Endian>> {
protected:
  const LayoutCase& Case() const { return Cases()[std::get<0>(GetParam())]; }
  Endian Order() const { return std::get<1>(GetParam()); }
  // HandHeader gives the builder its byte order, so the hand functions write plain numbers and
  // serve both orders unchanged.
  std::vector<uint8_t> Hand() const {
    ByteBuilder b = HandHeader(Order());
    Case().hand(b);
    return b.Take();
  }
};

TEST_P(LayoutTest, WriterProducesTheHandAssembledBytes) {
  testkit::TdffBuilder built;
  Case().build(built);
  // The mark passed to Image selects the order the writer uses, so it must match the order of the
  // hand-assembled file.
  EXPECT_EQ(built.Image(MarkOf(Order())), Hand());
}

TEST_P(LayoutTest, TreeReadsAndRewritesTheHandAssembledBytes) {
  std::vector<uint8_t> hand = Hand();
  TdffFile file;
  ASSERT_EQ(file.OpenMemory(hand.data(), static_cast<uint32_t>(hand.size()), kTdffOpenTree), TDFF_OK);
  // Exactly as long as the hand-assembled file, so longer output has no room; the check of size
  // catches shorter output.
  std::vector<uint8_t> again(hand.size(), 0);
  uint32_t size = 0;
  ASSERT_EQ(file.SaveToMemory(again.data(), static_cast<uint32_t>(again.size()), &size, MarkOf(Order())), TDFF_OK);
  EXPECT_EQ(size, hand.size());
  EXPECT_EQ(again, hand);
}

TEST_P(LayoutTest, DirectReaderAgreesWithTheTree) {
  std::vector<uint8_t> hand = Hand();
  TdffFile tree, direct;
  ASSERT_EQ(tree.OpenMemory(hand.data(), static_cast<uint32_t>(hand.size()), kTdffOpenTree), TDFF_OK);
  ASSERT_EQ(direct.OpenMemory(hand.data(), static_cast<uint32_t>(hand.size()), kTdffOpenDirect), TDFF_OK);
  // GetItemData takes a bare pointer, so the path must carry its own closing -1.
  std::vector<int32_t> path = testkit::TdffPath(Case().probe);
  Value fromTree = ReadValue(*tree.Document(), path);
  Value fromReader = ReadValue(*direct.Document(), path);
  // Checked against OK first, because two readers failing with the same code would otherwise pass
  // as agreeing.
  EXPECT_EQ(fromTree.code, TDFF_OK);
  EXPECT_EQ(fromReader.code, fromTree.code);
  EXPECT_EQ(fromReader.type, fromTree.type);
  EXPECT_EQ(fromReader.count, fromTree.count);
  EXPECT_EQ(fromReader.bytes, fromTree.bytes);
}

// GoogleTest accepts letters, digits and underscores in these names and needs them unique, so a
// new case needs a name of its own in that form. The suffix keeps the two byte orders of a case
// apart.
std::string CaseName(const ::testing::TestParamInfo<std::tuple<size_t, Endian>>& info) {
  return Cases()[std::get<0>(info.param)].name + (std::get<1>(info.param) == Endian::Big ? "_Big" : "_Little");
}

// The order of the generators must match the tuple of the fixture: index first, then byte order.
// The end of Range is exclusive, so the last index is size() - 1.
INSTANTIATE_TEST_SUITE_P(Cases, LayoutTest,
                         ::testing::Combine(::testing::Range<size_t>(0, Cases().size()),
                                            ::testing::Values(Endian::Little, Endian::Big)),
                         CaseName);

// Values that the hand-assembled files hold, decoded by the readers into host order.
TEST(LayoutValues, ReadersDecodeBothByteOrders) {
  for (Endian order : {Endian::Little, Endian::Big}) {
    ByteBuilder b = HandHeader(order);
    // Three entries end at 4 + 3 * 16 = 52, where the double of tag 2 lies.
    b.U32(3);
    // A short fills the first two bytes of the value field in either byte order; the padding comes
    // after it.
    Entry(b, 1, 3, 1); b.U16(0x1234).Zeros(2);
    Entry(b, 2, 9, 1); b.U32(52);
    Entry(b, 3, 51, 3); b.U8('A' ^ kMask).U8('B' ^ kMask).U8(0).Zeros(1);
    b.U64(0x3FF0000000000000);
    std::vector<uint8_t> image = b.Take();
    for (int32_t mode : {kTdffOpenTree, kTdffOpenDirect}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << (order == Endian::Big ? " big" : " little"));
      TdffFile file;
      ASSERT_EQ(file.OpenMemory(image.data(), static_cast<uint32_t>(image.size()), mode), TDFF_OK);
      EXPECT_EQ(file.VersionMajor(), 1);
      EXPECT_EQ(file.VersionMinor(), 0);
      EXPECT_EQ(AsValues<uint16_t>(ReadValue(*file.Document(), P({1}))), std::vector<uint16_t>{0x1234});
      EXPECT_EQ(AsValues<double>(ReadValue(*file.Document(), P({2}))), std::vector<double>{1.0});
      Value text = ReadValue(*file.Document(), P({3}));
      EXPECT_EQ(text.count, 3);
      // The explicit length of 3 keeps the nul in the expected string; without it the literal
      // would end after "AB".
      EXPECT_EQ(std::string(text.bytes.begin(), text.bytes.end()), std::string("AB\0", 3));
    }
  }
}

// The version bytes read are written back unchanged, in the order the mark asks.
TEST(LayoutValues, VersionBytesSurviveARoundTrip) {
  ByteBuilder b = HandHeader(Endian::Big);
  // A root without entries is just its count of 0, which makes the file 28 + 4 = 32 bytes long.
  std::vector<uint8_t> image = b.U32(0).Take();
  // The version follows the 4-byte signature and the 2-byte mark. It is one 16-bit number with the
  // major part in the high byte, so a big-endian file has the major byte first.
  image[6] = 2;  // major
  image[7] = 7;  // minor
  TdffFile file;
  ASSERT_EQ(file.OpenMemory(image.data(), static_cast<uint32_t>(image.size()), kTdffOpenTree), TDFF_OK);
  EXPECT_EQ(file.VersionMajor(), 2);
  EXPECT_EQ(file.VersionMinor(), 7);
  std::vector<uint8_t> little(32, 0);
  uint32_t size = 0;
  // A mark of 0 saves in little-endian order, so version 0x0207 is written as 7, 2.
  ASSERT_EQ(file.SaveToMemory(little.data(), 32, &size, 0), TDFF_OK);
  EXPECT_EQ(little[6], 7);
  EXPECT_EQ(little[7], 2);
}

} // namespace
