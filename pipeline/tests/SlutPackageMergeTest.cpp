// The merge of a stacked page's SLUT packages, on hand-assembled packages.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PmiStoreFixture.h"
#include "SlutPackageMerge.h"

namespace pipeline {
namespace {

using Bytes = std::vector<uint8_t>;

void PutU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint32_t GetU32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
Bytes Block(uint32_t tag, size_t payload, uint8_t fill) {
  Bytes b;
  PutU32(b, tag);
  PutU32(b, static_cast<uint32_t>(payload));
  b.insert(b.end(), payload, fill);
  return b;
}
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// header, count (8-byte payload), dither record, a table, end.
Bytes BasePackage(uint32_t headerTag = kSlutHeaderTag, size_t recordPayload = 20) {
  return Join({Block(headerTag, 12, 0x11), Block(kSlutCountTag, 8, 0x22), Block(kSlutDitherTag, recordPayload, 0x33),
               Block(0x30001, 16, 0x44), Block(0, 0, 0)});
}
Bytes LayerPackage(uint8_t fill, size_t recordPayload = 92) {
  return Join({Block(kSlutHeaderTag, 4, 0x55), Block(kSlutDitherTag, recordPayload, fill), Block(0, 0, 0)});
}
constexpr size_t kBaseHead = 20 + 16;     // header block + count block
constexpr size_t kBaseRecord = 8 + 20;    // its dither record
constexpr size_t kCountByte = 20 + 8 + 4; // byte 4 of the count payload

struct Packages {
  std::vector<Bytes> bytes;
  SlutMergeInput Input(int32_t n) const {
    SlutMergeInput in;
    in.stackCount = n;
    for (size_t k = 0; k < bytes.size(); ++k) in.packages[k] = {bytes[k].data(), static_cast<int64_t>(bytes[k].size())};
    return in;
  }
};

TEST(SlutPackageScanTest, FindsTheCountPayloadAndTheDitherRecord) {
  const Bytes base = BasePackage();
  const SlutScan scan = ScanSlutPackage(base.data(), static_cast<int64_t>(base.size()));
  EXPECT_EQ(scan.recordOffset, static_cast<int64_t>(kBaseHead));
  EXPECT_EQ(scan.recordLength, static_cast<int64_t>(kBaseRecord));
  EXPECT_EQ(scan.countOffset, 28);
}

TEST(SlutPackageScanTest, PackagesThatDoNotHoldARecordInsideThemHaveNone) {
  Bytes endFirst = Join({Block(kSlutHeaderTag, 4, 1), Block(0, 0, 0), Block(kSlutDitherTag, 4, 2)});
  Bytes longRecord = BasePackage();
  longRecord[kBaseHead + 4] = 0xFF; // payload length runs past the package
  Bytes cutHeader = BasePackage();
  cutHeader.resize(kBaseHead + 6);
  Bytes shortCount = Join({Block(kSlutHeaderTag, 4, 1), Block(kSlutCountTag, 4, 2), Block(kSlutDitherTag, 4, 3)});
  Bytes hugeLength = BasePackage();
  hugeLength[4] = hugeLength[5] = hugeLength[6] = hugeLength[7] = 0xFF;
  for (const Bytes* p : {&endFirst, &longRecord, &cutHeader, &shortCount, &hugeLength}) {
    EXPECT_EQ(ScanSlutPackage(p->data(), static_cast<int64_t>(p->size())).recordOffset, -1);
  }
  Bytes many;
  for (int i = 0; i < 255; ++i) many = Join({many, Block(0x30001, 0, 0)});
  many = Join({many, Block(kSlutDitherTag, 4, 1)});
  EXPECT_EQ(ScanSlutPackage(many.data(), static_cast<int64_t>(many.size())).recordOffset, -1)
      << "the scan reads at most 255 blocks";
}

TEST(SlutPackageMergeTest, OneLayerReplacesTheBaseRecordAndSetsTheCount) {
  Packages p{{LayerPackage(0xA0, 20), BasePackage()}};
  Bytes merged;
  ASSERT_EQ(MergeSlutPackages(p.Input(1), merged), TROV_OK);
  Bytes expected = p.bytes[1];
  std::memcpy(expected.data() + kBaseHead, p.bytes[0].data() + 12, kBaseRecord);
  expected[kCountByte] = 1;
  EXPECT_EQ(merged, expected);
}

TEST(SlutPackageMergeTest, LayerRecordsFollowInLayerOrderRetagged) {
  Packages p{{LayerPackage(0xA0), LayerPackage(0xA1), LayerPackage(0xA2), BasePackage()}};
  Bytes merged;
  ASSERT_EQ(MergeSlutPackages(p.Input(3), merged), TROV_OK);
  ASSERT_EQ(merged.size(), p.bytes[3].size() - kBaseRecord + 300);
  EXPECT_TRUE(std::equal(merged.begin(), merged.begin() + kBaseHead - 8, p.bytes[3].begin()));
  EXPECT_EQ(merged[kCountByte], 3);
  for (uint32_t k = 0; k < 3; ++k) {
    const size_t at = kBaseHead + 100 * k;
    EXPECT_EQ(GetU32(merged, at), 0x40010 + k);
    EXPECT_EQ(GetU32(merged, at + 4), 92u);
    EXPECT_EQ(merged[at + 8], 0xA0 + k);
    EXPECT_EQ(merged[at + 99], 0xA0 + k);
  }
  EXPECT_TRUE(std::equal(merged.begin() + kBaseHead + 300, merged.end(), p.bytes[3].begin() + kBaseHead + kBaseRecord));
}

TEST(SlutPackageMergeTest, TheSecondBaseBlockStandsAfterTheHeaderMarked) {
  const Bytes second = Join({Block(0x1030, 6, 0x77), Block(kSlutDitherTag, 4, 0x78)});
  Packages p{{LayerPackage(0xA0), BasePackage(), second}};
  SlutMergeInput in = p.Input(1);
  in.insertSecondBase = true;
  Bytes merged;
  ASSERT_EQ(MergeSlutPackages(in, merged), TROV_OK);
  ASSERT_EQ(merged.size(), p.bytes[1].size() + 14 - kBaseRecord + 100);
  EXPECT_EQ(merged[0], 0x30);
  EXPECT_EQ(merged[20], 0x3A) << "the inserted block's tag";
  EXPECT_TRUE(std::equal(merged.begin() + 21, merged.begin() + 34, second.begin() + 1));
  EXPECT_EQ(GetU32(merged, 34), kSlutCountTag);
  EXPECT_EQ(merged[kCountByte + 14], 1) << "the count moved with the insert";
  EXPECT_EQ(merged[kCountByte + 13], 0x22) << "the count payload keeps its other bytes";
}

TEST(SlutPackageMergeTest, HeaderMarksNeedTheHeaderTag) {
  struct Case {
    uint32_t headerTag;
    bool markHeader;
    uint8_t first;
  } cases[] = {{kSlutHeaderTag, true, 0x3A}, {kSlutHeaderTag, false, 0x30}, {0x1010, true, 0x10}};
  for (const Case& c : cases) {
    Packages p{{LayerPackage(0xA0), BasePackage(c.headerTag)}};
    SlutMergeInput in = p.Input(1);
    in.markHeader = c.markHeader;
    Bytes merged;
    ASSERT_EQ(MergeSlutPackages(in, merged), TROV_OK);
    EXPECT_EQ(merged[0], c.first) << std::hex << c.headerTag;
  }
}

TEST(SlutPackageMergeTest, MissingOrMisplacedRecordsAreRefused) {
  const Bytes noRecord = Join({Block(kSlutHeaderTag, 4, 1), Block(0, 0, 0), Block(kSlutDitherTag, 4, 2)});
  const Bytes recordFirst = Join({Block(kSlutDitherTag, 4, 1), Block(0, 0, 0)});
  const Bytes recordLast = Join({Block(kSlutHeaderTag, 4, 1), Block(kSlutDitherTag, 4, 2)});
  struct Case {
    const char* name;
    std::vector<Bytes> packages;
    int32_t n;
    bool insert;
  } cases[] = {
      {"base ends before its record", {LayerPackage(1), noRecord}, 1, false},
      {"base record at offset 0", {LayerPackage(1), recordFirst}, 1, false},
      {"nothing after the base record", {LayerPackage(1), recordLast}, 1, false},
      {"layer without record", {LayerPackage(1), noRecord, BasePackage()}, 2, false},
      {"insert wanted, no second base", {LayerPackage(1), BasePackage()}, 1, true},
      {"second base block runs past it", {LayerPackage(1), BasePackage(), Bytes{0x30, 0x10, 0, 0, 9, 0, 0, 0}}, 1, true},
      {"stack count 0", {BasePackage()}, 0, false},
      {"stack count 18", {BasePackage()}, 18, false},
  };
  for (const Case& c : cases) {
    Packages p{c.packages};
    SlutMergeInput in = p.Input(c.n);
    in.insertSecondBase = c.insert;
    Bytes merged{1, 2, 3};
    EXPECT_EQ(MergeSlutPackages(in, merged), TROV_ERR_PARAM) << c.name;
    EXPECT_TRUE(merged.empty()) << c.name;
  }
}

TEST(SlutPackageMergeTest, NoPackagesMergeToNothing) {
  SlutMergeInput in;
  in.stackCount = 2;
  Bytes merged;
  EXPECT_EQ(MergeSlutPackages(in, merged), TROV_OK);
  EXPECT_TRUE(merged.empty());
}

TEST(ClassifyImagesTest, KindsOfPages) {
  auto image = [](int32_t type, int32_t channels) {
    IMAGE_INFO i{};
    i.data_type = type;
    i.data_ch_num = channels;
    return i;
  };
  struct Case {
    std::vector<IMAGE_INFO> images;
    int32_t kind;
    bool colour, other;
  } cases[] = {
      {{image(1, 3), image(3, 4)}, 2, true, true},
      {{image(-2, 3)}, 0, true, false},
      {{image(3, 1), image(3, 4), image(3, 1)}, 3, false, true},
      {{image(3, 1), image(3, 4)}, 3, false, true},
      {{image(3, 4)}, 0, false, true},
      {{image(3, 1), image(3, 1), image(3, 1), image(3, 4)}, 0, false, true},
      {{image(3, 1), image(3, 4), image(-3, 4)}, 0, false, true},
  };
  for (const Case& c : cases) {
    bool colour = false, other = false;
    EXPECT_EQ(ClassifyImages(&colour, &other, static_cast<int32_t>(c.images.size()), c.images.data()), c.kind);
    EXPECT_EQ(colour, c.colour);
    EXPECT_EQ(other, c.other);
  }
}

IMAGE_INFO Image(int32_t type, int32_t channels) {
  IMAGE_INFO i{};
  i.data_type = type;
  i.data_ch_num = channels;
  return i;
}

// The whole engine-2 step on a store that declares the merged package and the special base.
class SlutStoreTest : public test::PmiStoreFixture {
protected:
  void SetUp() override {
    Base();
    pmi_.Declare(test::EmptyArray(kMergedSlutValue, "SLUT_MERGED", kParamUint8Array))
        .Declare(testkit::PmiDeclaration::Int32(kSpecialBaseValue, "SPECIAL_BASE", 0));
    ASSERT_EQ(Create(), TROV_OK) << store_.Message();
  }
  Bytes Stored() {
    int32_t count = 0;
    EXPECT_EQ(store_.GetValueCount(kMergedSlutValue, &count, false), TROV_OK);
    Bytes out(static_cast<size_t>(count));
    if (count > 0) {
      EXPECT_EQ(store_.GetValues(kMergedSlutValue, out.data(), &count, false), TROV_OK);
    }
    return out;
  }
  std::array<SlutPackage, kStackSlots> Table(const std::vector<Bytes>& bytes) {
    std::array<SlutPackage, kStackSlots> t{};
    for (size_t k = 0; k < bytes.size(); ++k) t[k] = {bytes[k].data(), static_cast<int64_t>(bytes[k].size())};
    return t;
  }
};

TEST_F(SlutStoreTest, ColourBesideInkDirectWithTheSpecialBaseInsertsTheSecondBase) {
  const std::vector<Bytes> packages{LayerPackage(0xA0), BasePackage(), Join({Block(0x1030, 6, 0x77)})};
  const IMAGE_INFO mixed[] = {Image(1, 3), Image(3, 4)};
  ASSERT_EQ(MergeAndStoreSlut(&store_, mixed, 2, Table(packages), 1, false), TROV_OK);
  EXPECT_EQ(Stored().size(), packages[1].size() - kBaseRecord + 100) << "837 not set: no insert";
  int32_t on = 1;
  ASSERT_EQ(store_.SetValue(kSpecialBaseValue, &on, 1, false), TROV_OK);
  ASSERT_EQ(MergeAndStoreSlut(&store_, mixed, 2, Table(packages), 1, false), TROV_OK);
  const Bytes stored = Stored();
  ASSERT_EQ(stored.size(), packages[1].size() + 14 - kBaseRecord + 100);
  EXPECT_EQ(stored[20], 0x3A);
}

TEST_F(SlutStoreTest, InkDirectPagesMarkTheHeaderWhenAStackFlagWasSeen) {
  const std::vector<Bytes> packages{LayerPackage(0xA0), BasePackage()};
  const IMAGE_INFO inkDirect[] = {Image(3, 4)};
  ASSERT_EQ(MergeAndStoreSlut(&store_, inkDirect, 1, Table(packages), 1, true), TROV_OK);
  EXPECT_EQ(Stored().at(0), 0x3A);
}

TEST_F(SlutStoreTest, AFailedMergeKeepsTheStoredPackage) {
  const std::vector<Bytes> good{LayerPackage(0xA0), BasePackage()};
  const IMAGE_INFO rgb[] = {Image(1, 3)};
  ASSERT_EQ(MergeAndStoreSlut(&store_, rgb, 1, Table(good), 1, false), TROV_OK);
  const Bytes before = Stored();
  ASSERT_FALSE(before.empty());
  const std::vector<Bytes> noLayerRecord{Join({Block(kSlutHeaderTag, 4, 1), Block(0, 0, 0)}), BasePackage()};
  EXPECT_EQ(MergeAndStoreSlut(&store_, rgb, 1, Table(noLayerRecord), 1, false), TROV_ERR_PARAM);
  EXPECT_EQ(MergeAndStoreSlut(&store_, rgb, 0, Table(good), 1, false), TROV_ERR_PARAM_NOT_SUPPORT);
  EXPECT_EQ(Stored(), before);
}

} // namespace
} // namespace pipeline
