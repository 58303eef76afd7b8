// The file handle: opening from a path or from memory in both byte orders, saving, and the codes of
// opens and saves that cannot work.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "HandTdff.h"
#include "TdffTestSupport.h"
#include "resfile/TdffTree.h"
#include "testkit/TdffBuilder.h"
#include "testkit/TempDir.h"

namespace {

using namespace tdfftest;

// One item of every element class, nested two levels deep in places.
testkit::TdffBuilder Sample() {
  // Item 8 has a count of zero and directory 7 no entries, so the empty forms of both go through
  // saving as well.
  testkit::TdffBuilder b;
  const uint16_t record[6] = {1, 2, 3, 4, 5, 6};
  const uint32_t pair[2] = {7, 8};
  b.Bytes({1}, {9, 8, 7, 6, 5}).Int16s({2}, {-1, 2}).Int32s({3, 1}, {1, 2, 3}).Int64s({3, 2}, {-7})
      .Reals({3, 4, 1}, {0.5, -2.25}).String({3, 4, 2}, "print mode").Set({5}, kTdffRecord, 1, record)
      .Set({6}, kTdffUPair, 1, pair).Directory({7}).Int32s({8}, {});
  return b;
}

// Lists the values of Sample but none of its directories: the direct reader returns a directory's
// bytes as stored, which depend on the byte order, while values arrive in the machine's own order.
const std::vector<std::vector<int32_t>> kSampleItems = {P({1}), P({2}), P({3, 1}), P({3, 2}), P({3, 4, 1}),
                                                        P({3, 4, 2}), P({5}), P({6}), P({8})};

class FileRoundTrip : public ::testing::TestWithParam<uint16_t> {};

TEST_P(FileRoundTrip, EveryOpenSeesTheValuesThatWereSaved) {
  testkit::TdffBuilder built = Sample();
  testkit::TempDir dir;
  const std::string path = dir.File("sample.tdf");
  built.Save(path, GetParam());
  std::vector<uint8_t> image = built.Image(GetParam());
  // Saving to a path and building an image in memory must give identical bytes, or the two kinds
  // of open below would not test the same file.
  EXPECT_EQ(testkit::ReadFileBytes(path), image);

  TdffFile fromPath[2], fromMemory[2];
  // Mode 0 is the direct reader and mode 1 the tree, so four handles cover each pairing of source
  // and mode.
  for (int mode = 0; mode < 2; ++mode) {
    ASSERT_EQ(fromPath[mode].Open(path.c_str(), mode), TDFF_OK);
    ASSERT_EQ(fromMemory[mode].OpenMemory(image.data(), static_cast<uint32_t>(image.size()), mode), TDFF_OK);
    EXPECT_EQ(fromPath[mode].ByteOrderMark(), GetParam());
    EXPECT_STREQ(fromPath[mode].Signature(), "TDFF");
  }
  for (const auto& item : kSampleItems) {
    // The expected values come from the builder's own document, which was never saved and read
    // back, so an error made alike in writing and reading back still shows.
    Value expected = ReadValue(*built.File().Document(), item);
    ASSERT_EQ(expected.code, TDFF_OK);
    for (TdffFile* file : {&fromPath[0], &fromPath[1], &fromMemory[0], &fromMemory[1]}) {
      Value got = ReadValue(*file->Document(), item);
      EXPECT_EQ(got.code, TDFF_OK) << item[0];
      EXPECT_EQ(got.type, expected.type) << item[0];
      EXPECT_EQ(got.bytes, expected.bytes) << item[0];
    }
  }
}

// Mark 0 must also come back as 0: the header keeps the mark it was given and does not put one of
// the two named marks in its place.
INSTANTIATE_TEST_SUITE_P(Marks, FileRoundTrip, ::testing::Values(kTdffBigEndianMark, 0, kTdffLittleEndianMark));

TEST(TdffFile, ReopenedTreeSavesTheSameImage) {
  std::vector<uint8_t> image = Sample().Image(kTdffBigEndianMark);
  TdffFile file;
  ASSERT_EQ(file.OpenMemory(image.data(), static_cast<uint32_t>(image.size()), kTdffOpenTree), TDFF_OK);
  std::vector<uint8_t> again(image.size());
  uint32_t size = 0;
  ASSERT_EQ(file.SaveToMemory(again.data(), static_cast<uint32_t>(again.size()), &size, file.ByteOrderMark()),
            TDFF_OK);
  // Equal bytes mean that loading keeps the order of the items and saving lays them out the same
  // way each time.
  EXPECT_EQ(again, image);
}

TEST(TdffFile, SaveToMemoryIsTwoPassAndLeavesTheReservedBytes) {
  TdffFile file;
  // The image is a temporary that is gone by the next statement, so the saves below depend on what
  // the tree has loaded. Its 32 bytes are the 28-byte header and a zero entry count.
  ASSERT_EQ(file.OpenMemory(testkit::TdffBuilder().Image().data(), 32, kTdffOpenTree), TDFF_OK);
  uint32_t size = 0;
  EXPECT_EQ(file.SaveToMemory(nullptr, 0, &size, kTdffBigEndianMark), TDFF_ERR_INSUFFICENT_BUFFER);
  EXPECT_EQ(size, 32u);
  // The 0xEE filler makes bytes the save does not write visible; a caller that wants zeros in the
  // reserved bytes 12 to 27 must clear the buffer first.
  std::vector<uint8_t> buffer(32, 0xEE);
  // One byte too few is refused in the same way as no buffer.
  EXPECT_EQ(file.SaveToMemory(buffer.data(), 31, &size, kTdffBigEndianMark), TDFF_ERR_INSUFFICENT_BUFFER);
  ASSERT_EQ(file.SaveToMemory(buffer.data(), 32, &size, kTdffBigEndianMark), TDFF_OK);
  // Big-endian throughout: the mark is at byte 4 and the root offset, 28, fills bytes 8 to 11.
  const uint8_t head[12] = {'T', 'D', 'F', 'F', 0x11, 0x11, 1, 0, 0, 0, 0, 28};
  EXPECT_EQ(std::memcmp(buffer.data(), head, 12), 0);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 12, buffer.begin() + 28), std::vector<uint8_t>(16, 0xEE));
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 28, buffer.end()), std::vector<uint8_t>(4, 0));
}

TEST(TdffFile, WritingNeedsModeOne) {
  std::vector<uint8_t> image = Sample().Image();
  TdffFile file;
  ASSERT_EQ(file.OpenMemory(image.data(), static_cast<uint32_t>(image.size()), kTdffOpenDirect), TDFF_OK);
  testkit::TempDir dir;
  std::string path = dir.File("never.tdf");
  uint32_t size = 0;
  const int32_t v = 0;
  EXPECT_EQ(file.Save(path.c_str(), 0), TDFF_ERR_NOTSUPPORT);
  // The refusal must come before the target is opened, or an empty file would be left behind.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(file.SaveToMemory(nullptr, 0, &size, 0), TDFF_ERR_NOTSUPPORT);
  EXPECT_EQ(file.SetItemData(P({1}).data(), kTdffSInt32, 1, &v), TDFF_ERR_NOTSUPPORT);
}

TEST(TdffFile, MissingFileInModeOneLeavesATreeToFillAndSave) {
  testkit::TempDir dir;
  std::string path = dir.File("new.tdf");
  TdffFile file;
  // The open reports the missing file but still leaves an empty tree in the handle, which the
  // following calls fill and save.
  EXPECT_EQ(file.Open(path.c_str(), kTdffOpenTree), TDFF_ERR_FILE_OPEN);
  const int32_t v = 12;
  ASSERT_EQ(file.SetItemData(P({1}).data(), kTdffSInt32, 1, &v), TDFF_OK);
  ASSERT_EQ(file.Save(path.c_str(), 0), TDFF_OK);
  TdffFile reread;
  ASSERT_EQ(reread.Open(path.c_str(), kTdffOpenDirect), TDFF_OK);
  EXPECT_EQ(AsValues<int32_t>(ReadValue(*reread.Document(), P({1}))), std::vector<int32_t>{12});
  EXPECT_EQ(file.Save(dir.File("no/such/folder/x.tdf").c_str(), 0), TDFF_ERR_FILE_OPEN);
}

TEST(TdffFile, OpenFailures) {
  const std::vector<uint8_t> good = testkit::TdffBuilder().Int32({1}, 1).Image();
  std::vector<uint8_t> notTdff = good;
  notTdff[0] = 'X';
  std::vector<uint8_t> farRoot = good;
  farRoot[8] = 0xF0; // root offset past the image
  struct Case {
    const char* name;
    const void* image;
    uint32_t size;
    int32_t mode;
    TdffResult code;
    // Tells whether a document remains after the failed open. In these cases the tree keeps one
    // each time, while the reader has none when it was given no image or size 0.
    bool document;
  };
  const Case cases[] = {
      {"no image, tree", nullptr, 4, kTdffOpenTree, TDFF_ERR_ALLOC_MEM, true},
      {"no image, reader", nullptr, 4, kTdffOpenDirect, TDFF_ERR_ALLOC_MEM, false},
      {"size 0, tree", good.data(), 0, kTdffOpenTree, TDFF_ERR_MEMORY_ACCESS, true},
      {"size 0, reader", good.data(), 0, kTdffOpenDirect, TDFF_ERR_ALLOC_MEM, false},
      {"signature, tree", notTdff.data(), 36, kTdffOpenTree, TDFF_ERR_FILE_READ, true},
      {"signature, reader", notTdff.data(), 36, kTdffOpenDirect, TDFF_ERR_FILE_READ, true},
      {"root past the end, tree", farRoot.data(), 36, kTdffOpenTree, TDFF_ERR_UNKNOWN, true},
      {"header cut short", good.data(), 10, kTdffOpenDirect, TDFF_ERR_MEMORY_ACCESS, true},
  };
  for (const Case& c : cases) {
    TdffFile file;
    EXPECT_EQ(file.OpenMemory(c.image, c.size, c.mode), c.code) << c.name;
    EXPECT_EQ(file.Document() != nullptr, c.document) << c.name;
  }
  TdffFile file;
  EXPECT_EQ(file.Open(nullptr, kTdffOpenTree), TDFF_ERR_FILE_OPEN);
  EXPECT_EQ(file.Open(nullptr, kTdffOpenDirect), TDFF_ERR_ALLOC_MEM);
  // The handle is reused, so this also shows that the failed reader open leaves no document from
  // the open before it.
  EXPECT_EQ(file.Document(), nullptr);
}

TEST(TdffFile, RootPastTheEndOfAFile) {
  std::vector<uint8_t> image = testkit::TdffBuilder().Int32({1}, 1).Image();
  image[8] = 0xF0;
  testkit::TempDir dir;
  std::string path = dir.Write("far.tdf", image);
  TdffFile tree, direct;
  // The same damage gives TDFF_ERR_UNKNOWN when the tree is opened from memory, as in
  // OpenFailures, so the two sources have to be checked apart.
  EXPECT_EQ(tree.Open(path.c_str(), kTdffOpenTree), TDFF_ERR_FILE_READ);
  // The reader opens, and its first query finds the directory is not there.
  ASSERT_EQ(direct.Open(path.c_str(), kTdffOpenDirect), TDFF_OK);
  EXPECT_EQ(ReadValue(*direct.Document(), P({1})).code, TDFF_ERR_FILE_READ);
}

TEST(TdffFile, CloseForgetsTheHeaderAndTheDocument) {
  std::vector<uint8_t> image = Sample().Image(kTdffBigEndianMark);
  TdffFile file;
  ASSERT_EQ(file.OpenMemory(image.data(), static_cast<uint32_t>(image.size()), kTdffOpenTree), TDFF_OK);
  file.Close();
  // A second close on an already closed handle must do no harm.
  file.Close();
  EXPECT_EQ(file.Document(), nullptr);
  EXPECT_STREQ(file.Signature(), "");
  EXPECT_EQ(file.ByteOrderMark(), 0);
  EXPECT_EQ(file.VersionMajor(), 1);
}

// A tree whose last entry holds a value of under four bytes: the value field's tail is never
// written, so a file may end inside it. Such files read back in both modes, nested or not, and
// our own writer gives the file its whole image size.
TEST(TdffFile, FileEndingInsideItsLastValueFieldReadsBack) {
  // The value fills two of the field's four bytes, 0x34 0x12, which is 0x1234 in little-endian
  // order.
  const HandItem shortValue{7, kTdffSInt16, 1, {0x34, 0x12}, {}};
  struct Case {
    const char* name;
    std::vector<HandItem> root;
    std::vector<int32_t> path;
  };
  const Case cases[] = {
      {"root", {HandInts(1, {5}, testkit::Endian::Little), shortValue}, P({7})},
      {"nested", {HandDir(2, {shortValue})}, P({2, 7})},
  };
  testkit::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> image = HandFile(c.root, testkit::Endian::Little);
    // Drops just the two unused bytes of the last field; both bytes of the value stay.
    image.resize(image.size() - 2);
    const std::string name = std::string(c.name) + ".tdf";
    const std::string path = dir.Write(name, image);
    for (int32_t mode : {kTdffOpenDirect, kTdffOpenTree}) {
      TdffFile file;
      ASSERT_EQ(file.Open(path.c_str(), mode), TDFF_OK) << mode;
      const Value v = ReadValue(*file.Document(), c.path);
      ASSERT_EQ(v.code, TDFF_OK) << mode;
      EXPECT_EQ(AsValues<int16_t>(v), std::vector<int16_t>{0x1234}) << mode;
    }
    // A cut that reaches into the values themselves is still truncation.
    image.resize(image.size() - 1);
    dir.Write(name, image);
    TdffFile direct;
    ASSERT_EQ(direct.Open(path.c_str(), kTdffOpenDirect), TDFF_OK);
    // The direct reader again opens and fails at the query, while the tree already fails on
    // opening.
    EXPECT_EQ(ReadValue(*direct.Document(), c.path).code, TDFF_ERR_FILE_READ);
    TdffFile tree;
    EXPECT_EQ(tree.Open(path.c_str(), kTdffOpenTree), TDFF_ERR_FILE_READ);
  }

  testkit::TdffBuilder built;
  built.Int16s({7}, {0x1234});
  const std::string saved = dir.File("saved.tdf");
  built.Save(saved);
  // The builder's file ends in such a short value too, so equality shows that Save fills the file
  // up to the full image size: 28 + 4 + 16 = 48 bytes.
  EXPECT_EQ(testkit::ReadFileBytes(saved), built.Image());
}

} // namespace
