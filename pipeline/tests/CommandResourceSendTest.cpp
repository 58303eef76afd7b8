// Sending command groups: each command rebuilt from its items over the current parameter values,
// every command that yields bytes in its own sink call.
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "CommandResourceFixture.h"

namespace {

using namespace cmdtest;
using testkit::CommandResourceBuilder;
using testkit::ComresItemOptions;

constexpr ComresItemOptions kByte{1, 0, 0};
constexpr ComresItemOptions kString{6, 0, 0};
constexpr ComresItemOptions kOptionalString{6, 1, 0};
const Bytes kMark = {0xEE};

TEST_F(CommandResourceTest, UnknownGroupSendsNothing) {
  CommandResourceBuilder b;
  b.Group(2).Command().Literal({1});
  EXPECT_TRUE(Sent(b, 5).empty());
}

TEST_F(CommandResourceTest, CommandWithoutItsRequiredValueIsLeftOut) {
  Store<int32_t>(kIntId, kParamSint32, {0x41});
  CommandResourceBuilder b;
  b.Group(0).Command().Literal({1}).Parameter(kIntId, kByte);
  b.Command().Literal({2}).Parameter(kAbsentId, kByte);
  b.Command().Literal({3}).Parameter(kUndeclaredId, kByte);
  b.Command().Literal({4});
  EXPECT_EQ(Sent(b), (std::vector<Bytes>{{1, 0x41}, {4}}));
}

TEST_F(CommandResourceTest, OptionalItemWithoutValueAddsNothing) {
  CommandResourceBuilder b;
  b.Group(0).Command().Literal({1}).Parameter(kAbsentId, {4, 1, 0}).Literal({2});
  EXPECT_EQ(Sent(b), (std::vector<Bytes>{{1, 2}}));
}

TEST_F(CommandResourceTest, ByteStringsDropTheNulAndPadOrCutToTheirLength) {
  StoreText(kTextId, "abcde");
  StoreText(kOtherIntId, "abcdefghijkl");
  Store<uint8_t>(kWideId, kParamUint8Array, {1, 0});
  CommandResourceBuilder b;
  b.Group(0).Command().Parameter(kTextId, kString);                  // its bytes without the NUL
  b.Command().Parameter(kTextId, kString, 8, 1, '.');                // padded to 8
  b.Command().Parameter(kOtherIntId, kString, 8, 0, '.');            // cut to 8
  b.Command().Parameter(kOtherIntId, kString, 8, 1, '.');            // longer than its padded slot: cut
  b.Command().Parameter(kTextId, kString, 3, 1, '.');
  b.Command().Parameter(kWideId, kString);                           // a byte array keeps its last 0
  b.Command().Parameter(kAbsentId, kOptionalString, 4, 1, '*').Literal({'!'}); // no value: pad bytes
  const std::vector<Bytes> sent = Sent(b);
  const std::vector<std::string> expected = {"abcde", "abcde...", "abcdefgh", "abcdefgh", "abc",
                                             std::string("\x01\x00", 2), "****!"};
  ASSERT_EQ(sent.size(), expected.size());
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(std::string(sent[i].begin(), sent[i].end()), expected[i]) << i;
}

struct FormatCase {
  const char* name;
  int32_t type;
  Bytes value; // one element of the type
  uint32_t format;
  uint32_t byteOrder;
  Bytes expected;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

template <typename T> Bytes Raw(T v) {
  Bytes b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}

class ParameterFormats : public CommandResourceTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ParameterFormats, WritesTheValueAtTheFormatsWidthAndOrder) {
  const FormatCase& c = GetParam();
  Declare(kIntId, c.type);
  ASSERT_EQ(table_.SetTypedValue(kIntId, c.value.data(), 1, false), TROV_OK);
  CommandResourceBuilder b;
  b.Group(0).Command().Literal(kMark).Parameter(kIntId, {c.format, 0, c.byteOrder});
  Bytes expected = kMark;
  expected.insert(expected.end(), c.expected.begin(), c.expected.end());
  const std::vector<Bytes> sent = Sent(b);
  if (c.expected.empty()) {
    EXPECT_TRUE(sent.empty());
  } else {
    EXPECT_EQ(sent, std::vector<Bytes>{expected});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ParameterFormats,
    ::testing::Values(
        FormatCase{"Int8", kParamSint32, Raw<int32_t>(0x11223344), 0, 0, {0x44}},
        FormatCase{"Int16LittleEndian", kParamSint32, Raw<int32_t>(0x1234), 3, 0, {0x34, 0x12}},
        FormatCase{"Int16BigEndian", kParamSint32, Raw<int32_t>(0x1234), 2, 2, {0x12, 0x34}},
        FormatCase{"Int32", kParamSint32, Raw<int32_t>(0x11223344), 5, 0, {0x44, 0x33, 0x22, 0x11}},
        FormatCase{"Int64SignExtended", kParamSint32, Raw<int32_t>(-2), 7, 0, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        FormatCase{"Int64BigEndian", kParamSint32, Raw<int32_t>(-2), 8, 2, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
        FormatCase{"Wide", kParamSint64, Raw<int64_t>(0x0102030405060708), 7, 0, {8, 7, 6, 5, 4, 3, 2, 1}},
        FormatCase{"WideLow16", kParamSint64, Raw<int64_t>(0x0102030405060708), 2, 0, {8, 7}},
        FormatCase{"Bool", kParamBool, Raw<int32_t>(1), 4, 0, {1, 0, 0, 0}},
        FormatCase{"DoubleAsDouble", kParamDouble, Raw<double>(1.5), 9, 0, Raw<double>(1.5)},
        FormatCase{"DoubleAsDoubleBigEndian", kParamDouble, Raw<double>(1.5), 9, 2,
                   {0x3F, 0xF8, 0, 0, 0, 0, 0, 0}},
        FormatCase{"DoubleAsInteger", kParamDouble, Raw<double>(1.5), 4, 0, {0, 0, 0, 0}},
        FormatCase{"IntegerAsDouble", kParamSint32, Raw<int32_t>(3), 9, 0, Raw<double>(0.0)},
        FormatCase{"FormatWithoutWidth", kParamSint32, Raw<int32_t>(3), 10, 0, {}},
        FormatCase{"Sint16NotWritten", kParamSint16, Raw<int16_t>(3), 4, 0, {}},
        FormatCase{"Sint16ArrayNotWritten", kParamSint16Array, Raw<int16_t>(3), 4, 0, {}},
        FormatCase{"DoubleArrayNotWritten", kParamDoubleArray, Raw<double>(3), 9, 0, {}},
        FormatCase{"BytesAsIntegerWriteZero", kParamUint8Array, {9}, 1, 0, {0}}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// A store of one value that answers with any type code.
struct TypedValue {
  int32_t type;
  int32_t value = 5;
  static int32_t Get(void* self, int32_t, void** data, int32_t* size, int32_t* type) {
    auto* v = static_cast<TypedValue*>(self);
    *data = &v->value;
    *size = 4;
    *type = v->type;
    return 1;
  }
};

TEST_F(CommandResourceTest, TypeCodesWithoutANumberWriteNothing) {
  CommandResourceBuilder b;
  b.Group(0).Command().Literal(kMark).Parameter(1, {4, 0, 0});
  for (int32_t type : {0, 5, -5, -7, 3, -8}) {
    TypedValue v{type};
    ASSERT_TRUE(resource_.Parse(b.Build(), &v, TypedValue::Get));
    RecordingSink sink;
    EXPECT_EQ(resource_.Send(0, sink), TROV_OK);
    EXPECT_TRUE(sink.sent.empty()) << type;
  }
  TypedValue v{kParamSint32Array};
  ASSERT_TRUE(resource_.Parse(b.Build(), &v, TypedValue::Get));
  RecordingSink sink;
  resource_.Send(0, sink);
  EXPECT_EQ(sink.sent, (std::vector<Bytes>{{0xEE, 5, 0, 0, 0}}));
}

TEST_F(CommandResourceTest, NumericItemWithoutElementsButBothFlagsWritesItsWidthOfPadBytes) {
  Declare(kEmptyArrayId, kParamSint32Array);
  CommandResourceBuilder b;
  b.Group(0).Command().Literal(kMark).Parameter(kEmptyArrayId, {4, 1, 0}, 0, 1, 0xAA);
  b.Command().Literal(kMark).Parameter(kAbsentId, {2, 1, 0}, 0, 1, 0x55);
  b.Command().Literal(kMark).Parameter(kAbsentId, {2, 1, 0}, 0, 0, 0x55); // optional only: skipped
  EXPECT_EQ(Sent(b), (std::vector<Bytes>{{0xEE, 0xAA, 0xAA, 0xAA, 0xAA}, {0xEE, 0x55, 0x55}, {0xEE}}));
}

TEST_F(CommandResourceTest, LengthCountsItsRangeBeforeOrAfterIt) {
  Store<int32_t>(kIntId, kParamSint32, {9});
  CommandResourceBuilder b;
  // Items 1-3 hold 2, 4 and 1 bytes.
  b.Group(0).Command().Length(1, 3, kByte).Literal({1, 2}).Parameter(kIntId, {4, 0, 0}).Literal({3});
  b.Command().Literal({0xA}).Literal({1, 2, 3, 4}).Length(0, 9, {9, 0, 0}); // stops at the end
  b.Command().Length(1, 1, {8, 0, 2}).Literal({1, 2, 3});                     // 64 bits, big-endian
  b.Command().Length(1, 1, {6, 0, 0}).Literal({1});                           // no width: not written
  const std::vector<Bytes> sent = Sent(b);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2], (Bytes{0, 0, 0, 0, 0, 0, 0, 3, 1, 2, 3}));
  EXPECT_EQ(sent[0], (Bytes{7, 1, 2, 9, 0, 0, 0, 3}));
  Bytes second = {0xA, 1, 2, 3, 4};
  const Bytes five = Raw<double>(5.0);
  second.insert(second.end(), five.begin(), five.end());
  EXPECT_EQ(sent[1], second);
}

TEST_F(CommandResourceTest, ChecksumSumsTheBytesOfItsRange) {
  StoreText(kTextId, "AB");
  CommandResourceBuilder b;
  b.Group(0).Command().Literal({0x80, 0x90}).Checksum(0, 0, kByte);
  b.Command().Checksum(0, 7, {3, 0, 2}).Parameter(kTextId, kString).Repeat({0xFF}, 3); // skips itself
  b.Command().Literal({1}).Length(0, 2, kByte).Checksum(0, 1, kByte).Checksum(0, 2, kByte);
  const std::vector<Bytes> sent = Sent(b);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], (Bytes{0x80, 0x90, 0x10}));
  const uint32_t sum = 'A' + 'B' + 3 * 0xFF;
  EXPECT_EQ(sent[1], (Bytes{static_cast<uint8_t>(sum >> 8), static_cast<uint8_t>(sum), 'A', 'B', 0xFF, 0xFF, 0xFF}));
  // The length of items 0 and 2 is 2; the first checksum covers 1 + 2, the second 1 + 2 + 3.
  EXPECT_EQ(sent[2], (Bytes{1, 2, 3, 6}));
}

TEST_F(CommandResourceTest, RepeatWritesItsBlockRepeatCountTimes) {
  CommandResourceBuilder b;
  b.Group(0).Command().Repeat({1, 2}, 3);
  b.Command().Literal({7}).Repeat({1}, 0); // nothing to write, not optional
  EXPECT_EQ(Sent(b), (std::vector<Bytes>{{1, 2, 1, 2, 1, 2}}));
}

// A string value that grows by four bytes at every query, so an item is larger at its write than
// when the buffer was sized.
struct GrowingText {
  std::string text = "ab";
  static int32_t Get(void* self, int32_t, void** data, int32_t* size, int32_t* type) {
    auto* g = static_cast<GrowingText*>(self);
    g->text.append("xxxx");
    *data = g->text.data();
    *size = 1;
    *type = kParamUint8Array;
    return static_cast<int32_t>(g->text.size());
  }
};

TEST_F(CommandResourceTest, ItemLargerThanTheRoomLeftEndsItsCommand) {
  CommandResourceBuilder b;
  b.Group(0).Command().Literal({1}).Parameter(1, kString);
  b.Command().Literal({1, 2, 3, 4, 5, 6, 7, 8});
  GrowingText g;
  ASSERT_TRUE(resource_.Parse(b.Build(), &g, GrowingText::Get));
  RecordingSink sink;
  EXPECT_EQ(resource_.Send(0, sink), TROV_OK);
  // The first command is left out; the second still goes.
  EXPECT_EQ(sink.sent, (std::vector<Bytes>{{1, 2, 3, 4, 5, 6, 7, 8}}));
}

TEST_F(CommandResourceTest, RefusedCommandStopsTheGroup) {
  CommandResourceBuilder b;
  b.Group(0).Command().Literal({1});
  b.Command().Literal({2});
  b.Command().Literal({3});
  ASSERT_TRUE(Load(b.Build()));
  RecordingSink sink;
  sink.refuseCall = 2;
  EXPECT_EQ(resource_.Send(0, sink), TROV_ERR_SPOOL);
  EXPECT_EQ(sink.sent, (std::vector<Bytes>{{1}, {2}}));
}

TEST_F(CommandResourceTest, ValuesAreReadAtSendTime) {
  Store<int32_t>(kIntId, kParamSint32, {1});
  CommandResourceBuilder b;
  b.Group(0).Command().Parameter(kIntId, kByte);
  ASSERT_TRUE(Load(b.Build()));
  const int32_t later = 2;
  ASSERT_EQ(table_.SetTypedValue(kIntId, &later, 1, false), TROV_OK);
  RecordingSink sink;
  resource_.Send(0, sink);
  EXPECT_EQ(sink.sent, (std::vector<Bytes>{{2}}));
}

} // namespace
