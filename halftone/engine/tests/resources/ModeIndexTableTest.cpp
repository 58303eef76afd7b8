/*
 * Tests the parser that turns a text table of print modes into rows, and the lookup that picks one
 * row for a set of print conditions. The text has a version line, an ignored line, column names,
 * rows, an end line and then the word lists that give names in the rows their numbers. Parse feeds
 * such text to the parser, and LookupModeRow then searches the resulting table. Both return null
 * on failure, so the tests also read the last engine error, a shared state that has to be cleared
 * before a new check.
 */
#include <gtest/gtest.h>

#include <string>

#include "EngineCodes.h"
#include "EngineError.h"
#include "ModeIndexTable.h"
#include "testkit/EngineCallbacks.h"
#include "testkit/EngineResources.h"

namespace halftone {
namespace {

class ModeTableTest : public ::testing::Test {
protected:
  // Clears the error code first, since it outlives a single test and an old code could be taken
  // for a new one.
  void SetUp() override {
    RecordEngineError(0);
    cb_ = host_.Callbacks();
    pool_ = CreatePool(cb_.alloc, cb_.free, reinterpret_cast<void*>(cb_.memsetFn));
    text_ = ModeTextCallbacks{cb_.strcmpFn, cb_.strcpyFn, cb_.atoiFn, cb_.strlenFn};
  }
  void TearDown() override {
    DestroyPool(pool_);
    RecordEngineError(0);
  }
  // The text only has to live for the call. Several tests pass a temporary and read the table
  // afterwards, so the table must not point into the text.
  ModeIndexTable* Parse(const std::string& text) {
    return ParseModeTable(ResourceBytes{reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size())},
                          pool_, text_);
  }
  // Conditions that fit the default row of the test kit's table.
  static EngineHalftoneRecord Conditions() { return EngineHalftoneRecord{1, 0, 1, 0, 0, 720, 720, 2, 0, 1, 1}; }
  testkit::EngineResourceHost host_;
  EngineCallbackSet cb_{};
  EnginePool* pool_ = nullptr;
  ModeTextCallbacks text_{};
};

// Hand-made: two rows, a continued list B and a numbered media list.
TEST_F(ModeTableTest, HandMadeTextParses) {
  const std::string text =
      "// 12 print modes\r\n"
      "ignored line\r\n"
      "CMM-ID\tSMB-ID  ink_set Halftone media DocType H-RES V-RES subType OUT_BIT cDbG0 INK-ID CorrectExe-ID\r\n"
      "5 7 22abc Dither Matte Photo 720 720 0 2 90 -1 8\r\n"
      "6 - 0 ED Plain Photo 1440 720 0 2 - 3 -\r\n"
      "//\r\n"
      "Dither ED\r\n"
      "10 Plain @\r\n"
      "Matte\r\n"
      "Text Photo\r\n"
      "Mono\r\n";
  ModeIndexTable* t = Parse(text);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->count, 2);
  const ModeRow& r = t->rows[0];
  EXPECT_EQ(r.cmmId, 5);
  EXPECT_EQ(r.smbId, 7);
  EXPECT_STREQ(r.inkSet, "22abc");
  // List B starts with 10 and goes on over the line with @: Plain is 10, Matte 11.
  EXPECT_EQ(r.mediaId, 11);
  EXPECT_EQ(r.halftoneIndex, 0);
  // Photo is the second word of the list "Text Photo", hence 1. It is missing from the list
  // "Mono", hence -1 in docTypeD.
  EXPECT_EQ(r.docTypeC, 1);
  EXPECT_EQ(r.docTypeD, -1);
  EXPECT_EQ(r.inkId, -1); // "-1" is not a number word
  EXPECT_EQ(r.correctExeId, 8);
  EXPECT_EQ(r.vinfoId, -1); // no such column
  EXPECT_EQ(t->rows[1].mediaId, 10);
  EXPECT_EQ(t->rows[1].smbId, -1);
  EXPECT_EQ(t->rows[1].inkId, 3);

  // The 11 is the number of Matte from above. The second row has other media and another
  // horizontal resolution, so just one row fits.
  EngineHalftoneRecord h{1, 11, 1, 0, 0, 720, 720, 2, 0, 1, 1};
  SelectedModeRow* s = LookupModeRow(t, h, pool_, text_);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->lutListId, 5);
  EXPECT_EQ(s->inkTableListId, 7);
  // The leading digits of "22abc" give the number, and the letters after them are ignored.
  EXPECT_EQ(s->inkSetNumber, 22);
  EXPECT_EQ(s->doubleGamma0, 90);
  EXPECT_EQ(s->secondInkTableListId, -1);
}

TEST_F(ModeTableTest, MediaNumberingFollowsTheLeadingNumber) {
  // Without a number the media count from 0. A leading 0 does not set the start: Matte becomes 2,
  // as if "0" were itself the first name.
  for (const auto& [listB, second] : {std::pair{std::string("10 Plain Matte"), 11}, {"Plain Matte", 1}, {"0 Plain Matte", 2}}) {
    testkit::ModeTableSpec spec;
    spec.rows.resize(1);
    spec.rows[0].media = "Matte";
    spec.listB = listB;
    ModeIndexTable* t = Parse(testkit::ModeTableText(spec));
    ASSERT_NE(t, nullptr) << listB;
    EXPECT_EQ(t->rows[0].mediaId, second) << listB;
  }
}

TEST_F(ModeTableTest, LookupsFindExactlyOneRow) {
  testkit::ModeTableSpec spec;
  spec.rows.resize(2);
  // The ink set is not a lookup condition, so rows that differ only there both match, and the
  // lookup refuses to choose.
  spec.rows[1].inkSet = "3";
  ModeIndexTable* t = Parse(testkit::ModeTableText(spec));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(LookupModeRow(t, Conditions(), pool_, text_), nullptr);
  EXPECT_EQ(LastEngineError(), kModeManyRowsMatch);
  // A table without rows still parses. The failure comes only from the lookup, with a code of its
  // own.
  spec.rows.clear();
  RecordEngineError(0);
  t = Parse(testkit::ModeTableText(spec));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->count, 0);
  EXPECT_EQ(LookupModeRow(t, Conditions(), pool_, text_), nullptr);
  EXPECT_EQ(LastEngineError(), kModeNoRowMatches);
}

TEST_F(ModeTableTest, TextColumnsKeepThirtyOneCharacters) {
  testkit::ModeTableSpec spec;
  spec.rows.resize(1);
  // 1 + 30 characters are the longest text that is kept. The 32 characters of micro are dropped as
  // a whole, not cut short, and the parse still succeeds.
  spec.rows[0].inkSet = "7" + std::string(30, 'x');
  spec.rows[0].micro = std::string(32, 'y');
  ModeIndexTable* t = Parse(testkit::ModeTableText(spec));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::string(t->rows[0].inkSet), spec.rows[0].inkSet);
  EXPECT_STREQ(t->rows[0].micro, "");
  SelectedModeRow* s = LookupModeRow(t, Conditions(), pool_, text_);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->inkSetNumber, 7);
}

TEST_F(ModeTableTest, MalformedTextsFailOneFaultEach) {
  testkit::ModeTableSpec spec;
  spec.rows.resize(1);
  const std::string good = testkit::ModeTableText(spec);
  // Changes only the first place where from occurs. It must occur in the text, because
  // std::string::replace throws when find returns npos.
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  std::string manyLines;
  for (int i = 0; i < 513; ++i) manyLines += "\r\n";
  std::string longRow = good;
  longRow.insert(longRow.find("Photo"), std::string(1100, 'z'));
  std::string manyWords = good;
  std::string words;
  for (int i = 0; i < 64; ++i) words += " w";
  manyWords.insert(manyWords.find("Dither ED1"), words);
  // Set after good was built, so only the last case has both corrections in one row.
  spec.rows[0].inkId = "3";
  spec.rows[0].correctExe = "4";
  // Code 0 means that the parser returns null without recording an error.
  const struct {
    const char* name;
    std::string text;
    int32_t code;
  } cases[] = {
      {"lone LF", replace("\r\n", "\n"), 0},
      {"lone CR", replace("\r\n", "\r"), 0},
      {"no version line", std::string("CMM-ID\r\n1\r\nDither\r\n"), 0},
      {"version of 16 digits", replace("//1", "//1234567890123456"), 0},
      {"no end line", replace("\r\n//\r\n", "\r\nxx\r\n"), 0},
      {"513 line ends", manyLines, kModeTooManyLines},
      {"row over 1024 characters", longRow, 0},
      {"list A of 64 words", manyWords, kModeTooManyWords},
      {"row with both corrections", testkit::ModeTableText(spec), kModeBothCorrections},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordEngineError(0);
    EXPECT_EQ(Parse(c.text), nullptr);
    EXPECT_EQ(LastEngineError(), c.code);
  }
  std::string lines512;
  // These are 4 line ends, and the loop adds 508 for a total of 512, the largest number accepted.
  // One more gives the "513 line ends" failure above. The word lists may be empty.
  lines512 = "//\r\n\r\nCMM-ID\r\n//\r\n";
  for (int i = 4; i < 512; ++i) lines512 += "\r\n";
  EXPECT_NE(Parse(lines512), nullptr);
}

} // namespace
} // namespace halftone
