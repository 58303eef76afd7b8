// Declaration and override records: what our writers put in, the two-pass deliveries and the
// records' data areas, read from the file and from the PMI file's caches.
#include <gtest/gtest.h>

#include "PmiTestSupport.h"
#include "resfile/PmiFile.h"
#include "resfile/ResourceFile.h"

namespace {

using namespace pmitest;

// Both passes of EnumParamIDInfo / EnumPmParamInfo.
template <class Enum>
TdffResult Deliver(Enum call, RecordBuffer** out, int32_t* records, uint32_t* size) {
  *size = 0;
  // Without a buffer the call must fail for lack of room and report the size needed. Any other
  // result goes straight back to the caller and leaves *out untouched.
  TdffResult first = call(nullptr, records, size);
  if (first != TDFF_ERR_INSUFFICENT_BUFFER) return first;
  *out = new RecordBuffer(*size);
  // One byte too few must be refused, not filled in part. The short size is a separate variable,
  // so whatever the call does to it, the last pass still has the full size.
  uint32_t smaller = *size - 1;
  // TDFF_ERR_UNKNOWN tells the caller's assertion that the short buffer was accepted.
  if (call((*out)->data(), records, &smaller) != TDFF_ERR_INSUFFICENT_BUFFER) return TDFF_ERR_UNKNOWN;
  return call((*out)->data(), records, size);
}

template <class File>
class PmiRecords : public ::testing::Test {
protected:
  void SetUp() override { OpenImage(file_, SampleImage()); }
  File file_;
};

using FileClasses = ::testing::Types<ResourceFile, PmiFile>;
TYPED_TEST_SUITE(PmiRecords, FileClasses);

TYPED_TEST(PmiRecords, DeclarationsReadBackAsWritten) {
  RecordBuffer* raw = nullptr;
  int32_t records = 0;
  uint32_t size = 0;
  ASSERT_EQ(Deliver([&](void* b, int32_t* n, uint32_t* s) { return this->file_.EnumParamIDInfo(b, n, s); }, &raw,
                    &records, &size),
            TDFF_OK);
  // Deliver hands over a buffer made with new, and this pointer takes ownership of it.
  std::unique_ptr<RecordBuffer> buffer(raw);
  ASSERT_EQ(records, 3);
  const auto* info = static_cast<const ParamIDInfo*>(buffer->data());

  EXPECT_EQ(info[0].internalId, kResX);
  EXPECT_EQ(info[0].publicId, 302);
  EXPECT_EQ(info[0].typeCode, 1);
  EXPECT_EQ(info[0].valueCheck, 1);
  // Ranges are stored as pairs with both ends given, so a single permitted value such as 1 is a
  // range from 1 to 1.
  EXPECT_EQ(Ranges(info[0].valueRanges, info[0].valueRangeCount), (std::vector<PmiRange>{{360, 2880}, {1, 1}}));
  EXPECT_STREQ(info[0].name, "RES_X");
  EXPECT_EQ(Ints(info[0].defaultValue, info[0].defaultCount), std::vector<int32_t>{720});

  EXPECT_EQ(info[1].typeCode, -1);
  EXPECT_EQ(info[1].countCheck, 1);
  // Count ranges limit the number of elements, not their values: here one to four, with an empty
  // array ruled out by allowEmpty.
  EXPECT_EQ(Ranges(info[1].countRanges, info[1].countRangeCount), (std::vector<PmiRange>{{1, 4}}));
  EXPECT_EQ(info[1].allowEmpty, 0);
  EXPECT_EQ(info[1].publicId, pmi::kNoPublicId);

  EXPECT_EQ(info[2].access, 1);
  EXPECT_EQ(Ints(info[2].valueList, info[2].valueListCount), (std::vector<int32_t>{3, 4, 5}));
  // The default is an untyped pointer whose meaning depends on the parameter: text here, integers
  // in the first record.
  EXPECT_STREQ(static_cast<const char*>(info[2].defaultValue), "x.tdf");
  // Every pointer lies in the buffer, after the records.
  const auto* begin = static_cast<const uint8_t*>(buffer->data());
  // The records hold plain pointers into this buffer, so they are usable only while it lives, and
  // a copy of its bytes would still point into the original.
  for (const void* p : {static_cast<const void*>(info[0].name), info[2].defaultValue}) {
    EXPECT_GE(static_cast<const uint8_t*>(p), begin + 3 * sizeof(ParamIDInfo));
    EXPECT_LT(static_cast<const uint8_t*>(p), begin + size);
  }
}

TYPED_TEST(PmiRecords, OneDeclarationAndAnIdWithout) {
  uint32_t size = 0;
  // The size covers the record and the data its pointers lead to, so sizeof(ParamIDInfo) is not
  // enough for a buffer.
  EXPECT_EQ(this->file_.GetParamIDInfo(kPath, nullptr, &size), TDFF_ERR_INSUFFICENT_BUFFER);
  RecordBuffer buffer(size);
  ASSERT_EQ(this->file_.GetParamIDInfo(kPath, buffer.data(), &size), TDFF_OK);
  EXPECT_STREQ(static_cast<const ParamIDInfo*>(buffer.data())->name, "PM");
  // An id without a declaration is a failure, not an empty success.
  size = 77;
  EXPECT_EQ(this->file_.GetParamIDInfo(999, buffer.data(), &size), TDFF_ERR_NOTSUPPORT);
}

// The has fields tell which parts of a declaration the print mode replaces. The first record
// replaces the value check and the default, the second only the count check, so a reader must look
// at the flag before using the fields that belong to it.
TYPED_TEST(PmiRecords, OverridesOfAPrintMode) {
  RecordBuffer* raw = nullptr;
  int32_t records = 0;
  uint32_t size = 0;
  ASSERT_EQ(Deliver([&](void* b, int32_t* n, uint32_t* s) { return this->file_.EnumPmParamInfo(1, b, n, s); }, &raw,
                    &records, &size),
            TDFF_OK);
  std::unique_ptr<RecordBuffer> buffer(raw);
  ASSERT_EQ(records, 2);
  const auto* info = static_cast<const PmParamInfo*>(buffer->data());
  EXPECT_EQ(info[0].internalId, kResX);
  EXPECT_EQ(info[0].hasValueCheck, 1);
  EXPECT_EQ(Ranges(info[0].valueRanges, info[0].valueRangeCount), (std::vector<PmiRange>{{720, 1440}}));
  EXPECT_EQ(info[0].hasCountCheck, 0);
  EXPECT_EQ(info[0].hasDefault, 1);
  EXPECT_EQ(Ints(info[0].defaultValue, info[0].defaultCount), std::vector<int32_t>{1440});
  EXPECT_EQ(info[1].hasValueCheck, 0);
  EXPECT_EQ(info[1].hasCountCheck, 1);
  EXPECT_EQ(info[1].allowEmpty, 1);
  EXPECT_EQ(info[1].hasDefault, 0);

  size = 0;
  EXPECT_EQ(this->file_.GetPmParamInfo(1, pmi::kColorReproductionId, nullptr, &size), TDFF_ERR_INSUFFICENT_BUFFER);
  // A mode without overrides is reported as unsupported, not as a success with no records.
  EXPECT_EQ(this->file_.EnumPmParamInfo(2, nullptr, &records, &size), TDFF_ERR_NOTSUPPORT);
}

// Declarations the writer would not make, written item by item.
class MalformedDeclaration : public ::testing::Test {
protected:
  static constexpr int32_t kId = 40;
  PmiBuilder builder_;
  // Every test starts from a declaration that is well formed and then spoils single items of it.
  void SetUp() override { builder_.Declare(PmiDeclaration::Int32(kId, "P", 1)); }
  // The key path to one item of the declaration under test.
  testkit::TdffKey Item(int32_t tag) { return {pmi::kParams, pmi::kDeclarations, kId, tag}; }

  // All records into a buffer that is large enough for any of them.
  template <class File>
  TdffResult Read(File& file) {
    OpenImage(file, builder_.Image());
    RecordBuffer buffer(4096);
    int32_t records = 0;
    uint32_t size = 4096;
    return file.EnumParamIDInfo(buffer.data(), &records, &size);
  }
};

// The record buffer has ample room, so the error speaks of the item: it has two elements where the
// record takes one.
TEST_F(MalformedDeclaration, SingleValueOfTwoElements) {
  builder_.Int32s(Item(pmi::kTypeCode), {1, 2});
  PmiFile cached;
  ResourceFile direct;
  EXPECT_EQ(Read(cached), TDFF_ERR_INSUFFICENT_BUFFER);
  EXPECT_EQ(Read(direct), TDFF_ERR_INSUFFICENT_BUFFER);
}

// With nothing spoiled both readers succeed, which shows that the failures in the other tests come
// from the items they change.
TEST_F(MalformedDeclaration, WellFormedReadsInBothWays) {
  PmiFile cached;
  ResourceFile direct;
  EXPECT_EQ(Read(cached), TDFF_OK);
  EXPECT_EQ(Read(direct), TDFF_OK);
}

// Five integers make two pairs and leave a 5 without a partner. The whole declaration is refused;
// the readers do not drop the odd element and go on.
TEST_F(MalformedDeclaration, RangeListOfOddLength) {
  builder_.Int32s(Item(pmi::kValueRanges), {1, 2, 3, 4, 5});
  PmiFile cached;
  ResourceFile direct;
  EXPECT_EQ(Read(cached), TDFF_ERR_FILE);
  EXPECT_EQ(Read(direct), TDFF_ERR_FILE);
}

TEST_F(MalformedDeclaration, MissingItemsAreRequiredOnlyWhenReadFromTheFile) {
  builder_.File().File().Document()->DeleteItem(testkit::TdffPath(Item(pmi::kName)).data());
  builder_.File().File().Document()->DeleteItem(testkit::TdffPath(Item(pmi::kCountCheck)).data());
  builder_.Int32s(Item(pmi::kTypeCode), {-1}).Int32s(Item(pmi::kAllowEmpty), {0});
  ResourceFile direct;
  // The direct reader fails at an item that is absent, while the caching one below fills in an
  // empty name and no count check.
  EXPECT_EQ(Read(direct), TDFF_ERR_NOTSUPPORT);
  PmiFile cached;
  OpenImage(cached, builder_.Image());
  uint32_t size = 0;
  ASSERT_EQ(cached.GetParamIDInfo(kId, nullptr, &size), TDFF_ERR_INSUFFICENT_BUFFER);
  RecordBuffer buffer(size);
  ASSERT_EQ(cached.GetParamIDInfo(kId, buffer.data(), &size), TDFF_OK);
  const auto* info = static_cast<const ParamIDInfo*>(buffer.data());
  EXPECT_STREQ(info->name, "");
  // Without a count check an array may be empty, whatever the allow-empty item says.
  EXPECT_EQ(info->countCheck, 0);
  EXPECT_EQ(info->allowEmpty, 1);
}

TEST_F(MalformedDeclaration, NameThatIsNoString) {
  // The existing name is removed first, so the byte array is the only item under this tag.
  builder_.File().File().Document()->DeleteItem(testkit::TdffPath(Item(pmi::kName)).data());
  builder_.Set(Item(pmi::kName), kTdffUInt8, 3, "abc");
  PmiFile cached;
  // A name of the wrong type is an error even for the caching reader, which accepts a name that is
  // missing altogether.
  EXPECT_EQ(Read(cached), TDFF_ERR_PARAM);
}

} // namespace
