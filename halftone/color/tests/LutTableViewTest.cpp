// The main-table view: which containers it accepts, its accessors and the table round trip.
#include <gtest/gtest.h>

#include "LutFixtures.h"
#include "lut/LutTableView.h"
#include "testkit/EngineResources.h"

namespace {

using lut::LutTableView;
using lutfix::Bytes;
using lutfix::Container;
using lutfix::Rec;
using lutfix::Tagged;

Bytes Grid(bool wide) {
  return lutfix::GridRecord(wide, 3, 2, 2, [](size_t node, int k) { return int(node * 20 + k); });
}

TEST(LutTableViewTest, LoadAcceptsOneMainTableWithItsOwnCompanionsAndAStep) {
  const Rec rstp{"rstp", Tagged("rstp", {3})};
  const Rec clut{"clut", Grid(false)}, wlut{"wlut", Grid(true)};
  const Rec mlut{"mlut", Tagged("mlut", {1, 1, 0, 1, 0, 0})};
  const Rec wmlt{"wmlt", Tagged("wmlt", {1, 1, 0, 1, 0, 0, 0, 0})};
  const Rec cgry{"cgry", Tagged("cgry", {0, 0, 0})}, wgry{"wgry", Tagged("wgry", {0, 0, 0})};
  Bytes gmcnBody(258, 0), wgcnBody(2 + 131072, 0);
  const Rec gmcn{"gmcn", Tagged("gmcn", {})}, wgcn{"wgcn", Tagged("wgcn", {})};
  Rec gm = gmcn, wg = wgcn;
  gm.bytes.insert(gm.bytes.end(), gmcnBody.begin(), gmcnBody.end());
  wg.bytes.insert(wg.bytes.end(), wgcnBody.begin(), wgcnBody.end());
  struct Case {
    const char* name;
    std::vector<Rec> records;
    int depth; // 0: refused
  };
  const Case cases[] = {
      {"clut", {clut, rstp}, 1},
      {"wlut", {wlut, rstp}, 2},
      {"clut with 8-bit companions", {clut, mlut, cgry, gm, rstp}, 1},
      {"wlut with 16-bit companions", {wlut, wmlt, wgry, wg, rstp}, 2},
      {"both tables", {clut, wlut, rstp}, 0},
      {"no table", {rstp}, 0},
      {"no step", {clut}, 0},
      {"mlut beside wlut", {wlut, mlut, rstp}, 0},
      {"wmlt beside clut", {clut, wmlt, rstp}, 0},
      {"cgry and wgry", {clut, cgry, wgry, rstp}, 0},
      {"gmcn and wgcn", {clut, gm, wg, rstp}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes block = Container(c.records);
    LutTableView view;
    EXPECT_EQ(view.Load(static_cast<int64_t>(block.size()), block.data()), c.depth != 0);
    EXPECT_EQ(view.depthMode, c.depth);
    EXPECT_EQ(view.stepValue, c.depth != 0 ? 3 : 0);
    if (c.depth == 0) {
      EXPECT_EQ(view.document.RecordCount(), 0);
    }
  }
}

TEST(LutTableViewTest, AccessorsReadTheMainRecord) {
  const Bytes block = Container({{"wlut", Grid(true)}, {"rstp", Tagged("rstp", {1})}});
  LutTableView view;
  EXPECT_EQ(view.InputChannels(), -1);
  EXPECT_EQ(view.TableValues(), nullptr);
  ASSERT_TRUE(view.Load(static_cast<int64_t>(block.size()), block.data()));
  EXPECT_EQ(view.InputChannels(), 3);
  EXPECT_EQ(view.OutputChannels(), 2);
  EXPECT_EQ(view.GridPoints(2), 2);
  EXPECT_EQ(view.OutputCodes()[1], 2);
  EXPECT_EQ(view.CurveValue(2, 1), 0xFF00);
  EXPECT_EQ(view.CurveValue(3, 0), -1);
  const int32_t* node7 = view.NodeValues(7);
  ASSERT_NE(node7, nullptr);
  EXPECT_EQ(node7[0], 140);
  EXPECT_EQ(node7[1], 141);
  EXPECT_EQ(view.NodeValues(8), nullptr);
}

TEST(LutTableViewTest, TableRoundTripKeepsTheLowBitsAndTheRestOfTheContainer) {
  testkit::LutContainerSpec spec;
  spec.dimension = 3;
  spec.rstp = 2;
  const Bytes block = testkit::LutContainer(spec);
  LutTableView view;
  ASSERT_TRUE(view.Load(static_cast<int64_t>(block.size()), block.data()));
  EXPECT_EQ(view.stepValue, 2);
  EXPECT_EQ(view.TableCount(), 19652u);
  EXPECT_EQ(view.NodeValues(1) - view.NodeValues(0), 4);

  std::vector<int32_t> values(view.TableValues(), view.TableValues() + 19652);
  values[0] = 300;
  values[5] = -1;
  ASSERT_TRUE(view.SetTableValues(values.data()));
  EXPECT_EQ(view.TableValues()[0], 44);
  EXPECT_EQ(view.TableValues()[5], 255);

  uint32_t length = 0;
  ASSERT_TRUE(view.document.TotalSize(length));
  ASSERT_EQ(length, block.size());
  Bytes out(length);
  ASSERT_TRUE(view.Save(out.data(), length));
  const size_t table = testkit::LutTableOffset(block);
  Bytes expected = block;
  expected[table] = 44;
  expected[table + 5] = 255;
  EXPECT_EQ(out, expected);
}

} // namespace
