// Typed items: where values live, the copy-out rules of each class and the directory item.
#include <gtest/gtest.h>

#include <cstring>

#include "resfile/TdffFormat.h"
#include "resfile/TdffItem.h"
#include "resfile/TdffTree.h"

namespace {

// Compares addresses: the value is inline when the data pointer falls within the sizeof(TdffItem)
// bytes of the object itself, and a separately allocated block lies outside them.
bool IsInline(const TdffItem& item) {
  const auto* p = static_cast<const uint8_t*>(item.GetDataPointer());
  const auto* self = reinterpret_cast<const uint8_t*>(&item);
  return p >= self && p < self + sizeof(TdffItem);
}

TEST(TdffItem, SmallValuesLiveInsideTheItem) {
  const uint8_t bytes[5] = {1, 2, 3, 4, 5};
  auto item = TdffItem::Create(1, kTdffUInt8);
  ASSERT_EQ(item->SetData(bytes, 4), TDFF_OK);
  EXPECT_TRUE(IsInline(*item));
  // The fifth one-byte element moves the values out of the item, so the limit is four bytes, the
  // same as the value field of a file entry.
  ASSERT_EQ(item->SetData(bytes, 5), TDFF_OK);
  EXPECT_FALSE(IsInline(*item));
  EXPECT_EQ(std::memcmp(item->GetDataPointer(), bytes, 5), 0);

  // One 64-bit element is eight bytes, so it lies outside even at count 1: the limit is in bytes,
  // not elements.
  const int64_t wide = 7;
  auto big = TdffItem::Create(2, kTdffSInt64);
  ASSERT_EQ(big->SetData(&wide, 1), TDFF_OK);
  EXPECT_FALSE(IsInline(*big));
  EXPECT_EQ(TdffItem::Create(3, 200), nullptr);
}

TEST(TdffItem, StringTakesItsLengthWithTheNul) {
  auto item = TdffItem::Create(1, kTdffString);
  // With a count of 0 the item measures the string itself: two letters and the nul give 3.
  ASSERT_EQ(item->SetData("AB", 0), TDFF_OK);
  EXPECT_EQ(item->GetCount(), 3u);
  char out[3] = {'x', 'x', 'x'};
  // Room for the letters but not for the nul is an error.
  EXPECT_EQ(item->GetData(out, 2), TDFF_ERR_INSUFFICENT_BUFFER);
  ASSERT_EQ(item->GetData(out, 3), TDFF_OK);
  EXPECT_EQ(out[2], '\0');
}

TEST(TdffItem, CopyOutRulesDifferForBytesAndNumbers) {
  // With no destination and capacity 0, numbers and records answer OK while the byte class reports
  // a short buffer. A null destination with a capacity of 1 is a parameter error for both kinds.
  struct Case {
    int32_t type;
    bool withDestination;
    uint32_t capacity;
    TdffResult expected;
  };
  // Each item holds one element.
  const Case cases[] = {
      {kTdffSInt16, false, 0, TDFF_OK},          {kTdffSInt16, false, 1, TDFF_ERR_PARAM},
      {kTdffSInt16, true, 0, TDFF_ERR_INSUFFICENT_BUFFER},
      {kTdffSInt16, true, 1, TDFF_OK},           {kTdffUInt8, false, 0, TDFF_ERR_INSUFFICENT_BUFFER},
      {kTdffUInt8, false, 1, TDFF_ERR_PARAM},    {kTdffUInt8, true, 1, TDFF_OK},
      {kTdffRecord, false, 0, TDFF_OK},          {kTdffRecord, true, 0, TDFF_ERR_INSUFFICENT_BUFFER},
  };
  for (const Case& c : cases) {
    auto item = TdffItem::Create(1, c.type);
    // Twelve bytes fit the largest type in the table, a record of six 16-bit fields.
    uint8_t source[12] = {1};
    ASSERT_EQ(item->SetData(source, 1), TDFF_OK);
    uint8_t out[12] = {};
    EXPECT_EQ(item->GetData(c.withDestination ? out : nullptr, c.capacity), c.expected)
        << "type " << c.type << " destination " << c.withDestination << " capacity " << c.capacity;
  }
}

TEST(TdffItem, NullSourceEmptiesOnlyTheByteClass) {
  const uint32_t values[2] = {5, 6};
  auto longs = TdffItem::Create(1, kTdffUInt32);
  ASSERT_EQ(longs->SetData(values, 2), TDFF_OK);
  // For numbers a null source with count 0 succeeds but leaves the two values in place; with count
  // 1 it is an error.
  EXPECT_EQ(longs->SetData(nullptr, 0), TDFF_OK);
  EXPECT_EQ(longs->GetCount(), 2u);
  EXPECT_EQ(longs->SetData(nullptr, 1), TDFF_ERR_PARAM);

  auto bytes = TdffItem::Create(1, kTdffRaw);
  // The two 32-bit values serve here as 8 raw bytes.
  ASSERT_EQ(bytes->SetData(values, 8), TDFF_OK);
  EXPECT_EQ(bytes->SetData(nullptr, 0), TDFF_OK);
  EXPECT_EQ(bytes->GetCount(), 0u);
}

TEST(TdffItem, DirectoryItemCopiesOutItsTreeInFileLayout) {
  auto directory = TdffItem::Create(3, kTdffDirectory);
  // An empty directory already takes 4 bytes, its entry count.
  EXPECT_EQ(directory->GetCount(), 4u);
  const int32_t path[] = {9, -1};
  const uint8_t value = 0xAB;
  ASSERT_EQ(directory->SubTree()->SetItemData(path, kTdffUInt8, 1, &value), TDFF_OK);
  // 4 bytes of entry count and one 16-byte entry; the single value byte sits inside the entry.
  ASSERT_EQ(directory->GetCount(), 20u);
  uint8_t out[20] = {};
  EXPECT_EQ(directory->GetData(out, 19), TDFF_ERR_INSUFFICENT_BUFFER);
  ASSERT_EQ(directory->GetData(out, 20), TDFF_OK);
  // One entry: tag 9, type 1, count 1, then 0xAB padded to four bytes.
  const uint8_t expected[20] = {1, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0xAB, 0, 0, 0};
  EXPECT_EQ(std::memcmp(out, expected, 20), 0);

  // Loading the same bytes into another directory item merges them into its tree.
  auto copy = TdffItem::Create(4, kTdffDirectory);
  ASSERT_EQ(copy->SetData(out, 20), TDFF_OK);
  EXPECT_EQ(copy->SubTree()->ItemCount(), 1u);
  EXPECT_EQ(copy->GetElementInfo(nullptr, nullptr), TDFF_ERR_NOTSUPPORT);
}

} // namespace
