// Print-mode information files: what a file written by our writers answers, through the resource
// file class and through the PMI file's caches alike.
#include <gtest/gtest.h>

#include "HandTdff.h"
#include "PmiTestSupport.h"
#include "resfile/PmiFile.h"
#include "resfile/ResourceFile.h"

namespace {

using namespace pmitest;

// Each typed test runs once per class in FileClasses, so the direct reader and the caching one
// must give the same answers. Where they differ on purpose, the test has to choose its expectation
// by TypeParam.
template <class File>
class PmiQueries : public ::testing::Test {
protected:
  void SetUp() override { OpenImage(file_, SampleImage()); }
  File file_;
};

using FileClasses = ::testing::Types<ResourceFile, PmiFile>;
TYPED_TEST_SUITE(PmiQueries, FileClasses);

TYPED_TEST(PmiQueries, KindIdentityAndHeaderValues) {
  // The fixture is a base class that depends on the type parameter, so its members are found only
  // through this->.
  auto& f = this->file_;
  int32_t size = 0;
  // A null buffer asks for the size: four letters and the terminating zero make 5. The next call
  // hands the same variable back as the capacity of the buffer.
  EXPECT_EQ(f.GetKind(nullptr, &size), TDFF_ERR_INSUFFICENT_BUFFER);
  EXPECT_EQ(size, 5);
  char kind[5];
  ASSERT_EQ(f.GetKind(kind, &size), TDFF_OK);
  EXPECT_STREQ(kind, "PMID");
  int32_t value = 0;
  ASSERT_EQ(f.GetFileId(&value), TDFF_OK);
  EXPECT_EQ(value, 7);
  ASSERT_EQ(f.GetModeMask(&value), TDFF_OK);
  EXPECT_EQ(value, 3);
  ASSERT_EQ(f.GetHeaderValue(pmi::kHeaderValue1, &value, 0), TDFF_OK);
  EXPECT_EQ(value, 11);
  ASSERT_EQ(f.GetHeaderValue(pmi::kModeHeaderValue1, &value, 1), TDFF_OK);
  EXPECT_EQ(value, 21);
  // kTables names a directory, not a header value, and is refused as a bad parameter instead of
  // being looked up.
  EXPECT_EQ(f.GetHeaderValue(pmi::kTables, &value, 1), TDFF_ERR_PARAM);
}

TYPED_TEST(PmiQueries, OfferedPrintModesInFileOrder) {
  auto& f = this->file_;
  EXPECT_EQ(f.GetPrintModeCount(), 3);
  std::vector<int32_t> modes;
  for (int32_t position = 0; position < 3; ++position) {
    // The start value is no print mode of the sample, so a call that succeeds without writing its
    // result shows up. Zero would not do, because 0 is a real index here.
    int32_t mode = -5;
    ASSERT_EQ(f.GetPrintModeIndex(position, &mode), TDFF_OK);
    modes.push_back(mode);
  }
  // Positions follow the order in the file, not the numeric order, which is why index 0 comes
  // last.
  EXPECT_EQ(modes, (std::vector<int32_t>{1, 2, 0}));
  int32_t mode = 0;
  EXPECT_EQ(f.GetPrintModeIndex(3, &mode), TDFF_ERR_PARAM);
  f.SetModeMask(0x2); // mode 1's flags no longer share a bit
  // The PMI file keeps the print modes it offered at the first query.
  const int32_t expected = std::is_same_v<TypeParam, PmiFile> ? 3 : 2;
  // The resource file applies the new mask at each query and drops mode 1, going from 3 to 2.
  EXPECT_EQ(f.GetPrintModeCount(), expected);
}

TYPED_TEST(PmiQueries, ValuesComeFromTheModeThenItsValueSetThenItsValueTable) {
  auto& f = this->file_;
  EXPECT_EQ(ModeValue(f, 1, kResX).values, std::vector<int32_t>{720}); // own, over the value set's 360
  EXPECT_EQ(ModeValue(f, 1, kResY).values, std::vector<int32_t>{720}); // value set
  EXPECT_EQ(ModeValue(f, 1, kBits).values, std::vector<int32_t>{2});   // value table
  EXPECT_EQ(ModeValue(f, 1, 999).code, TDFF_ERR_NOTSUPPORT);
  // Mode 2 has no value set: mode 1's set is not consulted for it.
  EXPECT_EQ(ModeValue(f, 2, kResY).code, TDFF_ERR_NOTSUPPORT);
  EXPECT_EQ(ModeValue(f, 2, kBits).values, std::vector<int32_t>{2});
  // Index 0 is a print mode like any other.
  EXPECT_EQ(ModeValue(f, 0, kResX).values, std::vector<int32_t>{360});
  // Mode 1 is asked again after modes 2 and 0, so that values loaded for another mode cannot
  // answer for it.
  EXPECT_EQ(ModeValue(f, 1, kResX).values, std::vector<int32_t>{720});

  int32_t type = 0, count = 0, one = 0;
  // With no room for the value the call still reports its type and count, from which the caller
  // can size a buffer.
  EXPECT_EQ(f.GetPmInfoValue(1, kResX, &type, &count, nullptr, 0), TDFF_ERR_INSUFFICENT_BUFFER);
  EXPECT_EQ(type, kTdffSInt32);
  EXPECT_EQ(count, 1);
  // The type pointer is required even when the buffer is large enough.
  EXPECT_EQ(f.GetPmInfoValue(1, kResX, nullptr, &count, &one, 1), TDFF_ERR_PARAM);
  EXPECT_EQ(f.GetPmInfoValue(7, kResX, &type, &count, &one, 1), TDFF_ERR_NOTSUPPORT);
}

TYPED_TEST(PmiQueries, ThresholdsAndColorReproduction) {
  auto& f = this->file_;
  struct Case {
    int32_t value;
    int32_t result;
  };
  // A result holds from its threshold upward until the next higher threshold takes over: 60 and 50
  // give 7, 30 gives 8, and 5 and 0 give 9. Below the lowest threshold there is no result, so -1
  // fails further down.
  for (Case c : {Case{60, 7}, Case{50, 7}, Case{30, 8}, Case{5, 9}, Case{0, 9}}) {
    int32_t result = 0;
    ASSERT_EQ(f.LookupThreshold(2, kThresholded, c.value, &result), TDFF_OK) << c.value;
    EXPECT_EQ(result, c.result) << c.value;
  }
  int32_t result = 0;
  EXPECT_EQ(f.LookupThreshold(2, kThresholded, -1, &result), TDFF_ERR_NOTSUPPORT);
  EXPECT_EQ(f.LookupThreshold(1, kThresholded, 60, &result), TDFF_ERR_NOTSUPPORT); // table 0 does not exist

  int32_t colors[3] = {}, count = 0;
  // The list is delivered in two passes like the values: the count first, then the elements into
  // an array of that length.
  EXPECT_EQ(f.GetColorReproductionList(1, nullptr, 0, &count), TDFF_ERR_INSUFFICENT_BUFFER);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(f.GetColorReproductionList(1, colors, 3, &count), TDFF_OK);
  EXPECT_EQ(colors[2], 3);
}

TYPED_TEST(PmiQueries, IdListsAndRules) {
  auto& f = this->file_;
  int32_t ids[2] = {}, count = 0;
  ASSERT_EQ(f.GetPmInfoIdList(ids, 2, &count), TDFF_OK);
  EXPECT_EQ(ids[1], kResY);
  // A list the file does not have is reported as unsupported, not as a success with a count of
  // zero.
  EXPECT_EQ(f.GetPmExtraIdList(nullptr, 0, &count), TDFF_ERR_NOTSUPPORT);
  int32_t groups = 0;
  ASSERT_EQ(f.GetRuleGroupCount(&groups), TDFF_OK);
  EXPECT_EQ(groups, 2);
  PmRule rule;
  ASSERT_EQ(f.GetRule(0, 0, &rule), TDFF_OK);
  ASSERT_EQ(rule.conditions.size(), 1u);
  EXPECT_EQ(rule.conditions[0].internalId, kResX);
  ASSERT_EQ(rule.results.size(), 2u);
  EXPECT_EQ(rule.results[1].values, (std::vector<int32_t>{2, 3}));
  // Group 1 exists but holds a single rule, so rule 1 is one past its end.
  EXPECT_EQ(f.GetRule(1, 1, &rule), TDFF_ERR_NOTSUPPORT);
}

// Caller-given indexes and ids of -1 would end the key path early and name another item.
TYPED_TEST(PmiQueries, MinusOneNamesNothing) {
  auto& f = this->file_;
  int32_t value = 0;
  EXPECT_EQ(f.GetValueSetIndex(-1, &value), TDFF_ERR_NOTSUPPORT);
  EXPECT_EQ(ModeValue(f, -1, kResX).code, TDFF_ERR_NOTSUPPORT);
  // The path to a value runs through the tables, the print modes and the mode to the id. Cut off
  // at the -1, it would name print mode 1's directory instead of a value.
  EXPECT_EQ(ModeValue(f, 1, -1).code, TDFF_ERR_NOTSUPPORT);
  uint32_t size = 0;
  EXPECT_EQ(f.GetParamIDInfo(-1, nullptr, &size), TDFF_ERR_NOTSUPPORT);
}

TEST(PmiFile, RulesAsOneTable) {
  PmiFile file;
  OpenImage(file, SampleImage());
  std::vector<PmRuleGroup> groups;
  ASSERT_EQ(file.GetRules(&groups), TDFF_OK);
  ASSERT_EQ(groups.size(), 2u);
  ASSERT_EQ(groups[1].size(), 1u);
  // A rule may have results and no conditions. Readers must keep such a rule and not drop it as
  // empty.
  EXPECT_TRUE(groups[1][0].conditions.empty());
  EXPECT_EQ(groups[1][0].results[0].values, std::vector<int32_t>{1});
  ASSERT_EQ(groups[0][0].results.size(), 2u);
  EXPECT_EQ(groups[0][0].results[0].internalId, kResY);
  // A file without a rule table has no rules.
  PmiFile bare;
  OpenImage(bare, PmiBuilder().Image());
  // The vector still holds the two groups of the first file, so the check for emptiness also shows
  // that GetRules clears its output.
  EXPECT_EQ(bare.GetRules(&groups), TDFF_OK);
  EXPECT_TRUE(groups.empty());
}

// A print mode is offered if its flags share a bit with the mask or if it has no flags item at
// all. With mask 0x2, mode 1 fails because 0x1 & 0x2 is 0, mode 2 passes, mode 3 passes for want
// of flags, and mode 4 fails because zero flags share no bit with any mask.
TEST(PmiFile, OfferedPrintModesByMask) {
  struct Case {
    const char* name;
    std::optional<int32_t> mask;
    std::vector<int32_t> offered;
  };
  // Print modes 1, 2, 3, 4 with the flags 0x1, 0x2, none and 0.
  const Case cases[] = {
      {"mask 0x2", 0x2, {2, 3}},
      {"no mask item: every print mode with a flag bit", std::nullopt, {1, 2, 3}},
      {"mask 0: only print modes without flags", 0, {3}},
      {"mask matching nothing but no-flag modes", 0x8, {3}},
  };
  for (const Case& c : cases) {
    PmiBuilder b;
    // Leaving out the last argument writes no flags item, whereas passing 0 writes one that holds
    // zero. Modes 3 and 4 differ only in this, yet the first is offered in every case and the
    // second in none.
    b.PrintMode(1, 0, 0, 0, 0x1).PrintMode(2, 0, 0, 0, 0x2).PrintMode(3, 0, 0, 0).PrintMode(4, 0, 0, 0, 0);
    if (c.mask) b.ModeMask(*c.mask);
    PmiFile file;
    OpenImage(file, b.Image());
    std::vector<int32_t> offered;
    // The number of modes is taken from the first position that fails and then compared with the
    // count, so that the two queries cannot drift apart.
    for (int32_t position = 0;; ++position) {
      int32_t mode = 0;
      if (file.GetPrintModeIndex(position, &mode) != TDFF_OK) break;
      offered.push_back(mode);
    }
    EXPECT_EQ(offered, c.offered) << c.name;
    EXPECT_EQ(file.GetPrintModeCount(), static_cast<int32_t>(c.offered.size())) << c.name;
  }
  PmiBuilder none;
  none.ModeMask(0x4).PrintMode(1, 0, 0, 0, 0x1);
  PmiFile file;
  OpenImage(file, none.Image());
  int32_t mode = 0;
  // When no mode at all is offered, the error differs from the TDFF_ERR_PARAM given for a position
  // past the end of a list that has entries.
  EXPECT_EQ(file.GetPrintModeIndex(0, &mode), TDFF_ERR_UNKNOWN);
  EXPECT_EQ(file.GetPrintModeCount(), 0);
}

// Every mode here has a value of its own for kResX, so a failure comes from selecting the mode and
// not from a value that is missing.
TEST(PmiFile, PrintModesThatCannotBeSelected) {
  PmiBuilder b;
  b.PrintMode(1, 0, 0, 0).ModeValue(1, kResX, {1});
  // Mode 3 is written as a bare value without a call to PrintMode, so it lacks the index items
  // that the other modes have.
  b.PrintMode(2, 0, 0, 0).ModeValue(2, kResX, {1}).Int32s({pmi::kTables, pmi::kPrintModes, 3, kResX}, {1});
  // An index of 0 may name a set or table that is not there, as mode 1 shows, but any other index
  // must lead to an existing one.
  b.PrintMode(4, 5, 0, 0).ModeValue(4, kResX, {1});  // value set 5 does not exist
  b.PrintMode(6, 0, 0, 9).ModeValue(6, kResX, {1});  // threshold table 9 without its value table
  b.Int32s({pmi::kTables, pmi::kThresholdTables, 9, kResX, 1}, {0, 1});
  PmiFile file;
  OpenImage(file, b.Image());
  EXPECT_EQ(ModeValue(file, 1, kResX).code, TDFF_OK);
  for (int32_t mode : {3, 4, 6}) {
    EXPECT_EQ(ModeValue(file, mode, kResX).code, TDFF_ERR_NOTSUPPORT) << mode;
    // The second query must fail too: a failed selection may not leave the mode marked as loaded,
    // nor let the values of mode 1 answer in its place.
    EXPECT_EQ(ModeValue(file, mode, kResX).code, TDFF_ERR_NOTSUPPORT) << "again " << mode;
  }
}

TEST(PmiFile, WrongElementTypesAreRefused) {
  PmiBuilder b;
  const int64_t wide = 3;
  const int16_t shorts[2] = {1, 2};
  // The file id is removed first so that the 64-bit one below is the only one in the file.
  b.File().File().Document()->DeleteItem(testkit::TdffPath({pmi::kFileId}).data());
  b.Set({pmi::kFileId}, kTdffSInt64, 1, &wide).Set({pmi::kTables, pmi::kInfoIds}, kTdffSInt16, 2, shorts);
  b.Int32s({pmi::kModeMask}, {1, 2});
  PmiFile file;
  OpenImage(file, b.Image());
  int32_t value = 0, ids[4] = {}, count = 0;
  EXPECT_EQ(file.GetFileId(&value), TDFF_ERR_PARAM);
  // The array has room for four ids and the file holds two, so the refusal is due to the 16-bit
  // type alone.
  EXPECT_EQ(file.GetPmInfoIdList(ids, 4, &count), TDFF_ERR_PARAM);
  // Here the type is right but the item has two elements where one is read, which counts as a lack
  // of room and not as a wrong type.
  EXPECT_EQ(file.GetModeMask(&value), TDFF_ERR_INSUFFICENT_BUFFER);
  EXPECT_EQ(file.ModeMask(), -1); // kept: the item could not be read
}

// Written without the library's writer: a tag repeated within the print mode's directory.
TEST(PmiFile, HandAssembledFileAnswersAsTheBuiltOne) {
  using namespace tdfftest;
  const auto order = testkit::Endian::Big;
  // Mode 2 carries kResX twice, first with one element and then with two. The builder below writes
  // only the second, so both files agree only if the reader lets the later item win.
  std::vector<uint8_t> hand = HandFile(
      {HandString(pmi::kKind, "PMID"), HandInts(pmi::kFileId, {7}, order), HandInts(pmi::kModeMask, {2}, order),
       HandDir(pmi::kTables,
               {HandDir(pmi::kPrintModes,
                        {HandDir(1, {HandInts(pmi::kModeFlags, {1}, order), HandInts(pmi::kValueSetIndex, {0}, order),
                                     HandInts(pmi::kValueTableIndex, {0}, order),
                                     HandInts(pmi::kThresholdTableIndex, {0}, order)}),
                         HandDir(2, {HandInts(pmi::kModeFlags, {2}, order), HandInts(pmi::kValueSetIndex, {4}, order),
                                     HandInts(pmi::kValueTableIndex, {0}, order),
                                     HandInts(pmi::kThresholdTableIndex, {0}, order),
                                     HandInts(kResX, {5}, order), HandInts(kResX, {6, 6}, order)})}),
                HandDir(pmi::kValueSets, {HandDir(4, {HandInts(kResY, {8}, order)})})})},
      order);
  // The arguments after the mode are its value set, value table and threshold table indexes and
  // its flags, so mode 2 gets value set 4 and flags 2, as in the hand-made file.
  PmiBuilder b("PMID", 7);
  b.ModeMask(2).PrintMode(1, 0, 0, 0, 1).PrintMode(2, 4, 0, 0, 2).ModeValue(2, kResX, {6, 6}).SetValue(4, kResY, {8});
  PmiFile fromHand, built;
  OpenImage(fromHand, hand);
  // The built file is written in big-endian order as well, to match the hand-made one.
  OpenImage(built, b.Image(kTdffBigEndianMark));
  for (PmiFile* f : {&fromHand, &built}) {
    int32_t value = 0, mode = 0;
    ASSERT_EQ(f->GetFileId(&value), TDFF_OK);
    EXPECT_EQ(value, 7);
    // The mask is 2 and mode 1 has flags 1, so only mode 2 is offered and takes position 0.
    EXPECT_EQ(f->GetPrintModeCount(), 1);
    ASSERT_EQ(f->GetPrintModeIndex(0, &mode), TDFF_OK);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(ModeValue(*f, 2, kResX).values, (std::vector<int32_t>{6, 6})); // the later item wins
    EXPECT_EQ(ModeValue(*f, 2, kResY).values, std::vector<int32_t>{8});
  }
}

// A file opened from an image has no item tree, so writing to it and finding items in it are
// unsupported. The builder's file has a tree, and there the arguments decide.
TEST(PmiFile, WritersNeedATreeAndAValidId) {
  ResourceFile file;
  OpenImage(file, SampleImage());
  ParamIDInfo record{};
  PmParamInfo override{};
  EXPECT_EQ(file.PutParamIDInfo(1, &record, 1, kTdffSInt32), TDFF_ERR_NOTSUPPORT);
  EXPECT_EQ(file.PutPmParamInfo(1, 1, &override, 1, kTdffSInt32), TDFF_ERR_NOTSUPPORT);
  TdffItem* item = nullptr;
  const int32_t path[] = {pmi::kKind, -1};
  EXPECT_EQ(file.FindItem(path, &item), TDFF_ERR_NOTSUPPORT);
  PmiBuilder b;
  // An id of -1 would end the key path at the directory above, so the writer refuses it before
  // anything is stored.
  EXPECT_EQ(b.File().PutParamIDInfo(-1, &record, 1, kTdffSInt32), TDFF_ERR_PARAM);
  EXPECT_EQ(b.File().PutParamIDInfo(1, nullptr, 1, kTdffSInt32), TDFF_ERR_PARAM);
  EXPECT_EQ(b.File().FindItem(path, &item), TDFF_OK);
}

} // namespace
