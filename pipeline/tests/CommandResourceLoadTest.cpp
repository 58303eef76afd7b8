// Loading the command resource file: versions and their header fields, what a wrong or cut file
// gives, and how the two kinds of failure are reported.
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "CommandResourceFixture.h"
#include "TrovMessages.h"
#include "testkit/ByteBuilder.h"
#include "testkit/TempDir.h"

namespace {

using namespace cmdtest;
using testkit::CommandResourceBuilder;
using testkit::ComresItemOptions;
using testkit::CutTo;

constexpr ComresItemOptions kU16{2, 0, 0};

// The same command in every version: ESC ( U, its length, the 16-bit value 770, then a value
// that is absent, optional in the versions that have the field.
CommandResourceBuilder SameCommand(const char* version) {
  CommandResourceBuilder b(version);
  b.Group(2).Command().Literal({0x1B, '(', 'U'}).Length(2, 3, kU16).Parameter(kIntId, kU16).Parameter(
      kAbsentId, {2, 1, 0});
  return b;
}

// The same files assembled by hand, field by field.
Bytes HandAssembled(int version) {
  testkit::ByteBuilder b;
  b.Text("COMRES_").Text(std::to_string(version)).U32(1).U32(2).U32(1).U32(4);
  auto header = [&](uint32_t kind, uint32_t format, uint32_t optional) {
    b.U32(kind).U32(format);
    if (version >= 101) b.U32(optional);
    if (version >= 110) b.U32(0);
  };
  header(0, 0, 0);
  b.U32(3).Bytes({0x1B, '(', 'U'});
  header(2, 2, 0);
  b.U32(0).U32(2).U32(3);
  header(1, 2, 0);
  b.U32(kIntId).U32(0).U8(0).U8(0);
  header(1, 2, 1);
  b.U32(kAbsentId).U32(0).U8(0).U8(0);
  return b.Take();
}

class Versions : public CommandResourceTest, public ::testing::WithParamInterface<int> {};

TEST_P(Versions, BuilderAndHandAssembledFilesLoadAndSendAlike) {
  const int version = GetParam();
  Store<int32_t>(kIntId, kParamSint32, {720});
  const Bytes built = SameCommand(std::to_string(version).c_str()).Build();
  EXPECT_EQ(built, HandAssembled(version));
  for (const Bytes& file : {built, HandAssembled(version)}) {
    ASSERT_TRUE(Load(file));
    EXPECT_EQ(resource_.Version(), version);
    RecordingSink sink;
    EXPECT_EQ(resource_.Send(2, sink), TROV_OK);
    // Version 100 has no optional field, so there the absent value leaves the command out.
    if (version == 100) {
      EXPECT_TRUE(sink.sent.empty());
    } else {
      EXPECT_EQ(sink.sent, (std::vector<Bytes>{{0x1B, '(', 'U', 2, 0, 0xD0, 0x02}}));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CommandResource, Versions, ::testing::Values(100, 101, 110));

TEST_F(CommandResourceTest, ByteOrderFieldIsReadOnlyInVersion110) {
  Store<int32_t>(kIntId, kParamSint32, {0x1234});
  CommandResourceBuilder b101("101"), b110("110");
  b101.Group(0).Command().Parameter(kIntId, {2, 0, 2});
  b110.Group(0).Command().Parameter(kIntId, {2, 0, 2});
  EXPECT_EQ(Sent(b101), (std::vector<Bytes>{{0x34, 0x12}}));
  EXPECT_EQ(Sent(b110), (std::vector<Bytes>{{0x12, 0x34}}));
}

struct BadFile {
  const char* name;
  Bytes file;
};

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

Bytes Valid() {
  CommandResourceBuilder b;
  b.Group(0).Command().Literal({1, 2, 3}).Repeat({4}, 2);
  b.Group(3).Command().Parameter(kIntId, kU16);
  return b.Build();
}

Bytes Header(const char* version) { return CommandResourceBuilder(version).Build(); }

// One item as the file holds it, in a file of one group and command.
Bytes WithItem(uint32_t kind, const Bytes& body) {
  CommandResourceBuilder b;
  b.Group(0).Command().RawItem(kind, {}, body);
  return b.Build();
}

Bytes U32s(std::initializer_list<uint32_t> values) {
  testkit::ByteBuilder b;
  for (uint32_t v : values) b.U32(v);
  return b.Take();
}

Bytes ChecksumCycle() {
  CommandResourceBuilder b;
  b.Group(0).Command().Checksum(1, 1, {}).Checksum(2, 2, {}).Checksum(0, 0, {});
  return b.Build();
}

class WrongFiles : public CommandResourceTest, public ::testing::WithParamInterface<BadFile> {};

// Once the file is read, every parse failure clears the flag: "file wrong".
TEST_P(WrongFiles, FailToLoadWithTheFormatErrorFlagCleared) {
  testkit::TempDir dir;
  const std::string path = dir.File("commands.res");
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!GetParam().file.empty()) std::fwrite(GetParam().file.data(), 1, GetParam().file.size(), f);
    std::fclose(f);
  }
  EXPECT_FALSE(resource_.Load(path.c_str(), &table_, pipeline::GetValueFunc));
  EXPECT_EQ(resource_.FormatErrorFlag(), 0);
  const pipeline::CommandResourceLoadFailure failure = pipeline::LoadFailureOf(resource_);
  EXPECT_EQ(failure.code, 0x07400000u);
  EXPECT_STREQ(failure.format, msg::kCommandResourceFileWrong);
}

INSTANTIATE_TEST_SUITE_P(
    CommandResource, WrongFiles,
    ::testing::Values(
        BadFile{"Empty", {}},
        BadFile{"ShortSignature", {'C', 'O', 'M'}},
        BadFile{"WrongSignature", Bytes{'C', 'O', 'M', 'R', 'E', 'Z', '_', '1', '1', '0', 0, 0, 0, 0}},
        BadFile{"Version111", Header("111")},
        BadFile{"VersionWithMinus", Header("-10")},
        BadFile{"VersionStopsAtALetter", Header("10a")},
        BadFile{"CutInTheVersion", CutTo(Valid(), 8)},
        BadFile{"CutAfterTheHeader", CutTo(Valid(), 10)},
        BadFile{"CutInsideTheGroupCount", CutTo(Valid(), 12)},
        BadFile{"CutInsideAGroup", CutTo(Valid(), 30)},
        BadFile{"CutInsideTheLastItem", CutTo(Valid(), Valid().size() - 1)},
        BadFile{"MoreGroupsDeclared", CommandResourceBuilder().Group(0).DeclareGroupCount(2).Build()},
        BadFile{"MoreCommandsDeclared", CommandResourceBuilder().Group(0).DeclareCommandCount(1000000).Build()},
        BadFile{"MoreItemsDeclared", CommandResourceBuilder().Group(0).Command().DeclareItemCount(0xFFFFFFFF).Build()},
        BadFile{"GroupIdAllOnes", CommandResourceBuilder().Group(0xFFFFFFFF).Build()},
        BadFile{"UnknownKind", WithItem(4, U32s({1}))},
        BadFile{"UnknownComputedKind", WithItem(2, U32s({2, 0, 0}))},
        BadFile{"EmptyLiteral", WithItem(0, U32s({0}))},
        BadFile{"EmptyRepeat", WithItem(3, U32s({0, 5}))},
        BadFile{"LiteralLongerThanTheFile", WithItem(0, U32s({0xFFFFFFF0, 1}))},
        BadFile{"RepeatLongerThanTheFile", WithItem(3, U32s({100, 1, 7}))},
        BadFile{"RepeatOverInt32Bytes", WithItem(3, Bytes{2, 0, 0, 0, 0, 0, 0, 0x40, 'a', 'b'})},
        BadFile{"NegativeFirstIndex", WithItem(2, U32s({0, 0x80000000u, 1}))},
        BadFile{"NegativeLastIndex", WithItem(2, U32s({1, 0, 0xFFFFFFFFu}))},
        BadFile{"FieldCutShort", CutTo(WithItem(1, Bytes{1, 3, 0, 0, 0, 0, 0, 0, 0, 0}), 36)},
        BadFile{"ChecksumsCoveringEachOther", ChecksumCycle()}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST_F(CommandResourceTest, PathThatDoesNotOpenKeepsTheFlag) {
  testkit::TempDir dir;
  for (const char* path : {static_cast<const char*>(nullptr), "/nonexistent/commands.res", dir.Path().c_str()}) {
    EXPECT_FALSE(resource_.Load(path, &table_, pipeline::GetValueFunc));
    EXPECT_EQ(resource_.FormatErrorFlag(), 1);
  }
  const pipeline::CommandResourceLoadFailure failure = pipeline::LoadFailureOf(resource_);
  EXPECT_EQ(failure.code, 0x06400000u);
  EXPECT_STREQ(failure.format, msg::kCommandResourcePathWrong);
}

TEST_F(CommandResourceTest, LoadsTheFileFromDiskAndKeepsItsGroupsInOrder) {
  testkit::TempDir dir;
  const std::string path = dir.File("commands.res");
  CommandResourceBuilder b;
  b.Group(9).Command().Literal({9});
  b.Group(2).Command().Literal({2}).Literal({2});
  b.Group(9).Command().Literal({0}); // a second group of an id is never sent
  b.Save(path);
  ASSERT_TRUE(resource_.Load(path.c_str(), &table_, pipeline::GetValueFunc));
  ASSERT_EQ(resource_.Groups().size(), 3u);
  EXPECT_EQ(resource_.Groups()[1]->Id(), 2);
  RecordingSink sink;
  resource_.Send(9, sink);
  EXPECT_EQ(sink.sent, (std::vector<Bytes>{{9}}));
}

TEST_F(CommandResourceTest, LongestRepeatWithinInt32Loads) {
  CommandResourceBuilder b;
  b.Group(0).Command().Repeat({1}, std::numeric_limits<int32_t>::max());
  b.Group(1).Command().Checksum(0, 0, {}); // covering itself only
  EXPECT_TRUE(Load(b.Build()));
}

} // namespace
