// The LUT container document: record kinds, reading, layout and writing back.
#include <gtest/gtest.h>

#include <cstring>

#include "LutFixtures.h"
#include "lut/LutDocument.h"
#include "testkit/EngineResources.h"

namespace {

using lut::LutDocument;
using lut::LutRecord;
using lut::LutTag;
using lutfix::Bytes;
using lutfix::Container;
using lutfix::Tagged;

uint32_t Tag(const std::string& t) { return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 | uint32_t(uint8_t(t[3])) << 24; }

Bytes WriteBack(LutDocument& d) {
  uint32_t length = 0;
  EXPECT_TRUE(d.TotalSize(length));
  Bytes out(length, 0xEE);
  EXPECT_TRUE(d.WriteMemory(length, out.data()));
  return out;
}

TEST(LutRecordKindTest, FreshRecordsHaveTheirKindsLengthAndTheAskedTag) {
  struct Case {
    const char* tag;
    int32_t size;
    int32_t version = 5100;
  };
  const Case cases[] = {{"clut", 7},  {"cgry", 7},   {"wlut", 7},  {"wgry", 7},        {"mlut", 8},
                        {"wmlt", 8},  {"egry", 13},  {"abwp", 13}, {"ctcn", 20},       {"inkd", 6},
                        {"inkd", 42, 5099},          {"encd", 12}, {"gmcn", 262},      {"wgcn", 131078},
                        {"hucn", 7},  {"dncn", 11},  {"chcn", 5},  {"rstp", 5},        {"gama", 6},
                        {"mdia", 6},  {"modl", 8},   {"cdbg", 8},  {"mdbg", 8},        {"reso", 8},
                        {"cspc", 22}, {"csin", 22},  {"zzzz", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    auto r = lut::CreateLutRecord(Tag(c.tag), c.version);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Size(), c.size);
    EXPECT_EQ(r->Tag(), Tag(c.tag));
  }
  // mlut and gmcn start with one input and one output.
  auto m = lut::CreateLutRecord(LutTag("mlut"));
  EXPECT_EQ(m->FieldValue(1), 1u);
  EXPECT_EQ(m->FieldValue(2), 1u);
}

TEST(LutRecordKindTest, RecountMovesTheBytesBehindAField) {
  auto r = lut::CreateLutRecord(LutTag("inkd"));
  r->SetFieldValue(2, 0, 2);
  ASSERT_TRUE(r->RecountField(3));
  ASSERT_TRUE(r->RecountField(4));
  EXPECT_EQ(r->Size(), 4 + 2 + 2 + 4);
  r->SetFieldValue(3, 1, 7);
  r->SetFieldValue(4, 1, 0x1234);
  r->SetFieldValue(2, 0, 3);
  ASSERT_TRUE(r->RecountField(3));
  EXPECT_EQ(r->FieldValue(3, 1), 7u);
  EXPECT_EQ(r->FieldValue(3, 2), 0u);
  EXPECT_EQ(r->FieldOffset(4), 9u);
  EXPECT_EQ(r->FieldValue(4, 1), 0x1234u);

  lut::LutRecord copy;
  ASSERT_TRUE(copy.CopyFrom(*r));
  EXPECT_EQ(copy.Compare(*r), 0);
  EXPECT_EQ(copy.FieldTotal(), r->FieldTotal());
}

TEST(LutRecordKindTest, ACountPastTheSourceIsRefusedBeforeTheRecordGrows) {
  // wlut: 4 inputs, 1 output, grids 255 x 255 x 255 x 60 (their 825 curve points present), then
  // a 16-bit table of almost 2 GB that the source does not hold.
  Bytes source = {'w', 'l', 'u', 't', 4, 1, 0, 255, 255, 255, 60, 0};
  source.resize(source.size() + 825 * 2 + 16);
  auto r = lut::CreateLutRecord(LutTag("wlut"));
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(r->Read(source.data(), source.size()));
  EXPECT_LT(r->Capacity(), 1u << 20);
}

// Reading hand-assembled containers: the sizes and counts the format's rules give.
TEST(LutDocumentTest, ReadsEachShapeByTheRecordsOwnRules) {
  struct Case {
    const char* name;
    Bytes container;
    int recordIndex;
    int32_t recordSize;
  };
  const Bytes clut0 = Tagged("clut", {0, 5, 0, 1, 2, 3, 4, 5});
  const Bytes mlut = [] {
    testkit::ByteBuilder b;
    b.Text("mlut").U8(1).U8(3).U8(0).U8(17).Zeros(17 + 51);
    return b.Take();
  }();
  const Bytes inkdOld = [] {
    testkit::ByteBuilder b;
    b.Text("inkd").Zeros(38);
    return b.Take();
  }();
  const Case cases[] = {
      {"clut with no inputs", Container({{"clut", clut0}}), 0, 4 + 3 + 5},
      {"mlut 1 x 17 -> 3", Container({{"mlut", mlut}}), 0, 4 + 4 + 17 + 51},
      {"inkd before 5100", Container({{"inkd", inkdOld}}, "5099"), 0, 42},
      {"inkd of 5100", Container({{"inkd", Tagged("inkd", {0, 2, 9, 8, 1, 0, 2, 0})}}), 0, 4 + 2 + 2 + 4},
      {"version with blanks", Container({{"inkd", Tagged("inkd", {0, 1, 9, 1, 0})}}, " 51a"), 0, 42},
      {"unknown tag", Container({{"zzzz", Tagged("zzzz", {1, 2, 3, 4})}}), 0, 4},
      {"kind by record tag", Container({{"xxxx", Tagged("rstp", {7})}}), 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LutDocument d;
    if (std::strcmp(c.name, "version with blanks") == 0) {
      // " 51a" reads as 51: the older inkd layout, which needs 42 bytes the block does not hold.
      EXPECT_FALSE(d.ReadMemory(static_cast<int64_t>(c.container.size()), c.container.data(), 0));
      continue;
    }
    ASSERT_TRUE(d.ReadMemory(static_cast<int64_t>(c.container.size()), c.container.data(), 0));
    ASSERT_NE(d.RecordAt(c.recordIndex), nullptr);
    EXPECT_EQ(d.RecordAt(c.recordIndex)->Size(), c.recordSize);
  }
}

TEST(LutDocumentTest, WritesBackWhatItReads) {
  const Bytes clut322 = lutfix::GridRecord(false, 3, 2, 1, [](size_t node, int) { return int(node * 30); });
  testkit::LutContainerSpec spec;
  spec.rstp = 4;
  spec.dimension = 3;
  spec.grid = 5;
  testkit::LutContainerSpec wide = spec;
  wide.width = 2;
  wide.dimension = 4;
  struct Case {
    const char* name;
    Bytes container;
  };
  const Case cases[] = {
      {"empty", Container({})},
      {"3-input 2-point clut", Container({{"clut", clut322}, {"rstp", Tagged("rstp", {1})}})},
      {"every kind once",
       Container({{"clut", clut322}, {"cgry", Tagged("cgry", {0, 1, 0, 9})},
                  {"wlut", lutfix::GridRecord(true, 3, 2, 2, [](size_t n, int k) { return int(n * 257 + k); })},
                  {"mlut", Tagged("mlut", {1, 1, 0, 2, 0, 255, 3, 4})},
                  {"wmlt", Tagged("wmlt", {1, 1, 0, 1, 0, 0xFF, 7, 0})},
                  {"egry", Tagged("egry", {1, 1, 0, 2, 100, 0, 0, 1, 0, 0, 1, 0, 255, 0, 0, 0xF0, 0x0F})},
                  {"abwp", Tagged("abwp", {1, 1, 0, 2, 0, 100, 0, 0, 3, 0, 0, 1, 0, 255, 0, 0, 0, 0xFF})},
                  {"ctcn", Tagged("ctcn", {1, 0, 1, 0, 5, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0, 10, 0})},
                  {"inkd", Tagged("inkd", {0, 1, 20, 100, 0})},
                  {"encd", Tagged("encd", {1, 2, 3, 4, 5, 6, 7, 8})},
                  {"hucn", Tagged("hucn", {1, 2, 3})},
                  {"dncn", Tagged("dncn", {1, 2, 3, 4, 5, 6, 7})},
                  {"chcn", Tagged("chcn", {9})},
                  {"rstp", Tagged("rstp", {2})},
                  {"gama", Tagged("gama", {100, 0})},
                  {"mdia", Tagged("mdia", {1, 2})},
                  {"modl", Tagged("modl", {1, 2, 3, 4})},
                  {"cdbg", Tagged("cdbg", {100, 0, 100, 0})},
                  {"mdbg", Tagged("mdbg", {90, 0, 90, 0})},
                  {"reso", Tagged("reso", {0x68, 1, 0x68, 1})},
                  {"cspc", Tagged("cspc", {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0})},
                  {"csin", Tagged("csin", {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0})},
                  {"zzzz", Tagged("zzzz", {})}})},
      {"same tag twice", Container({{"rstp", Tagged("rstp", {1})}, {"rstp", Tagged("rstp", {2})}})},
      {"builder clut", testkit::LutContainer(spec)},
      {"builder wlut", testkit::LutContainer(wide)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LutDocument d;
    ASSERT_TRUE(d.ReadMemory(static_cast<int64_t>(c.container.size()), c.container.data(), 0));
    const Bytes out = WriteBack(d);
    EXPECT_EQ(out, c.container);
    if (out != c.container) {
      for (int i = 0; i < d.RecordCount(); ++i) ADD_FAILURE() << i << " size " << (d.RecordAt(i) ? d.RecordAt(i)->Size() : -1);
    }
    for (int i = 0; i < d.RecordCount(); ++i) {
      uint32_t offset = 0;
      std::memcpy(&offset, out.data() + 28 + 8 * i, 4);
      EXPECT_EQ(offset % 4, 0u);
    }
  }
  EXPECT_EQ(Container({}).size(), 24u);
}

TEST(LutDocumentTest, LastEntryOfATagWinsAndRemoveCountsWhatIsLeft) {
  const Bytes c = Container({{"rstp", Tagged("rstp", {1})}, {"gama", Tagged("gama", {5, 0})}, {"rstp", Tagged("rstp", {2})}});
  LutDocument d;
  ASSERT_TRUE(d.ReadMemory(static_cast<int64_t>(c.size()), c.data(), 0));
  EXPECT_EQ(d.FindRecord(LutTag("rstp"))->FieldValue(1), 2u);
  EXPECT_EQ(d.RemoveRecord(LutTag("modl")), -1);
  EXPECT_EQ(d.RecordCount(), 3);
  EXPECT_EQ(d.RemoveRecord(LutTag("rstp")), 2);
  EXPECT_EQ(d.FindRecord(LutTag("rstp"))->FieldValue(1), 1u);
  EXPECT_EQ(d.TagAt(1), LutTag("gama"));

  // A record added under an entry tag keeps the kind it was asked for.
  LutRecord* added = d.AddRecord(LutTag("gama"), LutTag("modl"));
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(d.RecordCount(), 2);
  EXPECT_EQ(d.FindRecord(LutTag("gama"))->Size(), 8);

  d.Clear();
  EXPECT_EQ(d.RecordCount(), 0);
  const uint8_t header[20] = {'K', 'X', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '3', '5', '5', '1', '0', '0'};
  ASSERT_EQ(d.Header().Size(), 20);
  EXPECT_EQ(std::memcmp(d.Header().Data(), header, 20), 0);
  // A new document writes the default header and an empty directory.
  EXPECT_EQ(WriteBack(d), Container({}));
}

TEST(LutDocumentTest, RefusesWhatItCannotReadSafely) {
  const Bytes good = Container({{"rstp", Tagged("rstp", {1})}});
  auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
    Bytes b = good;
    size_t k = at;
    for (uint8_t v : bytes) b[k++] = v;
    return b;
  };
  Bytes truncatedRecord = Container({{"cspc", Tagged("cspc", {1, 0, 2, 0})}});
  Bytes manyEntries = good;
  manyEntries[20] = 65;
  Bytes abwpHuge = Container({{"abwp", Tagged("abwp", {8, 255, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})}});
  struct Case {
    const char* name;
    Bytes block;
  };
  const Case cases[] = {
      {"not KX", patched(0, {'K', 'Y'})},
      {"byte 15 not 5", patched(15, {'2'})},
      {"header only", Bytes(good.begin(), good.begin() + 20)},
      {"under 24 bytes", Bytes(good.begin(), good.begin() + 23)},
      {"entries past the block", patched(20, {3})},
      {"more than 64 entries", manyEntries},
      {"offset at the end", patched(28, {static_cast<uint8_t>(good.size())})},
      {"tag cut by the end", patched(28, {static_cast<uint8_t>(good.size() - 2)})},
      {"field past the block", Bytes(truncatedRecord.begin(), truncatedRecord.end() - 4)},
      {"abwp grid product overflows", abwpHuge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LutDocument d;
    EXPECT_FALSE(d.ReadMemory(static_cast<int64_t>(c.block.size()), c.block.data(), 0));
  }
  LutDocument d;
  EXPECT_FALSE(d.ReadMemory(0, good.data(), 0));
  EXPECT_FALSE(d.ReadMemory(static_cast<int64_t>(good.size()), nullptr, 0));
  ASSERT_TRUE(d.ReadMemory(static_cast<int64_t>(good.size()), good.data(), 0));
  // Non-zero flags leave the document as it was.
  EXPECT_FALSE(d.ReadMemory(static_cast<int64_t>(good.size()), good.data(), 1));
  EXPECT_EQ(d.RecordCount(), 1);
}

TEST(LutDocumentTest, WriteStaysInsideTheBuffer) {
  const Bytes c = Container({{"cspc", Tagged("cspc", {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0})}});
  LutDocument d;
  ASSERT_TRUE(d.ReadMemory(static_cast<int64_t>(c.size()), c.data(), 0));
  uint32_t length = 0;
  ASSERT_TRUE(d.TotalSize(length));
  ASSERT_EQ(length, c.size());
  for (uint32_t shorter : {length - 3, 30u, 20u}) {
    Bytes buffer(length, 0xEE);
    EXPECT_FALSE(d.WriteMemory(shorter, buffer.data())) << shorter;
    for (size_t k = shorter; k < length; ++k) ASSERT_EQ(buffer[k], 0xEE) << shorter;
  }
  EXPECT_FALSE(d.WriteMemory(length, nullptr));
}

} // namespace
