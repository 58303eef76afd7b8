// The converter object: items, shape checks, the callback route and what a build stores.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "LutFixtures.h"
#include "color/ColorConverter.h"
#include "lut/LutTableView.h"

namespace {

using namespace color;
using lutfix::Bytes;

Bytes SmallLut(std::vector<uint8_t> codes = {1, 2, 3}, int inputs = 3, int grid = 5) {
  testkit::ByteBuilder b;
  b.Text("clut").U8(static_cast<uint8_t>(inputs)).U8(static_cast<uint8_t>(codes.size())).U8(0);
  for (int i = 0; i < inputs; ++i) b.U8(static_cast<uint8_t>(grid));
  b.Bytes(codes.data(), codes.size());
  for (int i = 0; i < inputs; ++i)
    for (int p = 0; p < grid; ++p) b.U8(static_cast<uint8_t>(p * 255 / (grid - 1)));
  size_t nodes = 1;
  for (int i = 0; i < inputs; ++i) nodes *= static_cast<size_t>(grid);
  for (size_t n = 0; n < nodes; ++n)
    for (size_t k = 0; k < codes.size(); ++k) b.U8(static_cast<uint8_t>(n * 3 + k));
  return lutfix::Container({{"clut", b.Take()}, {"rstp", lutfix::Tagged("rstp", {1})}});
}

struct Converter {
  ColorConverter* c = nullptr;
  explicit Converter(const Bytes& lut, void* user = nullptr) {
    EXPECT_EQ(CreateColorConverter(&c, static_cast<int32_t>(lut.size()), lut.data(), user), CNV_OK);
  }
  ~Converter() { DestroyColorConverter(&c); }
  Bytes Item(int32_t id) {
    uint32_t size = 0;
    if (CcGetItem(c, id, &size, nullptr) != CNV_OK) return {};
    Bytes out(size);
    EXPECT_EQ(CcGetItem(c, id, &size, out.data()), CNV_OK);
    return out;
  }
};

Bytes Plain(const Bytes& block) {
  ByteBlock out;
  EXPECT_EQ(UnpackDataBlock(block.data(), static_cast<int32_t>(block.size()), &out), 0);
  return Bytes(out.data.get(), out.data.get() + out.length);
}

const void* AsData(ChannelValueCallback f) { return reinterpret_cast<const void*>(f); }

int32_t AddTen(uint8_t, uint8_t, const uint8_t*, int32_t* nodeValues, int32_t* value, void*) {
  *value = nodeValues[0] + 10;
  return 0;
}
int32_t CopyFirst(uint8_t, uint8_t, const uint8_t*, int32_t* nodeValues, int32_t* value, void*) {
  *value = nodeValues[0];
  return 0;
}
int32_t Fails(uint8_t, uint8_t, const uint8_t*, int32_t*, int32_t*, void*) { return 1; }

TEST(ColorConverterTest, ItemsFollowTheirLengthRules) {
  const Bytes lut = SmallLut();
  Converter cv(lut);
  uint32_t size = 0;
  const uint8_t two = 2, one = 1;
  struct Case {
    const char* name;
    int32_t code, expected;
  };
  const Case cases[] = {
      {"converted before a build", CcGetItem(cv.c, CNV_ITEM_CONVERTED, &size, nullptr), CNV_ERR_EMPTY},
      {"callback not readable", CcGetItem(cv.c, CNV_ITEM_CALLBACK, &size, nullptr), CNV_ERR_UNSUPPORTED},
      {"null size", CcGetItem(cv.c, CNV_ITEM_LUT, nullptr, nullptr), CNV_ERR_NULL_ARGUMENT},
      {"null converter", CcBuild(nullptr, 0), CNV_ERR_NULL_ARGUMENT},
      {"callback for no channel", CcSetItem(cv.c, CNV_ITEM_CALLBACK, 9, 8, AsData(AddTen)), CNV_ERR_NO_CHANNEL},
      {"callback of length 4", CcSetItem(cv.c, CNV_ITEM_CALLBACK, 1, 4, AsData(AddTen)), CNV_ERR_SIZE},
      {"keep flag 2", CcSetItem(cv.c, CNV_ITEM_KEEP_UNPACKED, 0, 1, &two), CNV_ERR_BAD_FLAG},
      {"keep of length 2", CcSetItem(cv.c, CNV_ITEM_KEEP_UNPACKED, 0, 2, &one), CNV_ERR_SIZE},
      {"table of length 0", CcSetItem(cv.c, CNV_ITEM_TABLE, 0, 0, &one), CNV_ERR_SIZE},
      {"converted not settable", CcSetItem(cv.c, CNV_ITEM_CONVERTED, 0, 1, &one), CNV_ERR_UNSUPPORTED},
      {"lut of length 0", CcSetItem(cv.c, CNV_ITEM_LUT, 0, 0, lut.data()), CNV_ERR_SIZE},
      {"other code", CcSetItem(cv.c, CNV_ITEM_LUT, 0, static_cast<int32_t>(SmallLut({1, 2, 4}).size()), SmallLut({1, 2, 4}).data()), CNV_ERR_BAD_LUT},
      {"other shape", CcSetItem(cv.c, CNV_ITEM_LUT, 0, static_cast<int32_t>(SmallLut({1, 2, 3}, 3, 3).size()), SmallLut({1, 2, 3}, 3, 3).data()), CNV_OK},
      {"flags 4", CcBuild(cv.c, 4), CNV_ERR_UNSUPPORTED},
      {"profile without table", CcBuild(cv.c, kBuildProfileRoute), CNV_ERR_EMPTY},
      {"callbacks without any", CcBuild(cv.c, kBuildCallbackRoute), CNV_ERR_EMPTY},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, c.expected) << c.name;
  EXPECT_EQ(CcSetItem(cv.c, CNV_ITEM_TABLE, 0, 1, &one), CNV_OK);
  EXPECT_EQ(CcBuild(cv.c, kBuildProfileRoute), CNV_ERR_PROFILE);
  EXPECT_EQ(cv.Item(CNV_ITEM_KEEP_UNPACKED), Bytes{0});

  ColorConverter* none = reinterpret_cast<ColorConverter*>(1);
  EXPECT_EQ(CreateColorConverter(&none, 5, "KX..", nullptr), CNV_ERR_BAD_LUT);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(CreateColorConverter(nullptr, 1, lut.data(), nullptr), CNV_ERR_NULL_ARGUMENT);
  // Two inputs load, but do not build.
  Converter flat(SmallLut({1, 2}, 2, 4));
  ASSERT_NE(flat.c, nullptr);
  EXPECT_EQ(CcBuild(flat.c, 0), CNV_ERR_BAD_LUT);
}

TEST(ColorConverterTest, AMainTableWithoutACodePerOutputIsRefused) {
  // The clut entry holds a record of another kind: four outputs, no code field behind them.
  const Bytes block = lutfix::Container({{"clut", lutfix::Tagged("mlut", {3, 4, 2, 0})},
                                         {"rstp", lutfix::Tagged("rstp", {1})}});
  lut::LutTableView view;
  ASSERT_TRUE(view.Load(static_cast<int64_t>(block.size()), block.data()));
  EXPECT_EQ(view.OutputChannels(), 4);
  EXPECT_EQ(view.OutputCodes(), nullptr);
  ColorConverter* c = nullptr;
  EXPECT_EQ(CreateColorConverter(&c, static_cast<int32_t>(block.size()), block.data(), nullptr), CNV_ERR_BAD_LUT);
  EXPECT_EQ(c, nullptr);
}

TEST(ColorConverterTest, BuildStoresTheContainerPackedWhenThatPays) {
  const Bytes lut = SmallLut({1, 2, 3}, 3, 17);
  Converter cv(lut);
  ASSERT_EQ(CcBuild(cv.c, 0), CNV_OK);
  const Bytes packed = cv.Item(CNV_ITEM_CONVERTED);
  ASSERT_GT(packed.size(), 8u);
  EXPECT_EQ(packed[7], 0xBA);
  EXPECT_EQ(Plain(packed), lut);
  // Kept unpacked, or too small to pack: the plain container.
  const uint8_t keep = 1;
  ASSERT_EQ(CcSetItem(cv.c, CNV_ITEM_KEEP_UNPACKED, 0, 1, &keep), CNV_OK);
  ASSERT_EQ(CcBuild(cv.c, 0), CNV_OK);
  EXPECT_EQ(cv.Item(CNV_ITEM_CONVERTED), lut);
}

TEST(ColorConverterTest, CallbacksSeeEarlierReplacementsAndAFailureKeepsTheLastBlock) {
  const Bytes lut = SmallLut({1, 2, 3}, 3, 3);
  Converter cv(lut);
  const uint8_t keep = 1;
  ASSERT_EQ(CcSetItem(cv.c, CNV_ITEM_KEEP_UNPACKED, 0, 1, &keep), CNV_OK);
  ASSERT_EQ(CcSetItem(cv.c, CNV_ITEM_CALLBACK, 1, 8, AsData(AddTen)), CNV_OK);
  ASSERT_EQ(CcSetItem(cv.c, CNV_ITEM_CALLBACK, 3, 8, AsData(CopyFirst)), CNV_OK);
  ASSERT_EQ(CcBuild(cv.c, kBuildCallbackRoute), CNV_OK);
  const Bytes built = cv.Item(CNV_ITEM_CONVERTED);
  lut::LutTableView view;
  ASSERT_TRUE(view.Load(static_cast<int64_t>(built.size()), built.data()));
  for (uint64_t node = 0; node < 27; ++node) {
    const int32_t* v = view.NodeValues(node);
    const int32_t first = static_cast<int32_t>((node * 3 + 10) & 0xFF);
    EXPECT_EQ(v[0], first);
    EXPECT_EQ(v[1], static_cast<int32_t>(node * 3 + 1));
    EXPECT_EQ(v[2], first); // saw channel 0's new value
  }
  ASSERT_EQ(CcSetItem(cv.c, CNV_ITEM_CALLBACK, 2, 8, AsData(Fails)), CNV_OK);
  EXPECT_EQ(CcBuild(cv.c, kBuildCallbackRoute), CNV_ERR_EMPTY);
  EXPECT_EQ(cv.Item(CNV_ITEM_CONVERTED), built);
}

TEST(ColorConverterTest, MapsEveryConverterCode) {
  const int32_t table[][2] = {{0, 0},
                              {0x7FFFFFFF, 0x7F000000},
                              {0x10001, 0x09000000},
                              {0x20001, 0x02000000},
                              {0x20002, 0x0C000000},
                              {0x20003, 0x02000000},
                              {0x20004, 0x0C000000},
                              {0x20005, 0x04000000},
                              {0x20006, 0x0C000000},
                              {0x30001, 0x0A000000},
                              {0x20007, 0x7F000000},
                              {0x400001, 0x7F000000}};
  for (const auto& row : table) EXPECT_EQ(MapConverterError(row[0]), row[1]) << std::hex << row[0];
}

} // namespace
