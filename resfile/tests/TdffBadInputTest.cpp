// Corrupt files: every reader answers with a code, never a crash, a hang or a huge allocation.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "TdffTestSupport.h"
#include "testkit/TdffBuilder.h"

namespace {

using namespace tdfftest;
using testkit::ByteBuilder;
using testkit::Endian;

// Two expected codes are needed because the tree meets the damage while opening, but the direct
// reader only once a query reaches it.
struct BadCase {
  const char* name;
  std::function<void(ByteBuilder&)> root; // the root directory, after the header
  TdffResult treeOpen;                    // what a mode-1 open answers
  std::vector<int32_t> query;             // an item the direct reader is asked for
  TdffResult directQuery;                 // its first pass
};

// Offsets count from the start of the directory that holds the entry, and an entry takes 16 bytes.
// In a one-entry root, offset 20 is therefore the first byte after the table and offset 0 the root
// itself; with two entries the table ends at 36, so offset 4 falls inside it. Two counts make a
// 32-bit product wrap to 0: 0x20000000 eight-byte elements and 0x10000000 entries of 16 bytes both
// come to 2^32. The two records have all their 24 bytes, so it is their count that is refused.
const BadCase kCases[] = {
    {"count times size overflows 32 bits",
     [](ByteBuilder& b) { b.U32(1); Entry(b, 1, 8, 0x20000000); b.U32(20); },
     TDFF_ERR_FILE_READ, P({1}), TDFF_ERR_FILE_READ},
    {"count above the signed range",
     [](ByteBuilder& b) { b.U32(1); Entry(b, 1, 1, 0x80000001); b.U32(20); },
     TDFF_ERR_FILE_READ, P({1}), TDFF_ERR_FILE_READ},
    {"values run past the file",
     [](ByteBuilder& b) { b.U32(1); Entry(b, 1, 6, 3); b.U32(20).U32(1); },
     TDFF_ERR_FILE_READ, P({1}), TDFF_ERR_FILE_READ},
    {"offset outside the file",
     [](ByteBuilder& b) { b.U32(1); Entry(b, 1, 6, 2); b.U32(0xFFFFFFF0).U64(0); },
     TDFF_ERR_FILE_READ, P({1}), TDFF_ERR_FILE_READ},
    {"entry table runs past the file",
     [](ByteBuilder& b) { b.U32(0x10000000); Entry(b, 1, 6, 1); b.U32(0); },
     TDFF_ERR_FILE_READ, P({1}), TDFF_ERR_FILE_READ},
    {"nested directory is its own parent",
     [](ByteBuilder& b) { b.U32(1); Entry(b, 1, 71, 20); b.U32(0); },
     TDFF_ERR_FILE_READ, P({1, 1}), TDFF_ERR_FILE_READ},
    {"nested directory inside the parent's entries",
     [](ByteBuilder& b) { b.U32(2); Entry(b, 1, 71, 36); b.U32(4); Entry(b, 2, 6, 1); b.U32(0); },
     TDFF_ERR_FILE_READ, P({1, 2}), TDFF_ERR_FILE_READ},
    {"nested directory larger than its parent",
     [](ByteBuilder& b) { b.U32(1); Entry(b, 1, 71, 400); b.U32(20).U32(0); },
     TDFF_ERR_FILE_READ, P({1, 2}), TDFF_ERR_FILE_READ},
    {"nested directory smaller than its entries",
     [](ByteBuilder& b) { b.U32(1); Entry(b, 1, 71, 8); b.U32(20); b.U32(1); Entry(b, 2, 6, 1); b.U32(0); },
     TDFF_ERR_FILE_READ, P({1, 2}), TDFF_ERR_FILE_READ},
    {"unknown element type",
     [](ByteBuilder& b) { b.U32(1); Entry(b, 1, 42, 1); b.U32(0); },
     TDFF_ERR_PARAM, P({1}), TDFF_ERR_PARAM},
    {"two records in one item",
     [](ByteBuilder& b) { b.U32(1); Entry(b, 1, 61, 2); b.U32(20).Zeros(24); },
     TDFF_ERR_PARAM, P({1}), TDFF_ERR_PARAM},
    // Found only when the value is read: the first pass reports the item.
    {"string without its terminator",
     [](ByteBuilder& b) { b.U32(1); Entry(b, 1, 51, 3); b.U8('a').U8('b').U8('c').U8(0); },
     TDFF_ERR_FILE_READ, P({1}), TDFF_ERR_INSUFFICENT_BUFFER},
    {"entry with the tag that ends key paths",
     [](ByteBuilder& b) { b.U32(1); Entry(b, -1, 6, 1); b.U32(0); },
     TDFF_ERR_PARAM, P({}), TDFF_ERR_NOTSUPPORT},
};

std::vector<uint8_t> Image(const BadCase& c) {
  ByteBuilder b = HandHeader(Endian::Little);
  c.root(b);
  return b.Take();
}

TEST(TdffBadInput, EachCorruptionHasItsCode) {
  for (const BadCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> image = Image(c);
    TdffFile tree;
    EXPECT_EQ(tree.OpenMemory(image.data(), static_cast<uint32_t>(image.size()), kTdffOpenTree), c.treeOpen);
    TdffFile direct;
    // The direct open has to succeed on each corrupt image, because the header is good and the
    // directory is not examined until a query.
    ASSERT_EQ(direct.OpenMemory(image.data(), static_cast<uint32_t>(image.size()), kTdffOpenDirect), TDFF_OK);
    int32_t type = 0, count = 0;
    EXPECT_EQ(direct.Document()->GetItemData(c.query.data(), &type, &count, nullptr, 0, nullptr), c.directQuery);
    // Nor does a bulk read of the root accept a bad entry of its own.
    std::vector<TdffBuffer> items;
    // Size 2 means one tag plus the -1 that ends a path, so the damaged entry sits in the root
    // itself. The nested cases have size 3 and are left out.
    if (c.query.size() == 2 && c.directQuery != TDFF_ERR_NOTSUPPORT) {
      EXPECT_NE(direct.Document()->ReadDirectory(P({}).data(), 1, &items, nullptr), TDFF_OK);
    }
  }
}

TEST(TdffBadInput, StringWithoutTerminatorFailsTheSecondPass) {
  // Index 11 is the string without its terminator; adding or moving a case ahead of it in kCases
  // means changing this number.
  std::vector<uint8_t> image = Image(kCases[11]);
  TdffFile direct;
  ASSERT_EQ(direct.OpenMemory(image.data(), static_cast<uint32_t>(image.size()), kTdffOpenDirect), TDFF_OK);
  EXPECT_EQ(ReadValue(*direct.Document(), P({1})).code, TDFF_ERR_FILE_READ);
}

// Each directory's two entries share one child: without a bound on the work, loading 40 levels
// would visit 2^40 directories.
TEST(TdffBadInput, SharedDirectoriesCannotMultiplyTheWork) {
  ByteBuilder b = HandHeader(Endian::Little);
  const int kLevels = 40;
  for (int level = 0; level < kLevels; ++level) {
    // Each level takes 4 + 2 * 16 = 36 bytes and its child starts right behind it, so the size
    // covers all deeper levels plus the final empty directory: 4 + 39 * 36 = 1408 at level 0 and 4
    // at level 39. The sizes and offsets are thus consistent, and the refusal has to come from the
    // repeated visits.
    const uint32_t childSize = 4 + (kLevels - level - 1) * 36;
    b.U32(2);
    Entry(b, 1, 71, childSize); b.U32(36);
    Entry(b, 2, 71, childSize); b.U32(36);
  }
  b.U32(0);
  std::vector<uint8_t> image = b.Take();
  TdffFile tree;
  EXPECT_EQ(tree.OpenMemory(image.data(), static_cast<uint32_t>(image.size()), kTdffOpenTree), TDFF_ERR_FILE_READ);
  TdffFile direct;
  ASSERT_EQ(direct.OpenMemory(image.data(), static_cast<uint32_t>(image.size()), kTdffOpenDirect), TDFF_OK);
  std::vector<TdffBuffer> items;
  // The bulk read has to be bounded too, since it takes in the nested directories of the root.
  EXPECT_EQ(direct.Document()->ReadDirectory(P({}).data(), 1, &items, nullptr), TDFF_ERR_FILE_READ);
}

TEST(TdffBadInput, NestingDeeperThanAnyReaderFollows) {
  ByteBuilder b = HandHeader(Endian::Little);
  // One level more than kTdffMaxDepth. Each directory has a single child, so the work stays small
  // and depth alone is put to the test.
  const int kLevels = static_cast<int>(kTdffMaxDepth) + 1;
  for (int level = 0; level < kLevels; ++level) {
    b.U32(1);
    // One entry makes a level 4 + 16 = 20 bytes, which is both the child's offset and the step in
    // the sizes.
    Entry(b, 1, 71, 4 + (kLevels - level - 1) * 20); b.U32(20);
  }
  b.U32(0);
  std::vector<uint8_t> image = b.Take();
  TdffFile tree;
  EXPECT_EQ(tree.OpenMemory(image.data(), static_cast<uint32_t>(image.size()), kTdffOpenTree), TDFF_ERR_FILE_READ);
}

// Every prefix of a good file: the tree refuses it, the reader's queries fail with a code.
TEST(TdffBadInput, TruncatedFiles) {
  testkit::TdffBuilder built;
  // Mixes nested and root items, and arrays with values short enough for the entry itself, so that
  // cuts at different lengths hit different kinds of data.
  built.Int32s({1, 2}, {1, 2, 3}).String({1, 3}, "abc").Reals({4}, {2.5}).Int16s({5}, {1});
  const std::vector<uint8_t> whole = built.Image(kTdffBigEndianMark);
  // Which code comes back depends on where the cut falls, so membership is checked instead of one
  // code per length.
  const std::set<TdffResult> allowed = {TDFF_ERR_FILE_READ, TDFF_ERR_MEMORY_ACCESS, TDFF_ERR_UNKNOWN,
                                        TDFF_ERR_ALLOC_MEM};
  for (size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    TdffFile tree;
    EXPECT_TRUE(allowed.count(tree.OpenMemory(cut.data(), static_cast<uint32_t>(length), kTdffOpenTree)));
    TdffFile direct;
    // A cut inside the header may already fail the open; from there on the damage has to show up
    // in a query.
    if (direct.OpenMemory(cut.data(), static_cast<uint32_t>(length), kTdffOpenDirect) != TDFF_OK) continue;
    TdffResult worst = TDFF_OK;
    for (const auto& path : {P({1, 2}), P({1, 3}), P({4}), P({5})}) {
      TdffResult code = ReadValue(*direct.Document(), path).code;
      if (code != TDFF_OK) {
        EXPECT_TRUE(allowed.count(code)) << code;
        worst = code;
      }
    }
    // At least one of the four values must be lost at every length. That needs a file whose last
    // bytes belong to a value: the unused tail of a short value could go missing without any read
    // failing.
    EXPECT_NE(worst, TDFF_OK);
  }
}

} // namespace
