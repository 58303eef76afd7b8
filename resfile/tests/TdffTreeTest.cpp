// The in-memory tree: merging on load, edits, save sizes, enumeration and directory handles.
#include <gtest/gtest.h>

#include "TdffTestSupport.h"
#include "resfile/TdffItem.h"
#include "resfile/TdffTree.h"
#include "testkit/TdffBuilder.h"

namespace {

using namespace tdfftest;
using testkit::ByteBuilder;
using testkit::Endian;

// Lists the tags of one directory in stored order, the root by default. The checks are EXPECT
// because ASSERT macros need a function that returns void; if the count fails and stays 0, the
// list comes back empty.
std::vector<int32_t> Tags(TdffTree& tree, const std::vector<int32_t>& path = P({})) {
  int32_t count = 0;
  EXPECT_EQ(tree.GetItemCount(path.data(), &count, nullptr), TDFF_OK);
  std::vector<int32_t> tags;
  for (int32_t i = 0; i < count; ++i) {
    int32_t tag = 0;
    EXPECT_EQ(tree.EnumItem(path.data(), i, &tag, nullptr, nullptr, nullptr), TDFF_OK);
    tags.push_back(tag);
  }
  return tags;
}

TEST(TdffTree, RepeatedTagLoadsAsOneItemWithTheLaterValues) {
  ByteBuilder b = HandHeader(Endian::Little);
  b.U32(3);
  Entry(b, 7, 6, 1); b.I32(1);
  Entry(b, 8, 6, 1); b.I32(2);
  Entry(b, 7, 6, 1); b.I32(3);
  std::vector<uint8_t> image = b.Take();
  TdffFile file;
  ASSERT_EQ(file.OpenMemory(image.data(), static_cast<uint32_t>(image.size()), kTdffOpenTree), TDFF_OK);
  // The unchecked cast relies on the file having been opened in tree mode.
  auto& tree = static_cast<TdffTree&>(*file.Document());
  // The repeated 7 keeps the place of its first entry, ahead of 8, and takes the value of the
  // last, 3.
  EXPECT_EQ(Tags(tree), (std::vector<int32_t>{7, 8}));
  EXPECT_EQ(AsValues<int32_t>(ReadValue(tree, P({7}))), std::vector<int32_t>{3});

  // The direct reader answers with the first entry.
  TdffFile direct;
  ASSERT_EQ(direct.OpenMemory(image.data(), static_cast<uint32_t>(image.size()), kTdffOpenDirect), TDFF_OK);
  EXPECT_EQ(AsValues<int32_t>(ReadValue(*direct.Document(), P({7}))), std::vector<int32_t>{1});
}

TEST(TdffTree, PutItemAddsReplacesAndRefusesAnotherType) {
  TdffTree tree;
  const int16_t three[3] = {1, 2, 3};
  auto source = TdffItem::Create(5, kTdffSInt16);
  ASSERT_EQ(source->SetData(three, 3), TDFF_OK);
  // The path names the directory that receives the item; the tag comes from the item itself. The
  // caller goes on owning what it passes, which is why one can be put twice below.
  ASSERT_EQ(tree.PutItem(P({}).data(), source.get()), TDFF_OK);
  auto one = TdffItem::Create(5, kTdffSInt16);
  ASSERT_EQ(one->SetData(three, 1), TDFF_OK);
  // Replacing drops all the old values: three shorts become one.
  ASSERT_EQ(tree.PutItem(P({}).data(), one.get()), TDFF_OK);
  EXPECT_EQ(AsValues<int16_t>(ReadValue(tree, P({5}))), std::vector<int16_t>{1});
  auto other = TdffItem::Create(5, kTdffSInt32);
  // The same tag with another type is refused, and the stored item keeps its type.
  EXPECT_EQ(tree.PutItem(P({}).data(), other.get()), TDFF_ERR_PARAM);
  EXPECT_EQ(ReadValue(tree, P({5})).type, kTdffSInt16);

  // Directory 7 does not exist yet and is created to hold the item, so the root then has two
  // entries, 5 and 7.
  ASSERT_EQ(tree.PutItem(P({7}).data(), one.get()), TDFF_OK);
  int32_t count = 0;
  ASSERT_EQ(tree.GetItemCount(P({7}).data(), &count, nullptr), TDFF_OK);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(tree.GetItemCount(P({}).data(), &count, nullptr), TDFF_OK);
  EXPECT_EQ(count, 2);
}

TEST(TdffTree, PutOfADirectoryMergesIntoTheExistingOne) {
  testkit::TdffBuilder a;
  a.Int32({1, 10}, 100).Int32({1, 11}, 110);
  testkit::TdffBuilder b;
  b.Int32({1, 11}, 111).Int32({1, 12}, 120);
  TdffItem* source = nullptr;
  // Finds directory 1 in the second document, to be put as a whole into the root of the first,
  // which has its own directory 1.
  ASSERT_EQ(b.File().Document()->FindItem(P({1}).data(), &source, nullptr), TDFF_OK);
  auto& tree = static_cast<TdffTree&>(*a.File().Document());
  ASSERT_EQ(tree.PutItem(P({}).data(), source), TDFF_OK);
  // Tag 11 is in both: it keeps its place and takes the new value 111. Tag 10 stays, and 12 is
  // added at the end.
  EXPECT_EQ(Tags(tree, P({1})), (std::vector<int32_t>{10, 11, 12}));
  EXPECT_EQ(AsValues<int32_t>(ReadValue(tree, P({1, 11}))), std::vector<int32_t>{111});
}

TEST(TdffTree, SetItemDataCreatesDirectoriesOnlyWhenItSucceeds) {
  TdffTree tree;
  const int32_t value = 42;
  // Directory 5 is missing and is made on the way to tag 9.
  ASSERT_EQ(tree.SetItemData(P({5, 9}).data(), kTdffUInt32, 1, &value), TDFF_OK);
  EXPECT_EQ(AsValues<int32_t>(ReadValue(tree, P({5, 9}))), std::vector<int32_t>{42});
  EXPECT_EQ(tree.SetItemData(P({5, 9}).data(), kTdffUInt16, 1, &value), TDFF_ERR_PARAM);
  // Type 200 is refused and directory 6 must not be left behind, so the root still lists 5 alone.
  EXPECT_EQ(tree.SetItemData(P({6, 9}).data(), 200, 1, &value), TDFF_ERR_UNKNOWN);
  EXPECT_EQ(Tags(tree), std::vector<int32_t>{5});
  // A tag on the way that is not a directory.
  EXPECT_EQ(tree.SetItemData(P({5, 9, 1}).data(), kTdffUInt32, 1, &value), TDFF_ERR_PARAM);
  // An empty path names no item to set, and a count of 1 needs a source; both are parameter
  // errors.
  EXPECT_EQ(tree.SetItemData(P({}).data(), kTdffUInt32, 1, &value), TDFF_ERR_PARAM);
  EXPECT_EQ(tree.SetItemData(P({8}).data(), kTdffUInt32, 1, nullptr), TDFF_ERR_PARAM);
}

TEST(TdffTree, MoveItemTakesOutThenInsertsIntoTheShortenedList) {
  struct Case {
    uint32_t from, to;
    TdffResult code;
    std::vector<int32_t> order;
  };
  // The target index counts in the list after the item has been taken out. For 0 to 2, {0, 1, 2,
  // 3} shrinks to {1, 2, 3} and 0 goes in at index 2, giving {1, 2, 0, 3}. For 1 to 3, index 3 is
  // the end of the shortened list. A bad index leaves the order as it was, with a different code
  // for each side.
  const Case cases[] = {
      {0, 2, TDFF_OK, {1, 2, 0, 3}},          {3, 0, TDFF_OK, {3, 0, 1, 2}},
      {1, 3, TDFF_OK, {0, 2, 3, 1}},          {0, 4, TDFF_ERR_PARAM, {0, 1, 2, 3}},
      {4, 0, TDFF_ERR_UNKNOWN, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    testkit::TdffBuilder b;
    // Each tag equals its starting index, so the expected lists read directly as permutations.
    for (int32_t tag = 0; tag < 4; ++tag) b.Int32({9, tag}, tag);
    auto& tree = static_cast<TdffTree&>(*b.File().Document());
    EXPECT_EQ(tree.MoveItem(P({9}).data(), c.from, c.to), c.code) << c.from << "->" << c.to;
    EXPECT_EQ(Tags(tree, P({9})), c.order) << c.from << "->" << c.to;
  }
  TdffTree empty;
  // With no directory 9 the failure concerns the path, so its code differs from those for bad
  // indices.
  EXPECT_EQ(empty.MoveItem(P({9}).data(), 0, 0), TDFF_ERR_NOTSUPPORT);
}

TEST(TdffTree, SortItemsComparesTagsAsSignedAndLeavesNestedOrder) {
  testkit::TdffBuilder b;
  // As an unsigned number -5 would be 0xFFFFFFFB and sort after 0x40000001; signed comparison puts
  // it first.
  b.Int32({0x40000001}, 1).Int32({-5, 3}, 0).Int32({-5, 1}, 0).Int32({3}, 3);
  auto& tree = static_cast<TdffTree&>(*b.File().Document());
  // A flag of 0 sorts upwards and 1 downwards.
  ASSERT_EQ(tree.SortItems(P({}).data(), 0), TDFF_OK);
  EXPECT_EQ(Tags(tree), (std::vector<int32_t>{-5, 3, 0x40000001}));
  // Sorting the root leaves the contents of directory -5 in the order they were added.
  EXPECT_EQ(Tags(tree, P({-5})), (std::vector<int32_t>{3, 1}));
  ASSERT_EQ(tree.SortItems(P({}).data(), 1), TDFF_OK);
  EXPECT_EQ(Tags(tree), (std::vector<int32_t>{0x40000001, 3, -5}));
}

TEST(TdffTree, DeleteItemRemovesWholeDirectories) {
  testkit::TdffBuilder b;
  b.Int32({1, 2, 3}, 0).Int32({4}, 4);
  auto& tree = static_cast<TdffTree&>(*b.File().Document());
  ASSERT_EQ(tree.DeleteItem(P({1}).data()), TDFF_OK);
  EXPECT_EQ(Tags(tree), std::vector<int32_t>{4});
  // A tag that is already gone is reported as not found, while an empty path, which would mean the
  // root, is a parameter error.
  EXPECT_EQ(tree.DeleteItem(P({1}).data()), TDFF_ERR_NOTSUPPORT);
  EXPECT_EQ(tree.DeleteItem(P({}).data()), TDFF_ERR_PARAM);
}

TEST(TdffTree, SaveSizeCountsOutOfLineValuesAndNestedDirectories) {
  // Sizes count from the root directory, without the 28-byte file header. One entry costs 4 + 16 =
  // 20. Four bytes fit inside it, while five add 5 more; an empty directory adds its 4-byte count.
  // The nested case is the root's 20, the inner directory's 20 and two 8-byte doubles, 56 in all.
  struct Case {
    const char* name;
    void (*build)(testkit::TdffBuilder&);
    uint32_t size;
  };
  const Case cases[] = {
      {"empty", [](testkit::TdffBuilder&) {}, 4},
      {"four bytes", [](testkit::TdffBuilder& b) { b.Bytes({1}, {1, 2, 3, 4}); }, 20},
      {"five bytes", [](testkit::TdffBuilder& b) { b.Bytes({1}, {1, 2, 3, 4, 5}); }, 25},
      {"empty directory", [](testkit::TdffBuilder& b) { b.Directory({1}); }, 24},
      {"nested", [](testkit::TdffBuilder& b) { b.Reals({1, 2}, {1.0, 2.0}); }, 20 + 20 + 16},
  };
  for (const Case& c : cases) {
    testkit::TdffBuilder b;
    c.build(b);
    uint32_t size = 0;
    ASSERT_EQ(b.File().Document()->GetSaveSize(&size), TDFF_OK) << c.name;
    EXPECT_EQ(size, c.size) << c.name;
  }
}

TEST(TdffTree, QueriesReportTheirFailures) {
  testkit::TdffBuilder b;
  b.Int32s({5, 9}, {1, 2, 3});
  auto& tree = static_cast<TdffTree&>(*b.File().Document());
  // type and count start at 1, so the zeros checked further down were written by the failing
  // queries.
  int32_t tag = 0, type = 1, count = 1;
  // Index 1 is past the single item of directory 5; the next two calls fail because {5, 9} is a
  // number, not a directory.
  EXPECT_EQ(tree.EnumItem(P({5}).data(), 1, &tag, nullptr, nullptr, nullptr), TDFF_ERR_NOTSUPPORT);
  EXPECT_EQ(tree.EnumItem(P({5, 9}).data(), 0, &tag, nullptr, nullptr, nullptr), TDFF_ERR_PARAM);
  EXPECT_EQ(tree.GetItemCount(P({5, 9}).data(), &count, nullptr), TDFF_ERR_PARAM);
  TdffItem* item = nullptr;
  EXPECT_EQ(tree.GetItemAt(-1, &item), TDFF_ERR_UNKNOWN);
  EXPECT_EQ(tree.GetItemData(P({}).data(), &type, &count, nullptr, 0, nullptr), TDFF_ERR_PARAM);
  EXPECT_EQ(tree.GetItemData(P({5, 8}).data(), &type, &count, nullptr, 0, nullptr), TDFF_ERR_NOTSUPPORT);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(count, 0);
  std::vector<TdffBuffer> items;
  EXPECT_EQ(tree.ReadDirectory(P({}).data(), 1, &items, nullptr), TDFF_ERR_NOTSUPPORT);
  // Not a key path: no -1 within the longest path accepted.
  std::vector<int32_t> endless(kTdffMaxDepth + 1, 5);
  // The search for the closing -1 has to stop at the depth limit, or it would run off the end of
  // the vector.
  EXPECT_EQ(tree.GetItemCount(endless.data(), &count, nullptr), TDFF_ERR_PARAM);
}

TEST(TdffTree, DirectoryHandleStartsAQueryInsideTheDirectory) {
  testkit::TdffBuilder b;
  // Tag 9 exists both inside directory 5 and in the root with different values, so the result
  // shows where a query started.
  b.Int32({5, 9}, 59).Int32({9}, 9);
  TdffDocument& doc = *b.File().Document();
  TdffDirHandle handle;
  ASSERT_EQ(doc.GetDirectory(P({5}).data(), &handle), TDFF_OK);
  // With the handle the path {9} is followed from directory 5 and finds 59; without it the same
  // path starts at the root and finds 9.
  EXPECT_EQ(AsValues<int32_t>(ReadValue(doc, P({9}), &handle)), std::vector<int32_t>{59});
  EXPECT_EQ(AsValues<int32_t>(ReadValue(doc, P({9}))), std::vector<int32_t>{9});
  // Tag 9 in the root is a number, so it gives no handle; nor does an empty path, so the root
  // cannot be asked for this way.
  EXPECT_EQ(doc.GetDirectory(P({9}).data(), &handle), TDFF_ERR_PARAM);
  EXPECT_EQ(doc.GetDirectory(P({}).data(), &handle), TDFF_ERR_PARAM);
}

} // namespace
