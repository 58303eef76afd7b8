// The converter's profile route with device links made by the profile writer: identity links on
// 17^3 RGB and 17^4 CMYK LUTs at both depths, and the refusals that keep the last converted block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "LutFixtures.h"
#include "color/ColorConverter.h"
#include "lut/LutTableView.h"
#include "testkit/BlockBuilder.h"
#include "testkit/IccWriter.h"

namespace {

using namespace color;
using lutfix::Bytes;
namespace tw = testkit::icc;

Bytes IdentityLink(const std::string& space, int channels) {
  tw::LutTables lut;
  lut.inputs = lut.outputs = channels;
  lut.gridPoints = 17;
  lut.inputTables.assign(size_t(channels), {0, 65535});
  lut.outputTables.assign(size_t(channels), {0, 65535});
  size_t nodes = 1;
  for (int c = 0; c < channels; ++c) nodes *= 17;
  for (size_t n = 0; n < nodes; ++n) {
    std::vector<uint16_t> node(static_cast<size_t>(channels));
    size_t rest = n;
    for (int c = channels - 1; c >= 0; --c, rest /= 17) node[size_t(c)] = uint16_t(std::min<size_t>(rest % 17 * 4096, 65535));
    lut.clut.insert(lut.clut.end(), node.begin(), node.end());
  }
  return tw::IccProfileWriter(2, "link", space, space).Tag("A2B0", tw::Mft2Tag(lut)).Build();
}

// Output 0 of every node holds its first coordinate (linear, so re-evaluation at a moved
// coordinate shows the move itself); output 1 a constant that must survive.
Bytes CoordinateLut(bool wide, int inputs) {
  const int g = 17;
  const int top = wide ? 65535 : 255;
  return lutfix::Container({{wide ? "wlut" : "clut", lutfix::GridRecord(wide, inputs, g, 2, [&](size_t node, int k) {
                               size_t first = node;
                               for (int i = 1; i < inputs; ++i) first /= size_t(g);
                               const int v = int(first) * 255 / (g - 1);
                               return k == 0 ? (wide ? v << 8 : v) : top / 3;
                             })},
                            {"rstp", lutfix::Tagged("rstp", {1})}});
}

struct RouteConverter {
  ColorConverter* c = nullptr;
  explicit RouteConverter(const Bytes& lut) {
    EXPECT_EQ(CreateColorConverter(&c, static_cast<int32_t>(lut.size()), lut.data(), nullptr), CNV_OK);
  }
  ~RouteConverter() { DestroyColorConverter(&c); }
  Bytes Item(int32_t id) {
    uint32_t size = 0;
    if (CcGetItem(c, id, &size, nullptr) != CNV_OK) return {};
    Bytes out(size);
    EXPECT_EQ(CcGetItem(c, id, &size, out.data()), CNV_OK);
    return out;
  }
  int32_t SetProfile(const Bytes& p) {
    return CcSetItem(c, CNV_ITEM_TABLE, 0, static_cast<int32_t>(p.size()), p.data());
  }
};

TEST(ProfileRouteTest, IdentityLinksMoveCoordinatesByTheirReductionOnly) {
  struct Case {
    int inputs;
    bool wide;
    int worst; // largest move of a coordinate, in the LUT's own units
  } cases[] = {{3, false, 1}, {4, false, 1}, {3, true, 256}, {4, true, 4}};
  for (const Case& c : cases) {
    RouteConverter cv(CoordinateLut(c.wide, c.inputs));
    ASSERT_EQ(cv.SetProfile(IdentityLink(c.inputs == 3 ? "RGB " : "CMYK", c.inputs)), CNV_OK);
    ASSERT_EQ(CcBuild(cv.c, kBuildProfileRoute), CNV_OK) << c.inputs << c.wide;
    ByteBlock plain;
    const Bytes built = cv.Item(CNV_ITEM_CONVERTED);
    ASSERT_EQ(UnpackDataBlock(built.data(), static_cast<int32_t>(built.size()), &plain), 0);
    lut::LutTableView before, after;
    const Bytes source = CoordinateLut(c.wide, c.inputs);
    ASSERT_TRUE(before.Load(static_cast<int64_t>(source.size()), source.data()));
    ASSERT_TRUE(after.Load(static_cast<int64_t>(plain.length), plain.data.get()));
    uint64_t nodes = 1;
    for (int i = 0; i < c.inputs; ++i) nodes *= 17;
    int worst = 0, keep = 0;
    for (uint64_t n = 0; n < nodes; ++n) {
      const int32_t* was = before.NodeValues(n);
      const int32_t* now = after.NodeValues(n);
      worst = std::max(worst, std::abs(now[0] - was[0]));
      keep = std::max(keep, std::abs(now[1] - was[1]));
    }
    // The first and last coordinates lie on the link's grid: their nodes keep their values.
    EXPECT_EQ(after.NodeValues(0)[0], before.NodeValues(0)[0]);
    EXPECT_EQ(after.NodeValues(nodes - 1)[0], before.NodeValues(nodes - 1)[0]);
    EXPECT_LE(worst, c.worst) << c.inputs << " inputs, wide " << c.wide;
    EXPECT_EQ(keep, 0);
  }
}

// The option table data may come block-coded, as a LUT block may: it converts as its plain bytes
// do, and a coded block that does not decode fails the route.
TEST(ProfileRouteTest, BlockCodedProfileConvertsAsItsPlainBytes) {
  const Bytes link = IdentityLink("CMYK", 4);
  const Bytes coded = testkit::PackBlock(link);
  ASSERT_LT(coded.size(), link.size());
  RouteConverter plain(CoordinateLut(false, 4)), packed(CoordinateLut(false, 4));
  ASSERT_EQ(plain.SetProfile(link), CNV_OK);
  ASSERT_EQ(packed.SetProfile(coded), CNV_OK);
  ASSERT_EQ(CcBuild(plain.c, kBuildProfileRoute), CNV_OK);
  ASSERT_EQ(CcBuild(packed.c, kBuildProfileRoute), CNV_OK);
  EXPECT_EQ(packed.Item(CNV_ITEM_CONVERTED), plain.Item(CNV_ITEM_CONVERTED));
  EXPECT_EQ(packed.Item(CNV_ITEM_TABLE), coded) << "the item keeps the form it was given";

  const Bytes last = packed.Item(CNV_ITEM_CONVERTED);
  Bytes cut = coded;
  cut.resize(cut.size() / 2);
  ASSERT_EQ(packed.SetProfile(cut), CNV_OK);
  EXPECT_EQ(CcBuild(packed.c, kBuildProfileRoute), CNV_ERR_PROFILE);
  EXPECT_EQ(packed.Item(CNV_ITEM_CONVERTED), last);
}

TEST(ProfileRouteTest, FailuresKeepTheLastConvertedBlock) {
  RouteConverter cv(CoordinateLut(false, 4));
  ASSERT_EQ(CcBuild(cv.c, 0), CNV_OK);
  const Bytes last = cv.Item(CNV_ITEM_CONVERTED);
  Bytes truncated = IdentityLink("CMYK", 4);
  truncated.resize(200);
  const Bytes profiles[] = {IdentityLink("RGB ", 3), tw::AbstractProfile(4), truncated,
                            tw::PrinterProfile(4, "CMYK", "Lab ")};
  for (const Bytes& p : profiles) {
    ASSERT_EQ(cv.SetProfile(p), CNV_OK);
    EXPECT_EQ(CcBuild(cv.c, kBuildProfileRoute), CNV_ERR_PROFILE);
    EXPECT_EQ(cv.Item(CNV_ITEM_CONVERTED), last);
  }
}

} // namespace
