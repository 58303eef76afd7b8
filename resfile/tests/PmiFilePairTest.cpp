// The primary and secondary file as a pair: the index split, inheritance and the identity check.
#include <gtest/gtest.h>

#include "PmiTestSupport.h"
#include "resfile/PmiFilePair.h"

namespace {

using namespace pmitest;

// Both indexes lie above 99999999, the last one that belongs to the primary, so queries for them
// go to the secondary.
constexpr int32_t kSecondaryMode = 100000001;
constexpr int32_t kOwnValueMode = 100000002;

std::vector<uint8_t> Primary() {
  PmiBuilder b("PMID", 42);
  b.PrintMode(7, 0, 0, 0).ModeValue(7, 300, {70}).ModeValue(7, 301, {71});
  return b.Image();
}

// The first mode holds no value of its own and must inherit all of them from mode 7, while the
// second overrides 300 and leaves 301 to be inherited. The pair opens only if fileId equals the
// primary's 42.
std::vector<uint8_t> Secondary(int32_t fileId) {
  PmiBuilder b("KXMI", fileId);
  b.PrintMode(kSecondaryMode, 0, 0, 0).BaseMode(kSecondaryMode, 7);
  b.PrintMode(kOwnValueMode, 0, 0, 0).BaseMode(kOwnValueMode, 7).ModeValue(kOwnValueMode, 300, {2});
  return b.Image();
}

class FilePair : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(Open(primary_, secondary_), TDFF_OK);
  }
  // An empty vector becomes a null pointer with size 0, which leaves that half of the pair as it
  // was. The tests use this to replace the secondary alone.
  TdffResult Open(const std::vector<uint8_t>& primary, const std::vector<uint8_t>& secondary) {
    return pair_.OpenMemory(primary.empty() ? nullptr : primary.data(), static_cast<uint32_t>(primary.size()),
                            secondary.empty() ? nullptr : secondary.data(), static_cast<uint32_t>(secondary.size()));
  }
  std::vector<uint8_t> primary_ = Primary();
  std::vector<uint8_t> secondary_ = Secondary(42);
  PmiFilePair pair_;
};

TEST_F(FilePair, HigherIndexesInheritFromThePrimaryModeTheyName) {
  EXPECT_EQ(ModeValue(pair_, 7, 300).values, std::vector<int32_t>{70});
  EXPECT_EQ(ModeValue(pair_, kSecondaryMode, 300).values, std::vector<int32_t>{70});
  EXPECT_EQ(ModeValue(pair_, kOwnValueMode, 300).values, std::vector<int32_t>{2});
  EXPECT_EQ(ModeValue(pair_, kOwnValueMode, 301).values, std::vector<int32_t>{71});
  EXPECT_EQ(ModeValue(pair_, kOwnValueMode, 302).code, TDFF_ERR_NOTSUPPORT);
  EXPECT_EQ(pair_.HasPmEntry(&pair_.Secondary(), kOwnValueMode, 300), 1);
  // HasPmEntry looks only at the mode's own entries and does not follow its base mode: 300 reads
  // as 70 through mode 7, yet counts as absent here.
  EXPECT_EQ(pair_.HasPmEntry(&pair_.Secondary(), kSecondaryMode, 300), 0);
  EXPECT_EQ(pair_.HasPmEntry(nullptr, kSecondaryMode, 300), 0);
  // An index up to 99999999 is the primary's even where the secondary holds it.
  EXPECT_EQ(ModeValue(pair_, 99999999, 300).code, TDFF_ERR_NOTSUPPORT);
}

TEST_F(FilePair, SecondaryOfAnotherIdentityIsRefusedAndLeftClosed) {
  const std::vector<uint8_t> other = Secondary(43);
  // Identity 43 does not match the primary's 42. The secondary opened in SetUp is gone afterwards
  // as well, while the primary goes on answering.
  EXPECT_EQ(Open({}, other), TDFF_ERR_FILE);
  EXPECT_EQ(pair_.Secondary().File().Document(), nullptr);
  EXPECT_NE(ModeValue(pair_, kSecondaryMode, 300).code, TDFF_OK);
  EXPECT_EQ(ModeValue(pair_, 7, 300).values, std::vector<int32_t>{70});
  // A matching secondary given alone is checked against the primary already open.
  EXPECT_EQ(Open({}, secondary_), TDFF_OK);
  EXPECT_EQ(ModeValue(pair_, kSecondaryMode, 301).values, std::vector<int32_t>{71});
}

TEST_F(FilePair, SecondaryWithoutReadableIdentity) {
  PmiBuilder b("KXMI", 42);
  b.File().File().Document()->DeleteItem(testkit::TdffPath({pmi::kFileId}).data());
  // A missing identity gives a read error, which keeps it apart from the TDFF_ERR_FILE of an
  // identity that differs.
  EXPECT_EQ(Open({}, b.Image()), TDFF_ERR_FILE_READ);
  EXPECT_EQ(pair_.Secondary().File().Document(), nullptr);
  // These eight bytes lack the TDFF signature and are shorter than the 28-byte header.
  const uint8_t notTdff[8] = {'X'};
  EXPECT_EQ(pair_.OpenMemory(nullptr, 0, notTdff, sizeof notTdff), TDFF_ERR_FILE_READ);
  EXPECT_EQ(ModeValue(pair_, 7, 301).values, std::vector<int32_t>{71});
}

} // namespace
