// The direct reader: queries per open stream, bulk reads and where its answers differ from the tree.
#include <gtest/gtest.h>

#include <memory>

#include "TdffTestSupport.h"
#include "resfile/TdffDirectReader.h"
#include "testkit/TdffBuilder.h"
#include "testkit/TempDir.h"

namespace {

using namespace tdfftest;

class DirectReaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    testkit::TdffBuilder b;
    // The root gets three entries, 5, 6 and 7, and directory 5 gets three of its own: 9, 10 and
    // the empty directory 11. Positions and sizes computed in the tests below rest on this layout.
    b.Int32s({5, 9}, {1, 2, 3}).String({5, 10}, "name").Directory({5, 11}).Int32({6}, 6).Bytes({7}, {1, 2});
    image_ = b.Image(kTdffBigEndianMark);
    ASSERT_EQ(file_.OpenMemory(image_.data(), static_cast<uint32_t>(image_.size()), kTdffOpenDirect), TDFF_OK);
  }
  TdffDocument& Doc() { return *file_.Document(); }

  std::vector<uint8_t> image_;
  TdffFile file_;
};

TEST_F(DirectReaderTest, MissingItemsLeaveTheOutputsAlone) {
  // Odd starting values show that a failed query writes neither output.
  int32_t type = 77, count = 88;
  EXPECT_EQ(Doc().GetItemData(P({5, 99}).data(), &type, &count, nullptr, 0, nullptr), TDFF_ERR_NOTSUPPORT);
  EXPECT_EQ(Doc().GetItemData(P({}).data(), &type, &count, nullptr, 0, nullptr), TDFF_ERR_NOTSUPPORT);
  EXPECT_EQ(Doc().GetItemData(P({99, 9}).data(), &type, &count, nullptr, 0, nullptr), TDFF_ERR_NOTSUPPORT);
  // Item 6 exists but is a value, so a path leading through it is a wrong parameter and not a
  // missing item.
  EXPECT_EQ(Doc().GetItemData(P({6, 9}).data(), &type, &count, nullptr, 0, nullptr), TDFF_ERR_PARAM);
  EXPECT_EQ(type, 77);
  EXPECT_EQ(count, 88);
}

TEST_F(DirectReaderTest, TwoPassReads) {
  int32_t type = 0, count = 0;
  int32_t values[3] = {};
  EXPECT_EQ(Doc().GetItemData(P({5, 9}).data(), &type, &count, nullptr, 0, nullptr), TDFF_ERR_INSUFFICENT_BUFFER);
  EXPECT_EQ(type, kTdffSInt32);
  EXPECT_EQ(count, 3);
  // Capacity counts elements, not bytes: room for 2 of the 3 values is refused just like no buffer
  // at all.
  EXPECT_EQ(Doc().GetItemData(P({5, 9}).data(), &type, &count, values, 2, nullptr), TDFF_ERR_INSUFFICENT_BUFFER);
  ASSERT_EQ(Doc().GetItemData(P({5, 9}).data(), &type, &count, values, 3, nullptr), TDFF_OK);
  EXPECT_EQ(values[2], 3);
  Value text = ReadValue(Doc(), P({5, 10}));
  // A string's count includes its terminator, so "name" comes back as 5 bytes, already unmasked.
  EXPECT_EQ(std::string(text.bytes.begin(), text.bytes.end()), std::string("name\0", 5));
}

TEST_F(DirectReaderTest, DirectoryEntriesGiveTheirStoredBytes) {
  // The empty nested directory: its 4 bytes from its offset, a zero count.
  Value empty = ReadValue(Doc(), P({5, 11}));
  EXPECT_EQ(empty.type, kTdffDirectory);
  EXPECT_EQ(empty.bytes, (std::vector<uint8_t>{0, 0, 0, 0}));
  // Directory 5 as stored: big-endian, its string still masked.
  Value five = ReadValue(Doc(), P({5}));
  ASSERT_EQ(five.code, TDFF_OK);
  EXPECT_EQ(five.bytes[3], 3); // entry count 3, big-endian
  // Count field 4, three entries of 16, three integers 12, string 5 and the empty directory 4 make
  // 73 bytes, with no padding after the odd-sized string.
  EXPECT_EQ(five.bytes.size(), 4u + 3 * 16 + 12 + 5 + 4);
  // Byte 4 + 48 + 12 = 64 is the first character, right behind the integers.
  EXPECT_EQ(five.bytes[4 + 3 * 16 + 12], 'n' ^ TDFF_STRING_MASK);
}

TEST_F(DirectReaderTest, EnumItemFillsEachOutputOnItsOwn) {
  int32_t tag = 0, count = 0, type = -3;
  ASSERT_EQ(Doc().EnumItem(P({5}).data(), 1, &tag, nullptr, &count, nullptr), TDFF_OK);
  EXPECT_EQ(tag, 10);
  // Index 1 is the string {5, 10}: four characters and the terminator.
  EXPECT_EQ(count, 5);
  EXPECT_EQ(type, -3);
  // Valid indexes are 0 to 2 here. Both ends are tried, one past the last and one before the
  // first.
  EXPECT_EQ(Doc().EnumItem(P({5}).data(), 3, &tag, nullptr, nullptr, nullptr), TDFF_ERR_NOTSUPPORT);
  EXPECT_EQ(Doc().EnumItem(P({5}).data(), -1, &tag, nullptr, nullptr, nullptr), TDFF_ERR_NOTSUPPORT);
  // With no output to fill, the call is refused although index 0 exists.
  EXPECT_EQ(Doc().EnumItem(P({5}).data(), 0, nullptr, nullptr, nullptr, nullptr), TDFF_ERR_PARAM);
}

TEST_F(DirectReaderTest, HandleHoldsTheAbsolutePositionOfTheDirectory) {
  TdffDirHandle handle;
  ASSERT_EQ(Doc().GetDirectory(P({5}).data(), &handle), TDFF_OK);
  // Root at 28 with three entries, directory 5 first in its data area.
  EXPECT_EQ(handle.Position(), 28u + 4 + 3 * 16);
  int32_t count = 0;
  ASSERT_EQ(Doc().GetItemCount(P({}).data(), &count, &handle), TDFF_OK);
  EXPECT_EQ(count, 3);
  // With a handle the path starts at that directory, so {9} here reaches the same item as {5, 9}
  // from the root.
  EXPECT_EQ(AsValues<int32_t>(ReadValue(Doc(), P({9}), &handle)), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(Doc().GetDirectory(P({6}).data(), &handle), TDFF_ERR_PARAM);
}

TEST_F(DirectReaderTest, BulkReadsOfWholeDirectories) {
  // Starts with nine old entries to show that a read replaces the vector's contents and does not
  // append to them.
  std::vector<TdffBuffer> items(9);
  ASSERT_EQ(Doc().ReadDirectory(P({}).data(), 1, &items, nullptr), TDFF_OK);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[2].Tag(), 7);
  EXPECT_EQ(items[2].Size(), 2);
  EXPECT_EQ(items[2].Data()[1], 2);

  // The number matches the path's keys including the ending -1: 1 for the root, 2 for directory 5.
  // Passing 1 with {5} is refused.
  EXPECT_EQ(Doc().ReadDirectory(P({5}).data(), 1, &items, nullptr), TDFF_ERR_UNKNOWN);
  ASSERT_EQ(Doc().ReadDirectory(P({5}).data(), 2, &items, nullptr), TDFF_OK);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].ElementType(), kTdffString);
  EXPECT_STREQ(reinterpret_cast<const char*>(items[1].Data()), "name");

  // Takes a position among the root's entries instead of a path: 0 is directory 5, and 3 is past
  // the last entry.
  ASSERT_EQ(Doc().ReadDirectoryAt(0, &items, nullptr), TDFF_OK);
  EXPECT_EQ(items.size(), 3u);
  EXPECT_EQ(Doc().ReadDirectoryAt(1, &items, nullptr), TDFF_ERR_PARAM); // item 6 is no directory
  EXPECT_EQ(Doc().ReadDirectoryAt(3, &items, nullptr), TDFF_ERR_PARAM);
}

TEST_F(DirectReaderTest, EditingOperationsAreNotOffered) {
  const int32_t v = 1;
  uint32_t size = 0;
  EXPECT_EQ(Doc().SetItemData(P({1}).data(), kTdffSInt32, 1, &v), TDFF_ERR_NOTSUPPORT);
  EXPECT_EQ(Doc().GetSaveSize(&size), TDFF_ERR_NOTSUPPORT);
  EXPECT_EQ(Doc().DeleteItem(P({5}).data()), TDFF_ERR_NOTSUPPORT);
  TdffItem* item = nullptr;
  EXPECT_EQ(Doc().FindItem(P({5}).data(), &item, nullptr), TDFF_ERR_NOTSUPPORT);
}

TEST(DirectReader, ImageCopyOutlivesTheCallersBuffer) {
  auto image = std::make_unique<std::vector<uint8_t>>(testkit::TdffBuilder().Int32({1}, 11).Image());
  TdffDirectReader reader;
  ASSERT_EQ(reader.SetBuffer(image->data(), static_cast<uint32_t>(image->size())), TDFF_OK);
  // Frees the caller's bytes before the first query, so the value can only come from the reader's
  // own copy.
  image.reset();
  EXPECT_EQ(AsValues<int32_t>(ReadValue(reader, P({1}))), std::vector<int32_t>{11});
}

TEST(DirectReader, NeedsAPathOrAnImage) {
  TdffDirectReader reader;
  int32_t count = 0;
  // Nothing has been set yet, so the query fails with a code instead of trying to open anything.
  EXPECT_EQ(reader.GetItemCount(P({}).data(), &count, nullptr), TDFF_ERR_PARAM);
  EXPECT_EQ(reader.SetBuffer(nullptr, 4), TDFF_ERR_PARAM);
  EXPECT_EQ(reader.SetFileName(nullptr), TDFF_ERR_PARAM);
}

TEST(DirectReader, FileRemovedAfterOpenFailsEveryQuery) {
  testkit::TempDir dir;
  std::string path = dir.File("gone.tdf");
  testkit::TdffBuilder().Int32({1}, 1).Save(path);
  TdffFile file;
  ASSERT_EQ(file.Open(path.c_str(), kTdffOpenDirect), TDFF_OK);
  EXPECT_EQ(ReadValue(*file.Document(), P({1})).code, TDFF_OK);
  // The earlier query must have left no stream open. A handle kept open could block the removal on
  // Windows, or keep the data readable on POSIX systems, and the last query would then not fail.
  std::remove(path.c_str());
  EXPECT_EQ(ReadValue(*file.Document(), P({1})).code, TDFF_ERR_UNKNOWN);
}

} // namespace
