// The print-mode resource: loading the two PMI files and the queries behind the print-mode exports.
#include <gtest/gtest.h>

#include "PrintModeResource.h"
#include "testkit/PmiBuilder.h"
#include "testkit/TempDir.h"

namespace {

using pipeline::PrintModeResource;
using testkit::PmiBuilder;

constexpr int32_t kListed = 770;
constexpr int32_t kUnlisted = 771;
constexpr int32_t kWide = 772;
constexpr int32_t kText = 773;
constexpr int32_t kSecondaryMode = 100000001;

// Print modes 1, 2 and 3 (mode 3 without a value for kText); ids listed for the queries and for
// selection.
PmiBuilder PrimaryBuilder() {
  // The kind "PMID" marks a primary file. The identity 5 matches the default of SecondaryBuilder,
  // which a secondary needs to be accepted beside this file.
  PmiBuilder b("PMID", 5);
  const int64_t wide = 9;
  // The first element tells the modes apart: mode 2 answers 20 for kListed, mode 1 answers 10.
  for (int32_t mode : {1, 2, 3}) b.PrintMode(mode, 0, 0, 0).ModeValue(mode, kListed, {mode * 10, 1, 2, 3});
  b.ModeValue(1, kUnlisted, {4}).ModeString(1, kText, "gloss").ModeString(2, kText, "matte");
  // The value is 64 bits wide, so kWide can be in the list for the queries and still be refused by
  // GetListedPmInfoValue.
  b.Set({pmi::kTables, pmi::kPrintModes, 1, kWide}, kTdffSInt64, 1, &wide);
  // kUnlisted is in neither list. kWide is only in the first, and mode 2, which has no kWide,
  // still enumerates its two records, whereas mode 3 fails for want of kText from the second.
  b.InfoIds({kListed, kWide, kText}).ValueIds({kListed, kText});
  // Mode 4 has no values of its own and takes its colour list from value set 6, so a query for it
  // must go through the value set.
  b.PrintMode(4, 6, 0, 0).SetValue(6, pmi::kColorReproductionId, {0, 1});
  return b;
}

// The identity has to equal the primary's 5; LoadChecksKindAndIdentity passes 6 to get the
// refusal.
PmiBuilder SecondaryBuilder(int32_t fileId = 5) {
  PmiBuilder b("KXMI", fileId);
  // The two modes rest on different kinds of base: mode 4 answers from a value set, mode 1 from
  // values stored on the mode itself.
  b.PrintMode(kSecondaryMode, 0, 0, 0).BaseMode(kSecondaryMode, 4);
  b.PrintMode(kSecondaryMode + 1, 0, 0, 0).BaseMode(kSecondaryMode + 1, 1);
  return b;
}

// Starts each test with the primary alone loaded. Tests that need secondary modes write and load
// that file themselves, passing null for the primary, which stays loaded.
class PrintModeResourceTest : public testkit::TempDirTest {
protected:
  void SetUp() override {
    primary_ = temp_.Write("res/pmi.tdf", PrimaryBuilder().Image());
    ASSERT_EQ(resource_.Load(primary_.c_str(), nullptr), TROV_OK);
  }
  std::string primary_;
  PrintModeResource resource_;
};

TEST_F(PrintModeResourceTest, LoadChecksKindAndIdentity) {
  const std::string secondary = temp_.Write("res/kxmc_pmi.tdf", SecondaryBuilder().Image());
  EXPECT_EQ(resource_.Load(nullptr, secondary.c_str()), TROV_OK);
  EXPECT_NE(resource_.Secondary().File().Document(), nullptr);

  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    bool asPrimary;
    TrovResult result;
    // Looked at only for the cases loaded as secondary. A file of the wrong kind leaves the
    // earlier secondary in place, while one of the right kind with another identity leaves none.
    bool secondaryKept;
  };
  const std::vector<uint8_t> notTdff(40, 'x');
  const Case cases[] = {
      {"secondary kind as primary", SecondaryBuilder().Image(), true, 0x07300000, true},
      {"no TDFF file as primary", notTdff, true, 0x07300000, true},
      {"primary kind as secondary", PrimaryBuilder().Image(), false, 0x07300000, true},
      {"secondary of another identity", SecondaryBuilder(6).Image(), false, 0x05601000, false},
  };
  for (const Case& c : cases) {
    // Reloaded on each pass because the identity case drops the secondary; without this the result
    // of one case would depend on the one before it.
    ASSERT_EQ(resource_.Load(nullptr, secondary.c_str()), TROV_OK);
    PrintModeResource fresh;
    // Primary cases load into a new resource, so a refused file cannot disturb the primary that
    // the secondary cases are compared with.
    PrintModeResource& target = c.asPrimary ? fresh : resource_;
    const std::string path = temp_.Write("case.tdf", c.image);
    EXPECT_EQ(c.asPrimary ? target.Load(path.c_str(), nullptr) : target.Load(nullptr, path.c_str()), c.result)
        << c.name;
    if (!c.asPrimary) {
      EXPECT_EQ(resource_.Secondary().File().Document() != nullptr, c.secondaryKept) << c.name;
    }
  }
  // A file that cannot be opened leaves the secondary as it was.
  ASSERT_EQ(resource_.Load(nullptr, secondary.c_str()), TROV_OK);
  EXPECT_EQ(resource_.Load(nullptr, temp_.File("res/none.tdf").c_str()), TROV_ERR_FILE_OPEN);
  EXPECT_NE(resource_.Secondary().File().Document(), nullptr);
}

// The separator added is the kind the folder already uses, and a trailing one is not doubled:
// "/opt/printer/pmi" and "/opt/printer/pmi/" give the same path. A folder without a separator,
// such as "res", returns false and leaves the path empty.
TEST(MakeSecondaryPmiPath, AppendsTheFileNameAfterOneSeparator) {
  struct Case {
    const char* folder;
    bool made;
    const char* path;
  };
  const Case cases[] = {
      {"C:\\res", true, "C:\\res\\kxmc_pmi.tdf"},
      {"C:\\res\\", true, "C:\\res\\kxmc_pmi.tdf"},
      {"D:\\pmi", true, "D:\\pmi\\kxmc_pmi.tdf"},
      {"/opt/printer/pmi", true, "/opt/printer/pmi/kxmc_pmi.tdf"},
      {"/opt/printer/pmi/", true, "/opt/printer/pmi/kxmc_pmi.tdf"},
      {"res", false, ""},
  };
  for (const Case& c : cases) {
    std::string path;
    EXPECT_EQ(pipeline::MakeSecondaryPmiPath(c.folder, &path), c.made) << c.folder;
    EXPECT_EQ(path, c.path) << c.folder;
  }
}

TEST_F(PrintModeResourceTest, EnumPmIndexListsThePrimaryThenTheSecondary) {
  int32_t modes[6] = {}, count = 0;
  // A null buffer with capacity 0 asks for the size: the call fails with the code for a short
  // buffer but still sets the count.
  EXPECT_EQ(resource_.EnumPmIndex(nullptr, 0, &count), 0x02603100u);
  EXPECT_EQ(count, 4);
  const std::string secondary = temp_.Write("res/kxmc_pmi.tdf", SecondaryBuilder().Image());
  ASSERT_EQ(resource_.Load(nullptr, secondary.c_str()), TROV_OK);
  // Four primary and two secondary modes need six places. With five the call fails, and the count
  // reports the six needed, not the five offered.
  EXPECT_EQ(resource_.EnumPmIndex(modes, 5, &count), 0x02603100u);
  EXPECT_EQ(count, 6);
  ASSERT_EQ(resource_.EnumPmIndex(modes, 6, &count), TROV_OK);
  EXPECT_EQ(std::vector<int32_t>(modes, modes + 6),
            (std::vector<int32_t>{1, 2, 3, 4, kSecondaryMode, kSecondaryMode + 1}));
  EXPECT_EQ(resource_.EnumPmIndex(modes, 6, nullptr), TROV_ERR_PARAM_NOT_SUPPORT);
  EXPECT_EQ(resource_.EnumPmIndex(modes, -1, &count), TROV_ERR_PARAM_OUTRANGE);

  PmiBuilder none;
  // The mask 0x4 and the mode's 0x1 share no bit, so the file's one mode is not listed. An empty
  // list is an error here, and the count, 6 before, is set to 0.
  none.ModeMask(0x4).PrintMode(1, 0, 0, 0, 0x1);
  const std::string masked = temp_.Write("masked.tdf", none.Image());
  PrintModeResource empty;
  ASSERT_EQ(empty.Load(masked.c_str(), nullptr), TROV_OK);
  EXPECT_EQ(empty.EnumPmIndex(modes, 6, &count), TROV_ERR_INTERNAL);
  EXPECT_EQ(count, 0);
}

TEST_F(PrintModeResourceTest, ListedValuesOnly32BitAndStrings) {
  int32_t values[4] = {}, count = 0;
  EXPECT_EQ(resource_.GetListedPmInfoValue(2, kListed, nullptr, 0, &count), 0x02603100u);
  EXPECT_EQ(count, 4);
  ASSERT_EQ(resource_.GetListedPmInfoValue(2, kListed, values, 4, &count), TROV_OK);
  EXPECT_EQ(values[0], 20);
  // Mode 1 does hold 771, as the ReadPmValue call below shows; the refusal comes from the list
  // alone.
  EXPECT_EQ(resource_.GetListedPmInfoValue(1, kUnlisted, values, 4, &count), 0x03603200u);
  EXPECT_EQ(resource_.GetListedPmInfoValue(1, kWide, values, 4, &count), 0x03603200u);
  EXPECT_EQ(resource_.ReadPmValue(1, kUnlisted, values, 4, &count), TROV_OK);
  char text[6] = {};
  // "gloss" and its NUL need exactly the six characters offered.
  ASSERT_EQ(resource_.GetListedPmInfoValue(1, kText, text, 6, &count), TROV_OK);
  EXPECT_STREQ(text, "gloss");
  EXPECT_EQ(resource_.GetListedPmInfoValue(1, kText, text, 6, nullptr), TROV_ERR_PARAM_NOT_SUPPORT);
  EXPECT_EQ(resource_.GetListedPmInfoValue(1, kText, text, -1, &count), TROV_ERR_PARAM_OUTRANGE);
}

TEST_F(PrintModeResourceTest, ValuesEveryPrintModeSets) {
  int32_t records = 0;
  uint32_t size = 0;
  EXPECT_EQ(resource_.EnumPmInfoValue(2, nullptr, &records, &size), 0x02603100u);
  EXPECT_EQ(records, 2);
  EXPECT_EQ(size, (2u * 6 + 4 + 6) * 4); // "matte" and its NUL take six of the 32-bit cells
  // Elements of 64 bits keep the records aligned. The 88 bytes reported give 88 / 8 + 1 = 12
  // elements, a little more than needed.
  std::vector<uint64_t> storage(size / 8 + 1);
  ASSERT_EQ(resource_.EnumPmInfoValue(2, storage.data(), &records, &size), TROV_OK);
  const auto* record = reinterpret_cast<const pipeline::PmInfoValue*>(storage.data());
  EXPECT_EQ(record->internalId, kListed);
  ASSERT_EQ(record->count, 4);
  EXPECT_EQ(record->values[0], 20);
  // The second record starts 24 bytes in, which is the six 32-bit cells counted per record in the
  // size above.
  const auto* second =
      reinterpret_cast<const pipeline::PmInfoValue*>(reinterpret_cast<const uint8_t*>(storage.data()) + 24);
  EXPECT_STREQ(reinterpret_cast<const char*>(second->values), "matte");
  // Print mode 3 sets no text.
  EXPECT_EQ(resource_.EnumPmInfoValue(3, nullptr, &records, &size), 0x03603200u);
}

TEST_F(PrintModeResourceTest, SecondaryModesTakeTheirBaseModesAnswers) {
  const std::string secondary = temp_.Write("res/kxmc_pmi.tdf", SecondaryBuilder().Image());
  ASSERT_EQ(resource_.Load(nullptr, secondary.c_str()), TROV_OK);
  int32_t colors[2] = {}, count = 0;
  // Mode 100000001 has base mode 4, whose value set 6 holds {0, 1}.
  ASSERT_EQ(resource_.GetColorReproductionList(kSecondaryMode, colors, 2, &count), TROV_OK);
  EXPECT_EQ(colors[1], 1);
  int32_t values[4] = {};
  // Mode 100000002 has base mode 1, so the first element is 1 * 10.
  ASSERT_EQ(resource_.GetListedPmInfoValue(kSecondaryMode + 1, kListed, values, 4, &count), TROV_OK);
  EXPECT_EQ(values[0], 10);
  uint32_t size = 0;
  int32_t records = 0;
  // Neither the secondary print mode nor its base has overrides.
  EXPECT_EQ(resource_.EnumPmParamInfo(kSecondaryMode, nullptr, &records, &size), 0x03603200u);
}

} // namespace
