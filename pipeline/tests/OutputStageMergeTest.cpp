// Merging a page's output groups into one group of every printer ink from every conversion.
#include "OutputStageFixture.h"

namespace pipeline::test {
namespace {

class OutputStageMerge : public OutputStageFixture {};

TEST_F(OutputStageMerge, TwoGroupsBecomeOneOfAllInksAndConversions) {
  BuildOutputStore([](testkit::PagePmiValues& v) {
    v.outGroupCountFree = 1; // value 315: merge
    v.printerInks = {200, 201, 202, 203};
  });
  testkit::PageBuilder b;
  b.Paper(0, 100, 100)
      .Image(2, {51}, 100, 64)
      .Conversion(0, {200, 201}, 0)
      .Conversion(0, {202, 203}, 0)
      .OutGroup({200, 201}, {0})
      .OutGroup({202, 203}, {1});
  auto page = b.Build();
  ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
  ASSERT_EQ(set_.outGroupNum, 2);
  const CodeList firstFlags = set_.outFlags[0], secondFlags = set_.outFlags[1];
  auto s = MakeStage();
  ASSERT_EQ(s->PreparePage(&set_), TROV_OK);
  EXPECT_EQ(set_.outGroupNum, 1);
  EXPECT_EQ(set_.base.out_group_info_num, 1);
  const OUTGROUP& g = set_.outGroups[0];
  EXPECT_EQ(std::vector<int32_t>(g.p_out_ink_code, g.p_out_ink_code + g.out_ink_num),
            (std::vector<int32_t>{200, 201, 202, 203}));
  EXPECT_EQ(std::vector<int32_t>(g.p_use_conv_index, g.p_use_conv_index + g.use_conv_num),
            (std::vector<int32_t>{0, 1}));
  for (size_t k = 0; k < firstFlags.size(); ++k)
    EXPECT_EQ(set_.outFlags[0][k], (firstFlags[k] != 0 || secondFlags[k] != 0) ? 1 : 0) << k;
  // A copy of the page carries the merged group in its own tables.
  CPRTInfoSet copy;
  ASSERT_EQ(copy.CopyFrom(set_), TROV_OK);
  EXPECT_EQ(copy.outGroups[0].p_out_ink_code, copy.outGroupInkCodes[0].data());
}

TEST_F(OutputStageMerge, PrinterInkSetsBeyondTheTableAreRefused) {
  BuildOutputStore([](testkit::PagePmiValues& v) { v.outGroupCountFree = 1; });
  Page();
  std::vector<int32_t> many(21, 200);
  ASSERT_EQ(store_.Table()->SetInt32Values(786, many.data(), 21, false), TROV_OK);
  auto s = MakeStage();
  EXPECT_EQ(s->PreparePage(&set_), TROV_ERR_PARAM_OUTRANGE);
  EXPECT_EQ(s->PreparePage(nullptr), TROV_ERR_PARAM);
}

} // namespace
} // namespace pipeline::test
